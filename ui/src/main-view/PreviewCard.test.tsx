import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { RenamePreview } from "../ipc/types";
import type { EntryStatus } from "../previews/previewEntry";
import { preview } from "../test/fakeBridge";
import { PreviewCard } from "./PreviewCard";

function showCard(extra: Partial<RenamePreview>, status: EntryStatus = "found", tmdbId: number | null = null) {
  const handlers = { onSelect: vi.fn(), onOpenOverride: vi.fn() };
  const entry = { preview: preview("/m/heat.1995.mkv", "Heat (1995).mkv", extra), status, tmdbId };
  const { container } = render(<PreviewCard entry={entry} index={4} position={1} count={1} selected={false} {...handlers} />);
  return { ...handlers, container, card: screen.getByRole("option") };
}

const chipTexts = (container: HTMLElement) =>
  Array.from(container.querySelectorAll(".Chip")).map((chip) => `${chip.textContent} ${chip.className.split(" ")[1]}`);

describe("PreviewCard", () => {
  it.each([
    { confidence: 0, chips: ["Matched Chip--success"], banner: false },
    { confidence: 59, chips: ["Matched Chip--success", "59% Chip--danger"], banner: true },
    { confidence: 60, chips: ["Matched Chip--success", "60% Chip--warning"], banner: false },
    { confidence: 79, chips: ["Matched Chip--success", "79% Chip--warning"], banner: false },
    { confidence: 80, chips: ["Matched Chip--success", "80% Chip--success"], banner: false },
    { confidence: 1, chips: ["Matched Chip--success", "1% Chip--danger"], banner: true },
  ])("with confidence $confidence shows $chips, banner $banner", ({ confidence, chips, banner }) => {
    const { container } = showCard({ confidence });
    expect(chipTexts(container)).toEqual(chips);
    expect(screen.queryByText("Review suggested — low confidence match") !== null).toBe(banner);
  });

  it.each([
    { status: "found" as const, label: "Matched Chip--success" },
    { status: "not_found" as const, label: "No Match Chip--danger" },
    { status: "skipped" as const, label: "Skipped Chip--warning" },
  ])("labels a $status entry $label", ({ status, label }) => {
    const { container } = showCard({}, status);
    expect(chipTexts(container)[0]).toBe(label);
  });

  it("shows the TMDB id, both names, the folder, year and query", () => {
    const { card } = showCard({ detected_year: "1995", clean_query: "heat" }, "found", 949);
    expect(screen.getByText("TMDB 949")).toBeTruthy();
    expect(screen.getByText("heat.1995.mkv").className).toBe("PreviewCard__original");
    expect(card.querySelector(".PreviewCard__suggested")?.textContent).toBe("→ Heat (1995).mkv");
    expect(screen.getByText("Heat (1995)/")).toBeTruthy();
    expect(screen.getByText("1995")).toBeTruthy();
    expect(screen.getByText('"heat"')).toBeTruthy();
  });

  it("says (no change) when the suggestion is the file's name and leaves out empty parts", () => {
    const entry = { preview: preview("/m/junk.mkv", "junk.mkv"), status: "not_found" as const, tmdbId: null };
    const { container } = render(
      <PreviewCard entry={entry} index={0} position={1} count={1} selected={false} onSelect={vi.fn()} onOpenOverride={vi.fn()} />,
    );
    expect(screen.getByText("(no change)")).toBeTruthy();
    expect(screen.queryByText(/TMDB/)).toBeNull();
    expect(container.querySelector(".PreviewCard__footer")?.textContent).toBe("junk/");
  });

  it("selects on click, toggles on Ctrl+click and Alt+click and opens the override on a double-click of card or banner", () => {
    const { card, onSelect, onOpenOverride } = showCard({ confidence: 40 });
    fireEvent.click(card);
    fireEvent.click(card, { altKey: true });
    fireEvent.click(card, { ctrlKey: true });
    fireEvent.click(card, { shiftKey: true });
    expect(onSelect.mock.calls).toEqual([
      [4, false],
      [4, true],
      [4, true],
      [4, false],
    ]);
    const banner = screen.getByText("Review suggested — low confidence match");
    fireEvent.click(banner);
    expect(onSelect).toHaveBeenCalledTimes(4);
    fireEvent.doubleClick(banner);
    fireEvent.doubleClick(card);
    expect(onOpenOverride.mock.calls).toEqual([[4], [4]]);
  });
});
