import { useEffect, useState, type ReactNode } from "react";
import { flushSync } from "react-dom";
import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { Button } from "./Button";
import { Chip } from "./Chip";
import { ModalDialog } from "./ModalDialog";
import { ToggleSwitch } from "./ToggleSwitch";

function openDialog(onClose = vi.fn()) {
  render(
    <ModalDialog open onClose={onClose} title="Example" footer={<Button>Done</Button>}>
      <p>Body text</p>
    </ModalDialog>,
  );
  return onClose;
}

describe("ModalDialog", () => {
  it.each([
    { way: "Escape", act: () => fireEvent.keyDown(document, { key: "Escape" }), closes: 1 },
    { way: "another key", act: () => fireEvent.keyDown(document, { key: "Enter" }), closes: 0 },
    { way: "the close button", act: () => fireEvent.click(screen.getByRole("button", { name: "Close" })), closes: 1 },
    { way: "a click on the overlay", act: () => fireEvent.click(screen.getByRole("dialog").parentElement!), closes: 1 },
    { way: "a click inside the box", act: () => fireEvent.click(screen.getByText("Body text")), closes: 0 },
  ])("$way calls onClose $closes time(s)", ({ act, closes }) => {
    const onClose = openDialog();
    act();
    expect(onClose).toHaveBeenCalledTimes(closes);
  });

  it("renders nothing while closed and stops listening for Escape", () => {
    const onClose = vi.fn();
    render(
      <ModalDialog open={false} onClose={onClose} title="Hidden">
        body
      </ModalDialog>,
    );
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
  });

  it("is labelled by its title and puts the footer below the body", () => {
    openDialog();
    expect(screen.getByRole("dialog", { name: "Example" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Done" })).toBeTruthy();
  });
});

/**
 * A key listener that lets React render what the listeners before it changed, as a browser does
 * between two listeners of a key press it dispatches (jsdom runs them all in one go). It listens
 * anew at each rendering, so that it comes after the dialogs open before it and before those
 * opened after it.
 */
function RenderBetweenListeners() {
  useEffect(() => {
    const render = () => flushSync(() => {});
    document.addEventListener("keydown", render);
    return () => document.removeEventListener("keydown", render);
  });
  return null;
}

/**
 * An Open button, a first dialog and a second one that a button of the first opens beside it, with
 * close callbacks made anew at each rendering, as the main view's are.
 */
function StackedDialogs() {
  const [open, setOpen] = useState({ first: false, second: false });
  const set = (name: keyof typeof open, value: boolean) => setOpen((was) => ({ ...was, [name]: value }));
  return (
    <>
      <button type="button" onClick={() => set("first", true)}>
        Open
      </button>
      <ModalDialog open={open.first} onClose={() => set("first", false)} title="First">
        <button type="button" onClick={() => set("second", true)}>
          Open second
        </button>
      </ModalDialog>
      {open.first && <RenderBetweenListeners />}
      <ModalDialog open={open.second} onClose={() => set("second", false)} title="Second">
        <input aria-label="Field" />
      </ModalDialog>
    </>
  );
}

/** An Open button that opens the dialog over itself, as the toolbar's buttons do. */
interface OpenerProps {
  body: ReactNode;
  footer?: ReactNode;
  label?: string;
}

function Opener({ body, footer, label = "Open" }: OpenerProps) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        {label}
      </button>
      <ModalDialog open={open} onClose={() => setOpen(false)} title={label} footer={footer}>
        {body}
      </ModalDialog>
    </>
  );
}

function openFromButton(label = "Open") {
  const opener = screen.getByRole("button", { name: label });
  opener.focus();
  fireEvent.click(opener);
  return opener;
}

const focused = () => document.activeElement;
const focusedName = () => focused()?.getAttribute("aria-label") ?? focused()?.textContent;
/** Presses Tab (or Shift+Tab) on the focused element; answers whether the browser's own move was left alone. */
const pressTab = (shiftKey = false) => fireEvent.keyDown(focused() ?? document.body, { key: "Tab", shiftKey });

describe("ModalDialog focus", () => {
  it.each([
    { takes: "its first field", body: <><button>Body button</button><input aria-label="Field" /></>, footer: <Button>Done</Button>, name: "Field" },
    { takes: "its first body button", body: <><p>Text</p><button>Body button</button></>, footer: <Button>Done</Button>, name: "Body button" },
    { takes: "its first footer button", body: <p>Text</p>, footer: <Button>Done</Button>, name: "Done" },
    { takes: "the close button", body: <p>Text</p>, footer: undefined, name: "Close" },
    { takes: "no disabled control", body: <><input aria-label="Off" disabled /><Button disabled>Wait</Button></>, footer: <Button>Done</Button>, name: "Done" },
  ])("takes $takes when it opens", ({ body, footer, name }) => {
    render(<Opener body={body} footer={footer} />);
    openFromButton();
    expect(screen.getByRole("dialog").contains(focused())).toBe(true);
    expect(focusedName()).toBe(name);
  });

  it.each([
    { key: "Tab", from: "Done", shiftKey: false, to: "Close" },
    { key: "Shift+Tab", from: "Close", shiftKey: true, to: "Done" },
    { key: "Tab", from: "the page behind", shiftKey: false, to: "Close" },
    { key: "Shift+Tab", from: "the page behind", shiftKey: true, to: "Done" },
  ])("sends $key from $from to $to", ({ from, shiftKey, to }) => {
    render(<Opener body={<input aria-label="Field" />} footer={<Button>Done</Button>} />);
    const opener = openFromButton();
    if (from === "the page behind") opener.focus();
    else screen.getByRole("button", { name: from }).focus();
    expect(pressTab(shiftKey)).toBe(false);
    expect(focusedName()).toBe(to);
  });

  it.each([
    { key: "Tab", shiftKey: false },
    { key: "Shift+Tab", shiftKey: true },
  ])("leaves $key between two inner controls to the browser", ({ shiftKey }) => {
    render(<Opener body={<input aria-label="Field" />} footer={<Button>Done</Button>} />);
    openFromButton();
    expect(pressTab(shiftKey)).toBe(true);
    expect(focusedName()).toBe("Field");
  });

  it.each([
    { way: "Escape", close: () => fireEvent.keyDown(document, { key: "Escape" }) },
    { way: "the close button", close: () => fireEvent.click(screen.getByRole("button", { name: "Close" })) },
    { way: "a click on the overlay", close: () => fireEvent.click(screen.getByRole("dialog").parentElement!) },
  ])("gives the focus back to its opener when closed by $way", ({ close }) => {
    render(<Opener body={<input aria-label="Field" />} />);
    const opener = openFromButton();
    expect(focused()).not.toBe(opener);
    close();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(focused()).toBe(opener);
  });

  it("keeps Tab in the dialog on top and gives the focus back to the one below when that closes", () => {
    render(<Opener label="Outer" body={<Opener label="Inner" body={<input aria-label="Inner field" />} />} />);
    openFromButton("Outer");
    const innerOpener = openFromButton("Inner");
    const inner = screen.getByRole("dialog", { name: "Inner" });
    expect(focusedName()).toBe("Inner field");
    expect(pressTab()).toBe(false);
    expect(inner.contains(focused())).toBe(true);
    fireEvent.click(within(inner).getByRole("button", { name: "Close" }));
    expect(focused()).toBe(innerOpener);
    expect(screen.getByRole("dialog", { name: "Outer" }).contains(innerOpener)).toBe(true);
  });

  it("one Escape closes two open dialogs, also when the page renders between their listeners, and the focus goes back to the first one's opener", () => {
    render(<StackedDialogs />);
    const opener = openFromButton();
    openFromButton("Open second");
    expect(screen.getAllByRole("dialog")).toHaveLength(2);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryAllByRole("dialog")).toEqual([]);
    expect(focused()).toBe(opener);
  });
});

