import { describe, expect, it, vi } from "vitest";
import type { AppSettings, RenameJob, RenameResult, VideoFile } from "../ipc/types";
import { createStore } from "../lib/store";
import { createColorModeStore } from "../settings/colorMode";
import { deferred, installFakeBridge, preview, settingsWith, videoFile, type Handler } from "../test/fakeBridge";
import { initialMainState, type MainState } from "./mainState";
import { createMainFlows } from "./mainFlows";

const FILES = ["/m/Alien.1979.mkv", "/m/Heat.1995.mkv", "/m/junk.mkv"];
const SUGGESTED = ["Alien (1979).mkv", "Heat (1995).mkv", "junk.mkv"];
const READY_THREE = "Ready — 3 files found · 2 matched · 1 unmatched";

function succeeded(job: RenameJob): RenameResult {
  return { source_path: job.source_path, success: true, error: null, new_path: `/m/${job.target_name}`, nfo_written: false };
}

function failed(job: RenameJob): RenameResult {
  return { source_path: job.source_path, success: false, error: "target exists", new_path: null, nfo_written: false };
}

type Handlers = Parameters<typeof installFakeBridge>[0];

/** Flows over a fresh state, with every status, busy state and progress value they pass through. */
function setUp(handlers: Handlers = {}) {
  const bridge = installFakeBridge({
    scan_folder: () => FILES.map(videoFile),
    preview_renames: (args) => (args.paths as string[]).map((path, index) => preview(path, SUGGESTED[index] ?? "x.mkv")),
    rename_files: (args) => (args.jobs as RenameJob[]).map(succeeded),
    ...handlers,
  });
  const store = createStore(initialMainState());
  const colorModeStore = createColorModeStore();
  const colorModes: string[] = [];
  colorModeStore.subscribe(() => colorModes.push(colorModeStore.get().committed));
  const flows = createMainFlows(store, colorModeStore);
  const statuses: string[] = [];
  const busy: string[] = [];
  const progress: number[] = [];
  let last = store.get();
  store.subscribe(() => {
    const state = store.get();
    if (last.status !== state.status) statuses.push(state.status);
    if (last.busy !== state.busy) busy.push(state.busy);
    if (last.progress !== state.progress) progress.push(state.progress);
    last = state;
  });
  const messages = () => store.get().log.map((line) => line.message);
  return { bridge, store, flows, statuses, busy, progress, colorModes, messages, state: (): MainState => store.get() };
}

async function scanned(handlers: Handlers = {}) {
  const setup = setUp(handlers);
  setup.store.update({ currentFolder: "/m" });
  await setup.flows.startScan("/m", setup.state().settings);
  setup.statuses.length = 0;
  setup.busy.length = 0;
  setup.progress.length = 0;
  return setup;
}

