import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject, type UIEvent } from "react";

/** Extra height above and below the viewport that is rendered too, so fast scrolling shows no gap. */
const OVERSCAN_PX = 800;

type MeasureRow = (item: object) => (element: HTMLElement | null) => (() => void) | undefined;

export interface VirtualRows {
  /** Goes on the scrolling element. */
  scrollRef: RefObject<HTMLDivElement | null>;
  onScroll: (event: UIEvent<HTMLDivElement>) => void;
  /** The rendered rows are items[start] to items[end - 1]. */
  start: number;
  end: number;
  /** Heights standing in for the rows before and after the rendered ones. */
  spaceBefore: number;
  spaceAfter: number;
  /** Ref callback for a rendered row; its measured height replaces the estimate. */
  measure: MeasureRow;
  /** Scrolls the least distance that shows the whole row (as far as the viewport allows). */
  scrollToRow: (row: number) => void;
}

function firstOffsetAtLeast(offsets: Float64Array, value: number): number {
  let low = 0;
  let high = offsets.length - 1;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (offsets[middle] < value) low = middle + 1;
    else high = middle;
  }
  return low;
}

/** The scroll position nearest to `scrollTop` at which the span from `top` to `bottom` is in view. */
function nearestScrollTop(top: number, bottom: number, scrollTop: number, viewport: number): number {
  if (top < scrollTop) return top;
  if (bottom > scrollTop + viewport) return Math.min(top, bottom - viewport);
  return scrollTop;
}

/**
 * The measured heights of rendered rows, by item. The row observer lives from the effect to its
 * clean-up; rows that mount before it exists are observed when it starts. `version` changes
 * whenever a height does.
 */
function useRowHeights() {
  const heights = useRef(new WeakMap<object, number>());
  const [version, setVersion] = useState(0);
  const rows = useRef(new Map<Element, object>());
  const rowObserver = useRef<ResizeObserver | null>(null);

  useEffect(() => {
    const observer = new ResizeObserver((records) => {
      let changed = false;
      for (const record of records) {
        const item = rows.current.get(record.target);
        const height = record.target.getBoundingClientRect().height;
        if (item === undefined || heights.current.get(item) === height) continue;
        heights.current.set(item, height);
        changed = true;
      }
      if (changed) setVersion((current) => current + 1);
    });
    for (const element of rows.current.keys()) observer.observe(element);
    rowObserver.current = observer;
    return () => {
      observer.disconnect();
      rowObserver.current = null;
    };
  }, []);

  // One ref callback per item, so rendered rows keep equal props while the list scrolls.
  const callbacks = useMemo(() => new WeakMap<object, ReturnType<MeasureRow>>(), []);
  const measure = useCallback<MeasureRow>(
    (item) => {
      let callback = callbacks.get(item);
      if (!callback) {
        callback = (element) => {
          if (!element) return undefined;
          rows.current.set(element, item);
          rowObserver.current?.observe(element);
          return () => {
            rows.current.delete(element);
            rowObserver.current?.unobserve(element);
          };
        };
        callbacks.set(item, callback);
      }
      return callback;
    },
    [callbacks],
  );

  return { heights, version, measure };
}

/**
 * Renders only the rows near the viewport of a scrolling element. Row heights may differ: each row
 * counts with its estimate until it has been rendered once, then with its measured height, so the
 * scroll range matches what a full rendering would give.
 */
export function useVirtualRows<T extends object>(items: T[], estimate: (item: T) => number): VirtualRows {
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [viewportHeight, setViewportHeight] = useState(0);
  const { heights, version, measure } = useRowHeights();

  useEffect(() => {
    const element = scrollRef.current;
    if (!element) return;
    const viewportObserver = new ResizeObserver(() => setViewportHeight(element.clientHeight));
    viewportObserver.observe(element);
    return () => viewportObserver.disconnect();
  }, []);

  const offsets = useMemo(() => {
    const result = new Float64Array(items.length + 1);
    items.forEach((item, index) => {
      result[index + 1] = result[index] + (heights.current.get(item) ?? estimate(item));
    });
    return result;
    // version stands for the contents of the height cache, which lives in a ref.
  }, [items, estimate, heights, version]);

  // Before the first layout (or without one, as in tests) the window's height stands in.
  const viewport = viewportHeight || window.innerHeight;
  const start = Math.max(0, firstOffsetAtLeast(offsets, scrollTop - OVERSCAN_PX + 1) - 1);
  const end = Math.min(items.length, firstOffsetAtLeast(offsets, scrollTop + viewport + OVERSCAN_PX));
  const total = offsets[items.length];

  // A row asked for by scrollToRow, in the list it was asked for, and the position set for it.
  // Until every row rendered around it has been measured its offset can still move, so it is
  // brought into view again after each render; a new list or a scroll elsewhere (the user's) lets
  // it go.
  const wanted = useRef<{ row: number; items: T[] } | null>(null);
  const setTop = useRef(0);
  const [, askForRender] = useState(0);

  useLayoutEffect(() => {
    const element = scrollRef.current;
    if (wanted.current === null || element === null) return;
    const { row, items: askedIn } = wanted.current;
    if (askedIn !== items || row >= items.length) {
      wanted.current = null;
      return;
    }
    const top = nearestScrollTop(offsets[row], offsets[row + 1], element.scrollTop, viewport);
    if (Math.abs(top - element.scrollTop) > 1) {
      element.scrollTop = top;
      setTop.current = element.scrollTop;
      setScrollTop(element.scrollTop);
    } else if (items.slice(start, end).every((item) => heights.current.has(item))) {
      wanted.current = null;
    }
  });

  const scrollToRow = useCallback(
    (row: number) => {
      wanted.current = { row, items };
      setTop.current = scrollRef.current?.scrollTop ?? 0;
      askForRender((count) => count + 1);
    },
    [items],
  );

  const onScroll = (event: UIEvent<HTMLDivElement>) => {
    const position = event.currentTarget.scrollTop;
    if (Math.abs(position - setTop.current) > 1) wanted.current = null;
    setScrollTop(position);
  };

  return {
    scrollRef,
    onScroll,
    start,
    end,
    spaceBefore: offsets[start],
    spaceAfter: total - offsets[end],
    measure,
    scrollToRow,
  };
}
