import { ArtworkPanel } from "../artwork-panel/ArtworkPanel";
import { NfoPanel } from "../nfo-panel/NfoPanel";
import { ActionBar } from "./ActionBar";
import { FilterBar } from "./FilterBar";
import { MainToolbar } from "./MainToolbar";
import { PreviewDialogs } from "./PreviewDialogs";
import { PreviewList } from "./PreviewList";
import { StatusLine } from "./StatusLine";
import { ToolbarDialogs } from "./ToolbarDialogs";
import { useMainView } from "./useMainView";
import { usePreloadedDialogs } from "./usePreloadedDialogs";
import { useShortcuts } from "./useShortcuts";
import "./MainView.css";

/**
 * The interface's only screen: toolbar, status, filters, the preview list with the artwork and NFO
 * panels beside it, actions, and the dialogs of the toolbar and of the list.
 */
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
  usePreloadedDialogs();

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
        <ArtworkPanel tmdbId={view.currentEntry?.tmdbId ?? null} apiKey={state.settings.tmdb_api_key} />
        <NfoPanel
          meta={view.currentEntry?.preview.nfo_meta ?? null}
          visible={state.nfoPanelVisible}
          onToggleVisible={flows.toggleNfoPanel}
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
      <PreviewDialogs
        override={state.override}
        settings={state.settings}
        onApplyOverride={flows.applyOverride}
        onCloseOverride={flows.closeOverride}
        dryRunOpen={state.openDialogs.dryRun}
        dryRunJobs={state.dryRunJobs}
        onCloseDryRun={() => flows.closeDialog("dryRun")}
      />
    </div>
  );
}
