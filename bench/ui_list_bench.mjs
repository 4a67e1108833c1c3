// Prints figures of the main view's preview list in Chromium against tarnwick-harness, on a folder
// of 5,000 video files: the time from the folder dialog's answer to the first cards with the status
// "Ready — …", beside two floors timed in alternating rounds with it; then the time to scroll from
// the first card to the last.
// - The page's bridge: the three commands the view sends (scan_folder with get_active_filters beside
//   it, then preview_renames of every scanned path), with the same arguments in the same order,
//   through window.__TARNWICK__.invoke in a fresh page of the same harness, loaded and idle, from the
//   first call to the last reply's value. What the browser costs to carry the calls is in it; what
//   the view does with them is not.
// - Node: the same three commands sent from node to the same harness, without the browser's fetch,
//   body upload and reply reading.
// The release names come from the corpus that TARNWICK_CORPUS names, or else the one the build beside
// the harness was configured with; without a corpus the benchmark says so and skips.
// Usage: node bench/ui_list_bench.mjs [path of tarnwick-harness, default build/tarnwick-harness]
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, extname, join, resolve } from "node:path";

import { launchChromium } from "../tests/e2e/browser.mjs";
import { startHarness } from "../tests/e2e/harness.mjs";
import { answerDialog, openMainView } from "../tests/e2e/page_actions.mjs";

const harnessBinary = resolve(process.argv[2] ?? "build/tarnwick-harness");
const FILE_COUNT = 5000;
// The open figure and its floors take more rounds than the scroll, which is slow and steady.
const ROUNDS = 15;
const SCROLL_ROUNDS = 7;
const PATTERN = "{title} ({year})";
const GOAL = 1.3;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

async function corpusPath() {
  if (process.env.TARNWICK_CORPUS) return process.env.TARNWICK_CORPUS;
  const cache = await readFile(join(dirname(harnessBinary), "CMakeCache.txt"), "utf8").catch(() => "");
  return cache.match(/^TARNWICK_CORPUS:FILEPATH=(.*)$/m)?.[1] ?? null;
}

// Release names from the corpus, or none when it cannot be read.
async function corpusNames(path) {
  const text = path === null ? "" : await readFile(path, "utf8").catch(() => "");
  return text
    .trim()
    .split("\n")
    .slice(1)
    .map((line) => line.split("\t")[0])
    .filter((name) => name !== "" && !name.includes("/"));
}

// Real release names, each made unique by a running number before a video extension (its own when
// it has one of these, else ".mkv").
const EXTENSIONS = new Set([".mkv", ".mp4", ".avi", ".m4v", ".mov", ".wmv"]);

async function makeFolder(names) {
  const folder = await mkdtemp(join(tmpdir(), "tarnwick-bench-list-"));
  const writes = [];
  for (let index = 0; index < FILE_COUNT; index += 1) {
    const name = names[index % names.length];
    const ext = EXTENSIONS.has(extname(name).toLowerCase()) ? extname(name) : "";
    writes.push(writeFile(join(folder, `${name.slice(0, name.length - ext.length)}.${index}${ext || ".mkv"}`), ""));
  }
  await Promise.all(writes);
  return folder;
}

// Clicks Browse Folder and reports, in page milliseconds, when the dialog's answer arrived, when the
// last command reply arrived, and when the first frame with cards and a "Ready — " status was drawn.
async function openFolder(page) {
  return page.evaluate(
    () =>
      new Promise((done) => {
        const clickedAt = performance.now();
        const ready = () =>
          document.querySelector('[role="option"]') !== null &&
          (document.querySelector('[role="status"]')?.textContent ?? "").startsWith("Ready — ");
        const observer = new MutationObserver(() => {
          if (!ready()) return;
          observer.disconnect();
          requestAnimationFrame(() =>
            setTimeout(() => {
              const drawnAt = performance.now();
              // The bridge's requests since the click: the dialog's first, then the scan and previews.
              const calls = performance
                .getEntriesByType("resource")
                .filter((entry) => entry.name.endsWith("/invoke") && entry.startTime >= clickedAt);
              done({
                answeredAt: calls[0]?.responseEnd ?? clickedAt,
                lastReplyAt: Math.max(...calls.map((call) => call.responseEnd)),
                drawnAt,
                status: document.querySelector('[role="status"]').textContent,
              });
            }),
          );
        });
        observer.observe(document.body, { subtree: true, childList: true, characterData: true });
        [...document.querySelectorAll("button")].find((button) => button.textContent === "Browse Folder").click();
      }),
  );
}

