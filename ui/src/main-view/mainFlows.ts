// The main view's flows. Each reads the state afresh at every step, since the user (or a
// shortcut) may change it while a command is under way.
import {
  cleanFolders,
  getDefaultFolder,
  getSettings,
  refreshMediaServer,
  renameFiles,
  scanFolder,
  setDefaultFolder,
  undoLast,
} from "../ipc/commands";
import { openPathDialog } from "../ipc/dialog";
import { errorText } from "../ipc/invokeCommand";
import type { AppSettings, RenamePreview } from "../ipc/types";
import { folderOf } from "../lib/fileNames";
import type { Store } from "../lib/store";
import { trimmedApiKey } from "../settings/defaults";
import type { DialogName, MainState } from "./mainState";
import { buildRenameJobs, countByStatus, selectedEntries, toPreviewEntries, visibleIndices, type PreviewEntry } from "./model";
import { requestPreviews } from "./requestPreviews";
import {
  LOG_UNDO_DONE,
  STATUS_BUILDING,
  STATUS_CLEANING,
  STATUS_LOOKING_UP,
  STATUS_NO_VIDEO,
  STATUS_NOTHING_TO_RENAME,
  STATUS_READY,
  STATUS_SCAN_ERROR,
  STATUS_SCANNING,
  STATUS_UNDO_DONE,
  STATUS_UNDOING,
  cleanedText,
  completionText,
  defaultFolderLogText,
  filesSelectedText,
  refreshFailedText,
  refreshedText,
  refreshingText,
  renameErrorLogText,
  renamingText,
  scanLogText,
  scanReadyText,
  serverLabel,
  type CleanMark,
} from "./texts";

/** How long a finished flow's progress bar stays before it returns to 0. */
export const PROGRESS_RESET_MS = 800;

export interface MainFlowHooks {
  /** Called with a settings record whenever the page's colour mode is to follow it. */
  settingsSaved(settings: AppSettings): void;
}

export type MainFlows = ReturnType<typeof createMainFlows>;

