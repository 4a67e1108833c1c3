import { CollectionHealthDialog } from "../health-dialog/CollectionHealthDialog";
import { OperationLogDialog } from "../log-dialog/OperationLogDialog";
import type { MainViewModel } from "../main-view/useMainView";
import { SettingsDialog } from "../settings-dialog/SettingsDialog";
import { RenameStatisticsDialog } from "../stats-dialog/RenameStatisticsDialog";

/** The dialogs MainToolbar and Ctrl+S open, each over MainView's current data. */
export function ToolbarDialogs({ view }: { view: MainViewModel }) {
  const { state, flows } = view;
  const { openDialogs } = state;
  return (
    <>
      {openDialogs.settings && (
        <SettingsDialog
          onClose={() => flows.closeDialog("settings")}
          onSaved={flows.settingsSaved}
          savedColorMode={state.settings.color_mode}
          onColorModePreview={flows.previewColorMode}
        />
      )}
      {openDialogs.stats && <RenameStatisticsDialog stats={state.stats} onClose={() => flows.closeDialog("stats")} />}
      {openDialogs.log && <OperationLogDialog log={state.log} onClose={() => flows.closeDialog("log")} />}
      {openDialogs.health && (
        <CollectionHealthDialog
          folder={state.currentFolder}
          onJumpToFile={flows.jumpToFile}
          onClose={() => flows.closeDialog("health")}
        />
      )}
    </>
  );
}
