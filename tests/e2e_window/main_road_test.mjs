// The main road once in the real window under Xvfb: Browse Folder answered in the GTK folder dialog
// with the keyboard, Select All, Rename Selection, the files renamed on disk and the rescan listing
// them; a screenshot of the result for people to look at.
// Usage: node main_road_test.mjs <path of the tarnwick binary> <screenshot folder>
import assert from "node:assert/strict";
import { mkdir, mkdtemp, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { startWindow, xTool } from "./window_driver.mjs";

const [binary, screenshots] = process.argv.slice(2);

const FILES = ["Alien.1979.1080p.BluRay.x264.mkv", "Heat (1995).mkv", "The.Matrix.1999.mkv"];
const STEP_TIMEOUT_MS = 20_000;
// The first page of a fresh web process, which a machine busy with other tests draws slowly.
const START_TIMEOUT_MS = 60_000;
const DIALOG_TITLE = "Select Folder";
// The W3C WebDriver key of an element reference.
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(what, check, timeout = STEP_TIMEOUT_MS) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`${what}: not within ${timeout} ms`);
    await sleep(50);
  }
}

const statusLine = (window) => window.execute("return document.querySelector('[role=\"status\"]')?.textContent ?? null;");

async function waitForStatus(window, text, timeout = STEP_TIMEOUT_MS) {
  try {
    await until(`status ${JSON.stringify(text)}`, async () => (await statusLine(window)) === text, timeout);
  } catch (error) {
    throw new Error(`${error.message}; the status line reads ${JSON.stringify(await statusLine(window))}`);
  }
}

async function clickButton(window, label) {
  const element = await window.post("/element", { using: "xpath", value: `//button[normalize-space()='${label}']` });
  await window.post(`/element/${element[ELEMENT]}/click`, {});
}

const dialogWindow = (window) =>
  xTool(window.display, "xdotool", ["search", "--name", DIALOG_TITLE]).then((ids) => ids.trim().split("\n")[0], () => null);

/**
 * Picks a folder in the GTK folder dialog the way a user does with the keyboard: Alt+Home leaves
 * the recent-files view (where Select cannot be pressed), Ctrl+L opens the location field, and
 * Enter on the typed path selects that folder.
 */
async function chooseFolder(window, folder) {
  const id = await until("the folder dialog", () => dialogWindow(window));
  const key = (name) => xTool(window.display, "xdotool", ["key", "--clearmodifiers", name]);
  await xTool(window.display, "xdotool", ["windowfocus", "--sync", id]);
  await key("alt+Home");
  await key("ctrl+l");
  await xTool(window.display, "xdotool", ["type", "--delay", "5", `${folder}/`]);
  // Enter may first close the field's completion popup; it is pressed again only while the dialog stays.
  await until("the folder dialog to close", async () => {
    if ((await dialogWindow(window)) === null) return true;
    await key("Return");
    await sleep(500);
    return (await dialogWindow(window)) === null;
  });
}

const cardNames = (window) =>
  window.execute(
    "return [...document.querySelectorAll('[role=\"option\"] .PreviewCard__original')].map((name) => name.textContent);",
  );

describe("the main road in the real window", { timeout: 150_000 }, () => {
  let window;
  let folder;
  before(async () => {
    folder = await mkdtemp(join(tmpdir(), "tarnwick-window-movies-"));
    await Promise.all(FILES.map((name) => writeFile(join(folder, name), "video")));
    window = await startWindow(binary);
  });
  after(async () => {
    await window?.stop();
    await rm(folder, { recursive: true, force: true });
  });

  it("lists a folder chosen in the folder dialog", async () => {
    await waitForStatus(window, "Ready", START_TIMEOUT_MS);
    await clickButton(window, "Browse Folder");
    await chooseFolder(window, folder);
    await waitForStatus(window, "Ready — 3 files found · 2 matched · 1 unmatched");
    assert.deepEqual(await cardNames(window), FILES);
  });

  it("renames the selection on disk and lists the new names", async () => {
    await clickButton(window, "Select All");
    await clickButton(window, "Rename Selection");
    await waitForStatus(window, "Ready — 3 files found · 0 matched · 3 unmatched");
    const renamed = ["Alien (1979).mkv", "Heat (1995).mkv", "The Matrix (1999).mkv"];
    assert.deepEqual((await readdir(folder)).sort(), renamed);
    assert.deepEqual(await cardNames(window), renamed);
  });

  it("writes no Gtk-CRITICAL line to standard error", async () => {
    const criticals = window.log().split("\n").filter((line) => line.includes("Gtk-CRITICAL"));
    assert.deepEqual(criticals, []);
  });

  it("writes a screenshot of the renamed list", async () => {
    await until("the progress bar to go", () => window.execute("return document.querySelector('[role=\"progressbar\"]') === null;"));
    const png = Buffer.from(await window.get("/screenshot"), "base64");
    assert.equal(png.subarray(1, 4).toString("latin1"), "PNG");
    await mkdir(screenshots, { recursive: true });
    await writeFile(join(screenshots, "window-main-road.png"), png);
  });
});