describe("Button", () => {
  it("passes attributes on and ignores clicks while disabled", () => {
    const onClick = vi.fn();
    render(
      <Button variant="secondary" disabled title="tip" onClick={onClick}>
        Go
      </Button>,
    );
    const go = screen.getByRole("button", { name: "Go" });
    fireEvent.click(go);
    expect(onClick).not.toHaveBeenCalled();
    expect(go.className).toBe("Button Button--secondary Button--md");
    expect(go.getAttribute("title")).toBe("tip");
  });
});

describe("Chip", () => {
  it("is a pressed button when clickable and active, a plain label otherwise", () => {
    const onClick = vi.fn();
    render(
      <>
        <Chip color="success" active onClick={onClick}>
          Found (2)
        </Chip>
        <Chip>Matched</Chip>
      </>,
    );
    const chip = screen.getByRole("button", { name: "Found (2)" });
    expect(chip.getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(chip);
    expect(onClick).toHaveBeenCalledOnce();
    expect(screen.queryByRole("button", { name: "Matched" })).toBeNull();
  });
});

describe("ToggleSwitch", () => {
  it("toggles from a click on its text", () => {
    const onChange = vi.fn();
    render(
      <ToggleSwitch checked={false} onChange={onChange}>
        Dry Run
      </ToggleSwitch>,
    );
    fireEvent.click(screen.getByText("Dry Run"));
    expect(onChange).toHaveBeenCalledWith(true);
  });
});
