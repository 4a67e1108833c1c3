import { ActionBar } from "./ActionBar";
import { FilterBar } from "./FilterBar";
import { MainToolbar } from "./MainToolbar";
import { PreviewList } from "./PreviewList";
import { StatusLine } from "./StatusLine";
import { ToolbarDialogs } from "./ToolbarDialogs";
import { useMainView } from "./useMainView";
import { useShortcuts } from "./useShortcuts";
import "./MainView.css";

/** The interface's only screen: toolbar, status, filters, the preview list, actions and the toolbar's dialogs. */
export function MainView() {
  const view = useMainView();
  const { state, flows } = view;
  const busy = state.busy !== "idle";

  useShortcuts({
    rename: flows.rename,
    undo: flows.undo,
    browseFolder: flows.browseFolder,
    openSettings: () => flows.openDialog("settings"),
  });

  return (
    <div className="MainView">
      <MainToolbar
        busy={busy}
        hasFolder={state.currentFolder !== null}
        apiKeySet={view.apiKeySet}
        onBrowseFiles={flows.browseFiles}
        onBrowseFolder={flows.browseFolder}
        onSetDefault={flows.setDefault}
        onClean={flows.clean}
        onSettings={() => flows.openDialog("settings")}
        onStats={() => flows.openDialog("stats")}
        onLog={() => flows.openDialog("log")}
        onHealth={() => flows.openDialog("health")}
      />
      <StatusLine status={state.status} error={state.error} progress={state.progress} />
      <FilterBar
        filter={state.filter}
        total={state.entries.length}
        counts={view.counts}
        search={state.search}
        dryRun={state.dryRun}
        onFilter={flows.setFilter}
        onSearch={flows.setSearch}
        onDryRun={flows.setDryRun}
      />
      <div className="MainView__hint">Preview — Double-click to override TMDB match</div>
      <div className="MainView__content">
        <PreviewList
          entries={state.entries}
          visible={view.visible}
          selection={state.selection}
          scrollRequest={state.scrollRequest}
          onSelect={flows.selectCard}
          onOpenOverride={flows.openOverride}
        />
      </div>
      <ActionBar
        busy={busy}
        anyVisible={view.visible.length > 0}
        anySelected={state.selection.length > 0}
        canRename={view.canRename}
        undoAvailable={state.undoAvailable}
        onSelectAll={flows.selectAll}
        onClearSelection={flows.clearSelection}
        onRename={flows.rename}
        onRenameAndClean={flows.renameAndClean}
        onUndo={flows.undo}
        onClear={flows.clear}
      />
      <ToolbarDialogs
        open={state.openDialogs}
        stats={state.stats}
        log={state.log}
        folder={state.currentFolder}
        onClose={flows.closeDialog}
        onSettingsSaved={flows.settingsSaved}
        onJumpToFile={flows.jumpToFile}
      />
    </div>
  );
}
