// The main view and every dialog in the dark and the light theme, in Chromium against
// tarnwick-harness: a screenshot of each for people to look at, the tracks and boxes drawn in
// tints stand out from the surfaces under them, the dialogs' overlay blurs the view, and in the
// light theme the TMDB badge's text and the rename buttons' two states can be told apart.
import assert from "node:assert/strict";
import { rm } from "node:fs/promises";
import { after, before, describe, it } from "node:test";

import { launchChromium } from "./browser.mjs";
import { animationsDone, contrastRatio, contrasts, installContrastProbe, paintedColours } from "./colours.mjs";
import { startFakeTmdb } from "./fake_tmdb.mjs";
import { startHarness } from "./harness.mjs";
import { browseFolder, clickButton, openMainView, settle, waitForProgressGone, waitForStatus } from "./page_actions.mjs";
import { movieFolder, screenshot } from "./test_files.mjs";

const FILES = ["Alien.1979.1080p.BluRay.x264.mkv", "Heat (1995).mkv", "The.Matrix.1999.mkv"];
const READY = "Ready — 3 files found · 2 matched · 1 unmatched";
// The smallest channel difference (of 255) allowed between a track or box and its surface: the
// faintest tint, 2 %, gives 4 over the dark surface. A tint that vanishes gives 0.
const MIN_CONTRAST = 4;

/** Asserts that every element the locator finds stands out from its surface. */
async function assertStandsOut(what, locator, property) {
  const found = await contrasts(locator, property);
  assert.ok(found.length > 0, `${what}: nothing found`);
  for (const contrast of found) assert.ok(contrast >= MIN_CONTRAST, `${what}: contrast ${contrast} with its surface`);
}

async function settled(page) {
  await settle(page);
  await animationsDone(page);
}

for (const theme of ["dark", "light"]) {
  describe(`the ${theme} theme`, { timeout: 180_000 }, () => {
    let browser;
    let harness;
    let page;
    let folder;

    const dialog = (title) => page.getByRole("dialog", { name: title });
    async function openDialog(button, title) {
      await clickButton(page, button);
      await dialog(title).waitFor();
      return dialog(title);
    }
    async function closeDialog(title) {
      await page.keyboard.press("Escape");
      await dialog(title).waitFor({ state: "detached" });
    }

    before(async () => {
      browser = await launchChromium();
      await browser.context.route((url) => url.hostname !== "127.0.0.1", (route) => route.abort());
      folder = await movieFolder(FILES);
      harness = await startHarness();
      const { ok: settings } = await harness.invoke("get_settings");
      assert.deepEqual(await harness.invoke("save_settings", { settings: { ...settings, color_mode: theme } }), { ok: null });
      page = await browser.context.newPage();
      await page.setViewportSize({ width: 900, height: 760 });
      await openMainView(page, harness.url);
      await page.waitForFunction((expected) => document.documentElement.className === expected, theme);
      await installContrastProbe(page);
    });
    after(async () => {
      await page?.close();
      await harness?.stop();
      await browser?.close();
      await rm(folder, { recursive: true, force: true });
    });

    it("shows the progress track of a scan on the status line", async () => {
      // The bar lives only while a flow runs and 800 ms after it, so it is measured the moment it appears.
      await page.evaluate(() => {
        window.progressContrast = new Promise((resolve) => {
          const observer = new MutationObserver(() => {
            const bar = document.querySelector('[role="progressbar"]');
            if (bar === null) return;
            observer.disconnect();
            resolve(window.surfaceContrast(bar, "backgroundColor"));
          });
          observer.observe(document.body, { childList: true, subtree: true });
        });
      });
      await browseFolder(page, harness.url, folder);
      const contrast = await page.evaluate(() => window.progressContrast);
      assert.ok(contrast >= MIN_CONTRAST, `progress track: contrast ${contrast} with the status line`);
      await waitForStatus(page, READY);
      await waitForProgressGone(page);
    });

    it("shows the main view's switch, chips and buttons", async () => {
      await settled(page);
      await screenshot(page, `theme-${theme}-main.png`);
      await assertStandsOut("Dry Run track", page.locator(".FilterBar .ToggleSwitch__track"));
      await assertStandsOut("muted filter chips", page.locator(".FilterBar .Chip--muted"));
      await assertStandsOut("toolbar buttons", page.locator(".MainToolbar .Button--secondary:enabled"));
    });

    it("shows the settings dialog's switch, theme buttons and crash-diagnostics box over a blurred view", async () => {
      const settings = await openDialog("Settings", "Settings");
      await settled(page);
      assert.equal(await page.locator(".ModalDialog").evaluate((overlay) => getComputedStyle(overlay).backdropFilter), "blur(8px)");
      await screenshot(page, `theme-${theme}-settings-general.png`);
      await assertStandsOut("NFO switch track", settings.locator(".ToggleSwitch:not(.ToggleSwitch--checked) .ToggleSwitch__track"));
      await assertStandsOut("unselected theme buttons", settings.locator(".ColorThemePicker__option:not(.ColorThemePicker__option--selected)"));
      await assertStandsOut("crash-diagnostics box", settings.locator(".CrashDiagnosticsBox"));
      await assertStandsOut("crash-diagnostics switch", settings.locator(".CrashDiagnosticsBox__switch"));
      await settings.getByRole("tab", { name: "Learned Filters" }).click();
      await settled(page);
      await screenshot(page, `theme-${theme}-settings-learned-filters.png`);
      await closeDialog("Settings");
    });

    it("shows the health report's rows", async () => {
      const health = await openDialog("Health", "Collection Health");
      await health.getByRole("button", { name: "Scan Folder" }).click();
      await health.getByRole("button", { name: "Re-scan" }).waitFor();
      await settled(page);
      await screenshot(page, `theme-${theme}-health.png`);
      await assertStandsOut("issue rows", health.locator(".HealthIssue"));
      await closeDialog("Collection Health");
    });

    it("shows the statistics ring's track", async () => {
      const stats = await openDialog("Stats", "Rename Statistics");
      await settled(page);
      await screenshot(page, `theme-${theme}-stats.png`);
      await assertStandsOut("ring track", stats.locator(".SuccessRing__track"), "stroke");
      await closeDialog("Rename Statistics");
    });

    it("shows the operation log", async () => {
      await openDialog("Log", "Operation Log");
      await settled(page);
      await screenshot(page, `theme-${theme}-log.png`);
      await closeDialog("Operation Log");
    });
  });
}

