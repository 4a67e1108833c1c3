import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { RenameJob, RenamePreview } from "../ipc/types";
import { deferred, installFakeBridge, preview, settingsWith, videoFile, type FakeBridge } from "../test/fakeBridge";
import {
  button,
  cardTexts,
  cards,
  click,
  openApp,
  pressCtrl,
  selectedCardTexts,
  statusLine,
  typeSearch,
  waitForStatus,
} from "../test/userActions";

const THREE_FILES = ["/m/Alien.1979.mkv", "/m/Heat.1995.1080p.mkv", "/m/junk.mkv"];

const suggestions: Record<string, string> = {
  "Alien.1979.mkv": "Alien (1979).mkv",
  "Heat.1995.1080p.mkv": "Heat (1995).mkv",
  "junk.mkv": "junk.mkv",
};

function localPreviews(args: Record<string, unknown>): RenamePreview[] {
  return (args.paths as string[]).map((path) => {
    const name = path.slice(path.lastIndexOf("/") + 1);
    return preview(path, suggestions[name] ?? name);
  });
}

function folderBridge(files: string[] = THREE_FILES, extra: Parameters<typeof installFakeBridge>[0] = {}) {
  return installFakeBridge({
    scan_folder: () => files.map(videoFile),
    preview_renames: localPreviews,
    rename_files: (args) =>
      (args.jobs as RenameJob[]).map((job) => ({
        source_path: job.source_path,
        success: true,
        error: null,
        new_path: `/m/${job.target_name}`,
        nfo_written: false,
      })),
    ...extra,
  });
}

async function browseFolder(bridge: FakeBridge, folder: string, expectedStatus: string) {
  bridge.answerDialog(folder);
  click("Browse Folder");
  await waitForStatus(expectedStatus);
}

const READY_THREE = "Ready — 3 files found · 2 matched · 1 unmatched";

describe("scan", () => {
  it("of a folder without video files empties the list and drops the progress bar at once", async () => {
    const bridge = folderBridge();
    openApp();
    await browseFolder(bridge, "/m", READY_THREE);
    bridge.handlers.scan_folder = () => [];
    await browseFolder(bridge, "/empty", "No video files found.");
    expect(cards()).toHaveLength(0);
    expect(screen.getByText("No files loaded")).toBeTruthy();
    expect(screen.queryByRole("progressbar")).toBeNull();
    expect(bridge.callsOf("preview_renames")).toHaveLength(1);
  });

  it("of one file says file, not files", async () => {
    const bridge = folderBridge(["/m/Alien.1979.mkv"]);
    openApp();
    await browseFolder(bridge, "/m", "Ready — 1 file found · 1 matched · 0 unmatched");
    expect(cardTexts()).toHaveLength(1);
  });

  it("of three files previews every path in scan order and selects the first card", async () => {
    const bridge = folderBridge(THREE_FILES, { get_active_filters: () => ["yts"] });
    openApp();
    await browseFolder(bridge, "/m", READY_THREE);
    // The bar goes 800 ms after the scan; it is read first, before the slower queries by role.
    expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBe("100");
    expect(bridge.callsOf("scan_folder")).toEqual([{ path: "/m" }]);
    expect(bridge.callsOf("preview_renames")).toEqual([
      { paths: THREE_FILES, learnedFilters: ["yts"], pattern: "{title} ({year})" },
    ]);
    expect(cards()).toHaveLength(3);
    expect(selectedCardTexts()).toEqual([cardTexts()[0]]);
    for (const name of ["All (3)", "Found (2)", "Not Found (1)", "Skipped (0)"]) expect(button(name)).toBeTruthy();
  });

  it("with an API key looks titles up on TMDB with the trimmed key", async () => {
    const previews = deferred<RenamePreview[]>();
    const bridge = folderBridge(THREE_FILES, {
      get_settings: () => settingsWith({ tmdb_api_key: "  k3y  ", naming_pattern: "" }),
      preview_renames_tmdb: () => previews.promise,
    });
    openApp();
    await screen.findByText("TMDB");
    bridge.answerDialog("/m");
    click("Browse Folder");
    await waitForStatus("Looking up titles on TMDB…");
    expect(bridge.callsOf("preview_renames_tmdb")).toEqual([
      { paths: THREE_FILES, learnedFilters: [], pattern: "{title} ({year})", tmdbApiKey: "k3y" },
    ]);
    previews.resolve(localPreviews({ paths: THREE_FILES }));
    await waitForStatus(READY_THREE);
  });

  it("shows a scan error in the status line and keeps the list", async () => {
    const bridge = folderBridge();
    openApp();
    await browseFolder(bridge, "/m", READY_THREE);
    bridge.handlers.scan_folder = () => Promise.reject("not a directory: /nope");
    await browseFolder(bridge, "/nope", "not a directory: /nope");
    expect(cards()).toHaveLength(3);
    expect(screen.getByRole("status").className).toContain("StatusLine__text--error");
  });

  it("treats a failing word list as empty", async () => {
    const bridge = folderBridge(THREE_FILES, { get_active_filters: () => Promise.reject("broken file") });
    openApp();
    await browseFolder(bridge, "/m", READY_THREE);
    expect(bridge.callsOf("preview_renames")[0].learnedFilters).toEqual([]);
  });

  it("returns the progress to 0 after the flow ends", async () => {
    const bridge = folderBridge();
    openApp();
    bridge.answerDialog("/m");
    click("Browse Folder");
    // The bar shows from the scan's start until shortly after its end; look for it while the flow runs.
    await waitFor(() => expect(screen.getByRole("progressbar")).toBeTruthy());
    await waitForStatus(READY_THREE);
    await waitFor(() => expect(screen.queryByRole("progressbar")).toBeNull(), { timeout: 2000 });
  });

  it("of a cancelled dialog changes nothing", async () => {
    const bridge = folderBridge();
    openApp();
    bridge.answerDialog(null);
    click("Browse Folder");
    await waitFor(() => expect(bridge.callsOf("plugin:dialog|open")).toHaveLength(1));
    expect(bridge.callsOf("scan_folder")).toHaveLength(0);
    expect(button("Clean").hasAttribute("disabled")).toBe(true);
  });
});

