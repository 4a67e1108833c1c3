import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { RenameJob } from "../ipc/types";
import { nfoPreviewText } from "../nfo-panel/nfoPreviewText";
import { installFakeBridge, nfoMeta } from "../test/fakeBridge";
import { DryRunSummaryDialog } from "./DryRunSummaryDialog";

const HEAT = nfoMeta();
const ALIEN = nfoMeta({ title: "Alien", year: "1979", tmdb_id: 348 });

const job = (source_path: string, target_name: string, nfo_meta = HEAT as RenameJob["nfo_meta"]): RenameJob => ({ source_path, target_name, nfo_meta });

const THREE_JOBS = [
  job("/m/Heat.1995.mkv", "Heat (1995).mkv"),
  job("C:\\Films\\junk.name.mkv", "Junk (2001).mkv", null),
  job("/m/Alien.1979.mkv", "Alien (1979).mkv", ALIEN),
];

function openSummary(jobs: RenameJob[]) {
  const bridge = installFakeBridge();
  const onClose = vi.fn();
  render(<DryRunSummaryDialog jobs={jobs} onClose={onClose} />);
  return { bridge, onClose };
}

const count = () => document.querySelector(".DryRunSummary__count")?.textContent;
const toggles = () => screen.queryAllByRole("button", { name: /NFO$/ }).map((button) => button.textContent);
const previews = () => Array.from(document.querySelectorAll(".DryRunJob .CodeBlock__text"), (block) => block.textContent);

describe("DryRunSummaryDialog", () => {
  it.each([
    { jobs: [job("/m/a.mkv", "A (2000).mkv", null)], text: "1 file", toggles: [] },
    { jobs: [job("/m/a.mkv", "A (2000).mkv")], text: "1 file · 1 with NFO", toggles: ["Show NFO"] },
    { jobs: THREE_JOBS, text: "3 files · 2 with NFO", toggles: ["Show NFO", "Show NFO"] },
    { jobs: [], text: "0 files", toggles: [] },
  ])("counts $text", ({ jobs, text, toggles: expected }) => {
    openSummary(jobs);
    expect(screen.getByRole("dialog", { name: "Dry Run Summary" })).toBeTruthy();
    expect(screen.getByText("Files to rename")).toBeTruthy();
    expect(count()).toBe(text);
    expect(toggles()).toEqual(expected);
  });

  it("lists each job's path, current name and target in order", () => {
    openSummary(THREE_JOBS);
    const rows = Array.from(document.querySelectorAll(".DryRunJob"), (row) => [
      row.querySelector(".DryRunJob__path")?.getAttribute("title"),
      row.querySelector(".DryRunJob__from")?.textContent,
      row.querySelector(".DryRunJob__to")?.textContent,
    ]);
    expect(rows).toEqual([
      ["/m/Heat.1995.mkv", "Heat.1995.mkv", "Heat (1995).mkv"],
      ["C:\\Films\\junk.name.mkv", "junk.name.mkv", "Junk (2001).mkv"],
      ["/m/Alien.1979.mkv", "Alien.1979.mkv", "Alien (1979).mkv"],
    ]);
  });

  it("opens one NFO preview at a time", () => {
    openSummary(THREE_JOBS);
    const [heat, alien] = screen.getAllByRole("button", { name: "Show NFO" });
    fireEvent.click(heat);
    expect(toggles()).toEqual(["Hide NFO", "Show NFO"]);
    expect(previews()).toEqual([nfoPreviewText(HEAT)]);
    fireEvent.click(alien);
    expect(toggles()).toEqual(["Show NFO", "Hide NFO"]);
    expect(previews()).toEqual([nfoPreviewText(ALIEN)]);
    fireEvent.click(screen.getByRole("button", { name: "Hide NFO" }));
    expect(previews()).toEqual([]);
  });

  it("calls no command and closes with Done", () => {
    const { bridge, onClose } = openSummary(THREE_JOBS);
    fireEvent.click(screen.getAllByRole("button", { name: "Show NFO" })[0]);
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(bridge.calls).toEqual([]);
  });
});
