// The main view's flows over its state, each bound to the view's own context.
import type { AppSettings } from "../ipc/types";
import type { Store } from "../lib/store";
import type { ColorModeStore } from "../settings/colorMode";
import { createFlowContext } from "./flowContext";
import type { MainState } from "./mainState";
import { clean, rename, undo } from "./renameFlows";
import { browseFiles, browseFolder, setDefault, settingsSaved, start, startScan } from "./scanFlows";
import * as updates from "./stateUpdates";
import type { CleanMark } from "./texts";

/** Runs the flow unless its last run is still under way, in which case the call starts nothing. */
function oneAtATime<A extends unknown[]>(run: (...args: A) => Promise<void>) {
  let running = false;
  return async (...args: A) => {
    if (running) return;
    running = true;
    try {
      await run(...args);
    } finally {
      running = false;
    }
  };
}

export type MainFlows = ReturnType<typeof createMainFlows>;

export function createMainFlows(store: Store<MainState>, colorModes: ColorModeStore) {
  const flow = createFlowContext(store, colorModes);
  const change =
    <A extends unknown[]>(update: updates.StateUpdate<A>) =>
    (...args: A) =>
      store.update((state) => update(state, ...args));
  // A second Ctrl+Enter during a rename would rename the same files again, from names they no longer have.
  const renameFlow = oneAtATime((mark: CleanMark) => rename(flow, mark));

  return {
    start: () => start(flow),
    startScan: (folder: string, settings: AppSettings) => startScan(flow, folder, settings),
    browseFolder: () => browseFolder(flow),
    browseFiles: () => browseFiles(flow),
    setDefault: () => setDefault(flow),
    settingsSaved: (settings: AppSettings) => settingsSaved(flow, settings),
    clean: () => clean(flow),
    rename: () => renameFlow("plain"),
    renameAndClean: () => renameFlow("with-clean"),
    undo: () => undo(flow),
    clear: () => {
      flow.cancelProgressReset();
      store.update(updates.clearList);
    },
    selectCard: change(updates.selectCard),
    selectAll: change(updates.selectAll),
    clearSelection: change(updates.clearSelection),
    setFilter: change(updates.setFilter),
    setSearch: change(updates.setSearch),
    setDryRun: change(updates.setDryRun),
    openDialog: change(updates.openDialog),
    closeDialog: change(updates.closeDialog),
    openOverride: change(updates.openOverride),
    closeOverride: change(updates.closeOverride),
    applyOverride: change(updates.applyOverride),
    toggleNfoPanel: change(updates.toggleNfoPanel),
    jumpToFile: change(updates.jumpToFile),
    dispose: flow.cancelProgressReset,
  };
}
