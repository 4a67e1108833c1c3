// The dialogs of the main view, each in a chunk of its own so that the first chunk holds only the view.
import { lazyDialog } from "../components/lazyDialog";

export const SettingsDialog = lazyDialog(() =>
  import("../settings-dialog/SettingsDialog").then((module) => module.SettingsDialog),
);
export const RenameStatisticsDialog = lazyDialog(() =>
  import("../stats-dialog/RenameStatisticsDialog").then((module) => module.RenameStatisticsDialog),
);
export const OperationLogDialog = lazyDialog(() =>
  import("../log-dialog/OperationLogDialog").then((module) => module.OperationLogDialog),
);
export const CollectionHealthDialog = lazyDialog(() =>
  import("../health-dialog/CollectionHealthDialog").then((module) => module.CollectionHealthDialog),
);
export const TmdbOverrideDialog = lazyDialog(() =>
  import("../override-dialog/TmdbOverrideDialog").then((module) => module.TmdbOverrideDialog),
);
export const DryRunSummaryDialog = lazyDialog(() =>
  import("../dry-run-dialog/DryRunSummaryDialog").then((module) => module.DryRunSummaryDialog),
);

const DIALOGS = [
  SettingsDialog,
  RenameStatisticsDialog,
  OperationLogDialog,
  CollectionHealthDialog,
  TmdbOverrideDialog,
  DryRunSummaryDialog,
];

/** Fetches every dialog's chunk, so that no first opening waits for one. */
export async function preloadDialogs(): Promise<void> {
  await Promise.all(DIALOGS.map((dialog) => dialog.preload()));
}
