import { cleanup } from "@testing-library/react";
import { afterEach, beforeAll, vi } from "vitest";
import { preloadDialogs } from "../main-view/dialogChunks";

// jsdom lays nothing out, so no element ever changes size.
class NoLayoutResizeObserver {
  observe() {}
  unobserve() {}
  disconnect() {}
}
globalThis.ResizeObserver ??= NoLayoutResizeObserver as unknown as typeof ResizeObserver;

// The page fetches the dialogs' chunks once its first frame is painted; the tests start from a page
// that has them (an opening that waits for its chunk is lazyDialog's own test).
beforeAll(preloadDialogs);

afterEach(() => {
  cleanup();
  delete window.__TARNWICK__;
  document.documentElement.className = "";
  vi.restoreAllMocks();
});