describe("Browse Files", () => {
  it("previews the chosen files and takes the first one's folder", async () => {
    const bridge = folderBridge();
    openApp();
    bridge.answerDialog(["D:\\Films\\a.mkv", "D:\\Films\\b.mkv"]);
    click("Browse Files");
    await waitForStatus("Ready — 2 files selected");
    expect(bridge.callsOf("plugin:dialog|open")).toEqual([{ options: { directory: false, multiple: true } }]);
    expect(bridge.callsOf("preview_renames")[0].paths).toEqual(["D:\\Films\\a.mkv", "D:\\Films\\b.mkv"]);
    expect(button("Clean").hasAttribute("disabled")).toBe(false);
  });

  it("takes a single path as a list of one", async () => {
    const bridge = folderBridge();
    openApp();
    bridge.answerDialog("/m/Alien.1979.mkv");
    click("Browse Files");
    await waitForStatus("Ready — 1 file selected");
  });

  it("shows a preview failure and keeps the list", async () => {
    const bridge = folderBridge();
    openApp();
    await browseFolder(bridge, "/m", READY_THREE);
    bridge.handlers.preview_renames = () => Promise.reject("preview failed");
    bridge.answerDialog(["/n/x.mkv"]);
    click("Browse Files");
    await waitForStatus("preview failed");
    expect(cards()).toHaveLength(3);
  });
});

describe("start", () => {
  it("takes the default folder without scanning", async () => {
    const bridge = folderBridge(THREE_FILES, { get_default_folder: () => "/movies" });
    openApp();
    await waitFor(() => expect(button("Clean").hasAttribute("disabled")).toBe(false));
    expect(bridge.callsOf("scan_folder")).toHaveLength(0);
    expect(statusLine()).toBe("Ready");
  });
});

describe("Set Default", () => {
  it("still takes and scans the folder when set_default_folder is unknown", async () => {
    const bridge = folderBridge();
    openApp();
    await browseFolder(bridge, "/m", READY_THREE);
    bridge.answerDialog("/n");
    click("Set Default");
    await waitFor(() => expect(bridge.callsOf("scan_folder")).toEqual([{ path: "/m" }, { path: "/n" }]));
    expect(bridge.callsOf("set_default_folder")).toEqual([{ path: "/n" }]);
    await waitForStatus(READY_THREE);
  });
});