describe("startScan", () => {
  it("passes through its texts, busy states and progress values", async () => {
    const { flows, statuses, busy, progress, messages, state } = setUp();
    await flows.startScan("/m", state().settings);
    expect(statuses).toEqual(["Scanning folder…", "Building previews…", READY_THREE]);
    expect(busy).toEqual(["scanning", "previewing", "idle"]);
    expect(progress).toEqual([10, 40, 100]);
    expect(messages()).toEqual(["Scanned /m: 3 files, 2 matched"]);
    expect(state().selection).toEqual([0]);
    await vi.waitFor(() => expect(state().progress).toBe(0), { timeout: 2000 });
  });

  it("asks for the word list while the folder is scanned and previews with it once both have answered", async () => {
    const scan = deferred<VideoFile[]>();
    const words = deferred<string[]>();
    const { bridge, flows, statuses, state } = setUp({ scan_folder: () => scan.promise, get_active_filters: () => words.promise });
    const scanning = flows.startScan("/m", state().settings);
    expect(bridge.calls.map((call) => call.cmd)).toEqual(["scan_folder", "get_active_filters"]);
    scan.resolve(FILES.map(videoFile));
    await vi.waitFor(() => expect(statuses).toContain("Building previews…"));
    expect(bridge.callsOf("preview_renames")).toEqual([]);
    words.resolve(["yts"]);
    await scanning;
    expect(bridge.callsOf("preview_renames")).toEqual([{ paths: FILES, learnedFilters: ["yts"], pattern: "{title} ({year})" }]);
    expect(statuses.at(-1)).toBe(READY_THREE);
  });

  it.each<{ outcome: string; handlers: Handlers; texts: string[]; previews: object[]; error: string | null; log: string[] }>([
    {
      outcome: "the word list rejects while the scan succeeds",
      handlers: { get_active_filters: () => Promise.reject("broken file") },
      texts: ["Scanning folder…", "Building previews…", READY_THREE],
      previews: [{ paths: FILES, learnedFilters: [], pattern: "{title} ({year})" }],
      error: null,
      log: ["Scanned /m: 3 files, 2 matched"],
    },
    {
      outcome: "the scan rejects while the word list succeeds",
      handlers: { scan_folder: () => Promise.reject("not a directory: /m"), get_active_filters: () => ["yts"] },
      texts: ["Scanning folder…", "Error during scan."],
      previews: [],
      error: "not a directory: /m",
      log: [],
    },
    {
      outcome: "the scan finds nothing",
      handlers: { scan_folder: () => [], get_active_filters: () => ["yts"] },
      texts: ["Scanning folder…", "No video files found."],
      previews: [],
      error: null,
      log: [],
    },
  ])("leaves the outcome to the scan and the previews when $outcome", async ({ handlers, texts, previews, error, log }) => {
    const { bridge, flows, statuses, busy, messages, state } = setUp(handlers);
    await flows.startScan("/m", state().settings);
    expect(bridge.calls.map((call) => call.cmd).slice(0, 2)).toEqual(["scan_folder", "get_active_filters"]);
    expect(statuses).toEqual(texts);
    expect(busy.at(-1)).toBe("idle");
    expect(bridge.callsOf("preview_renames")).toEqual(previews);
    expect(state().error).toBe(error);
    expect(messages()).toEqual(log);
  });

  it("of an empty folder logs nothing and sets the progress to 0", async () => {
    const { flows, statuses, progress, messages, state } = setUp({ scan_folder: () => [] });
    await flows.startScan("/m", state().settings);
    expect(statuses).toEqual(["Scanning folder…", "No video files found."]);
    expect(progress).toEqual([10, 0]);
    expect(messages()).toEqual([]);
  });

  it.each([
    { step: "scan_folder", error: "not a directory: /m" },
    { step: "preview_renames", error: "boom" },
  ])("keeps the list when $step rejects", async ({ step, error }) => {
    const setup = await scanned();
    const entries = setup.state().entries;
    setup.bridge.handlers[step] = () => Promise.reject(error);
    await setup.flows.startScan("/m", setup.state().settings);
    expect(setup.state()).toMatchObject({ error, status: "Error during scan.", busy: "idle", entries, selection: [0] });
    expect(setup.messages()).toHaveLength(1);
  });

  it("uses the settings it is given, not the stored ones", async () => {
    const { bridge, flows, statuses } = setUp({ preview_renames_tmdb: () => [] });
    await flows.startScan("/m", settingsWith({ tmdb_api_key: "key", naming_pattern: "{title}" }));
    expect(statuses[1]).toBe("Looking up titles on TMDB…");
    expect(bridge.callsOf("preview_renames_tmdb")[0]).toMatchObject({ pattern: "{title}", tmdbApiKey: "key" });
    expect(statuses.at(-1)).toBe("Ready — 3 files found · 0 matched · 0 unmatched");
  });
});

