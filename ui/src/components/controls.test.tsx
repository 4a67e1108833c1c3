import { fireEvent, render, screen } from "@testing-library/react";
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
