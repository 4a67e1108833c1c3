// Prints figures of the main view's preview list in Chromium against tarnwick-harness, on a folder
// of 5,000 video files: the time from the folder dialog's answer to the first cards with the status
// "Ready — …", and the time to scroll from the first card to the last.
// Usage: node bench/ui_list_bench.mjs [path of tarnwick-harness, default build/tarnwick-harness]
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { extname, join, resolve } from "node:path";

import { launchChromium } from "../tests/e2e/browser.mjs";
import { startHarness } from "../tests/e2e/harness.mjs";
import { answerDialog, openMainView } from "../tests/e2e/page_actions.mjs";

const harnessBinary = resolve(process.argv[2] ?? "build/tarnwick-harness");
const CORPUS = new URL("../../shared/corpus/movies.tsv", import.meta.url);
const FILE_COUNT = 5000;
const RUNS = 5;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// Real release names from the corpus, each made unique by a running number before a video
// extension (its own when it has one of these, else ".mkv").
const EXTENSIONS = new Set([".mkv", ".mp4", ".avi", ".m4v", ".mov", ".wmv"]);

async function makeFolder() {
  const lines = (await readFile(CORPUS, "utf8")).trim().split("\n").slice(1);
  const names = lines.map((line) => line.split("\t")[0]).filter((name) => !name.includes("/"));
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
                lastReplyAt: calls.at(-1)?.responseEnd ?? clickedAt,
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

// The same commands sent straight from node, for comparison with what the page waits for.
async function commandsFromNode(harness) {
  const startedAt = performance.now();
  const files = await harness.invoke("scan_folder", { path: folder });
  await harness.invoke("get_active_filters");
  await harness.invoke("preview_renames", {
    paths: files.ok.map((file) => file.path),
    learnedFilters: [],
    pattern: "{title} ({year})",
  });
  return performance.now() - startedAt;
}

const folder = await makeFolder();
const browser = await launchChromium();
const figures = { open: [], commands: [], direct: [], page: [], stepped: [], frames: [], worstFrame: [], jump: [] };
try {
  for (let run = 0; run < RUNS; run += 1) {
    const harness = await startHarness({ binary: harnessBinary });
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1000, height: 640 });
    try {
      await openMainView(page, harness.url);
      await answerDialog(harness.url, folder);
      const opened = await openFolder(page);
      if (!opened.status.startsWith(`Ready — ${FILE_COUNT} files found`)) throw new Error(`unexpected status ${opened.status}`);
      figures.open.push(opened.drawnAt - opened.answeredAt);
      figures.commands.push(opened.lastReplyAt - opened.answeredAt);
      figures.page.push(opened.drawnAt - opened.lastReplyAt);
      const stepped = await scrollToLast(page);
      figures.stepped.push(stepped.totalMs);
      figures.frames.push(stepped.frames);
      figures.worstFrame.push(stepped.worstFrameMs);
      await page.evaluate(() => {
        document.querySelector(".PreviewList").scrollTop = 0;
      });
      figures.jump.push(await jumpToLast(page));
      figures.direct.push(await commandsFromNode(harness));
    } finally {
      await page.close();
      await harness.stop();
    }
  }
} finally {
  await browser.close();
  await rm(folder, { recursive: true, force: true });
}

const ms = (values) => `${median(values).toFixed(1)} ms (min ${Math.min(...values).toFixed(1)}, max ${Math.max(...values).toFixed(1)})`;
console.log(`ui_list_bench: ${FILE_COUNT} video files, median of ${RUNS} runs`);
console.log(`  dialog answer to first cards with "Ready — …": ${ms(figures.open)}`);
console.log(`    of which scan_folder, get_active_filters and preview_renames: ${ms(figures.commands)}`);
console.log(`    of which the page, from the last reply to the drawn list: ${ms(figures.page)}`);
console.log(`  the same three commands sent from node: ${ms(figures.direct)}`);
console.log(`  scroll first card to last, one viewport per frame: ${ms(figures.stepped)} over ${median(figures.frames)} frames, worst frame ${ms(figures.worstFrame)}`);
console.log(`  jump from first card to last (scrollTop to the end): ${ms(figures.jump)}`);