describe("the light theme's text and state contrasts", { timeout: 120_000 }, () => {
  // The WCAG ratios asked of text and of a control's states.
  const TEXT_RATIO = 4.5;
  const STATE_RATIO = 3;
  const RENAME_BUTTONS = ["Rename Selection", "Rename Selection & Clean"];
  let browser;
  let tmdb;
  let harness;
  let page;
  let folder;

  const renameButtons = () => page.locator(".ActionBar .Button--success, .ActionBar .Button--warning");

  before(async () => {
    browser = await launchChromium();
    await browser.context.route((url) => url.hostname !== "127.0.0.1", (route) => route.abort());
    tmdb = await startFakeTmdb();
    folder = await movieFolder(["Heat.1995.1080p.BluRay.mkv"]);
    harness = await startHarness({ args: tmdb.harnessArgs });
    const { ok: settings } = await harness.invoke("get_settings");
    const saved = await harness.invoke("save_settings", { settings: { ...settings, tmdb_api_key: "e2e-key", color_mode: "light" } });
    assert.deepEqual(saved, { ok: null });
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 900, height: 760 });
    await openMainView(page, harness.url);
    await page.waitForFunction(() => document.documentElement.className === "light");
    await installContrastProbe(page);
  });
  after(async () => {
    await page?.close();
    await harness?.stop();
    await tmdb?.stop();
    await browser?.close();
    await rm(folder, { recursive: true, force: true });
  });

  it("gives the TMDB badge's text 4.5:1 on its pill", async () => {
    const badge = page.locator(".MainToolbar__badge");
    const [[text], [pill]] = await Promise.all([paintedColours(badge, "color"), paintedColours(badge)]);
    const ratio = contrastRatio(text, pill);
    assert.ok(ratio >= TEXT_RATIO, `TMDB badge: text ${text} on ${pill}, ratio ${ratio.toFixed(2)}`);
  });

  it("draws each rename button enabled and disabled 3:1 apart", async () => {
    assert.deepEqual(await renameButtons().evaluateAll((buttons) => buttons.map((button) => [button.textContent, button.disabled])), [
      [RENAME_BUTTONS[0], true],
      [RENAME_BUTTONS[1], true],
    ]);
    await settled(page);
    const disabled = await paintedColours(renameButtons());
    await browseFolder(page, harness.url, folder);
    await waitForStatus(page, "Ready — 1 file found · 1 matched · 0 unmatched");
    await waitForProgressGone(page);
    assert.deepEqual(await renameButtons().evaluateAll((buttons) => buttons.map((button) => button.disabled)), [false, false]);
    await settled(page);
    const enabled = await paintedColours(renameButtons());
    await screenshot(page, "theme-light-rename-enabled.png");
    RENAME_BUTTONS.forEach((name, index) => {
      const ratio = contrastRatio(enabled[index], disabled[index]);
      assert.ok(ratio >= STATE_RATIO, `${name}: enabled ${enabled[index]}, disabled ${disabled[index]}, ratio ${ratio.toFixed(2)}`);
    });
  });
});