// Scrolls the list one viewport per frame from the first card until the last card is drawn.
async function scrollToLast(page) {
  return page.evaluate(
    (count) =>
      new Promise((done) => {
        const list = document.querySelector(".PreviewList");
        const frames = [];
        const startedAt = performance.now();
        let last = startedAt;
        const step = () => {
          const now = performance.now();
          frames.push(now - last);
          last = now;
          if (document.querySelector(`[aria-posinset="${count}"]`)) {
            done({ totalMs: now - startedAt, frames: frames.length, worstFrameMs: Math.max(...frames.slice(1)) });
            return;
          }
          list.scrollTop += list.clientHeight;
          requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      }),
    FILE_COUNT,
  );
}

async function jumpToLast(page) {
  return page.evaluate(
    (count) =>
      new Promise((done) => {
        const list = document.querySelector(".PreviewList");
        const startedAt = performance.now();
        list.scrollTop = list.scrollHeight;
        const check = () => {
          if (document.querySelector(`[aria-posinset="${count}"]`)) requestAnimationFrame(() => done(performance.now() - startedAt));
          else requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
      }),
    FILE_COUNT,
  );
}

async function invoked(harness, cmd, args) {
  const reply = await harness.invoke(cmd, args);
  if (reply.error !== undefined) throw new Error(`${cmd} failed: ${JSON.stringify(reply.error)}`);
  return reply.ok;
}

// The page's commands sent straight from node, in the page's order: the word list beside the scan,
// then the previews of every scanned path.
async function commandsFromNode(harness, folder) {
  const startedAt = performance.now();
  const [files, learnedFilters] = await Promise.all([
    invoked(harness, "scan_folder", { path: folder }),
    invoked(harness, "get_active_filters"),
  ]);
  const previews = await invoked(harness, "preview_renames", {
    paths: files.map((file) => file.path),
    learnedFilters,
    pattern: PATTERN,
  });
  if (previews.length !== FILE_COUNT) throw new Error(`${previews.length} previews of ${FILE_COUNT} files`);
  return performance.now() - startedAt;
}

async function openPage(browser, harness) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1000, height: 640 });
  await openMainView(page, harness.url);
  return page;
}

// The same commands through the page's own bridge, in a fresh page whose view is left alone.
async function commandsFromPage(browser, harness, folder) {
  const page = await openPage(browser, harness);
  try {
    const { ms, count } = await page.evaluate(
      async ({ path, pattern }) => {
        const bridge = window.__TARNWICK__;
        const startedAt = performance.now();
        const [files, learnedFilters] = await Promise.all([
          bridge.invoke("scan_folder", { path }),
          bridge.invoke("get_active_filters", {}),
        ]);
        const previews = await bridge.invoke("preview_renames", {
          paths: files.map((file) => file.path),
          learnedFilters,
          pattern,
        });
        return { ms: performance.now() - startedAt, count: previews.length };
      },
      { path: folder, pattern: PATTERN },
    );
    if (count !== FILE_COUNT) throw new Error(`${count} previews of ${FILE_COUNT} files through the page's bridge`);
    return ms;
  } finally {
    await page.close();
  }
}

