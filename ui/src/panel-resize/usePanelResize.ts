import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import { dragWidth, type DragStart, type PanelWidthLimits } from "./panelWidth";

interface ActiveDrag extends DragStart {
  /** The page's cursor and text selection before the drag, given back when it ends. */
  cursor: string;
  userSelect: string;
}

/**
 * The width of a panel that is resized by dragging its left edge. The window's pointer listeners
 * are installed the first time the panel is shown and stay until it goes away.
 */
export function usePanelResize(limits: PanelWidthLimits, shown: boolean) {
  const [width, setWidth] = useState(limits.initial);
  const [listening, setListening] = useState(shown);
  if (shown && !listening) setListening(true);
  const drag = useRef<ActiveDrag | null>(null);

  useEffect(() => {
    if (!listening) return;
    const onMove = (event: MouseEvent) => {
      const active = drag.current;
      if (active) setWidth(dragWidth(active, event.clientX, window.innerWidth, limits));
    };
    const endDrag = () => {
      const active = drag.current;
      if (!active) return;
      drag.current = null;
      document.body.style.cursor = active.cursor;
      document.body.style.userSelect = active.userSelect;
    };
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", endDrag);
    return () => {
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", endDrag);
      endDrag();
    };
  }, [listening, limits]);

  const startDrag = (event: ReactMouseEvent) => {
    event.preventDefault();
    const { style } = document.body;
    // A press whose release the window never saw keeps the page's own values from the first one.
    const saved = drag.current ?? { cursor: style.cursor, userSelect: style.userSelect };
    drag.current = { ...saved, startX: event.clientX, startWidth: width };
    style.cursor = "col-resize";
    style.userSelect = "none";
  };

  return { width, startDrag };
}
