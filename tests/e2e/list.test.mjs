// The preview list in Chromium against tarnwick-harness on real files in a temporary folder: a
// selection made with Ctrl+click renamed on disk, a second Ctrl+Enter while a rename runs, and a
// long file name cut inside its card in narrow and wide windows.
import assert from "node:assert/strict";
import { rm } from "node:fs/promises";
import { describe, it } from "node:test";

import { freshMainViewEachTest } from "./fresh_main_view.mjs";
import { browseFolder, cardNames, clickButton, clickCard, settle, waitForStatus } from "./page_actions.mjs";
import { listFolder, movieFolder, screenshot } from "./test_files.mjs";

const FILES = ["Alien.1979.1080p.BluRay.x264.mkv", "Heat (1995).mkv", "The.Matrix.1999.mkv"];
const READY = "Ready — 3 files found · 2 matched · 1 unmatched";

describe("the preview list in Chromium", { timeout: 180_000 }, () => {
  let harness;
  let page;
  let folder;
  freshMainViewEachTest(FILES, (opened) => ({ harness, page, folder } = opened));

  it("renames the cards toggled in with Ctrl+click, leaving the one toggled out", async () => {
    const four = await movieFolder(["Alien.1979.mkv", "Blade.Runner.1982.mkv", "Casablanca.1942.mkv", "Dune.1984.mkv"]);
    try {
      await browseFolder(page, harness.url, four);
      await waitForStatus(page, "Ready — 4 files found · 4 matched · 0 unmatched");
      await clickCard(page, "Alien.1979.mkv");
      await clickCard(page, "Blade.Runner.1982.mkv", { modifiers: ["Control"] });
      await clickCard(page, "Casablanca.1942.mkv", { modifiers: ["Control"] });
      await clickCard(page, "Alien.1979.mkv", { modifiers: ["Control"] });
      assert.deepEqual(
        (await cardNames(page)).filter((card) => card.selected).map((card) => card.original),
        ["Blade.Runner.1982.mkv", "Casablanca.1942.mkv"],
      );
      await clickButton(page, "Rename Selection");
      await waitForStatus(page, "Ready — 4 files found · 2 matched · 2 unmatched");
      assert.deepEqual(await listFolder(four), ["Alien.1979.mkv", "Blade Runner (1982).mkv", "Casablanca (1942).mkv", "Dune.1984.mkv"]);
    } finally {
      await rm(four, { recursive: true, force: true });
    }
  });

  it("renames once when Ctrl+Enter is pressed again while the rename runs", async () => {
    await browseFolder(page, harness.url, folder);
    await waitForStatus(page, READY);
    await clickButton(page, "Select All");
    // The page's calls are held from the first Ctrl+Enter until the second has been handled, so the
    // second always comes while the rename is under way.
    const held = [];
    let holding = true;
    await page.route("**/invoke", (route) => (holding ? held.push(route) : route.continue()));
    await page.keyboard.press("Control+Enter");
    await page.waitForFunction(() => document.querySelector('[role="status"]')?.textContent === "Renaming 2 files…");
    await page.keyboard.press("Control+Enter");
    holding = false;
    await Promise.all(held.map((route) => route.continue()));
    await waitForStatus(page, "Ready — 3 files found · 0 matched · 3 unmatched");
    await page.unroute("**/invoke");

    assert.deepEqual(await listFolder(folder), ["Alien (1979).mkv", "Heat (1995).mkv", "The Matrix (1999).mkv"]);
    assert.equal(await page.getByRole("button", { name: "Undo Last" }).isEnabled(), true);
    await clickButton(page, "Log");
    const log = await page.getByRole("dialog", { name: "Operation Log" }).locator(".CodeBlock__text").textContent();
    assert.deepEqual(
      log.split("\n").map((line) => line.replace(/^\[[^\]]*\] /, "")).filter((line) => line.startsWith("Done")),
      ["Done — 2 renamed"],
    );
  });

  it("cuts a long file name with an ellipsis inside its card at every window width from 640 px", async () => {
    const tail = ".2004.1080p.mkv";
    const name = `The.Extraordinarily.Long.And.Winding.Title.Of.A.Film${".Continued".repeat(20)}`.slice(0, 190 - tail.length) + tail;
    assert.equal(name.length, 190);
    const long = await movieFolder([name, "Heat (1995).mkv"]);
    try {
      await browseFolder(page, harness.url, long);
      await waitForStatus(page, "Ready — 2 files found · 1 matched · 1 unmatched");
      for (const width of [640, 800, 1280]) {
        await page.setViewportSize({ width, height: 640 });
        await settle(page);
        const layout = await page.evaluate(() => {
          const list = document.querySelector(".PreviewList");
          const card = [...document.querySelectorAll('[role="option"]')].find((option) => option.textContent.includes("Extraordinarily"));
          const box = card.getBoundingClientRect();
          const cut = [".PreviewCard__folderName", ".PreviewCard__query"].map((selector) => {
            const part = card.querySelector(selector);
            const edge = part.getBoundingClientRect();
            return {
              selector,
              cut: part.scrollWidth > part.clientWidth && getComputedStyle(part).textOverflow === "ellipsis",
              inside: edge.left >= box.left && edge.right <= box.right,
            };
          });
          return {
            listScrolls: list.scrollWidth > list.clientWidth,
            pageScrolls: document.documentElement.scrollWidth > document.documentElement.clientWidth,
            cardFits: card.scrollWidth <= card.clientWidth,
            cut,
          };
        });
        assert.deepEqual(
          layout,
          {
            listScrolls: false,
            pageScrolls: false,
            cardFits: true,
            cut: [
              { selector: ".PreviewCard__folderName", cut: true, inside: true },
              { selector: ".PreviewCard__query", cut: true, inside: true },
            ],
          },
          `at ${width} px`,
        );
      }
      await screenshot(page, "main-long-name.png");
    } finally {
      await rm(long, { recursive: true, force: true });
    }
  });
});
