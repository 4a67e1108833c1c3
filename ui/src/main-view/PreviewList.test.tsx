import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { preview } from "../test/fakeBridge";
import type { PreviewEntry } from "./model";
import { PreviewList } from "./PreviewList";

const entries: PreviewEntry[] = Array.from({ length: 500 }, (_, index) => ({
  preview: preview(`/m/file${index}.mkv`, `File ${index} (2000).mkv`),
  status: "found",
  tmdbId: null,
}));

function showList(visible: number[]) {
  const props = { entries, visible, selection: [3], onSelect: vi.fn(), onOpenOverride: vi.fn() };
  const view = render(<PreviewList {...props} />);
  return { ...view, rerender: (next: number[]) => view.rerender(<PreviewList {...props} visible={next} />) };
}

const renderedNames = () =>
  screen.getAllByRole("option").map((card) => card.querySelector(".PreviewCard__original")?.textContent);

describe("PreviewList", () => {
  it("renders only the cards near the viewport and keeps the full scroll height", () => {
    const all = entries.map((_, index) => index);
    const { container } = showList(all);
    const cards = screen.getAllByRole("option");
    expect(cards.length).toBeGreaterThan(5);
    expect(cards.length).toBeLessThan(50);
    expect(cards[0].getAttribute("aria-setsize")).toBe("500");
    const rows = container.querySelector<HTMLElement>(".PreviewList__rows")!;
    const spaceAfter = parseFloat(rows.style.paddingBottom);
    expect(spaceAfter).toBe((500 - cards.length) * 90);
  });

  it("renders the cards at the scroll position", () => {
    const { container } = showList(entries.map((_, index) => index));
    const list = container.querySelector<HTMLElement>(".PreviewList")!;
    list.scrollTop = 250 * 90;
    fireEvent.scroll(list);
    expect(renderedNames()).toContain("file250.mkv");
    expect(renderedNames()).not.toContain("file499.mkv");
    list.scrollTop = 500 * 90 - window.innerHeight;
    fireEvent.scroll(list);
    expect(renderedNames()).toContain("file499.mkv");
    expect(renderedNames()).not.toContain("file0.mkv");
    const last = screen.getAllByRole("option").at(-1)!;
    expect(last.getAttribute("aria-posinset")).toBe("500");
  });

  it("shows the visible positions in order, marking the selected one", () => {
    showList([9, 3, 7].sort((a, b) => a - b));
    expect(renderedNames()).toEqual(["file3.mkv", "file7.mkv", "file9.mkv"]);
    expect(screen.getAllByRole("option").map((card) => card.getAttribute("aria-selected"))).toEqual(["true", "false", "false"]);
  });
});
