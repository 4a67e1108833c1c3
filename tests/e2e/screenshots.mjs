// Where the browser tests put their screenshots for people to look at: <build>/screenshots, the
// build folder being the one that holds the harness.
import { mkdir } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const buildFolder = process.env.TARNWICK_HARNESS
  ? dirname(process.env.TARNWICK_HARNESS)
  : fileURLToPath(new URL("../../build", import.meta.url));

export const SCREENSHOTS = join(buildFolder, "screenshots");

/** Writes a screenshot of the page as <build>/screenshots/<name>, once the page has drawn. */
export async function screenshot(page, name) {
  await mkdir(SCREENSHOTS, { recursive: true });
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: join(SCREENSHOTS, name) });
}
