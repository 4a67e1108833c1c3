// The artwork and NFO panels and the override and dry-run dialogs in Chromium against
// tarnwick-harness aimed at the fake TMDB of build/fake-tmdb: cards matched from TMDB, posters
// loaded from the fake on loopback, an override stored in the real corrections database, a dry run
// that leaves the folder as it was, and screenshots of each in both themes.
import assert from "node:assert/strict";
import { mkdir, readFile, rm } from "node:fs/promises";
import { join } from "node:path";
import { after, afterEach, before, beforeEach, describe, it } from "node:test";

import { launchChromium } from "./browser.mjs";
import { startFakeTmdb } from "./fake_tmdb.mjs";
import { startHarness } from "./harness.mjs";
import { listFolder, movieFolder, screenshots } from "./test_files.mjs";
import {
  artworkCounter,
  browseFolder,
  cardMatches,
  cardNames,
  clickButton,
  clickCard,
  openMainView,
  openOverride,
  overrideMatch,
  searchOverride,
  settle,
  toggleDryRun,
  waitForArtwork,
  waitForProgressGone,
  waitForStatus,
} from "./page_actions.mjs";

const FILES = ["Heat.1995.1080p.BluRay.mkv", "Home.Video.2004.mkv", "Matrix.1999.mkv"];
const READY = "Ready — 3 files found · 3 matched · 0 unmatched";

// The catalogue's artwork of Heat, best rated first.
const HEAT_POSTERS = ["/umSVjVdbVwtx5ryCA2QXL44Durm.jpg", "/rrBuGu0Pjq7Y2BWSI6teGfZzviY.jpg", "/6W3lvNsLMWSm9dLCGJpRkQXjdWZ.png", "/zMyfPUelumio3tiDKPffaUpsQTD.jpg"];
const HEAT_BACKDROPS = ["/fbDbDNBJTbQNuSvmtHhT3FzhHb8.jpg", "/xpzORAzUXVw9eVLMzWdz3pEN8Wl.jpg"];
const MATRIX_POSTER = "/f89U3ADr1oiB1s9GkdPOEpXUk5H.jpg";

const nfoPreview = (scope) => scope.locator(".CodeBlock__text").textContent();

