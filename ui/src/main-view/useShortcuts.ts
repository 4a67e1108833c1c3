import { useEffect, useRef } from "react";

export interface ShortcutActions {
  rename(): void;
  undo(): void;
  browseFolder(): void;
  openSettings(): void;
}

const SHORTCUT_KEYS: Record<string, keyof ShortcutActions> = {
  Enter: "rename",
  z: "undo",
  o: "browseFolder",
  s: "openSettings",
};

/**
 * Ctrl+Enter, Ctrl+Z, Ctrl+O and Ctrl+S anywhere in the window, also in text fields and while a
 * flow runs. The key value is compared exactly, so Shift or Caps Lock turn the letters off.
 */
export function useShortcuts(actions: ShortcutActions) {
  const latest = useRef(actions);
  useEffect(() => {
    latest.current = actions;
  });

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!event.ctrlKey) return;
      const action = Object.hasOwn(SHORTCUT_KEYS, event.key) ? SHORTCUT_KEYS[event.key] : undefined;
      if (action === undefined) return;
      event.preventDefault();
      latest.current[action]();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
}
