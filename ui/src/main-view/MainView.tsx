import { ArtworkPanel } from "../artwork-panel/ArtworkPanel";
import type { AppSettings } from "../ipc/types";
import { NfoPanel } from "../nfo-panel/NfoPanel";
import { ToolbarDialogs } from "../toolbar-dialogs/ToolbarDialogs";
import { ActionBar } from "./ActionBar";
import { FilterBar } from "./FilterBar";
import { MainToolbar } from "./MainToolbar";
import { PreviewDialogs } from "./PreviewDialogs";
import { PreviewList } from "./PreviewList";
import { StatusLine } from "./StatusLine";
import { useMainView } from "./useMainView";
import { useShortcuts } from "./useShortcuts";
import "./MainView.css";

export interface MainViewProps {
  onSettingsSaved: (settings: AppSettings) => void;
}

/**
 * The interface's only screen. The dialogs open by the flags in `state.openDialogs` and by
 * `state.override`; the artwork and NFO panels follow the current entry beside the list.
 */
export function MainView({ onSettingsSaved }: MainViewProps) {
  const view = useMainView(onSettingsSaved);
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
      <ToolbarDialogs view={view} />
      <PreviewDialogs view={view} />
    </div>
  );
}
