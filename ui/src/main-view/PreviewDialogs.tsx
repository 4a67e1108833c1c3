import { DryRunSummaryDialog } from "../dry-run-dialog/DryRunSummaryDialog";
import { TmdbOverrideDialog } from "../override-dialog/TmdbOverrideDialog";
import type { MainViewModel } from "./useMainView";

/** The dialogs the preview list opens: the TMDB override of one entry and the dry-run summary. */
export function PreviewDialogs({ view }: { view: MainViewModel }) {
  const { state, flows } = view;
  return (
    <>
      {state.override !== null && (
        <TmdbOverrideDialog
          entry={state.override.entry}
          index={state.override.index}
          settings={state.settings}
          onApply={flows.applyOverride}
          onClose={flows.closeOverride}
        />
      )}
      {state.openDialogs.dryRun && (
        <DryRunSummaryDialog jobs={state.dryRunJobs} onClose={() => flows.closeDialog("dryRun")} />
      )}
    </>
  );
}
