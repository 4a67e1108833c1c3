import type { AppSettings, RenameJob } from "../ipc/types";
import type { OverrideApply } from "../override-dialog/useOverrideDialog";
import { DryRunSummaryDialog, TmdbOverrideDialog } from "./dialogChunks";
import type { OverrideTarget } from "./mainState";

export interface PreviewDialogsProps {
  override: OverrideTarget | null;
  settings: AppSettings;
  onApplyOverride: OverrideApply;
  onCloseOverride: () => void;
  dryRunOpen: boolean;
  dryRunJobs: RenameJob[];
  onCloseDryRun: () => void;
}

/** The dialogs the preview list opens: the TMDB override of one entry and the dry-run summary. */
export function PreviewDialogs({ override, settings, dryRunOpen, dryRunJobs, ...props }: PreviewDialogsProps) {
  return (
    <>
      {override !== null && (
        <TmdbOverrideDialog
          entry={override.entry}
          index={override.index}
          settings={settings}
          onApply={props.onApplyOverride}
          onClose={props.onCloseOverride}
        />
      )}
      {dryRunOpen && <DryRunSummaryDialog jobs={dryRunJobs} onClose={props.onCloseDryRun} />}
    </>
  );
}