describe("rename", () => {
  it("renames the selection as one batch and rescans the folder", async () => {
    const bridge = folderBridge();
    openApp();
    await browseFolder(bridge, "/m", READY_THREE);
    click("Select All");
    click("Rename Selection");
    await waitFor(() => expect(bridge.callsOf("scan_folder")).toHaveLength(2));
    expect(bridge.callsOf("rename_files")).toEqual([
      {
        jobs: [
          { source_path: "/m/Alien.1979.mkv", target_name: "Alien (1979).mkv", nfo_meta: null },
          { source_path: "/m/Heat.1995.1080p.mkv", target_name: "Heat (1995).mkv", nfo_meta: null },
        ],
        batch: true,
      },
    ]);
    await waitForStatus(READY_THREE);
    expect(button("Undo Last").hasAttribute("disabled")).toBe(false);
  });

  it("Rename Selection & Clean cleans the listed folder between the renames and the rescan", async () => {
    const bridge = folderBridge(THREE_FILES, { clean_folders: () => 1 });
    openApp();
    await browseFolder(bridge, "/m", READY_THREE);
    click("Rename Selection & Clean");
    await waitFor(() => expect(bridge.callsOf("scan_folder")).toHaveLength(2));
    await waitForStatus(READY_THREE);
    const steps = bridge.calls.map((call) => call.cmd).filter((cmd) => ["scan_folder", "rename_files", "clean_folders"].includes(cmd));
    expect(steps).toEqual(["scan_folder", "rename_files", "clean_folders", "scan_folder"]);
    expect(bridge.callsOf("clean_folders")).toEqual([{ path: "/m" }]);
  });

  it("of one failing job makes undo unavailable again", async () => {
    const bridge = folderBridge();
    openApp();
    await browseFolder(bridge, "/m", READY_THREE);
    click("Rename Selection");
    await waitFor(() => expect(button("Undo Last").hasAttribute("disabled")).toBe(false));
    await waitForStatus(READY_THREE);
    bridge.handlers.rename_files = () => [
      { source_path: "/m/Alien.1979.mkv", success: false, error: "gone", new_path: null, nfo_written: false },
    ];
    click("Rename Selection");
    await waitFor(() => expect(bridge.callsOf("rename_files")).toHaveLength(2));
    await waitForStatus(READY_THREE);
    expect(button("Undo Last").hasAttribute("disabled")).toBe(true);
  });

  it("keeps a rename error visible through a following Clean until Clear", async () => {
    const bridge = folderBridge(THREE_FILES, {
      rename_files: () => Promise.reject("disk full"),
      clean_folders: () => 2,
    });
    openApp();
    await browseFolder(bridge, "/m", READY_THREE);
    click("Rename Selection");
    await waitForStatus("disk full");
    expect(bridge.callsOf("scan_folder")).toHaveLength(1);
    click("Clean");
    await waitFor(() => expect(bridge.callsOf("clean_folders")).toEqual([{ path: "/m" }]));
    await waitFor(() => expect(button("Clean").hasAttribute("disabled")).toBe(false));
    expect(statusLine()).toBe("disk full");
    click("Clear");
    expect(statusLine()).toBe("Ready");
    expect(cards()).toHaveLength(0);
  });

  it("is impossible for a selection of unmatched entries, and Ctrl+Enter says so", async () => {
    const bridge = folderBridge();
    openApp();
    await browseFolder(bridge, "/m", READY_THREE);
    fireEvent.click(cards()[2]);
    expect(button("Rename Selection").hasAttribute("disabled")).toBe(true);
    expect(button("Rename Selection & Clean").hasAttribute("disabled")).toBe(true);
    pressCtrl("Enter");
    await waitForStatus("Nothing to rename.");
    expect(bridge.callsOf("rename_files")).toHaveLength(0);
  });

  it("with the dry-run switch on calls no command", async () => {
    const bridge = folderBridge();
    openApp();
    await browseFolder(bridge, "/m", READY_THREE);
    fireEvent.click(screen.getByText("Dry Run"));
    const callsBefore = bridge.calls.length;
    pressCtrl("Enter");
    click("Rename Selection");
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(bridge.calls.length).toBe(callsBefore);
    expect(statusLine()).toBe(READY_THREE);
  });

  it("renames hidden selected entries after the filter changes", async () => {
    const bridge = folderBridge();
    openApp();
    await browseFolder(bridge, "/m", READY_THREE);
    click("Found (2)");
    click("Select All");
    click("Not Found (1)");
    expect(cards()).toHaveLength(1);
    expect(button("Rename Selection").hasAttribute("disabled")).toBe(false);
    click("Rename Selection");
    await waitFor(() => expect(bridge.callsOf("rename_files")).toHaveLength(1));
    expect((bridge.callsOf("rename_files")[0].jobs as RenameJob[]).map((job) => job.target_name)).toEqual([
      "Alien (1979).mkv",
      "Heat (1995).mkv",
    ]);
  });
});

