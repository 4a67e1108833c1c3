import { StrictMode } from "react";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { PreviewEntry } from "../previews/previewEntry";
import { preview } from "../test/fakeBridge";
import type { ScrollRequest } from "./model";
import { PreviewList, type PreviewListProps } from "./PreviewList";

const entries: PreviewEntry[] = Array.from({ length: 500 }, (_, index) => ({
  preview: preview(`/m/file${index}.mkv`, `File ${index} (2000).mkv`),
  status: "found",
  tmdbId: null,
}));

function showList(visible: number[]) {
  let props: PreviewListProps = { entries, visible, selection: [3], scrollRequest: null, onSelect: vi.fn(), onOpenOverride: vi.fn() };
  const view = render(<PreviewList {...props} />);
  const update = (change: Partial<PreviewListProps>) => {
    props = { ...props, ...change };
    view.rerender(<PreviewList {...props} />);
  };
  return {
    ...view,
    list: view.container.querySelector<HTMLElement>(".PreviewList")!,
    rerender: (next: number[]) => update({ visible: next }),
    requestScroll: (scrollRequest: ScrollRequest) => update({ scrollRequest }),
  };
}

function scrollBy(list: HTMLElement, scrollTop: number) {
  list.scrollTop = scrollTop;
  fireEvent.scroll(list);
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

  // Every card counts 90 px until measured and the viewport is the window's 768 px.
  it.each([
    { where: "below the viewport", from: 0, index: 300, to: 301 * 90 - 768 },
    { where: "above the viewport", from: 400 * 90, index: 10, to: 10 * 90 },
    { where: "in the viewport", from: 20 * 90, index: 22, to: 20 * 90 },
  ])("scrolls a requested entry $where the least distance into view", ({ from, index, to }) => {
    const { list, requestScroll } = showList(entries.map((_, position) => position));
    scrollBy(list, from);
    requestScroll({ index });
    expect(list.scrollTop).toBe(to);
    expect(renderedNames()).toContain(`file${index}.mkv`);
  });

  it("scrolls to the requested entry's row among the shown ones, and not to a hidden entry", () => {
    const { list, rerender, requestScroll } = showList(entries.map((_, position) => position));
    const everyOther = entries.map((_, position) => position).filter((position) => position % 2 === 0);
    rerender(everyOther);
    requestScroll({ index: 301 });
    expect(list.scrollTop).toBe(0);
    requestScroll({ index: 300 });
    expect(list.scrollTop).toBe(151 * 90 - 768);
    expect(renderedNames()).toContain("file300.mkv");
  });

  it("scrolls once per request", () => {
    const { list, requestScroll } = showList(entries.map((_, position) => position));
    const request = { index: 300 };
    requestScroll(request);
    scrollBy(list, 0);
    requestScroll(request);
    expect(list.scrollTop).toBe(0);
    requestScroll({ index: 300 });
    expect(list.scrollTop).toBe(301 * 90 - 768);
  });

  it("shows the visible positions in order, marking the selected one", () => {
    showList([9, 3, 7].sort((a, b) => a - b));
    expect(renderedNames()).toEqual(["file3.mkv", "file7.mkv", "file9.mkv"]);
    expect(screen.getAllByRole("option").map((card) => card.getAttribute("aria-selected"))).toEqual(["true", "false", "false"]);
  });
});

/** A ResizeObserver that reports only the sizes a test hands it. */
class ScriptedResizeObserver {
  static created: ScriptedResizeObserver[] = [];
  readonly observed = new Set<Element>();
  disconnected = false;

  constructor(private readonly callback: ResizeObserverCallback) {
    ScriptedResizeObserver.created.push(this);
  }

  observe(element: Element) {
    this.observed.add(element);
  }

  unobserve(element: Element) {
    this.observed.delete(element);
  }

  disconnect() {
    this.observed.clear();
    this.disconnected = true;
  }

  resize(element: Element, height: number) {
    element.getBoundingClientRect = () => ({ height }) as DOMRect;
    this.callback([{ target: element } as ResizeObserverEntry], this as unknown as ResizeObserver);
  }
}

describe("PreviewList measuring its cards", () => {
  afterEach(() => {
    ScriptedResizeObserver.created = [];
    vi.unstubAllGlobals();
  });

  function showMeasuredList() {
    vi.stubGlobal("ResizeObserver", ScriptedResizeObserver);
    const props = {
      entries,
      visible: entries.map((_, index) => index),
      selection: [],
      scrollRequest: null,
      onSelect: vi.fn(),
      onOpenOverride: vi.fn(),
    };
    const view = render(
      <StrictMode>
        <PreviewList {...props} />
      </StrictMode>,
    );
    const requestScroll = (request: ScrollRequest) =>
      view.rerender(
        <StrictMode>
          <PreviewList {...props} scrollRequest={request} />
        </StrictMode>,
      );
    // A row is a card with the banner above it, if any.
    const rows = () => screen.getAllByRole("option").map((card) => card.closest(".PreviewEntry")!);
    const rowObserver = () => ScriptedResizeObserver.created.find((observer) => observer.observed.has(rows()[0]))!;
    const spaceAfter = () => parseFloat(view.container.querySelector<HTMLElement>(".PreviewList__rows")!.style.paddingBottom);
    const list = view.container.querySelector<HTMLElement>(".PreviewList")!;
    return { ...view, rows, rowObserver, spaceAfter, requestScroll, list };
  }

  it("watches every rendered row with one live observer and lets go of them all on unmount", () => {
    const { rows, rowObserver, unmount } = showMeasuredList();
    expect(rowObserver().disconnected).toBe(false);
    expect([...rowObserver().observed]).toEqual(rows());
    unmount();
    expect(ScriptedResizeObserver.created.every((observer) => observer.disconnected)).toBe(true);
  });

  it("counts a row with its measured height instead of the estimate", () => {
    const { rows, rowObserver, spaceAfter } = showMeasuredList();
    expect(rows()).toHaveLength(18);
    act(() => rowObserver().resize(rows()[0], 300));
    expect(rows()).toHaveLength(16);
    expect(spaceAfter()).toBe((500 - 16) * 90);
  });

  const nameOf = (row: Element) => row.querySelector(".PreviewCard__original")!.textContent!;
  const positionOf = (row: Element) => Number(/\d+/.exec(nameOf(row))![0]);

  it("keeps a requested entry in view while the cards around it are measured, until the user scrolls", () => {
    const { rows, rowObserver, requestScroll, list } = showMeasuredList();
    requestScroll({ index: 300 });
    expect(list.scrollTop).toBe(301 * 90 - 768);
    // The cards rendered above the entry turn out taller than estimated, which pushes it down.
    const measured = rows().filter((row) => positionOf(row) <= 300);
    expect(measured.length).toBeGreaterThan(5);
    act(() => measured.forEach((row) => rowObserver().resize(row, 200)));
    expect(list.scrollTop).toBe(301 * 90 + measured.length * 110 - 768);
    expect(rows().map(nameOf)).toContain("file300.mkv");

    fireEvent.scroll(list, { target: { scrollTop: 0 } });
    const later = rows().filter((row) => positionOf(row) < 5);
    act(() => later.forEach((row) => rowObserver().resize(row, 200)));
    expect(list.scrollTop).toBe(0);
  });
});
