// The flows that fill the list: the start, a folder scan, the two Browse buttons, Set Default and a
// saved change of settings. Each reads the state afresh at every step, since the user (or a
// shortcut) may change it while a command is under way.
import { getDefaultFolder, getSettings, scanFolder, setDefaultFolder } from "../ipc/commands";
import { openPathDialog } from "../ipc/dialog";
import { errorText } from "../ipc/invokeCommand";
import type { AppSettings } from "../ipc/types";
import { folderOf } from "../lib/fileNames";
import { activeFilters, requestPreviews } from "../previews/requestPreviews";
import { DEFAULT_SETTINGS, trimmedApiKey } from "../settings/defaults";
import type { FlowContext } from "./flowContext";
import { countByStatus } from "./model";
import { closeDialog, listPreviews } from "./stateUpdates";
import {
  STATUS_BUILDING,
  STATUS_LOOKING_UP,
  STATUS_NO_VIDEO,
  STATUS_SCAN_ERROR,
  STATUS_SCANNING,
  defaultFolderLogText,
  filesSelectedText,
  scanLogText,
  scanReadyText,
} from "./texts";

async function pickFolder(): Promise<string | null> {
  const answer = await openPathDialog({ directory: true, multiple: false }).catch(() => null);
  return typeof answer === "string" ? answer : null;
}

async function pickFiles(): Promise<string[]> {
  const answer = await openPathDialog({ directory: false, multiple: true }).catch(() => null);
  if (answer === null || answer === undefined) return [];
  return typeof answer === "string" ? [answer] : answer;
}

/** Fetches the stored settings, whose colour mode becomes the one in force, and the default folder. */
export function start({ store, colorModes }: FlowContext) {
  getSettings().then(
    (settings) => {
      store.update({ settings });
      colorModes.commit(settings.color_mode ?? DEFAULT_SETTINGS.color_mode);
    },
    () => {},
  );
  getDefaultFolder().then(
    (folder) => {
      if (typeof folder === "string" && folder !== "") store.update({ currentFolder: folder });
    },
    () => {},
  );
}

export async function startScan(flow: FlowContext, folder: string, settings: AppSettings) {
  const set = flow.store.update;
  set({ error: null, busy: "scanning", status: STATUS_SCANNING });
  flow.setProgress(10);
  try {
    // Reading the word list changes nothing, so it is asked for while the folder is scanned; a
    // scan that fails or finds nothing leaves it unused.
    const scan = scanFolder(folder);
    const words = activeFilters();
    flow.prepareLog();
    const files = await scan;
    if (files.length === 0) {
      set({ entries: [], selection: [], status: STATUS_NO_VIDEO });
      flow.setProgress(0);
      return;
    }
    set({ busy: "previewing", status: trimmedApiKey(settings) !== "" ? STATUS_LOOKING_UP : STATUS_BUILDING });
    flow.setProgress(40);
    const previews = await requestPreviews(
      files.map((file) => file.path),
      settings,
      words,
    );
    const listed = listPreviews(previews);
    const counts = countByStatus(listed.entries);
    set({ ...listed, status: scanReadyText(files.length, counts.found, counts.not_found) });
    flow.setProgress(100);
    flow.appendLog(scanLogText(folder, files.length, counts.found));
  } catch (error) {
    set({ error: errorText(error), status: STATUS_SCAN_ERROR });
  } finally {
    flow.finishWithProgress();
  }
}

/** Scans the current folder again with the current settings, when there is one. */
export async function rescan(flow: FlowContext) {
  const { currentFolder, settings } = flow.store.get();
  if (currentFolder !== null) await startScan(flow, currentFolder, settings);
}

export async function browseFolder(flow: FlowContext) {
  const folder = await pickFolder();
  if (folder === null) return;
  flow.store.update({ currentFolder: folder });
  await startScan(flow, folder, flow.store.get().settings);
}

export async function browseFiles(flow: FlowContext) {
  const set = flow.store.update;
  const paths = await pickFiles();
  if (paths.length === 0) return;
  set({ currentFolder: folderOf(paths[0]), error: null, busy: "previewing", status: STATUS_BUILDING });
  flow.setProgress(30);
  try {
    const previews = await requestPreviews(paths, flow.store.get().settings);
    set({ ...listPreviews(previews), status: filesSelectedText(paths.length) });
    flow.setProgress(100);
  } catch (error) {
    set({ error: errorText(error) });
  } finally {
    flow.finishWithProgress();
  }
}

export async function setDefault(flow: FlowContext) {
  const folder = await pickFolder();
  if (folder === null) return;
  // The log says the folder is the default only when the store took it; it is scanned either way.
  const stored = await setDefaultFolder(folder).then(
    () => true,
    () => false,
  );
  flow.store.update({ currentFolder: folder });
  if (stored) flow.appendLog(defaultFolderLogText(folder));
  await startScan(flow, folder, flow.store.get().settings);
}

/** The settings dialog's saved record: taken, its colour mode committed, a listed folder rescanned with it. */
export function settingsSaved(flow: FlowContext, settings: AppSettings) {
  const { store } = flow;
  store.update((state) => ({ settings, ...closeDialog(state, "settings") }));
  flow.colorModes.commit(settings.color_mode);
  const { currentFolder, entries } = store.get();
  if (currentFolder !== null && entries.length > 0) void startScan(flow, currentFolder, settings);
}
