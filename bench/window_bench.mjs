// Prints figures of the real window under Xvfb: time from process start to the page's first script,
// to its first paint as the page counts it (the main view's), and to the first text on the screen (the
// window's pixels), and the page's own share: its navigation start to its first script and paint. Each
// on a first start (fresh home: empty caches) and on a later start in the same home, beside two floors
// started in alternating rounds with it: the same application built around a page of one word, and
// around the main view's first render as plain markup with the bundle's style sheets but no script
// (bench/window_floor_pages.mjs). Then the bridge round trip of a page script (median over 1,000 calls
// of an unknown command).
// Usage: node bench/window_bench.mjs [path of the tarnwick binary, default build/tarnwick]
// The floors are read from bench/ beside the binary (tarnwick-floor-empty, tarnwick-floor-page).
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";

import { startWindow, xTool } from "../tests/e2e_window/window_driver.mjs";

const binary = resolve(process.argv[2] ?? "build/tarnwick");
const FLOORS = [
  { name: "bare window, page of one word", binary: join(dirname(binary), "bench", "tarnwick-floor-empty") },
  { name: "first render as markup, no script", binary: join(dirname(binary), "bench", "tarnwick-floor-page"), goal: 1.1 },
];
const START_RUNS = 7;
const ROUND_TRIPS = 1000;
const GROUP_SIZE = 10;
const CLOCK_TICKS = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));
// A window of one flat colour shows no text yet; antialiased text brings dozens of colours.
const TEXT_COLOURS = 20;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// When the process started, in epoch milliseconds, from its start time in /proc (clock-tick resolution).
async function processStart(pid) {
  const [stat, uptime] = await Promise.all([readFile(`/proc/${pid}/stat`, "utf8"), readFile("/proc/uptime", "utf8")]);
  const now = Date.now();
  const startTicks = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19]);
  const ageMs = (Number(uptime.split(" ")[0]) - startTicks / CLOCK_TICKS) * 1000;
  return now - ageMs;
}

// When the window "Tarnwick" first shows text, sampled from the X display.
async function firstTextOnScreen(display) {
  const id = (await xTool(display, "xdotool", ["search", "--sync", "--onlyvisible", "--name", "^Tarnwick$"])).trim().split("\n")[0];
  for (;;) {
    const colours = Number(await xTool(display, "import", ["-window", id, "-format", "%k", "info:"]));
    if (colours > TEXT_COLOURS) return Date.now();
  }
}

// Process start to the page's first script (module scripts run when parsing ends: domInteractive),
// to its first contentful paint and to the first text on the screen, and the page's own times from its
// navigation start, for a start of `program` in `home`.
async function startTimes(program, home) {
  const window = await startWindow(program, { home });
  try {
    const onScreen = firstTextOnScreen(window.display);
    // Awaited below; a failure after the page's times have failed too is not reported twice.
    onScreen.catch(() => {});
    const startedAt = await processStart(window.appPid);
    const page = await window.executeAsync(`
      const done = arguments[arguments.length - 1];
      const poll = () => {
        const [entry] = performance.getEntriesByType("navigation");
        const paint = performance.getEntriesByName("first-contentful-paint")[0];
        if (entry && entry.domInteractive > 0 && paint) done({ script: entry.domInteractive, paint: paint.startTime });
        else setTimeout(poll, 5);
      };
      poll();`);
    const origin = await window.execute("return performance.timeOrigin;");
    return {
      script: origin + page.script - startedAt,
      paint: origin + page.paint - startedAt,
      screen: (await onScreen) - startedAt,
      pageScript: page.script,
      pagePaint: page.paint,
    };
  } finally {
    await window.stop();
  }
}

async function roundTrips() {
  const window = await startWindow(binary);
  try {
    await window.post("/timeouts", { script: 300_000 });
    // The page's clock ticks in whole milliseconds, so calls are timed in groups of GROUP_SIZE
    // sequential calls and the median is taken over the groups' time per call.
    return await window.executeAsync(`
      const [count, groupSize, done] = arguments;
      (async () => {
        const call = () => window.__TARNWICK__.invoke("no_such_command", {}).catch(() => {});
        for (let warm = 0; warm < 50; warm += 1) await call();
        const perCall = [];
        const began = performance.now();
        for (let group = 0; group < count / groupSize; group += 1) {
          const before = performance.now();
          for (let index = 0; index < groupSize; index += 1) await call();
          perCall.push((performance.now() - before) / groupSize);
        }
        const total = performance.now() - began;
        perCall.sort((a, b) => a - b);
        done({ median: perCall[Math.floor(perCall.length / 2)], mean: total / count });
      })();`, [ROUND_TRIPS, GROUP_SIZE]);
  } finally {
    await window.stop();
  }
}

const programs = [{ name: "app", binary }, ...FLOORS.filter((floor) => existsSync(floor.binary))];
if (programs.length <= FLOORS.length) console.log(`window: floors not built (${FLOORS.map((floor) => floor.binary).join(", ")}), figures alone`);
// times[program][start] holds one startTimes() result per round.
const times = programs.map(() => ({ first: [], later: [] }));
for (let round = 0; round < START_RUNS; round += 1) {
  for (const [index, program] of programs.entries()) {
    const home = await mkdtemp(join(tmpdir(), "tarnwick-window-bench-"));
    try {
      times[index].first.push(await startTimes(program.binary, home));
      times[index].later.push(await startTimes(program.binary, home));
    } finally {
      await rm(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
    }
  }
}
const summary = (values) => `${median(values).toFixed(0)} ms (${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)})`;
for (const start of ["first", "later"]) {
  for (const [mark, what] of [
    ["script", "process start to the page's first script"],
    ["paint", "process start to the page's first paint"],
    ["screen", "process start to the page's first text on the screen"],
    ["pageScript", "the page's navigation start to its first script"],
    ["pagePaint", "the page's navigation start to its first paint"],
  ]) {
    const valuesOf = (index) => times[index][start].map((time) => time[mark]);
    const figure = median(valuesOf(0));
    const floors = programs.slice(1).map((floor, index) => {
      const ratio = figure / median(valuesOf(index + 1));
      const goal = floor.goal === undefined ? "" : ` (goal <= ${floor.goal.toFixed(2)}x)`;
      return `, floor (${floor.name}): ${summary(valuesOf(index + 1))}, ratio ${ratio.toFixed(2)}x${goal}`;
    });
    console.log(`window: ${start} start, ${what}: ${summary(valuesOf(0))}${floors.join("")}; medians (ranges) over ${START_RUNS} alternating rounds`);
  }
}
const trips = await roundTrips();
console.log(`window: bridge round trip (unknown command, ${ROUND_TRIPS} calls in groups of ${GROUP_SIZE}): median ${trips.median.toFixed(2)} ms, mean ${trips.mean.toFixed(2)} ms`);
