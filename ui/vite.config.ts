import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

export default defineConfig({
  plugins: [react()],
  server: { port: 1430, strictPort: true },
  // The window and Chromium both preload modules themselves; the polyfill would watch every insertion
  // into the document while the first view is built.
  build: { outDir: "dist", emptyOutDir: true, modulePreload: { polyfill: false } },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test/setup.ts"],
    // Style sheets stay empty in tests, except when a test reads one as text.
    css: { include: [/\.css\?raw$/] },
    // The suite shares the machine with native builds and browser tests under ctest -j8.
    testTimeout: 30_000,
    hookTimeout: 30_000,
  },
});
