// The files the browser tests make and read: movie folders and the screenshots.

import { mkdir, mkdtemp, readdir, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

// Screenshots go into the build folder that holds the harness.
const buildFolder = process.env.TARNWICK_HARNESS
  ? dirname(process.env.TARNWICK_HARNESS)
  : fileURLToPath(new URL("../../build", import.meta.url));
export const screenshots = join(buildFolder, "screenshots");

/** Writes a screenshot of the page as <build>/screenshots/<name>, once its fonts are ready. */
export async function screenshot(page, name) {
  await mkdir(screenshots, { recursive: true });
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: join(screenshots, name) });
}

/** A new temporary folder holding a small file under each name. */
export async function movieFolder(names) {
  const folder = await mkdtemp(join(tmpdir(), "tarnwick-movies-"));
  await Promise.all(names.map((name) => writeFile(join(folder, name), "video")));
  return folder;
}

/** The names in a folder, sorted. */
export const listFolder = async (folder) => (await readdir(folder)).sort();
