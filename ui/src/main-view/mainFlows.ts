// The main view's flows over its state, each bound to the view's own context.
import type { AppSettings } from "../ipc/types";
import type { Store } from "../lib/store";
import type { ColorModeStore } from "../settings/colorMode";
import { createFlowContext } from "./flowContext";
import type { MainState } from "./mainState";
import { clean, rename, undo } from "./renameFlows";
import { browseFiles, browseFolder, setDefault, settingsSaved, start, startScan } from "./scanFlows";
import * as updates from "./stateUpdates";

export type MainFlows = ReturnType<typeof createMainFlows>;

export function createMainFlows(store: Store<MainState>, colorModes: ColorModeStore) {
  const flow = createFlowContext(store, colorModes);
  const change =
    <A extends unknown[]>(update: updates.StateUpdate<A>) =>
    (...args: A) =>
      store.update((state) => update(state, ...args));

  return {
    start: () => start(flow),
    startScan: (folder: string, settings: AppSettings) => startScan(flow, folder, settings),
    browseFolder: () => browseFolder(flow),
    browseFiles: () => browseFiles(flow),
    setDefault: () => setDefault(flow),
    settingsSaved: (settings: AppSettings) => settingsSaved(flow, settings),
    clean: () => clean(flow),
    rename: () => rename(flow, "plain"),
    renameAndClean: () => rename(flow, "with-clean"),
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
