import type { AppSettings, RenameJob } from "../ipc/types";
import { DEFAULT_SETTINGS } from "../settings/defaults";
import type { LogLine } from "../log-dialog/logLine";
import type { PreviewEntry } from "../previews/previewEntry";
import { EMPTY_STATS, type RenameStats } from "../stats-dialog/renameStats";
import type { BusyState, EntryFilter, ScrollRequest } from "./model";
import { STATUS_READY } from "./texts";

/** The dialogs MainView opens by a flag. */
export type DialogName = "settings" | "stats" | "log" | "health" | "dryRun";

export interface OverrideTarget {
  index: number;
  entry: PreviewEntry;
}

export interface MainState {
  entries: PreviewEntry[];
  filter: EntryFilter;
  search: string;
  dryRun: boolean;
  /** Positions in entries, in the order they were selected. */
  selection: number[];
  /** The entry the list was last asked to scroll to. */
  scrollRequest: ScrollRequest | null;
  busy: BusyState;
  status: string;
  progress: number;
  error: string | null;
  settings: AppSettings;
  currentFolder: string | null;
  openDialogs: Record<DialogName, boolean>;
  /** The entry whose TMDB match is being overridden, as it was when the dialog opened, or null. */
  override: OverrideTarget | null;
  dryRunJobs: RenameJob[];
  nfoPanelVisible: boolean;
  stats: RenameStats;
  log: LogLine[];
  undoAvailable: boolean;
}

export function initialMainState(): MainState {
  return {
    entries: [],
    filter: "all",
    search: "",
    dryRun: false,
    selection: [],
    scrollRequest: null,
    busy: "idle",
    status: STATUS_READY,
    progress: 0,
    error: null,
    settings: DEFAULT_SETTINGS,
    currentFolder: null,
    openDialogs: { settings: false, stats: false, log: false, health: false, dryRun: false },
    override: null,
    dryRunJobs: [],
    nfoPanelVisible: false,
    stats: EMPTY_STATS,
    log: [],
    undoAvailable: false,
  };
}
