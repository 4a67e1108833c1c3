import { useEffect } from "react";
import { preloadDialogs } from "./dialogChunks";

/**
 * Fetches the dialogs' chunks once the view's first frame is on the screen and the page is idle, so
 * that the first opening of a dialog does not wait for its chunk. Fetching is idempotent and touches
 * no component state, so nothing is cancelled on unmount; a failed fetch is retried by the opening.
 */
export function usePreloadedDialogs() {
  useEffect(() => {
    const preload = () => void preloadDialogs().catch(() => {});
    requestAnimationFrame(() => {
      // A task queued from a frame callback runs after that frame is painted.
      setTimeout(() => {
        if ("requestIdleCallback" in window) requestIdleCallback(preload);
        else preload();
      });
    });
  }, []);
}
