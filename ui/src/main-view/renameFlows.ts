// The flows that change files: rename (with the clean step and the media-server refresh after it),
// undo and clean.
// Each reads the state afresh at every step, since the user (or a shortcut) may change it while a
// command is under way.
import { cleanFolders, refreshMediaServer, renameFiles, undoLast } from "../ipc/commands";
import { errorText } from "../ipc/invokeCommand";
import type { RenameResult } from "../ipc/types";
import { countCleaned, countRenamed } from "../stats-dialog/renameStats";
import type { FlowContext } from "./flowContext";
import { buildRenameJobs, selectedEntries } from "./model";
import { rescan } from "./scanFlows";
import { openDryRun } from "./stateUpdates";
import {
  LOG_UNDO_DONE,
  STATUS_CLEANING,
  STATUS_NOTHING_TO_RENAME,
  STATUS_UNDO_DONE,
  STATUS_UNDOING,
  cleanedText,
  completionText,
  refreshFailedText,
  refreshedText,
  refreshingText,
  renameErrorLogText,
  renamingText,
  serverLabel,
  type CleanMark,
} from "./texts";

/** Asks the stored media server to refresh its library; the status tells how that went. */
async function refreshLibrary({ store }: FlowContext, done: string) {
  const server = store.get().settings.media_server;
  if (!server) return;
  const label = serverLabel(server.server_type);
  store.update({ status: refreshingText(label) });
  try {
    await refreshMediaServer();
    store.update({ status: refreshedText(done, label) });
  } catch {
    store.update({ status: refreshFailedText(done, label) });
  }
}

/** Cleans the folder and counts the removed files in the statistics; answers their number. */
async function cleanFolder({ store }: FlowContext, folder: string): Promise<number> {
  store.update({ status: STATUS_CLEANING });
  const removed = await cleanFolders(folder);
  store.update(({ stats }) => ({ stats: countCleaned(stats, removed) }));
  return removed;
}

/** The clean step after the renames: answers whether the current folder was cleaned; a rejection is logged. */
async function cleanAfterRename(flow: FlowContext): Promise<boolean> {
  const folder = flow.store.get().currentFolder;
  if (folder === null) return false;
  try {
    await cleanFolder(flow, folder);
    return true;
  } catch (error) {
    flow.appendLog(renameErrorLogText(errorText(error)));
    return false;
  }
}

/**
 * Cleans the folder when the flow carries the clean mark, then counts and reports the results of
 * the batch; then the media server refreshes and the folder is scanned again.
 */
async function finishRename(flow: FlowContext, results: RenameResult[], mark: CleanMark) {
  const renamed = results.filter((result) => result.success).length;
  const failed = results.length - renamed;
  const cleaned = mark === "with-clean" && (await cleanAfterRename(flow));
  const done = completionText(renamed, failed, cleaned);
  flow.store.update(({ stats }) => ({
    status: done,
    stats: countRenamed(stats, renamed, failed),
    undoAvailable: renamed > 0,
  }));
  flow.setProgress(100);
  flow.appendLog(done);
  if (renamed > 0) await refreshLibrary(flow, done);
  await rescan(flow);
}

export async function rename(flow: FlowContext, mark: CleanMark) {
  const set = flow.store.update;
  const { entries, selection, dryRun } = flow.store.get();
  const selected = selectedEntries(entries, selection);
  if (selected.length === 0) return;
  const jobs = buildRenameJobs(selected);
  if (jobs.length === 0) {
    set({ status: STATUS_NOTHING_TO_RENAME });
    return;
  }
  if (dryRun) {
    set((state) => openDryRun(state, jobs));
    return;
  }
  set({ busy: "renaming", status: renamingText(jobs.length), error: null });
  flow.setProgress(20);
  try {
    const results = await renameFiles(jobs).catch((error: unknown) => {
      const text = errorText(error);
      set({ error: text });
      flow.appendLog(renameErrorLogText(text));
      return null;
    });
    if (results !== null) await finishRename(flow, results, mark);
  } finally {
    flow.finishWithProgress();
  }
}

export async function undo(flow: FlowContext) {
  const set = flow.store.update;
  if (!flow.store.get().undoAvailable) return;
  set({ busy: "undoing", status: STATUS_UNDOING });
  try {
    await undoLast();
  } catch (error) {
    set({ error: errorText(error), busy: "idle" });
    return;
  }
  set({ undoAvailable: false, status: STATUS_UNDO_DONE });
  flow.appendLog(LOG_UNDO_DONE);
  await rescan(flow);
  set({ busy: "idle" });
}

export async function clean(flow: FlowContext) {
  const set = flow.store.update;
  const folder = flow.store.get().currentFolder;
  if (folder === null) return;
  set({ busy: "cleaning" });
  try {
    const text = cleanedText(await cleanFolder(flow, folder));
    set({ status: text });
    flow.appendLog(text);
  } catch (error) {
    set({ error: errorText(error) });
  } finally {
    set({ busy: "idle" });
  }
}
