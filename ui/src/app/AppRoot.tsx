import { useState } from "react";
import { MainView } from "../main-view/MainView";
import { createColorModeStore } from "../settings/colorMode";
import { ColorModeContext } from "../settings/useColorMode";
import { ErrorBoundary } from "./ErrorBoundary";
import { ThemeApplier } from "./ThemeApplier";
import "./AppRoot.css";

/** Holds the colour mode for the life of the page; MainView fetches the settings that set it. */
export function AppRoot() {
  const [colorMode] = useState(createColorModeStore);

  return (
    <ColorModeContext value={colorMode}>
      <div className="AppRoot">
        <ThemeApplier />
        <ErrorBoundary>
          <MainView />
        </ErrorBoundary>
      </div>
    </ColorModeContext>
  );
}