describe("undo", () => {
  it("shows the shell's rejection and stays available", async () => {
    const bridge = folderBridge();
    openApp();
    await browseFolder(bridge, "/m", READY_THREE);
    click("Rename Selection");
    await waitFor(() => expect(button("Undo Last").hasAttribute("disabled")).toBe(false));
    await waitForStatus(READY_THREE);
    click("Undo Last");
    await waitForStatus("Command undo_last not found");
    expect(bridge.callsOf("undo_last")).toEqual([{}]);
    expect(button("Undo Last").hasAttribute("disabled")).toBe(false);
  });

  it("completes, becomes unavailable and rescans", async () => {
    const bridge = folderBridge(THREE_FILES, { undo_last: () => null });
    openApp();
    await browseFolder(bridge, "/m", READY_THREE);
    click("Rename Selection");
    await waitFor(() => expect(button("Undo Last").hasAttribute("disabled")).toBe(false));
    await waitForStatus(READY_THREE);
    pressCtrl("z");
    await waitFor(() => expect(bridge.callsOf("scan_folder")).toHaveLength(3));
    await waitForStatus(READY_THREE);
    expect(button("Undo Last").hasAttribute("disabled")).toBe(true);
  });
});

describe("selection", () => {
  it("Alt+click adds and removes cards; removing the only one empties the selection", async () => {
    const bridge = folderBridge();
    openApp();
    await browseFolder(bridge, "/m", READY_THREE);
    const [first, second] = cards();
    fireEvent.click(second, { altKey: true });
    expect(selectedCardTexts()).toEqual([first.textContent, second.textContent]);
    fireEvent.click(second);
    expect(selectedCardTexts()).toEqual([second.textContent]);
    fireEvent.click(second, { altKey: true });
    expect(selectedCardTexts()).toEqual([]);
    expect(button("Clear Selection").hasAttribute("disabled")).toBe(true);
    expect(button("Rename Selection").hasAttribute("disabled")).toBe(true);
  });

  it.each([
    { held: "no key", keys: {}, toggles: false },
    { held: "Alt", keys: { altKey: true }, toggles: true },
    { held: "Ctrl", keys: { ctrlKey: true }, toggles: true },
    { held: "Ctrl and Alt", keys: { ctrlKey: true, altKey: true }, toggles: true },
    { held: "Ctrl and Shift", keys: { ctrlKey: true, shiftKey: true }, toggles: true },
    { held: "Shift", keys: { shiftKey: true }, toggles: false },
    { held: "the logo key", keys: { metaKey: true }, toggles: false },
  ])("a click with $held held toggles: $toggles", async ({ keys, toggles }) => {
    const bridge = folderBridge();
    openApp();
    await browseFolder(bridge, "/m", READY_THREE);
    const [first, second, third] = cards().map((card) => card.textContent);
    fireEvent.click(cards()[2], keys);
    fireEvent.click(cards()[1], keys);
    expect(selectedCardTexts()).toEqual(toggles ? [first, second, third] : [second]);
    fireEvent.click(cards()[0], keys);
    expect(selectedCardTexts()).toEqual(toggles ? [second, third] : [first]);
  });

  it("Select All takes only the visible cards; the search ignores case and surrounding spaces", async () => {
    const bridge = folderBridge();
    openApp();
    await browseFolder(bridge, "/m", READY_THREE);
    typeSearch("  HEAT (1995)  ");
    expect(cardTexts()).toHaveLength(1);
    expect(cardTexts()[0]).toContain("Heat (1995).mkv");
    click("Select All");
    typeSearch("");
    expect(selectedCardTexts()).toEqual([cardTexts()[1]]);
    expect(button("All (3)")).toBeTruthy();
  });

  it("shows the no-match empty state when the filter hides everything", async () => {
    const bridge = folderBridge();
    openApp();
    await browseFolder(bridge, "/m", READY_THREE);
    click("Skipped (0)");
    expect(screen.getByText("No entries match the current filter")).toBeTruthy();
    expect(screen.getByText("Try adjusting the filter or search query.")).toBeTruthy();
    expect(button("Select All").hasAttribute("disabled")).toBe(true);
  });
});

