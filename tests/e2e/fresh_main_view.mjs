// freshMainViewEachTest: the hooks of a suite whose every test starts on a main view of its own.
//
//   let harness, page, folder;
//   freshMainViewEachTest(FILES, (opened) => ({ harness, page, folder } = opened));

import { rm } from "node:fs/promises";
import { after, afterEach, before, beforeEach } from "node:test";

import { launchChromium } from "./browser.mjs";
import { startHarness } from "./harness.mjs";
import { openMainView } from "./page_actions.mjs";
import { movieFolder } from "./test_files.mjs";

/**
 * Registers, in the calling suite, one Chromium for the suite (refusing every request to another
 * host, so nothing leaves the machine) and for each test a fresh harness, a folder holding a small
 * file under each of `files` and a 1000 by 640 page on the main view. `onOpen` receives
 * { browser, harness, page, folder } before each test; all of it goes after each test.
 */
export function freshMainViewEachTest(files, onOpen) {
  let browser;
  let opened;
  before(async () => {
    browser = await launchChromium();
    await browser.context.route((url) => url.hostname !== "127.0.0.1", (route) => route.abort());
  });
  after(async () => {
    await browser?.close();
  });
  beforeEach(async () => {
    opened = { browser, harness: await startHarness(), folder: await movieFolder(files), page: await browser.context.newPage() };
    onOpen(opened);
    await opened.page.setViewportSize({ width: 1000, height: 640 });
    await openMainView(opened.page, opened.harness.url);
  });
  afterEach(async () => {
    await opened?.page.close();
    await opened?.harness.stop();
    if (opened) await rm(opened.folder, { recursive: true, force: true });
  });
}
