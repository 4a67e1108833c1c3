import type { AppSettings } from "../ipc/types";
import type { LogLine } from "../log-dialog/logLine";
import type { RenameStats } from "../stats-dialog/renameStats";
import { CollectionHealthDialog, OperationLogDialog, RenameStatisticsDialog, SettingsDialog } from "./dialogChunks";
import type { DialogName } from "./mainState";

export type ToolbarDialogName = Exclude<DialogName, "dryRun">;

export interface ToolbarDialogsProps {
  open: Record<ToolbarDialogName, boolean>;
  stats: RenameStats;
  log: LogLine[];
  /** The folder the health dialog scans. */
  folder: string | null;
  onClose: (name: ToolbarDialogName) => void;
  onSettingsSaved: (settings: AppSettings) => void;
  onJumpToFile: (path: string) => void;
}

/** The dialogs MainToolbar and Ctrl+S open, each over MainView's current data. */
export function ToolbarDialogs({ open, stats, log, folder, onClose, ...props }: ToolbarDialogsProps) {
  return (
    <>
      {open.settings && (
        <SettingsDialog onClose={() => onClose("settings")} onSaved={props.onSettingsSaved} />
      )}
      {open.stats && <RenameStatisticsDialog stats={stats} onClose={() => onClose("stats")} />}
      {open.log && <OperationLogDialog log={log} onClose={() => onClose("log")} />}
      {open.health && (
        <CollectionHealthDialog folder={folder} onJumpToFile={props.onJumpToFile} onClose={() => onClose("health")} />
      )}
    </>
  );
}
