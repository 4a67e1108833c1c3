// launchChromium: Debian's Chromium through playwright-core, headless, with a fresh profile; no downloads.

import { mkdtemp, rm } from "node:fs/promises";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const UI = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../ui");
const { chromium } = createRequire(path.join(UI, "package.json"))("playwright-core");

const CHROMIUM_FLAGS = [
  "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
];

/** Starts Chromium; resolves { context, close } where context is a playwright BrowserContext. */
export async function launchChromium() {
  const profile = await mkdtemp(path.join(tmpdir(), "tarnwick-chromium-"));
  const context = await chromium.launchPersistentContext(profile, { executablePath: "/usr/bin/chromium", args: CHROMIUM_FLAGS });
  async function close() {
    await context.close();
    await rm(profile, { recursive: true, force: true });
  }
  return { context, close };
}
