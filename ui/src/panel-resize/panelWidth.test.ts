import { describe, expect, it } from "vitest";
import { ARTWORK_PANEL_WIDTH, NFO_PANEL_WIDTH, dragWidth } from "./panelWidth";

describe("dragWidth", () => {
  it.each([
    { panel: "artwork", limits: ARTWORK_PANEL_WIDTH, moved: -1000, window: 1200, width: 520 },
    { panel: "artwork", limits: ARTWORK_PANEL_WIDTH, moved: -1000, window: 500, width: 220 },
    { panel: "artwork", limits: ARTWORK_PANEL_WIDTH, moved: -100, window: 1200, width: 400 },
    { panel: "artwork", limits: ARTWORK_PANEL_WIDTH, moved: 50, window: 1200, width: 250 },
    { panel: "artwork", limits: ARTWORK_PANEL_WIDTH, moved: 1000, window: 1200, width: 220 },
    { panel: "artwork", limits: ARTWORK_PANEL_WIDTH, moved: -1000, window: 700, width: 380 },
    { panel: "NFO", limits: NFO_PANEL_WIDTH, moved: -1000, window: 1000, width: 360 },
    { panel: "NFO", limits: NFO_PANEL_WIDTH, moved: -1000, window: 1600, width: 500 },
    { panel: "NFO", limits: NFO_PANEL_WIDTH, moved: -1000, window: 700, width: 200 },
    { panel: "NFO", limits: NFO_PANEL_WIDTH, moved: 1000, window: 1600, width: 200 },
    { panel: "NFO", limits: NFO_PANEL_WIDTH, moved: 0, window: 800, width: 200 },
  ])("moving the $panel edge by $moved px in a $window px window gives $width px", ({ limits, moved, window, width }) => {
    const start = { startX: 1100, startWidth: limits.initial };
    expect(dragWidth(start, start.startX + moved, window, limits)).toBe(width);
  });
});
