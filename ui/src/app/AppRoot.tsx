import { MainView } from "../main-view/MainView";
import type { AppSettings } from "../ipc/types";
import { ErrorBoundary } from "./ErrorBoundary";
import { ThemeApplier } from "./ThemeApplier";
import { useStoredColorMode } from "./useStoredColorMode";
import "./AppRoot.css";

export function AppRoot() {
  const { colorMode, setColorMode } = useStoredColorMode();
  const onSettingsSaved = (settings: AppSettings) => setColorMode(settings.color_mode);

  return (
    <div className="AppRoot">
      <ThemeApplier colorMode={colorMode} />
      <ErrorBoundary>
        <MainView onSettingsSaved={onSettingsSaved} />
      </ErrorBoundary>
    </div>
  );
}