export function createMainFlows(store: Store<MainState>, hooks: MainFlowHooks) {
  const set = store.update;
  let progressReset: ReturnType<typeof setTimeout> | undefined;

  // A flow that moves the bar cancels the return to 0 that an earlier flow scheduled.
  function setProgress(progress: number) {
    clearTimeout(progressReset);
    set({ progress });
  }

  function finishWithProgress() {
    set({ busy: "idle" });
    clearTimeout(progressReset);
    progressReset = setTimeout(() => set({ progress: 0 }), PROGRESS_RESET_MS);
  }

  function appendLog(message: string) {
    const line = { time: new Date().toLocaleTimeString(), message };
    set((state) => ({ log: [...state.log, line] }));
  }

  function showEntries(previews: RenamePreview[]) {
    const entries = toPreviewEntries(previews);
    set({ entries, selection: entries.length > 0 ? [0] : [] });
    return entries;
  }

  async function pickFolder(): Promise<string | null> {
    const answer = await openPathDialog({ directory: true, multiple: false }).catch(() => null);
    return typeof answer === "string" ? answer : null;
  }

  function start() {
    getSettings().then(
      (settings) => set({ settings }),
      () => {},
    );
    getDefaultFolder().then(
      (folder) => {
        if (typeof folder === "string" && folder !== "") set({ currentFolder: folder });
      },
      () => {},
    );
  }

  async function startScan(folder: string, settings: AppSettings) {
    set({ error: null, busy: "scanning", status: STATUS_SCANNING });
    setProgress(10);
    try {
      const files = await scanFolder(folder);
      if (files.length === 0) {
        set({ entries: [], selection: [], status: STATUS_NO_VIDEO });
        setProgress(0);
        return;
      }
      set({
        busy: "previewing",
        status: trimmedApiKey(settings) !== "" ? STATUS_LOOKING_UP : STATUS_BUILDING,
      });
      setProgress(40);
      const previews = await requestPreviews(
        files.map((file) => file.path),
        settings,
      );
      const counts = countByStatus(showEntries(previews));
      set({ status: scanReadyText(files.length, counts.found, counts.not_found) });
      setProgress(100);
      appendLog(scanLogText(folder, files.length, counts.found));
    } catch (error) {
      set({ error: errorText(error), status: STATUS_SCAN_ERROR });
    } finally {
      finishWithProgress();
    }
  }

  async function browseFolder() {
    const folder = await pickFolder();
    if (folder === null) return;
    set({ currentFolder: folder });
    await startScan(folder, store.get().settings);
  }

  async function browseFiles() {
    const answer = await openPathDialog({ directory: false, multiple: true }).catch(() => null);
    if (answer === null || answer === undefined) return;
    const paths = typeof answer === "string" ? [answer] : answer;
    if (paths.length === 0) return;
    set({ currentFolder: folderOf(paths[0]), error: null, busy: "previewing", status: STATUS_BUILDING });
    setProgress(30);
    try {
      const previews = await requestPreviews(paths, store.get().settings);
      showEntries(previews);
      set({ status: filesSelectedText(paths.length) });
      setProgress(100);
    } catch (error) {
      set({ error: errorText(error) });
    } finally {
      finishWithProgress();
    }
  }

  async function setDefault() {
    const folder = await pickFolder();
    if (folder === null) return;
    await setDefaultFolder(folder).catch(() => {});
    set({ currentFolder: folder });
    appendLog(defaultFolderLogText(folder));
    await startScan(folder, store.get().settings);
  }

  async function clean() {
    const folder = store.get().currentFolder;
    if (folder === null) return;
    set({ busy: "cleaning", status: STATUS_CLEANING });
    try {
      const removed = await cleanFolders(folder);
      const text = cleanedText(removed);
      set((state) => ({ status: text, stats: { ...state.stats, cleaned: state.stats.cleaned + removed } }));
      appendLog(text);
    } catch (error) {
      set({ error: errorText(error) });
    } finally {
      set({ busy: "idle" });
    }
  }

  async function refreshLibrary(done: string) {
    const server = store.get().settings.media_server;
    if (!server) return;
    const label = serverLabel(server.server_type);
    set({ status: refreshingText(label) });
    try {
      await refreshMediaServer();
      set({ status: refreshedText(done, label) });
    } catch {
      set({ status: refreshFailedText(done, label) });
    }
  }

  async function rename(mark: CleanMark) {
    const { entries, selection, dryRun } = store.get();
    const selected = selectedEntries(entries, selection);
    if (selected.length === 0) return;
    const jobs = buildRenameJobs(selected);
    if (jobs.length === 0) {
      set({ status: STATUS_NOTHING_TO_RENAME });
      return;
    }
    if (dryRun) {
      set((state) => ({ dryRunJobs: jobs, openDialogs: { ...state.openDialogs, dryRun: true } }));
      return;
    }
    set({ busy: "renaming", status: renamingText(jobs.length), error: null });
    setProgress(20);
    try {
      let results;
      try {
        results = await renameFiles(jobs);
      } catch (error) {
        const text = errorText(error);
        set({ error: text });
        appendLog(renameErrorLogText(text));
        return;
      }
      const renamed = results.filter((result) => result.success).length;
      const failed = results.length - renamed;
      const done = completionText(renamed, failed, mark);
      set((state) => ({
        status: done,
        stats: {
          ...state.stats,
          processed: state.stats.processed + results.length,
          renamed: state.stats.renamed + renamed,
          errors: state.stats.errors + failed,
        },
        undoAvailable: renamed > 0,
      }));
      setProgress(100);
      appendLog(done);
      if (renamed > 0) await refreshLibrary(done);
      const { currentFolder, settings } = store.get();
      if (currentFolder !== null) await startScan(currentFolder, settings);
    } finally {
      finishWithProgress();
    }
  }

  async function undo() {
    if (!store.get().undoAvailable) return;
    set({ busy: "undoing", status: STATUS_UNDOING });
    try {
      await undoLast();
    } catch (error) {
      set({ error: errorText(error), busy: "idle" });
      return;
    }
    set({ undoAvailable: false, status: STATUS_UNDO_DONE });
    appendLog(LOG_UNDO_DONE);
    const { currentFolder, settings } = store.get();
    if (currentFolder !== null) await startScan(currentFolder, settings);
    set({ busy: "idle" });
  }

  function clear() {
    clearTimeout(progressReset);
    set({ entries: [], selection: [], error: null, status: STATUS_READY, progress: 0 });
  }

  /** A plain click selects one card; with Alt the card is added at the end or taken out. */
  function selectCard(index: number, toggle: boolean) {
    set(({ selection }) => {
      if (!toggle) return { selection: [index] };
      return selection.includes(index)
        ? { selection: selection.filter((position) => position !== index) }
        : { selection: [...selection, index] };
    });
  }

  function selectAll() {
    set(({ entries, filter, search }) => ({ selection: visibleIndices(entries, filter, search) }));
  }

  function clearSelection() {
    set({ selection: [] });
  }

  function openDialog(name: DialogName) {
    set((state) => ({ openDialogs: { ...state.openDialogs, [name]: true } }));
  }

  function closeDialog(name: DialogName) {
    set((state) => ({ openDialogs: { ...state.openDialogs, [name]: false } }));
  }

  function settingsSaved(settings: AppSettings) {
    set({ settings });
    closeDialog("settings");
    hooks.settingsSaved(settings);
    const { currentFolder, entries } = store.get();
    if (currentFolder !== null && entries.length > 0) void startScan(currentFolder, settings);
  }

  /** The settings dialog's live preview of a colour mode; the stored settings stay as they are. */
  function previewColorMode(colorMode: string) {
    hooks.settingsSaved({ ...store.get().settings, color_mode: colorMode });
  }

  function openOverride(index: number) {
    const entry = store.get().entries[index];
    if (entry !== undefined) set({ override: { index, entry } });
  }

  /**
   * Puts the chosen movie in place of the overridden file's entry. The list may have been replaced
   * while the dialog was open: then the entry of the same file is replaced, or none when the file
   * has left the list.
   */
  function applyOverride(index: number, preview: RenamePreview, tmdbId: number) {
    set(({ entries }) => {
      const samePath = (entry: PreviewEntry | undefined) => entry?.preview.source_path === preview.source_path;
      const target = samePath(entries[index]) ? index : entries.findIndex(samePath);
      return {
        entries: entries.map((entry, position) => (position === target ? { preview, status: "found", tmdbId } : entry)),
        override: null,
      };
    });
  }

  function jumpToFile(path: string) {
    const index = store.get().entries.findIndex((entry) => entry.preview.source_path === path);
    if (index >= 0) set({ selection: [index] });
    closeDialog("health");
  }

  return {
    start,
    startScan,
    browseFolder,
    browseFiles,
    setDefault,
    clean,
    rename: () => rename("plain"),
    renameAndClean: () => rename("with-clean"),
    undo,
    clear,
    selectCard,
    selectAll,
    clearSelection,
    setFilter: (filter: MainState["filter"]) => set({ filter }),
    setSearch: (search: string) => set({ search }),
    setDryRun: (dryRun: boolean) => set({ dryRun }),
    openDialog,
    closeDialog,
    openOverride,
    closeOverride: () => set({ override: null }),
    toggleNfoPanel: () => set(({ nfoPanelVisible }) => ({ nfoPanelVisible: !nfoPanelVisible })),
    settingsSaved,
    previewColorMode,
    applyOverride,
    jumpToFile,
    dispose: () => clearTimeout(progressReset),
  };
}