describe("the panels and the list's dialogs in Chromium against the fake TMDB", { timeout: 240_000 }, () => {
  let browser;
  let tmdb;
  let harness;
  let page;
  let folder;

  const poster = (path) => `${tmdb.imageBase}/w500${path}`;
  const backdrop = (path) => `${tmdb.imageBase}/w780${path}`;

  /** Stores an API key (and a colour mode and the NFO setting), then opens the main view on the movie folder. */
  async function openFolderWithTmdb(colorMode = "dark", generateNfo = false) {
    const { ok: settings } = await harness.invoke("get_settings");
    const saved = await harness.invoke("save_settings", {
      settings: { ...settings, tmdb_api_key: "e2e-key", color_mode: colorMode, generate_nfo: generateNfo },
    });
    assert.deepEqual(saved, { ok: null });
    await openMainView(page, harness.url);
    await page.waitForFunction((mode) => document.documentElement.className === mode, colorMode);
    await browseFolder(page, harness.url, folder);
    await waitForStatus(page, READY);
  }

  before(async () => {
    browser = await launchChromium();
    // Nothing may leave the machine: every request to another host is refused.
    await browser.context.route((url) => url.hostname !== "127.0.0.1", (route) => route.abort());
    tmdb = await startFakeTmdb();
  });
  after(async () => {
    await browser?.close();
    await tmdb?.stop();
  });
  beforeEach(async () => {
    harness = await startHarness({ args: tmdb.harnessArgs });
    folder = await movieFolder(FILES);
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 1280, height: 720 });
  });
  afterEach(async () => {
    await page?.close();
    await harness?.stop();
    await rm(folder, { recursive: true, force: true });
  });

  it("matches the cards from TMDB, each with its confidence and TMDB id", async () => {
    await openFolderWithTmdb();
    assert.deepEqual(await cardMatches(page), [
      { original: "Heat.1995.1080p.BluRay.mkv", chips: ["Matched", "100%"], tmdb: "TMDB 949" },
      { original: "Home.Video.2004.mkv", chips: ["Matched"], tmdb: null },
      { original: "Matrix.1999.mkv", chips: ["Matched", "65%"], tmdb: "TMDB 603" },
    ]);
  });

  it("steps through the posters and backdrops that the web view loads from the fake", async () => {
    await openFolderWithTmdb();
    await waitForArtwork(page, poster(HEAT_POSTERS[0]));
    assert.equal(await artworkCounter(page), "1/4");
    assert.equal(await page.getByRole("button", { name: "Go back" }).isDisabled(), true);

    await clickButton(page, "Go forward");
    await clickButton(page, "Go forward");
    await waitForArtwork(page, poster(HEAT_POSTERS[2]));
    await clickButton(page, "Go back");
    await waitForArtwork(page, poster(HEAT_POSTERS[1]));
    assert.equal(await artworkCounter(page), "2/4");

    await page.getByRole("tab", { name: "Backdrops" }).click();
    await waitForArtwork(page, backdrop(HEAT_BACKDROPS[0]));
    await clickButton(page, "Go forward");
    await waitForArtwork(page, backdrop(HEAT_BACKDROPS[1]));
    assert.equal(await page.getByRole("button", { name: "Go forward" }).isDisabled(), true);

    await page.getByRole("tab", { name: "Posters" }).click();
    await clickCard(page, "Matrix.1999.mkv");
    await waitForArtwork(page, poster(MATRIX_POSTER));
    await clickCard(page, "Heat.1995.1080p.BluRay.mkv");
    await waitForArtwork(page, poster(HEAT_POSTERS[1]));

    await clickCard(page, "Home.Video.2004.mkv");
    await page.getByText("Select an entry", { exact: true }).waitFor();
  });

  it("shows the current entry's NFO preview and hides it again", async () => {
    await openFolderWithTmdb();
    await clickButton(page, "Show NFO panel");
    const panel = page.locator(".NfoPanel");
    const lines = (await nfoPreview(panel)).split("\n");
    assert.deepEqual(lines.slice(2, 7), [
      "  <title>Heat</title>",
      "  <year>1995</year>",
      "  <rating>7.9</rating>",
      "  <runtime>170 min</runtime>",
      "  <genres>Crime, Drama, Action</genres>",
    ]);
    assert.equal(lines[8], "  <director>Michael Mann</director>");
    assert.equal(lines[12], `    <poster>${poster(HEAT_POSTERS[0])}</poster>`);

    await clickCard(page, "Home.Video.2004.mkv");
    await panel.getByText("NFO preview unavailable", { exact: true }).waitFor();
    await clickButton(page, "Hide NFO panel");
    await page.getByRole("button", { name: "Show NFO panel" }).waitFor();
  });

  it("stores a double-click override in the corrections database and shows the chosen movie on the card", async () => {
    await openFolderWithTmdb();
    await overrideMatch(page, "Home.Video.2004.mkv", { title: "Heat", choice: "Heat (1995)" });

    const home = (await cardMatches(page)).find((entry) => entry.original === "Home.Video.2004.mkv");
    assert.deepEqual(home, { original: "Home.Video.2004.mkv", chips: ["Matched", "100%"], tmdb: "TMDB 949" });
    await waitForArtwork(page, poster(HEAT_POSTERS[0]));
    assert.deepEqual(await harness.invoke("smart_match_filename", { stem: "Home.Video.2004" }), {
      ok: { title: "Home Video 2004", year: "", confidence: 99, source: "correction_table:949" },
    });
  });

  it("renames to the movie chosen by hand, with its NFO, and keeps the choice when the folder is listed again", async () => {
    const KING = "The Lord of the Rings: The Return of the King";
    const KING_FILE = "The Lord of the Rings The Return of the King (2003).mkv";
    await openFolderWithTmdb("dark", true);
    await overrideMatch(page, "Home.Video.2004.mkv", { title: "The Lord of the Rings", year: "2003", choice: `${KING} (2003)` });
    const home = async () => (await cardNames(page)).find((entry) => entry.original === "Home.Video.2004.mkv");
    assert.equal((await home()).suggested, KING_FILE);

    // Listed again, the card still names the chosen movie and previews its NFO.
    await browseFolder(page, harness.url, folder);
    await waitForStatus(page, READY);
    assert.equal((await home()).suggested, KING_FILE);
    const matches = (await cardMatches(page)).find((entry) => entry.original === "Home.Video.2004.mkv");
    assert.deepEqual(matches, { original: "Home.Video.2004.mkv", chips: ["Matched", "100%"], tmdb: "TMDB 122" });
    await clickCard(page, "Home.Video.2004.mkv");
    await clickButton(page, "Show NFO panel");
    assert.match(await nfoPreview(page.locator(".NfoPanel")), new RegExp(`<title>${KING}</title>`));

    await toggleDryRun(page);
    await clickButton(page, "Rename Selection");
    const dryRun = page.getByRole("dialog", { name: "Dry Run Summary" });
    assert.deepEqual(await dryRun.locator(".DryRunJob__to").allTextContents(), [KING_FILE]);
    await dryRun.getByRole("button", { name: "Show NFO" }).click();
    assert.match(await nfoPreview(dryRun), /<tmdbid>122<\/tmdbid>/);
    await dryRun.getByRole("button", { name: "Done" }).click();
    await dryRun.waitFor({ state: "detached" });
    await toggleDryRun(page);

    await clickButton(page, "Rename Selection");
    const renamed = [FILES[0], FILES[2], KING_FILE, KING_FILE.replace(/\.mkv$/, ".nfo")].sort();
    await page.waitForFunction(() => document.querySelector('[role="status"]')?.textContent?.startsWith("Ready — 3 files found"));
    assert.deepEqual(await listFolder(folder), renamed);
    const nfo = await readFile(join(folder, KING_FILE.replace(/\.mkv$/, ".nfo")), "utf8");
    assert.match(nfo, new RegExp(`<title>${KING}</title>`));
    assert.match(nfo, /<uniqueid type="tmdb" default="true">122<\/uniqueid>/);
  });

  it("lists the dry run's jobs with their NFO previews and renames nothing on disk", async () => {
    await openFolderWithTmdb();
    await toggleDryRun(page);
    await clickButton(page, "Select All");
    await clickButton(page, "Rename Selection");
    const dialog = page.getByRole("dialog", { name: "Dry Run Summary" });
    assert.equal(await dialog.locator(".DryRunSummary__count").textContent(), "3 files · 2 with NFO");
    assert.deepEqual(await dialog.locator(".DryRunJob__to").allTextContents(), [
      "Heat (1995).mkv",
      "Home Video (2004).mkv",
      "The Matrix (1999).mkv",
    ]);

    const showButtons = dialog.getByRole("button", { name: "Show NFO" });
    await showButtons.last().click();
    assert.match(await nfoPreview(dialog), /<title>The Matrix<\/title>/);
    await showButtons.first().click();
    assert.match(await nfoPreview(dialog), /<title>Heat<\/title>/);
    assert.equal(await dialog.getByRole("button", { name: "Hide NFO" }).count(), 1);

    await dialog.getByRole("button", { name: "Done" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.equal(await page.getByRole("status").textContent(), READY);
    assert.deepEqual(await listFolder(folder), FILES);
  });

  for (const theme of ["dark", "light"]) {
    it(`writes screenshots of the panels and both dialogs in the ${theme} theme`, async () => {
      await mkdir(screenshots, { recursive: true });
      await openFolderWithTmdb(theme);
      await waitForProgressGone(page);
      await clickButton(page, "Show NFO panel");
      await waitForArtwork(page, poster(HEAT_POSTERS[0]));
      await settle(page);
      await page.screenshot({ path: join(screenshots, `panels-${theme}.png`) });

      const override = await openOverride(page, "Home.Video.2004.mkv");
      await searchOverride(override, "The Lord of the Rings", "");
      await override.getByRole("button", { name: "The Lord of the Rings (1978)" }).waitFor();
      await settle(page);
      await page.screenshot({ path: join(screenshots, `override-${theme}.png`) });
      await override.getByRole("button", { name: "Cancel" }).click();

      await toggleDryRun(page);
      await clickButton(page, "Select All");
      await clickButton(page, "Rename Selection");
      const dryRun = page.getByRole("dialog", { name: "Dry Run Summary" });
      await dryRun.getByRole("button", { name: "Show NFO" }).first().click();
      await settle(page);
      await page.screenshot({ path: join(screenshots, `dry-run-${theme}.png`) });
    });
  }
});
