import { createStore, type Store } from "../lib/store";
import { DEFAULT_SETTINGS } from "./defaults";

export interface ColorModeState {
  /** The mode of the settings in force. */
  committed: string;
  /** The mode the page shows: the committed one, or one being tried before it is saved. */
  shown: string;
}

/** The page's colour mode, held for the life of the page. */
export interface ColorModeStore extends Pick<Store<ColorModeState>, "get" | "subscribe"> {
  /** Shows a mode without making it the one in force. */
  preview(mode: string): void;
  /** Makes a mode the one in force and shows it. */
  commit(mode: string): void;
}

export function createColorModeStore(): ColorModeStore {
  const initial = DEFAULT_SETTINGS.color_mode;
  const store = createStore<ColorModeState>({ committed: initial, shown: initial });
  return {
    get: store.get,
    subscribe: store.subscribe,
    preview: (mode) => store.update({ shown: mode }),
    commit: (mode) => store.update({ committed: mode, shown: mode }),
  };
}