describe("rename", () => {
  it("counts a failed job, logs the completion text and makes undo available", async () => {
    const scan = deferred<never[]>();
    const setup = await scanned({
      rename_files: (args) => (args.jobs as RenameJob[]).map((job, index) => (index === 0 ? succeeded(job) : failed(job))),
    });
    setup.store.update({ selection: [0, 1] });
    setup.bridge.handlers.scan_folder = () => scan.promise;
    const renaming = setup.flows.rename();
    await vi.waitFor(() => expect(setup.statuses).toContain("Scanning folder…"));
    expect(setup.statuses.slice(0, 2)).toEqual(["Renaming 2 files…", "Done — 1 renamed, 1 failed"]);
    expect(setup.progress.slice(0, 2)).toEqual([20, 100]);
    expect(setup.state().stats).toEqual({ processed: 2, renamed: 1, skipped: 0, errors: 1, cleaned: 0 });
    expect(setup.state().undoAvailable).toBe(true);
    expect(setup.messages().at(-1)).toBe("Done — 1 renamed, 1 failed");
    scan.resolve([]);
    await renaming;
    expect(setup.busy).toEqual(["renaming", "scanning", "idle"]);
  });

  it("of one failing job reads 0 renamed and clears an earlier undo", async () => {
    const setup = await scanned({ rename_files: (args) => (args.jobs as RenameJob[]).map(failed) });
    setup.store.update({ undoAvailable: true });
    await setup.flows.rename();
    expect(setup.statuses).toContain("Done — 0 renamed, 1 failed");
    expect(setup.state().undoAvailable).toBe(false);
    expect(setup.bridge.callsOf("rename_files")[0]).toMatchObject({ batch: false });
  });

  it.each<{ outcome: string; clean?: Handler; log: string[]; cleaned: number }>([
    {
      outcome: "fulfils, ends its text in (+ cleaned) and counts the removed files",
      clean: () => 2,
      log: ["Done — 1 renamed (+ cleaned)"],
      cleaned: 2,
    },
    {
      outcome: "rejects, logs the error and leaves (+ cleaned) out",
      log: ["Error: Command clean_folders not found", "Done — 1 renamed"],
      cleaned: 0,
    },
  ])("with the clean mark cleans the current folder after the renames; when the clean $outcome", async ({ clean, log, cleaned }) => {
    const setup = await scanned(clean ? { clean_folders: clean } : {});
    const before = setup.bridge.calls.length;
    await setup.flows.renameAndClean();
    const cmds = setup.bridge.calls.slice(before).map((call) => call.cmd);
    expect(cmds.slice(0, 3)).toEqual(["rename_files", "clean_folders", "scan_folder"]);
    expect(setup.bridge.callsOf("clean_folders")).toEqual([{ path: "/m" }]);
    expect(setup.statuses.slice(0, 3)).toEqual(["Renaming 1 file…", "Cleaning folders…", log.at(-1)]);
    expect(setup.messages().slice(1, -1)).toEqual(log);
    expect(setup.state().stats).toMatchObject({ renamed: 1, cleaned });
    expect(setup.state().busy).toBe("idle");
  });

  it("without the clean mark cleans nothing", async () => {
    const setup = await scanned({ clean_folders: () => 2 });
    await setup.flows.rename();
    expect(setup.bridge.callsOf("clean_folders")).toEqual([]);
    expect(setup.messages().at(-2)).toBe("Done — 1 renamed");
  });

  it("starts nothing while a rename is under way, up to the end of its rescan; other flows still start", async () => {
    const batch = deferred<RenameResult[]>();
    const rescan = deferred<VideoFile[]>();
    const setup = await scanned({ rename_files: () => batch.promise });
    const first = setup.flows.rename();
    await setup.flows.rename();
    await setup.flows.renameAndClean();
    expect(setup.bridge.callsOf("rename_files")).toHaveLength(1);

    setup.bridge.handlers.scan_folder = () => rescan.promise;
    batch.resolve([succeeded({ source_path: FILES[0], target_name: SUGGESTED[0], nfo_meta: null })]);
    await vi.waitFor(() => expect(setup.statuses).toContain("Scanning folder…"));
    await setup.flows.rename();
    expect(setup.bridge.callsOf("rename_files")).toHaveLength(1);
    setup.bridge.answerDialog(null);
    await setup.flows.browseFolder();
    expect(setup.bridge.callsOf("plugin:dialog|open")).toHaveLength(1);

    rescan.resolve(FILES.map(videoFile));
    await first;
    expect(setup.state().stats).toMatchObject({ processed: 1, renamed: 1, errors: 0 });
    setup.bridge.handlers.rename_files = (args) => (args.jobs as RenameJob[]).map(succeeded);
    await setup.flows.rename();
    expect(setup.bridge.callsOf("rename_files")).toHaveLength(2);
  });

  it("logs a rejection as Error: and keeps statistics and undo", async () => {
    const setup = await scanned({ rename_files: () => Promise.reject("disk full") });
    setup.store.update({ undoAvailable: true });
    await setup.flows.rename();
    expect(setup.state()).toMatchObject({ error: "disk full", undoAvailable: true, busy: "idle" });
    expect(setup.state().stats.processed).toBe(0);
    expect(setup.messages().at(-1)).toBe("Error: disk full");
    expect(setup.bridge.callsOf("scan_folder")).toHaveLength(1);
  });

  it.each([
    { outcome: "fulfils", refresh: () => null, text: "Done — 1 renamed · Plex library updated" },
    { outcome: "rejects", refresh: () => Promise.reject("offline"), text: "Done — 1 renamed · Plex refresh failed" },
  ])("shows the media-server refresh when it $outcome, without logging it", async ({ refresh, text }) => {
    const setup = await scanned({ refresh_media_server: refresh });
    setup.store.update({ settings: settingsWith({ media_server: { server_type: "plex", url: "u", token: "t" } }) });
    await setup.flows.rename();
    expect(setup.statuses.slice(0, 4)).toEqual(["Renaming 1 file…", "Done — 1 renamed", "Refreshing Plex library…", text]);
    expect(setup.messages().filter((message) => message.includes("Plex"))).toEqual([]);
  });

  it("does not refresh the media server when nothing was renamed", async () => {
    const setup = await scanned({ rename_files: (args) => (args.jobs as RenameJob[]).map(failed), refresh_media_server: () => null });
    setup.store.update({ settings: settingsWith({ media_server: { server_type: "kodi", url: "u", token: "t" } }) });
    await setup.flows.rename();
    expect(setup.bridge.callsOf("refresh_media_server")).toHaveLength(0);
  });

  it("with the dry-run flag opens the summary with the jobs and calls nothing", async () => {
    const setup = await scanned();
    setup.store.update({ dryRun: true, selection: [1, 0, 2] });
    const calls = setup.bridge.calls.length;
    await setup.flows.rename();
    expect(setup.bridge.calls.length).toBe(calls);
    expect(setup.state().openDialogs.dryRun).toBe(true);
    expect(setup.state().dryRunJobs.map((job) => job.target_name)).toEqual(["Heat (1995).mkv", "Alien (1979).mkv"]);
    expect(setup.statuses).toEqual([]);
  });

  it("does nothing without a selection and says so when nothing is renameable", async () => {
    const setup = await scanned();
    setup.store.update({ selection: [] });
    await setup.flows.rename();
    expect(setup.statuses).toEqual([]);
    setup.store.update({ selection: [2], error: "older error", progress: 0 });
    await setup.flows.rename();
    expect(setup.state()).toMatchObject({ status: "Nothing to rename.", error: "older error", busy: "idle" });
  });
});

