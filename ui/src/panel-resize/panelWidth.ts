// The widths of the panels beside the preview list, and the rule a drag of their left edge follows.

export interface PanelWidthLimits {
  initial: number;
  min: number;
  max: number;
  /** Room the rest of the window keeps: the upper bound is at most the window width less this. */
  windowMargin: number;
}

export const ARTWORK_PANEL_WIDTH: PanelWidthLimits = { initial: 300, min: 220, max: 520, windowMargin: 320 };
export const NFO_PANEL_WIDTH: PanelWidthLimits = { initial: 320, min: 200, max: 500, windowMargin: 640 };

/** Where a drag started: the pointer's x and the panel's width at that moment. */
export interface DragStart {
  startX: number;
  startWidth: number;
}

/**
 * The width while dragging: moving the pointer left widens the panel. The upper bound shrinks
 * with the window but never below the minimum.
 */
export function dragWidth({ startX, startWidth }: DragStart, x: number, windowWidth: number, limits: PanelWidthLimits): number {
  const upper = Math.min(limits.max, Math.max(limits.min, windowWidth - limits.windowMargin));
  return Math.min(upper, Math.max(limits.min, startWidth + (startX - x)));
}