// One round in the page: a fresh page opens the folder, then scrolls through the list if asked to.
async function pageRound(browser, harness, folder, figures, scroll) {
  const page = await openPage(browser, harness);
  try {
    await answerDialog(harness.url, folder);
    const opened = await openFolder(page);
    if (!opened.status.startsWith(`Ready — ${FILE_COUNT} files found`)) throw new Error(`unexpected status ${opened.status}`);
    figures.open.push(opened.drawnAt - opened.answeredAt);
    figures.commands.push(opened.lastReplyAt - opened.answeredAt);
    figures.page.push(opened.drawnAt - opened.lastReplyAt);
    if (!scroll) return;
    const stepped = await scrollToLast(page);
    figures.stepped.push(stepped.totalMs);
    figures.frames.push(stepped.frames);
    figures.worstFrame.push(stepped.worstFrameMs);
    await page.evaluate(() => {
      document.querySelector(".PreviewList").scrollTop = 0;
    });
    figures.jump.push(await jumpToLast(page));
  } finally {
    await page.close();
  }
}

const corpus = await corpusPath();
const names = await corpusNames(corpus);
if (names.length === 0) {
  console.log(`ui_list_bench: skipped: no corpus rows in ${corpus ?? "(none configured)"} (set TARNWICK_CORPUS)`);
  process.exit(0);
}

const folder = await makeFolder(names);
const browser = await launchChromium();
const harness = await startHarness({ binary: harnessBinary });
const figures = { open: [], commands: [], page: [], bridge: [], direct: [], stepped: [], frames: [], worstFrame: [], jump: [] };
try {
  // Every side once before timing, so none meets a cold harness, browser or folder.
  await commandsFromNode(harness, folder);
  await commandsFromPage(browser, harness, folder);
  // The three take turns; each round starts one place further on, so none always follows another.
  const sides = [
    (round) => pageRound(browser, harness, folder, figures, round < SCROLL_ROUNDS),
    async () => figures.bridge.push(await commandsFromPage(browser, harness, folder)),
    async () => figures.direct.push(await commandsFromNode(harness, folder)),
  ];
  for (let round = 0; round < ROUNDS; round += 1) {
    for (let turn = 0; turn < sides.length; turn += 1) await sides[(round + turn) % sides.length](round);
  }
} finally {
  await harness.stop();
  await browser.close();
  await rm(folder, { recursive: true, force: true });
}

const ms = (values) => `${median(values).toFixed(1)} ms (min ${Math.min(...values).toFixed(1)}, max ${Math.max(...values).toFixed(1)})`;
const figure = median(figures.open);
const ratioLine = (floorName, values, goal) => {
  const floor = median(values);
  const goalText = goal === null ? "" : ` (goal <= ${goal.toFixed(2)}x)`;
  return (
    `ui_list_bench: dialog answer to first cards with "Ready — …": ${figure.toFixed(1)} ms, ` +
    `floor (${floorName}): ${floor.toFixed(1)} ms, ratio ${(figure / floor).toFixed(2)}x${goalText}`
  );
};
console.log(`ui_list_bench: ${FILE_COUNT} video files, medians of ${ROUNDS} alternating rounds (scrolling: ${SCROLL_ROUNDS})`);
console.log(ratioLine("the same three commands through the page's bridge", figures.bridge, GOAL));
console.log(ratioLine("the same three commands from node", figures.direct, null));
console.log(`  dialog answer to first cards: ${ms(figures.open)}`);
console.log(`    of which the dialog answer to the last reply's end on the network: ${ms(figures.commands)}`);
console.log(`    of which the rest, the reply's way into the page and its parse included: ${ms(figures.page)}`);
console.log(`  the same three commands through the page's bridge: ${ms(figures.bridge)}`);
console.log(`  the same three commands from node: ${ms(figures.direct)}`);
console.log(`  scroll first card to last, one viewport per frame: ${ms(figures.stepped)} over ${median(figures.frames)} frames, worst frame ${ms(figures.worstFrame)}`);
console.log(`  jump from first card to last (scrollTop to the end): ${ms(figures.jump)}`);