describe("clean", () => {
  it("counts and logs the removed files without clearing an error", async () => {
    const setup = await scanned({ clean_folders: () => 1 });
    setup.store.update({ error: "disk full" });
    await setup.flows.clean();
    expect(setup.statuses).toEqual(["Cleaning folders…", "Cleaned 1 junk file"]);
    expect(setup.state()).toMatchObject({ error: "disk full", busy: "idle" });
    expect(setup.state().stats.cleaned).toBe(1);
    expect(setup.messages().at(-1)).toBe("Cleaned 1 junk file");
    expect(setup.progress).toEqual([]);
  });

  it("shows the shell's rejection of the unknown command", async () => {
    const setup = await scanned();
    await setup.flows.clean();
    expect(setup.state()).toMatchObject({ error: "Command clean_folders not found", busy: "idle" });
  });

  it("does nothing without a current folder", async () => {
    const { flows, bridge } = setUp({ clean_folders: () => 0 });
    await flows.clean();
    expect(bridge.callsOf("clean_folders")).toHaveLength(0);
  });
});

describe("undo", () => {
  it("logs, rescans and becomes unavailable", async () => {
    const setup = await scanned({ undo_last: () => null });
    setup.store.update({ undoAvailable: true });
    await setup.flows.undo();
    expect(setup.statuses.slice(0, 2)).toEqual(["Undoing last rename…", "Undo complete."]);
    expect(setup.messages().at(-2)).toBe("Undo completed");
    expect(setup.state()).toMatchObject({ undoAvailable: false, busy: "idle" });
    expect(setup.bridge.callsOf("scan_folder")).toHaveLength(2);
  });

  it("does nothing while undo is not available", async () => {
    const setup = await scanned({ undo_last: () => null });
    await setup.flows.undo();
    expect(setup.bridge.callsOf("undo_last")).toHaveLength(0);
  });
});

