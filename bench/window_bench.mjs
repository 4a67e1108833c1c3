// Prints figures of the real window under Xvfb: time from process start to the page's first script,
// and the bridge round trip of a page script (median over 1,000 calls of an unknown command).
// Usage: node bench/window_bench.mjs [path of the tarnwick binary, default build/tarnwick]
import { execFileSync } from "node:child_process";
import { readFile } from "node:fs/promises";
import { resolve } from "node:path";

import { startWindow } from "../tests/e2e_window/window_driver.mjs";

const binary = resolve(process.argv[2] ?? "build/tarnwick");
const START_RUNS = 5;
const ROUND_TRIPS = 1000;
const GROUP_SIZE = 10;
const CLOCK_TICKS = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));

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

// Process start to the page's first script: module scripts run when parsing ends (domInteractive).
async function startToFirstScript() {
  const window = await startWindow(binary);
  try {
    const startedAt = await processStart(window.appPid);
    const firstScriptAt = await window.executeAsync(`
      const done = arguments[arguments.length - 1];
      const poll = () => {
        const [entry] = performance.getEntriesByType("navigation");
        if (entry && entry.domInteractive > 0) done(performance.timeOrigin + entry.domInteractive);
        else setTimeout(poll, 5);
      };
      poll();`);
    return firstScriptAt - startedAt;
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

const starts = [];
for (let run = 0; run < START_RUNS; run += 1) starts.push(await startToFirstScript());
console.log(`window: process start to the page's first script: median ${median(starts).toFixed(0)} ms over ${START_RUNS} runs (${starts.map((ms) => ms.toFixed(0)).join(", ")})`);
const trips = await roundTrips();
console.log(`window: bridge round trip (unknown command, ${ROUND_TRIPS} calls in groups of ${GROUP_SIZE}): median ${trips.median.toFixed(2)} ms, mean ${trips.mean.toFixed(2)} ms`);
