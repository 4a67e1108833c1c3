// Prints the resident memory of tarnwick-harness after 40 scan_health calls on a tree of 5,000 video files,
// beside the peak of a single call (goal: at most twice that peak).
// Usage: node bench/memory_bench.mjs [path of tarnwick-harness, default build/tarnwick-harness]
import { mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { startHarness } from "../tests/e2e/harness.mjs";

const harnessBinary = resolve(process.argv[2] ?? "build/tarnwick-harness");
const FOLDER_COUNT = 100;
const FILES_PER_FOLDER = 50;
const CALLS = 40;
const GOAL = 2;

// Folder f holds FILES_PER_FOLDER videos, every third one with its NFO.
async function makeTree() {
  const root = await mkdtemp(join(tmpdir(), "tarnwick-bench-memory-"));
  for (let f = 0; f < FOLDER_COUNT; f += 1) {
    const folder = join(root, `Movies ${f}`);
    await mkdir(folder);
    const writes = [];
    for (let i = 0; i < FILES_PER_FOLDER; i += 1) {
      const stem = `Some Movie Title ${f}-${i} (${1950 + (i % 70)}) 1080p BluRay x264-GRP`;
      writes.push(writeFile(join(folder, `${stem}.mkv`), ""));
      if (i % 3 === 0) writes.push(writeFile(join(folder, `${stem}.nfo`), ""));
    }
    await Promise.all(writes);
  }
  return root;
}

// The process's resident figures in megabytes, from /proc: the current size and its peak so far.
async function resident(pid) {
  const status = await readFile(`/proc/${pid}/status`, "utf8");
  const kilobytes = (key) => Number(status.match(new RegExp(`^${key}:\\s+(\\d+) kB`, "m"))[1]);
  return { now: kilobytes("VmRSS") / 1024, peak: kilobytes("VmHWM") / 1024 };
}

async function scanHealth(harness, path) {
  const reply = await harness.invoke("scan_health", { path });
  if (reply.error !== undefined) throw new Error(`scan_health failed: ${JSON.stringify(reply.error)}`);
}

const root = await makeTree();
const harness = await startHarness({ binary: harnessBinary });
try {
  await scanHealth(harness, root);
  const single = await resident(harness.pid);
  // All at once, so the calls land on every worker thread.
  await Promise.all(Array.from({ length: CALLS - 1 }, () => scanHealth(harness, root)));
  const after = await resident(harness.pid);
  console.log(
    `resident after ${CALLS} scan_health calls on ${FOLDER_COUNT * FILES_PER_FOLDER} files: ${after.now.toFixed(1)} MB, ` +
      `floor (peak of a single call): ${single.peak.toFixed(1)} MB, ratio ${(after.now / single.peak).toFixed(2)}x ` +
      `(goal <= ${GOAL}x)`,
  );
} finally {
  await harness.stop();
  await rm(root, { recursive: true, force: true });
}
