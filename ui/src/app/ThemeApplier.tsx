import { useEffect } from "react";
import { useShownColorMode } from "../settings/useColorMode";

export type ResolvedTheme = "dark" | "light";

/** "system" follows the colour scheme at this moment; any mode it does not know counts as dark. */
export function resolveColorMode(mode: string): ResolvedTheme {
  if (mode === "light") return "light";
  if (mode === "system") {
    return window.matchMedia("(prefers-color-scheme: light)").matches ? "light" : "dark";
  }
  return "dark";
}

/** Puts the class of the shown mode, resolved, on the root element; renders nothing. */
export function ThemeApplier() {
  const colorMode = useShownColorMode();
  useEffect(() => {
    const root = document.documentElement;
    root.classList.remove("light", "dark");
    root.classList.add(resolveColorMode(colorMode));
  }, [colorMode]);
  return null;
}
