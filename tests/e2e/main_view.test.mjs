// The main view in Chromium against tarnwick-harness on real files in a temporary folder: the
// main road from Browse Folder to renamed files, the shortcuts, filtering and searching, the
// learned words in a scan's previews, a scan error, what the page shows before its script runs,
// and screenshots of both themes for people to look at.
import assert from "node:assert/strict";
import { rm, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, it } from "node:test";

import { freshMainViewEachTest } from "./fresh_main_view.mjs";
import { listFolder, movieFolder, screenshot } from "./test_files.mjs";
import {
  browseFolder,
  cardNames,
  clickButton,
  clickCard,
  openMainView,
  settle,
  typeSearch,
  waitForProgressGone,
  waitForStatus,
  answerDialog,
} from "./page_actions.mjs";

const FILES = ["Alien.1979.1080p.BluRay.x264.mkv", "Heat (1995).mkv", "The.Matrix.1999.mkv"];
const READY = "Ready — 3 files found · 2 matched · 1 unmatched";

describe("the main view in Chromium", { timeout: 180_000 }, () => {
  let browser;
  let harness;
  let page;
  let folder;
  freshMainViewEachTest(FILES, (opened) => ({ browser, harness, page, folder } = opened));

  it("renames a whole folder: Browse Folder, Select All, Rename Selection, rescan", async () => {
    await browseFolder(page, harness.url, folder);
    await waitForStatus(page, READY);
    assert.deepEqual(await cardNames(page), [
      { original: "Alien.1979.1080p.BluRay.x264.mkv", suggested: "Alien (1979).mkv", selected: true },
      { original: "Heat (1995).mkv", suggested: "(no change)", selected: false },
      { original: "The.Matrix.1999.mkv", suggested: "The Matrix (1999).mkv", selected: false },
    ]);

    await clickButton(page, "Select All");
    await clickButton(page, "Rename Selection");
    await waitForStatus(page, "Ready — 3 files found · 0 matched · 3 unmatched");

    assert.deepEqual(await listFolder(folder), ["Alien (1979).mkv", "Heat (1995).mkv", "The Matrix (1999).mkv"]);
    assert.deepEqual(
      (await cardNames(page)).map((card) => card.original),
      ["Alien (1979).mkv", "Heat (1995).mkv", "The Matrix (1999).mkv"],
    );
    assert.equal(await page.getByRole("button", { name: "Undo Last" }).isEnabled(), true);
  });

  it("opens a folder with Ctrl+O and renames the clicked card with Ctrl+Enter", async () => {
    await answerDialog(harness.url, folder);
    await page.keyboard.press("Control+o");
    await waitForStatus(page, READY);

    await clickCard(page, "The.Matrix.1999.mkv");
    await page.keyboard.press("Control+Enter");
    await waitForStatus(page, "Ready — 3 files found · 1 matched · 2 unmatched");
    assert.deepEqual(await listFolder(folder), ["Alien.1979.1080p.BluRay.x264.mkv", "Heat (1995).mkv", "The Matrix (1999).mkv"]);
  });

  it("filters by the status chips and searches both names", async () => {
    await browseFolder(page, harness.url, folder);
    await waitForStatus(page, READY);
    const originals = async () => (await cardNames(page)).map((card) => card.original);

    await clickButton(page, "Found (2)");
    assert.deepEqual(await originals(), ["Alien.1979.1080p.BluRay.x264.mkv", "The.Matrix.1999.mkv"]);
    await clickButton(page, "Not Found (1)");
    assert.deepEqual(await originals(), ["Heat (1995).mkv"]);
    await clickButton(page, "Skipped (0)");
    assert.equal(await page.getByText("No entries match the current filter", { exact: true }).isVisible(), true);
    await clickButton(page, "All (3)");
    assert.equal((await originals()).length, 3);

    await typeSearch(page, "  MATRIX (1999) ");
    assert.deepEqual(await originals(), ["The.Matrix.1999.mkv"]);
    await typeSearch(page, "bluray");
    assert.deepEqual(await originals(), ["Alien.1979.1080p.BluRay.x264.mkv"]);
    await typeSearch(page, "");
    assert.equal((await originals()).length, 3);
  });

  it("previews a scanned folder without the active words of the learned-word file", async () => {
    const learned = { candidates: {}, active: ["GRP"], protected: [], pending: [], dismissed: [] };
    await writeFile(join(harness.home, ".tarnwick_learned.json"), JSON.stringify(learned));
    const grouped = await movieFolder(["Alien.GRP.1979.mkv", "Heat.1995.mkv"]);
    try {
      await browseFolder(page, harness.url, grouped);
      await waitForStatus(page, "Ready — 2 files found · 2 matched · 0 unmatched");
      assert.deepEqual(
        (await cardNames(page)).map((card) => card.suggested),
        ["Alien (1979).mkv", "Heat (1995).mkv"],
      );
    } finally {
      await rm(grouped, { recursive: true, force: true });
    }
  });

  it("shows a scan error in the status line, in the danger colour", async () => {
    const missing = join(folder, "missing");
    await browseFolder(page, harness.url, missing);
    await waitForStatus(page, `not a directory: ${missing}`);
    const colour = await page.getByRole("status").evaluate((element) => getComputedStyle(element).color);
    assert.equal(colour, "rgb(239, 68, 68)");
    assert.equal(await page.getByText("No files loaded", { exact: true }).isVisible(), true);
  });

  it("draws a disabled button at 40 % opacity", async () => {
    const clean = page.getByRole("button", { name: "Clean", exact: true });
    assert.equal(await clean.isDisabled(), true);
    assert.equal(await clean.evaluate((element) => getComputedStyle(element).opacity), "0.4");
  });

  it("shows the page's background and the program's name before its script has run", async () => {
    const early = await browser.context.newPage();
    try {
      await early.route(/\/assets\/.*\.js$/, (route) => route.abort());
      await early.goto(harness.url);
      const look = await early.evaluate(() => {
        const root = document.getElementById("root");
        return {
          children: root.childNodes.length,
          name: getComputedStyle(root, "::before").content,
          background: getComputedStyle(document.body).backgroundColor,
        };
      });
      assert.deepEqual(look, { children: 0, name: '"Tarnwick"', background: "rgb(8, 12, 20)" });
      await screenshot(early, "before-script.png");
    } finally {
      await early.close();
    }
    assert.equal(await page.getByText("Tarnwick", { exact: true }).count(), 0);
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById("root"), "::before").content), "none");
  });

  it("writes screenshots of the main view in the dark and the light theme", async () => {
    await browseFolder(page, harness.url, folder);
    await waitForStatus(page, READY);
    await waitForProgressGone(page);
    await settle(page);
    assert.equal(await page.evaluate(() => document.documentElement.className), "dark");
    await screenshot(page, "main-dark.png");

    const { ok: settings } = await harness.invoke("get_settings");
    assert.deepEqual(await harness.invoke("save_settings", { settings: { ...settings, color_mode: "light" } }), { ok: null });
    await openMainView(page, harness.url);
    await page.waitForFunction(() => document.documentElement.className === "light");
    await browseFolder(page, harness.url, folder);
    await waitForStatus(page, READY);
    await waitForProgressGone(page);
    await settle(page);
    await screenshot(page, "main-light.png");
  });
});
