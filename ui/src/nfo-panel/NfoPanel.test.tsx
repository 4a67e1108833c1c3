import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { NfoMeta } from "../ipc/types";
import { nfoMeta } from "../test/fakeBridge";
import { NfoPanel } from "./NfoPanel";
import { nfoPreviewText } from "./nfoPreviewText";

function showPanel(meta: NfoMeta | null, visible: boolean) {
  const onToggleVisible = vi.fn();
  const view = render(<NfoPanel meta={meta} visible={visible} onToggleVisible={onToggleVisible} />);
  const update = (next: { meta?: NfoMeta | null; visible?: boolean }) =>
    view.rerender(
      <NfoPanel meta={next.meta === undefined ? meta : next.meta} visible={next.visible ?? visible} onToggleVisible={onToggleVisible} />,
    );
  return { onToggleVisible, update };
}

const button = (name: string) => screen.getByRole("button", { name });
const buttonNames = () => screen.getAllByRole("button").map((element) => element.getAttribute("aria-label"));
const panel = () => document.querySelector<HTMLElement>(".NfoPanel");
const code = () => document.querySelector(".CodeBlock__text");

describe("NfoPanel", () => {
  it("hidden is only the Show NFO panel button, which flips the flag", () => {
    const { onToggleVisible } = showPanel(nfoMeta(), false);
    expect(buttonNames()).toEqual(["Show NFO panel"]);
    expect(panel()).toBeNull();
    fireEvent.click(button("Show NFO panel"));
    expect(onToggleVisible).toHaveBeenCalledTimes(1);
  });

  it("shown writes the preview text of the metadata as text, never as markup", () => {
    const meta = nfoMeta({ title: "<img src=x onerror=alert(1)>", plot: "<b>bold</b>" });
    showPanel(meta, true);
    expect(screen.getByText("NFO Preview")).toBeTruthy();
    expect(code()?.textContent).toBe(nfoPreviewText(meta));
    expect(code()?.querySelector("img, b")).toBeNull();
  });

  it("without metadata says the preview is unavailable", () => {
    showPanel(null, true);
    expect(screen.getByText("NFO preview unavailable")).toBeTruthy();
    expect(screen.getByText("Enable NFO generation in settings")).toBeTruthy();
    expect(code()).toBeNull();
  });

  it("collapses to 40 px without title or body and expands again", () => {
    const { onToggleVisible } = showPanel(nfoMeta(), true);
    expect(buttonNames()).toEqual(["Collapse NFO panel", "Hide NFO panel"]);
    fireEvent.click(button("Collapse NFO panel"));
    expect(panel()!.style.width).toBe("40px");
    expect(screen.queryByText("NFO Preview")).toBeNull();
    expect(code()).toBeNull();
    expect(buttonNames()).toEqual(["Expand NFO panel", "Hide NFO panel"]);
    fireEvent.click(button("Expand NFO panel"));
    expect(panel()!.style.width).toBe("320px");
    fireEvent.click(button("Hide NFO panel"));
    expect(onToggleVisible).toHaveBeenCalledTimes(1);
  });

  describe("resizing", () => {
    const innerWidth = window.innerWidth;
    afterEach(() => {
      window.innerWidth = innerWidth;
    });

    function drag(by: number) {
      fireEvent.mouseDown(screen.getByRole("separator", { name: "Resize NFO panel" }), { clientX: 1000 });
      fireEvent.mouseMove(window, { clientX: 1000 + by });
      fireEvent.mouseUp(window);
    }

    it.each([
      { window: 1000, by: -1000, width: "360px" },
      { window: 1600, by: -1000, width: "500px" },
      { window: 700, by: -1000, width: "200px" },
      { window: 1600, by: -30, width: "350px" },
      { window: 1600, by: 500, width: "200px" },
    ])("in a $window px window a drag by $by px gives $width", ({ window: windowWidth, by, width }) => {
      window.innerWidth = windowWidth;
      showPanel(null, true);
      drag(by);
      expect(panel()!.style.width).toBe(width);
    });

    it("keeps its width and collapsed state through hiding and showing", () => {
      window.innerWidth = 1600;
      const { update } = showPanel(null, true);
      drag(-100);
      fireEvent.click(button("Collapse NFO panel"));
      update({ visible: false });
      update({ visible: true });
      expect(panel()!.style.width).toBe("40px");
      fireEvent.click(button("Expand NFO panel"));
      expect(panel()!.style.width).toBe("420px");
    });

    it("listens to the window's pointer only from the first time it is shown", () => {
      const added = vi.spyOn(window, "addEventListener");
      const pointerListeners = () => added.mock.calls.filter(([type]) => type === "mousemove").length;
      const { update } = showPanel(null, false);
      expect(pointerListeners()).toBe(0);
      update({ visible: true });
      expect(pointerListeners()).toBe(1);
      update({ visible: false });
      update({ visible: true });
      expect(pointerListeners()).toBe(1);
    });
  });
});
