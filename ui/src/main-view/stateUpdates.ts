// The main view's plain state changes: each takes the state and answers the fields it changes.
import type { RenameJob, RenamePreview } from "../ipc/types";
import type { PreviewEntry } from "../previews/previewEntry";
import type { DialogName, MainState } from "./mainState";
import { toPreviewEntries, visibleIndices, type EntryFilter } from "./model";
import { STATUS_READY } from "./texts";

export type StateUpdate<A extends unknown[]> = (state: MainState, ...args: A) => Partial<MainState>;

/** A plain click selects one card; with Ctrl or Alt the card is added at the end or taken out. */
export const selectCard: StateUpdate<[index: number, toggle: boolean]> = ({ selection }, index, toggle) => {
  if (!toggle) return { selection: [index] };
  return selection.includes(index)
    ? { selection: selection.filter((position) => position !== index) }
    : { selection: [...selection, index] };
};

export const selectAll: StateUpdate<[]> = ({ entries, filter, search }) => ({
  selection: visibleIndices(entries, filter, search),
});

export const clearSelection: StateUpdate<[]> = () => ({ selection: [] });

export const setFilter: StateUpdate<[filter: EntryFilter]> = (_, filter) => ({ filter });

export const setSearch: StateUpdate<[search: string]> = (_, search) => ({ search });

export const setDryRun: StateUpdate<[dryRun: boolean]> = (_, dryRun) => ({ dryRun });

export const openDialog: StateUpdate<[name: DialogName]> = ({ openDialogs }, name) => ({
  openDialogs: { ...openDialogs, [name]: true },
});

export const closeDialog: StateUpdate<[name: DialogName]> = ({ openDialogs }, name) => ({
  openDialogs: { ...openDialogs, [name]: false },
});

export const openDryRun: StateUpdate<[jobs: RenameJob[]]> = (state, jobs) => ({
  ...openDialog(state, "dryRun"),
  dryRunJobs: jobs,
});

/** Opens the override dialog over the entry at the position, keeping the entry as it is now. */
export const openOverride: StateUpdate<[index: number]> = ({ entries }, index) =>
  index < entries.length ? { override: { index, entry: entries[index] } } : {};

export const closeOverride: StateUpdate<[]> = () => ({ override: null });

/**
 * The overridden file's entry takes the chosen preview and id and counts as found. The list may
 * have been replaced while the dialog was open: then the entry of the same file takes them, or
 * none when the file has left the list.
 */
export const applyOverride: StateUpdate<[index: number, preview: RenamePreview, tmdbId: number]> = (
  { entries },
  index,
  preview,
  tmdbId,
) => {
  const samePath = (entry: PreviewEntry | undefined) => entry?.preview.source_path === preview.source_path;
  const target = samePath(entries[index]) ? index : entries.findIndex(samePath);
  return {
    entries: entries.map((entry, position) => (position === target ? { preview, status: "found", tmdbId } : entry)),
    override: null,
  };
};

export const toggleNfoPanel: StateUpdate<[]> = ({ nfoPanelVisible }) => ({ nfoPanelVisible: !nfoPanelVisible });

/** Selects the first entry of the file and scrolls to it, when one is listed, and closes the health dialog. */
export const jumpToFile: StateUpdate<[path: string]> = (state, path) => {
  const index = state.entries.findIndex((entry) => entry.preview.source_path === path);
  const closed = closeDialog(state, "health");
  return index >= 0 ? { ...closed, selection: [index], scrollRequest: { index } } : closed;
};

/** A new list of previews, with its first entry selected. */
export function listPreviews(previews: RenamePreview[]): Pick<MainState, "entries" | "selection"> {
  const entries = toPreviewEntries(previews);
  return { entries, selection: entries.length > 0 ? [0] : [] };
}

/** The Clear flow: the list and its messages go; folder, filters, counters and log stay. */
export const clearList: StateUpdate<[]> = () => ({
  entries: [],
  selection: [],
  error: null,
  status: STATUS_READY,
  progress: 0,
});
