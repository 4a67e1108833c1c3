// The settings, learned-filters and health dialogs in Chromium against tarnwick-harness: what they
// save lands in the real settings and learned-word files, the health report of a real folder tree
// jumps to a file in the list (and scrolls a long list to it), the keyboard focus stays in an open
// dialog, one Escape closes Settings and the dialog it was opened over, a title longer than its box
// stays inside it, and a screenshot of each dialog goes to <build>/screenshots.
import assert from "node:assert/strict";
import { isDeepStrictEqual } from "node:util";
import { mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { launchChromium } from "./browser.mjs";
import { startHarness } from "./harness.mjs";
import { settle } from "./page_actions.mjs";
import { screenshot } from "./test_files.mjs";

const appConfig = JSON.parse(await readFile(new URL("../../app.conf.json", import.meta.url), "utf8"));

let browser;

before(async () => {
  browser = await launchChromium();
  // Nothing may leave the machine: every request to another host is refused.
  await browser.context.route((url) => url.hostname !== "127.0.0.1", (route) => route.abort());
});

after(async () => {
  await browser?.close();
});

/** The harness over a home folder of the test's own, so that a restart finds the same files. */
function startIn(home) {
  return startHarness({
    env: { HOME: home, XDG_CONFIG_HOME: join(home, ".config"), XDG_DATA_HOME: join(home, ".local", "share") },
  });
}

async function queueDialog(harness, answer) {
  const response = await fetch(`${harness.url}/dialog`, { method: "POST", body: JSON.stringify({ answer }) });
  assert.equal(response.status, 200);
}

async function openPage(harness) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 900, height: 760 });
  await page.goto(harness.url);
  await page.getByRole("toolbar").waitFor();
  return page;
}

const dialog = (page, title) => page.getByRole("dialog", { name: title });

