import { useEffect, useRef, useState } from "react";
import { getSettings } from "../ipc/commands";

/** The page's colour mode: dark until the stored settings answer, then theirs. */
export function useStoredColorMode() {
  const [colorMode, setColorMode] = useState("dark");
  const fetched = useRef(false);

  useEffect(() => {
    if (fetched.current) return;
    fetched.current = true;
    getSettings().then(
      (settings) => setColorMode(settings.color_mode ?? "dark"),
      () => {},
    );
  }, []);

  return { colorMode, setColorMode };
}