describe("set default", () => {
  it.each<{ outcome: string; store?: Handler; log: string[] }>([
    { outcome: "fulfils", store: () => null, log: ["Default folder set: /films", "Scanned /films: 3 files, 2 matched"] },
    { outcome: "rejects", log: ["Scanned /films: 3 files, 2 matched"] },
  ])("scans the folder and logs it as the default only when set_default_folder $outcome", async ({ store, log }) => {
    const setup = setUp(store ? { set_default_folder: store } : {});
    setup.bridge.answerDialog("/films");
    await setup.flows.setDefault();
    expect(setup.bridge.callsOf("set_default_folder")).toEqual([{ path: "/films" }]);
    expect(setup.messages()).toEqual(log);
    expect(setup.state()).toMatchObject({ currentFolder: "/films", error: null, status: READY_THREE });
  });

  it.each([{ answer: null }, { answer: ["/a", "/b"] }])("stops on a dialog answer of $answer", async ({ answer }) => {
    const setup = setUp();
    setup.bridge.answerDialog(answer);
    await setup.flows.setDefault();
    expect(setup.bridge.callsOf("set_default_folder")).toHaveLength(0);
    expect(setup.state().currentFolder).toBeNull();
  });

  it("stops when the dialog itself fails", async () => {
    const setup = setUp({ "plugin:dialog|open": () => Promise.reject("no dialog") });
    await setup.flows.browseFolder();
    expect(setup.state()).toMatchObject({ currentFolder: null, error: null, status: "Ready" });
  });
});

describe("browse files", () => {
  it.each([{ answer: null }, { answer: [] as string[] }])("ends on an answer of $answer", async ({ answer }) => {
    const setup = setUp();
    setup.bridge.answerDialog(answer);
    await setup.flows.browseFiles();
    expect(setup.statuses).toEqual([]);
  });

  it("runs through previewing with progress 30 and 100 and logs nothing", async () => {
    const setup = setUp();
    setup.bridge.answerDialog(["/m/Alien.1979.mkv"]);
    await setup.flows.browseFiles();
    expect(setup.statuses).toEqual(["Building previews…", "Ready — 1 file selected"]);
    expect(setup.busy).toEqual(["previewing", "idle"]);
    expect(setup.progress).toEqual([30, 100]);
    expect(setup.messages()).toEqual([]);
    expect(setup.state().currentFolder).toBe("/m");
  });
});

describe("clear", () => {
  it("empties the list but keeps folder, filter, search, dry run, statistics, log and undo", async () => {
    const setup = await scanned();
    setup.store.update({ filter: "found", search: "x", dryRun: true, undoAvailable: true, error: "e", progress: 100 });
    setup.flows.clear();
    expect(setup.state()).toMatchObject({
      entries: [], selection: [], error: null, status: "Ready", progress: 0,
      currentFolder: "/m", filter: "found", search: "x", dryRun: true, undoAvailable: true,
    });
    expect(setup.messages()).toHaveLength(1);
  });
});

