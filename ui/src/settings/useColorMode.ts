import { createContext, useContext, useSyncExternalStore } from "react";
import type { ColorModeStore } from "./colorMode";

/** Carries AppRoot's colour mode to the components that show or change it. */
export const ColorModeContext = createContext<ColorModeStore | null>(null);

export function useColorModeStore(): ColorModeStore {
  const store = useContext(ColorModeContext);
  if (store === null) throw new Error("useColorModeStore is used outside a ColorModeContext");
  return store;
}

/** The mode the page shows, re-rendering the caller when it changes. */
export function useShownColorMode(): string {
  const store = useColorModeStore();
  return useSyncExternalStore(store.subscribe, () => store.get().shown);
}
