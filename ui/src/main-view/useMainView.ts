import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { createStore } from "../lib/store";
import { trimmedApiKey } from "../settings/defaults";
import { useColorModeStore } from "../settings/useColorMode";
import { initialMainState } from "./mainState";
import { createMainFlows } from "./mainFlows";
import { buildRenameJobs, countByStatus, selectedEntries, visibleIndices } from "./model";

/**
 * Holds MainView's state for the life of the view, starts it (settings and default folder) and
 * returns the state, the values derived from it and the flows that change it.
 */
export function useMainView() {
  const colorModes = useColorModeStore();
  const [store] = useState(() => createStore(initialMainState()));
  const [flows] = useState(() => createMainFlows(store, colorModes));
  const state = useSyncExternalStore(store.subscribe, store.get);

  const started = useRef(false);
  useEffect(() => {
    if (!started.current) {
      started.current = true;
      flows.start();
    }
    return flows.dispose;
  }, [flows]);

  const { entries, filter, search, selection, settings } = state;
  const visible = useMemo(() => visibleIndices(entries, filter, search), [entries, filter, search]);
  const counts = useMemo(() => countByStatus(entries), [entries]);
  const selected = useMemo(() => selectedEntries(entries, selection), [entries, selection]);
  const canRename = useMemo(() => buildRenameJobs(selected).length > 0, [selected]);

  return {
    state,
    visible,
    counts,
    selected,
    currentEntry: selected.length > 0 ? selected[selected.length - 1] : null,
    canRename,
    apiKeySet: trimmedApiKey(settings) !== "",
    flows,
  };
}