describe("dialog callbacks", () => {
  it("a saved settings record is taken, closes the dialog and rescans a listed folder", async () => {
    const setup = await scanned();
    setup.flows.openDialog("settings");
    const saved: AppSettings = settingsWith({ naming_pattern: "{title} [{year}]", color_mode: "light" });
    setup.flows.settingsSaved(saved);
    expect(setup.state().settings).toBe(saved);
    expect(setup.state().openDialogs.settings).toBe(false);
    expect(setup.colorModes).toEqual(["light"]);
    await vi.waitFor(() => expect(setup.state().busy).toBe("idle"));
    expect(setup.bridge.callsOf("preview_renames").at(-1)?.pattern).toBe("{title} [{year}]");
  });

  it("a saved settings record starts no scan while the list is empty", () => {
    const setup = setUp();
    setup.store.update({ currentFolder: "/m" });
    setup.flows.settingsSaved(settingsWith({ color_mode: "system" }));
    expect(setup.bridge.callsOf("scan_folder")).toHaveLength(0);
    expect(setup.colorModes).toEqual(["system"]);
  });

  it("an applied override marks the entry found with the chosen id and keeps the selection", async () => {
    const setup = await scanned();
    setup.store.update({ selection: [0, 2] });
    setup.flows.openOverride(2);
    const chosen = preview("/m/junk.mkv", "junk.mkv");
    setup.flows.applyOverride(2, chosen, 603);
    expect(setup.state().entries[2]).toEqual({ preview: chosen, status: "found", tmdbId: 603 });
    expect(setup.state()).toMatchObject({ override: null, selection: [0, 2] });
  });

  it.each([
    { path: "/m/Heat.1995.mkv", selection: [1], scrollRequest: { index: 1 } },
    { path: "/m/sub/Heat.1995.mkv", selection: [2, 0], scrollRequest: null },
  ])("jump to $path selects $selection, asks to scroll to $scrollRequest and closes the health dialog", async ({ path, selection, scrollRequest }) => {
    const setup = await scanned();
    setup.store.update({ selection: [2, 0] });
    setup.flows.openDialog("health");
    setup.flows.jumpToFile(path);
    expect(setup.state().selection).toEqual(selection);
    expect(setup.state().scrollRequest).toEqual(scrollRequest);
    expect(setup.state().openDialogs.health).toBe(false);
  });

  it("asks anew for every jump, so a second jump to the same file scrolls again", async () => {
    const setup = await scanned();
    setup.flows.jumpToFile("/m/Heat.1995.mkv");
    const first = setup.state().scrollRequest;
    setup.flows.jumpToFile("/m/Heat.1995.mkv");
    expect(setup.state().scrollRequest).toEqual(first);
    expect(setup.state().scrollRequest).not.toBe(first);
  });
});

describe("start", () => {
  it.each([
    { answer: () => "/movies", folder: "/movies" },
    { answer: () => "", folder: null },
    { answer: () => null, folder: null },
  ])("takes a default folder answer of $folder", async ({ answer, folder }) => {
    const stored = settingsWith({ tmdb_api_key: "k" });
    const setup = setUp({ get_default_folder: answer, get_settings: () => stored });
    setup.flows.start();
    await vi.waitFor(() => expect(setup.state().settings).toBe(stored));
    await vi.waitFor(() => expect(setup.bridge.callsOf("get_default_folder")).toHaveLength(1));
    await Promise.resolve();
    expect(setup.state().currentFolder).toBe(folder);
    expect(setup.bridge.callsOf("scan_folder")).toHaveLength(0);
  });

  it.each([
    { name: "a stored light", stored: settingsWith({ color_mode: "light" }), committed: ["light"] },
    { name: "a stored null", stored: { ...settingsWith({}), color_mode: null as unknown as string }, committed: ["dark"] },
    { name: "a failure", stored: null, committed: [] },
  ])("takes the stored settings; $name commits the colour modes $committed", async ({ stored, committed }) => {
    const setup = setUp({ get_settings: () => stored ?? Promise.reject("store unavailable"), get_default_folder: () => null });
    setup.flows.start();
    await vi.waitFor(() => expect(setup.bridge.callsOf("get_settings")).toHaveLength(1));
    await vi.waitFor(() => expect(setup.state().settings).toEqual(stored ?? settingsWith({})));
    await Promise.resolve();
    expect(setup.colorModes).toEqual(committed);
  });
});
