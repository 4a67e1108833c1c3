// What every flow of the main view works with: the state, the colour modes and the steps that
// several flows share (the progress bar and the log).
import { logLine } from "../log-dialog/logLine";
import type { Store } from "../lib/store";
import type { ColorModeStore } from "../settings/colorMode";
import type { MainState } from "./mainState";

/** How long a finished flow's progress bar stays before it returns to 0. */
const PROGRESS_RESET_MS = 800;

export interface FlowContext {
  store: Store<MainState>;
  colorModes: ColorModeStore;
  /** Moves the bar and cancels the return to 0 that an earlier flow scheduled. */
  setProgress(progress: number): void;
  /** Ends a flow that moved the bar: idle at once, the bar back to 0 a moment later. */
  finishWithProgress(): void;
  /** Cancels a scheduled return to 0. */
  cancelProgressReset(): void;
  appendLog(message: string): void;
  /**
   * Loads the locale's time data that the first log line needs; the first local time text of a
   * page waits about 100 ms for it, which a flow can spend while a command runs instead.
   */
  prepareLog(): void;
}

export function createFlowContext(store: Store<MainState>, colorModes: ColorModeStore): FlowContext {
  let progressReset: ReturnType<typeof setTimeout> | undefined;

  return {
    store,
    colorModes,
    setProgress(progress) {
      clearTimeout(progressReset);
      store.update({ progress });
    },
    finishWithProgress() {
      store.update({ busy: "idle" });
      clearTimeout(progressReset);
      progressReset = setTimeout(() => store.update({ progress: 0 }), PROGRESS_RESET_MS);
    },
    cancelProgressReset: () => clearTimeout(progressReset),
    appendLog(message) {
      const line = logLine(message);
      store.update(({ log }) => ({ log: [...log, line] }));
    },
    prepareLog() {
      new Date(0).toLocaleTimeString();
    },
  };
}
