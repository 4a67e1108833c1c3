import { render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { EMPTY_STATS, type RenameStats } from "./renameStats";
import { RenameStatisticsDialog } from "./RenameStatisticsDialog";
import { successPercent } from "./successRate";

function openStats(stats: Partial<RenameStats>) {
  render(<RenameStatisticsDialog stats={{ ...EMPTY_STATS, ...stats }} onClose={vi.fn()} />);
}

const ring = () => document.querySelector(".SuccessRing") as HTMLElement;
const segments = () => Array.from(document.querySelectorAll<HTMLElement>(".BarSegment"));

describe("RenameStatisticsDialog", () => {
  it.each([
    { renamed: 7, processed: 8, text: "88%", color: "success", bar: true },
    { renamed: 1, processed: 2, text: "50%", color: "warning", bar: true },
    { renamed: 0, processed: 0, text: "0%", color: "danger", bar: false },
    { renamed: 4, processed: 5, text: "80%", color: "success", bar: true },
    { renamed: 79, processed: 100, text: "79%", color: "warning", bar: true },
    { renamed: 49, processed: 100, text: "49%", color: "danger", bar: true },
    { renamed: 0, processed: 3, text: "0%", color: "danger", bar: true },
  ])("$renamed of $processed reads $text in $color", ({ renamed, processed, text, color, bar }) => {
    openStats({ renamed, processed, errors: processed - renamed });
    expect(screen.getByText(text).className).toBe("SuccessRing__value");
    expect(ring().dataset.color).toBe(color);
    expect(screen.queryByText("Outcome Breakdown") !== null).toBe(bar);
    const percent = Number(text.slice(0, -1));
    expect(document.querySelector(".SuccessRing__arc")!.getAttribute("stroke-dasharray")).toBe(`${percent * 2.64} 264`);
  });

  it.each([
    { renamed: 1, processed: 8, percent: 13 },
    { renamed: 1, processed: 200, percent: 1 },
    { renamed: 57, processed: 200, percent: 29 },
    { renamed: 1, processed: 3, percent: 33 },
    { renamed: 2, processed: 3, percent: 67 },
  ])("rounds $renamed of $processed half up to $percent", ({ renamed, processed, percent }) => {
    expect(successPercent(renamed, processed)).toBe(percent);
  });

  it("shows the five counters in order", () => {
    openStats({ processed: 8, renamed: 7, errors: 1, cleaned: 2 });
    const tiles = Array.from(document.querySelectorAll(".StatTile")).map((tile) => tile.textContent);
    expect(tiles).toEqual(["8Processed", "7Renamed", "0Skipped", "1Errors", "2Cleaned"]);
  });

  it("draws the outcome bar by share and never the empty skipped segment", () => {
    openStats({ processed: 8, renamed: 6, errors: 2 });
    expect(screen.getByText("8 files")).toBeTruthy();
    expect(segments().map((segment) => [segment.dataset.segment, segment.style.width])).toEqual([
      ["success", "75%"],
      ["danger", "25%"],
    ]);
    expect(screen.getByText("Renamed 6")).toBeTruthy();
    expect(screen.getByText("Skipped 0")).toBeTruthy();
    expect(screen.getByText("Errors 2")).toBeTruthy();
  });

  it.each([
    { cleaned: 0, box: null },
    { cleaned: 1, box: "1 junk files" },
    { cleaned: 12, box: "12 junk files" },
  ])("with $cleaned cleaned shows $box", ({ cleaned, box }) => {
    openStats({ cleaned });
    const found = screen.queryByText(/junk files$/);
    expect(found?.textContent ?? null).toBe(box);
    if (box !== null) expect(screen.getByText("removed from folders")).toBeTruthy();
  });
});
