import { cleanup } from "@testing-library/react";
import { afterEach, vi } from "vitest";

afterEach(() => {
  cleanup();
  delete window.__TARNWICK__;
  document.documentElement.className = "";
  vi.restoreAllMocks();
});