/** Waits, within a few seconds, until the condition holds. */
async function eventually(condition) {
  const limitMs = 10_000;
  const deadline = Date.now() + limitMs;
  while (!(await condition())) {
    if (Date.now() > deadline) assert.fail(`the condition did not hold within ${limitMs / 1000} s`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

/** Reads a JSON file the app writes, waiting until it holds what the test expects. */
async function readJsonWhen(path, accept) {
  const deadline = Date.now() + 5000;
  let last;
  for (;;) {
    try {
      last = JSON.parse(await readFile(path, "utf8"));
      if (accept(last)) return last;
    } catch (error) {
      if (error.code !== "ENOENT" && !(error instanceof SyntaxError)) throw error;
    }
    if (Date.now() > deadline) return last;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

const settingsFile = (home) => join(home, ".config", appConfig.identifier, "settings.json");
const learnedFile = (home) => join(home, ".tarnwick_learned.json");

describe("the settings dialog", { timeout: 120_000 }, () => {
  let home;
  let harness;
  before(async () => {
    home = await mkdtemp(join(tmpdir(), "tarnwick-dialogs-settings-"));
  });
  after(async () => {
    await harness?.stop();
    await rm(home, { recursive: true, force: true });
  });

  it("saves into the real settings file and shows the values again after a restart", async () => {
    harness = await startIn(home);
    let page = await openPage(harness);
    await page.getByRole("button", { name: "Settings" }).click();
    const settings = dialog(page, "Settings");
    await settings.getByLabel("TMDB API Key").fill("  k3y with spaces  ");
    await settings.getByLabel("TMDB Artwork Count").selectOption("100");
    await settings.getByLabel("Naming Pattern").fill("{year} - {title}");
    await settings.getByText("Generate NFO files alongside renamed movies").click();
    await settings.getByLabel("Crash Diagnostics").check();
    await settings.getByRole("button", { name: "Light" }).click();
    assert.equal(await page.evaluate(() => document.documentElement.className), "light");
    assert.equal(await settings.getByText("Preview:").textContent(), "Preview: 2010 - Inception.mkv");
    await screenshot(page, "dialog-settings-general.png");

    await settings.getByRole("link", { name: "Get a free key" }).click();
    await eventually(async () => (await (await fetch(`${harness.url}/opened`)).json()).length > 0);
    assert.deepEqual(await (await fetch(`${harness.url}/opened`)).json(), ["https://www.themoviedb.org/settings/api"]);

    await settings.getByRole("button", { name: "Save" }).click();
    await settings.waitFor({ state: "detached" });
    // The store file is written 100 ms after its last change: the theme, applied at once, can come first.
    const expected = {
      tmdb_api_key: "k3y with spaces",
      tmdb_image_limit: 100,
      naming_pattern: "{year} - {title}",
      generate_nfo: true,
      media_server: null,
      color_mode: "light",
      crash_diagnostics_enabled: true,
    };
    const stored = await readJsonWhen(settingsFile(home), (file) => isDeepStrictEqual(file, expected));
    assert.deepEqual(stored, expected);
    await page.close();
    await harness.stop();

    harness = await startIn(home);
    page = await openPage(harness);
    await page.waitForFunction(() => document.documentElement.className === "light");
    await page.getByRole("button", { name: "Settings" }).click();
    const again = dialog(page, "Settings");
    await eventually(async () => (await again.getByLabel("Naming Pattern").inputValue()) === "{year} - {title}");
    assert.equal(await again.getByLabel("TMDB API Key").inputValue(), "k3y with spaces");
    assert.equal(await again.getByLabel("TMDB Artwork Count").inputValue(), "100");
    assert.equal(await again.getByLabel("Crash Diagnostics").isChecked(), true);
    assert.equal(await again.getByRole("button", { name: "Light" }).getAttribute("aria-pressed"), "true");
    await page.close();
  });

  it("puts the theme in force back when closed with Escape", async () => {
    const page = await openPage(harness);
    await page.waitForFunction(() => document.documentElement.className === "light");
    await page.keyboard.press("Control+s");
    await dialog(page, "Settings").getByRole("button", { name: "Dark" }).click();
    assert.equal(await page.evaluate(() => document.documentElement.className), "dark");
    await page.keyboard.press("Escape");
    await dialog(page, "Settings").waitFor({ state: "detached" });
    assert.equal(await page.evaluate(() => document.documentElement.className), "light");
    await page.close();
  });
});

describe("the Learned Filters tab", { timeout: 120_000 }, () => {
  let home;
  let harness;
  let page;
  before(async () => {
    home = await mkdtemp(join(tmpdir(), "tarnwick-dialogs-learned-"));
    const seeded = { candidates: { GRP: 2 }, active: [], protected: [], pending: ["GRP"], dismissed: [] };
    await writeFile(learnedFile(home), JSON.stringify(seeded));
    harness = await startIn(home);
    page = await openPage(harness);
    await page.getByRole("button", { name: "Settings" }).click();
    await dialog(page, "Settings").getByRole("tab", { name: "Learned Filters" }).click();
  });
  after(async () => {
    await page?.close();
    await harness?.stop();
    await rm(home, { recursive: true, force: true });
  });

  const tab = () => dialog(page, "Settings");
  const section = (heading) => tab().getByRole("region", { name: heading });
  const row = (heading, word) => section(heading).locator(".FilterWordRow", { has: page.getByText(word, { exact: true }) });
  const learned = (accept) => readJsonWhen(learnedFile(home), accept);

  it("approves a pending word into the active words", async () => {
    await row("Pending Review (1)", "GRP").getByRole("button", { name: "Approve" }).click();
    await section("Active Filters (1)").waitFor();
    const file = await learned((data) => data.active.includes("GRP"));
    assert.deepEqual({ active: file.active, pending: file.pending }, { active: ["GRP"], pending: [] });
  });

  it("adds words with Enter and with Add, trimmed", async () => {
    await tab().getByLabel("Add a word").fill("  x264  ");
    await page.keyboard.press("Enter");
    await section("Active Filters (2)").waitFor();
    await tab().getByLabel("Add a word").fill("FLUX");
    await tab().getByRole("button", { name: "Add" }).click();
    await section("Active Filters (3)").waitFor();
    assert.equal(await tab().getByLabel("Add a word").inputValue(), "");
    const file = await learned((data) => data.active.includes("FLUX"));
    assert.deepEqual(file.active, ["GRP", "x264", "FLUX"]);
    assert.equal(await row("Active Filters (3)", "x264").getByText("seen 1x").count(), 1);
  });

  it("protects a word, which leaves the active words", async () => {
    await row("Active Filters (3)", "FLUX").getByRole("button", { name: "Protect" }).click();
    await section("Protected (1)").waitFor();
    const file = await learned((data) => data.protected.includes("FLUX"));
    assert.deepEqual({ active: file.active, protected: file.protected }, { active: ["GRP", "x264"], protected: ["FLUX"] });
    assert.equal(await row("Protected (1)", "FLUX").getByText("protected", { exact: true }).count(), 1);
    await screenshot(page, "dialog-settings-learned-filters.png");
  });

  it("removes an active word and unprotects a protected one", async () => {
    await row("Active Filters (2)", "x264").getByRole("button", { name: "Remove" }).click();
    await section("Active Filters (1)").waitFor();
    await row("Protected (1)", "FLUX").getByRole("button", { name: "Unprotect" }).click();
    await section("Protected (1)").waitFor({ state: "detached" });
    const file = await learned((data) => data.protected.length === 0 && !data.active.includes("x264"));
    assert.deepEqual(
      { active: file.active, protected: file.protected, candidates: Object.keys(file.candidates).sort() },
      { active: ["GRP"], protected: [], candidates: ["GRP"] },
    );
  });
});

describe("the health, statistics and log dialogs", { timeout: 120_000 }, () => {
  let home;
  let harness;
  let page;
  let movies;
  before(async () => {
    home = await mkdtemp(join(tmpdir(), "tarnwick-dialogs-health-"));
    movies = join(home, "Movies");
    await mkdir(join(movies, "Extras"), { recursive: true });
    for (const name of ["Heat (1995).mkv", "Heat (1995).nfo", "Alien.1979.mkv", "Extras/Heat.1995.1080p.mkv"])
      await writeFile(join(movies, name), "");
    harness = await startIn(home);
    page = await openPage(harness);
    await queueDialog(harness, movies);
    await page.getByRole("button", { name: "Browse Folder" }).click();
    await page.getByText("Ready — 2 files found · 1 matched · 1 unmatched").waitFor();
  });
  after(async () => {
    await page?.close();
    await harness?.stop();
    await rm(home, { recursive: true, force: true });
  });

  const selectedCards = () =>
    page.locator('[role="option"][aria-selected="true"]').evaluateAll((cards) => cards.map((card) => card.textContent));

  it("scans the folder tree and jumps to a file of the list", async () => {
    assert.match((await selectedCards())[0], /Alien\.1979\.mkv/);
    await page.getByRole("button", { name: "Health" }).click();
    const health = dialog(page, "Collection Health");
    await health.getByRole("button", { name: "Scan Folder" }).click();
    await health.getByRole("button", { name: "Re-scan" }).waitFor();
    assert.equal(await health.locator(".StatTile").textContent(), "3Total Files");
    const chips = await health.locator(".CollectionHealth__summary .Chip").allTextContents();
    assert.deepEqual(chips, ["Missing NFO (2)", "Edition Tag (0)", "Suspected Duplicate (2)"]);
    await screenshot(page, "dialog-health.png");

    await health.getByRole("button", { name: "Missing NFO (2)" }).click();
    assert.deepEqual(await health.locator(".HealthIssue__name").allTextContents(), ["Alien.1979.mkv", "Heat.1995.1080p.mkv"]);
    await health.getByRole("button", { name: "Suspected Duplicate (2)" }).click();
    const heat = health.locator(".HealthIssue", { has: page.getByText("Heat (1995).mkv", { exact: true }) });
    await heat.getByRole("button", { name: "Go to file" }).click();
    await health.waitFor({ state: "detached" });
    const selected = await selectedCards();
    assert.equal(selected.length, 1);
    assert.match(selected[0], /Heat \(1995\)\.mkv/);
  });

  it("shows the statistics and the log of the page's work", async () => {
    await page.getByRole("button", { name: "Stats" }).click();
    const stats = dialog(page, "Rename Statistics");
    await stats.getByText("0%").waitFor();
    await screenshot(page, "dialog-stats.png");
    await stats.getByRole("button", { name: "Close" }).last().click();

    await page.getByRole("button", { name: "Log" }).click();
    const log = dialog(page, "Operation Log");
    const lines = (await log.locator(".CodeBlock__text").textContent()).split("\n");
    assert.equal(lines.length, 1);
    assert.match(lines[0], /^\[.+\] Scanned /);
    assert.ok(lines[0].endsWith(`] Scanned ${movies}: 2 files, 1 matched`), lines[0]);
    await screenshot(page, "dialog-log.png");
  });
});

describe("the keyboard focus in the dialogs", { timeout: 120_000 }, () => {
  let harness;
  let page;
  before(async () => {
    harness = await startHarness();
    page = await openPage(harness);
  });
  after(async () => {
    await page?.close();
    await harness?.stop();
  });

  /** The focused element's name (its label, else its text) and whether it is inside the dialog. */
  const focused = (title) =>
    dialog(page, title).evaluate((box) => {
      const element = document.activeElement;
      return { name: element.getAttribute("aria-label") ?? element.textContent.trim(), inDialog: box.contains(element) };
    });

  for (const { button, title, first } of [
    { button: "Settings", title: "Settings", first: "TMDB API Key" },
    { button: "Stats", title: "Rename Statistics", first: "Close" },
    { button: "Log", title: "Operation Log", first: "Close" },
    { button: "Health", title: "Collection Health", first: "Close" },
  ]) {
    it(`${button} opens ${title} on ${first}, Tab and Shift+Tab stay inside, Escape gives the focus back`, async () => {
      await page.getByRole("button", { name: button, exact: true }).focus();
      await page.keyboard.press("Enter");
      await dialog(page, title).waitFor();
      assert.deepEqual(await focused(title), { name: first, inDialog: true });

      const count = await dialog(page, title).evaluate((box) =>
        [...box.querySelectorAll("a[href], button, input, select, textarea")].filter((element) => !element.disabled).length);
      for (const key of ["Tab", "Shift+Tab"]) {
        const names = [];
        for (let press = 0; press < 2 * count; press += 1) {
          await page.keyboard.press(key);
          const now = await focused(title);
          assert.ok(now.inDialog, `${key} number ${press + 1} left the dialog for ${now.name}`);
          names.push(now.name);
        }
        // Round and round: the second lap visits what the first did, in the same order.
        assert.deepEqual(names.slice(count), names.slice(0, count));
      }

      await page.keyboard.press("Escape");
      await dialog(page, title).waitFor({ state: "detached" });
      const opener = page.getByRole("button", { name: button, exact: true });
      assert.equal(await opener.evaluate((element) => element === document.activeElement), true);
    });
  }
});

/** A page over the harness in a home of its own whose Movies folder, holding `names`, is listed. */
async function listedFolder(names, ready) {
  const home = await mkdtemp(join(tmpdir(), "tarnwick-dialogs-listed-"));
  await mkdir(join(home, "Movies"));
  for (const name of names) await writeFile(join(home, "Movies", name), "");
  const harness = await startIn(home);
  const page = await openPage(harness);
  await queueDialog(harness, join(home, "Movies"));
  await page.getByRole("button", { name: "Browse Folder" }).click();
  await page.getByText(ready).waitFor();
  async function close() {
    await page.close();
    await harness.stop();
    await rm(home, { recursive: true, force: true });
  }
  return { page, close };
}

describe("the keyboard focus in the list's dialogs", { timeout: 120_000 }, () => {
  let listed;
  let page;
  before(async () => {
    listed = await listedFolder(["Alien.1979.mkv", "Heat.1995.mkv"], "Ready — 2 files found · 2 matched · 0 unmatched");
    ({ page } = listed);
  });
  after(async () => {
    await listed?.close();
  });

  /** Presses Tab and then Shift+Tab a few times each; the focus stays in the dialog throughout. */
  async function tabAround(title) {
    for (const key of ["Tab", "Shift+Tab"]) {
      for (let press = 0; press < 6; press += 1) {
        await page.keyboard.press(key);
        const inside = await dialog(page, title).evaluate((box) => box.contains(document.activeElement));
        assert.equal(inside, true, `${key} number ${press + 1} left the dialog`);
      }
    }
  }

  it("the override dialog opens on its search field and keeps Tab inside", async () => {
    await page.getByRole("option").filter({ has: page.getByText("Heat.1995.mkv", { exact: true }) }).dblclick();
    const title = "TMDB Override — Heat.1995.mkv";
    await dialog(page, title).waitFor();
    assert.equal(await dialog(page, title).getByPlaceholder("Movie title...").evaluate((field) => field === document.activeElement), true);
    await tabAround(title);
    await page.keyboard.press("Escape");
    await dialog(page, title).waitFor({ state: "detached" });
  });

  it("the dry-run summary keeps Tab inside and gives the focus back to Rename Selection", async () => {
    await page.getByText("Dry Run", { exact: true }).click();
    await page.getByRole("button", { name: "Select All" }).click();
    const rename = page.getByRole("button", { name: "Rename Selection", exact: true });
    await rename.focus();
    await page.keyboard.press("Enter");
    await dialog(page, "Dry Run Summary").waitFor();
    await tabAround("Dry Run Summary");
    await page.keyboard.press("Escape");
    await dialog(page, "Dry Run Summary").waitFor({ state: "detached" });
    assert.equal(await rename.evaluate((button) => button === document.activeElement), true);
  });
});

/** Runs `body` with a page of its own over a listed folder, so that what one case leaves open is not the next one's. */
async function onListedFolder(names, ready, body) {
  const listed = await listedFolder(names, ready);
  try {
    await body(listed.page);
  } finally {
    await listed.close();
  }
}

describe("Settings opened with Ctrl+S over another dialog", { timeout: 120_000 }, () => {
  const openTitles = (page) =>
    page.$$eval('[role="dialog"]', (boxes) => boxes.map((box) => document.getElementById(box.getAttribute("aria-labelledby")).textContent));

  for (const { under, opener } of [
    { under: "Operation Log", opener: "Log" },
    { under: "Rename Statistics", opener: "Stats" },
    { under: "Dry Run Summary", opener: "Rename Selection" },
  ]) {
    it(`one Escape closes it and ${under} below it, puts back the theme in force and the focus on ${opener}`, () =>
      onListedFolder(["Alien.1979.mkv", "Heat.1995.mkv"], "Ready — 2 files found · 2 matched · 0 unmatched", async (page) => {
        await page.getByText("Dry Run", { exact: true }).click();
        await page.getByRole("button", { name: "Select All" }).click();
        const button = page.getByRole("button", { name: opener, exact: true });
        await button.focus();
        await page.keyboard.press("Enter");
        await dialog(page, under).waitFor();
        await page.keyboard.press("Control+s");
        await dialog(page, "Settings").getByRole("button", { name: "Light" }).click();
        await page.waitForFunction(() => document.documentElement.className === "light");
        assert.deepEqual((await openTitles(page)).sort(), [under, "Settings"].sort());

        await page.keyboard.press("Escape");
        await page.waitForFunction(() => document.querySelectorAll('[role="dialog"]').length < 2);
        await settle(page);
        assert.deepEqual(await openTitles(page), []);
        assert.equal(await page.evaluate(() => document.documentElement.className), "dark");
        assert.equal(await button.evaluate((element) => element === document.activeElement), true);
      }));
  }
});

describe("a dialog with a title longer than its box", { timeout: 120_000 }, () => {
  const name =
    "The.Extraordinarily.Long.Winded.Title.Of.A.Film.Whose.Name.Goes.On.And.On.Without.A.Single.Space.Between.Its." +
    "Many.Words.So.That.No.Line.Can.Ever.Break.It.Anywhere.Now.At.All.2019.1080p.BluRay.x264-SOMEGROUP.mkv";
  const title = `TMDB Override — ${name}`;

  for (const { width, height } of [{ width: 800, height: 600 }, { width: 1280, height: 800 }]) {
    it(`keeps the title in its header and the close button in the box and the window at ${width}×${height}`, () =>
      onListedFolder([name], "Ready — 1 file found · 1 matched · 0 unmatched", async (page) => {
        assert.equal(name.length, 210);
        await page.setViewportSize({ width, height });
        await page.getByRole("option").dblclick();
        const box = dialog(page, title);
        await box.waitFor();
        await settle(page);
        if (width === 800) await screenshot(page, "dialog-override-long-title.png");

        const layout = await box.evaluate((element) => {
          const header = element.querySelector(".ModalDialog__header");
          const close = header.querySelector(".ModalDialog__close");
          const outer = element.getBoundingClientRect();
          const inner = close.getBoundingClientRect();
          const centre = [inner.x + inner.width / 2, inner.y + inner.height / 2];
          const scrollsSideways = [document.documentElement, element, header, element.querySelector(".ModalDialog__body")]
            .filter((part) => part.scrollWidth > part.clientWidth)
            .map((part) => part.className || part.tagName);
          return {
            tooltip: header.querySelector("h2").title,
            closeInBox: inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top && inner.bottom <= outer.bottom,
            closeInWindow: inner.left >= 0 && inner.right <= innerWidth && inner.top >= 0 && inner.bottom <= innerHeight,
            closeOnTop: close.contains(document.elementFromPoint(...centre)),
            scrollsSideways,
            centre,
          };
        });
        const { centre, ...seen } = layout;
        assert.deepEqual(seen, { tooltip: title, closeInBox: true, closeInWindow: true, closeOnTop: true, scrollsSideways: [] });
        await page.mouse.click(...centre);
        await box.waitFor({ state: "detached" });
      }));
  }
});

describe("Go to file in a long list", { timeout: 120_000 }, () => {
  const films = Array.from({ length: 120 }, (_, index) => `Film.${1900 + index}.mkv`);
  let listed;
  let page;
  before(async () => {
    listed = await listedFolder(films, "Ready — 120 files found · 120 matched · 0 unmatched");
    ({ page } = listed);
  });
  after(async () => {
    await listed?.close();
  });

  it("scrolls the list to the selected file", async () => {
    const target = page.getByRole("option").filter({ has: page.getByText("Film.2010.mkv", { exact: true }) });
    assert.equal(await target.count(), 0);
    await page.getByRole("button", { name: "Health" }).click();
    const health = dialog(page, "Collection Health");
    await health.getByRole("button", { name: "Scan Folder" }).click();
    const row = health.locator(".HealthIssue", { has: page.getByText("Film.2010.mkv", { exact: true }) }).first();
    await row.getByRole("button", { name: "Go to file" }).click();
    await health.waitFor({ state: "detached" });

    assert.equal(await target.getAttribute("aria-selected"), "true");
    const list = await page.locator(".PreviewList").boundingBox();
    const card = await target.boundingBox();
    assert.ok(card.y >= list.y && card.y + card.height <= list.y + list.height,
      `the card spans ${card.y} to ${card.y + card.height}, the list shows ${list.y} to ${list.y + list.height}`);
  });
});