describe("shortcuts", () => {
  it("Ctrl+O browses for a folder even from the search field, and is suppressed", async () => {
    const bridge = folderBridge();
    openApp();
    bridge.answerDialog("/m");
    const search = screen.getByRole("textbox", { name: "Search" });
    expect(pressCtrl("o", search)).toBe(true);
    await waitForStatus(READY_THREE);
  });

  it.each([
    { key: "O", label: "Ctrl+Shift+O" },
    { key: "Z", label: "Ctrl+Shift+Z" },
    { key: "x", label: "Ctrl+X" },
  ])("$label is left to the web view", ({ key }) => {
    const bridge = folderBridge();
    openApp();
    expect(pressCtrl(key)).toBe(false);
    expect(bridge.callsOf("plugin:dialog|open")).toHaveLength(0);
  });

  it("letters without Ctrl do nothing", () => {
    const bridge = folderBridge();
    openApp();
    expect(fireEvent.keyDown(window, { key: "o" })).toBe(true);
    expect(bridge.callsOf("plugin:dialog|open")).toHaveLength(0);
  });

  it("Ctrl+Enter renames while Ctrl+S and Ctrl+Z are suppressed", async () => {
    const bridge = folderBridge();
    openApp();
    await browseFolder(bridge, "/m", READY_THREE);
    expect(pressCtrl("s")).toBe(true);
    expect(pressCtrl("z")).toBe(true);
    expect(bridge.callsOf("undo_last")).toHaveLength(0);
    expect(pressCtrl("Enter")).toBe(true);
    await waitFor(() => expect(bridge.callsOf("rename_files")).toHaveLength(1));
    expect(bridge.callsOf("rename_files")[0].batch).toBe(false);
  });

  it("a second Ctrl+Enter while the first rename runs renames nothing more, and Ctrl+Enter works again after it", async () => {
    const batch = deferred<unknown>();
    const bridge = folderBridge(THREE_FILES);
    const renameOnce = bridge.handlers.rename_files;
    bridge.handlers.rename_files = (args) => batch.promise.then(() => renameOnce(args));
    openApp();
    await browseFolder(bridge, "/m", READY_THREE);
    click("Select All");
    expect(pressCtrl("Enter")).toBe(true);
    await waitForStatus("Renaming 2 files…");
    expect(pressCtrl("Enter")).toBe(true);
    expect(bridge.callsOf("rename_files")).toHaveLength(1);
    batch.resolve(null);
    await waitFor(() => expect(button("Undo Last").hasAttribute("disabled")).toBe(false));
    await waitForStatus(READY_THREE);
    pressCtrl("Enter");
    await waitFor(() => expect(bridge.callsOf("rename_files")).toHaveLength(2));
  });
});

describe("toolbar", () => {
  it("disables the flow buttons while busy but keeps Stats and Log", async () => {
    const scan = deferred<never[]>();
    const bridge = folderBridge(THREE_FILES, { scan_folder: () => scan.promise });
    openApp();
    bridge.answerDialog("/m");
    click("Browse Folder");
    await waitForStatus("Scanning folder…");
    const toolbar = screen.getByRole("toolbar");
    const disabled = within(toolbar)
      .getAllByRole("button")
      .filter((element) => element.hasAttribute("disabled"))
      .map((element) => element.textContent);
    expect(disabled).toEqual(["Browse Files", "Browse Folder", "Set Default", "Clean", "Settings", "Health"]);
    scan.resolve([]);
    await waitForStatus("No video files found.");
  });
});
