// Stops tarnwick-harness in the middle of a rename_files batch of 2,000 small video files with NFO files on,
// while settings and learned words are being saved beside it, and counts what the stop leaves behind: videos
// lost or duplicated, truncated NFO files, truncated settings or learned-word files, and temporary files in
// the movie folder and in the harness's home. Twenty runs end with SIGKILL at a random moment of the batch,
// one with SIGTERM; the totals are printed per kind of stop.
// Usage: node bench/kill_rename.mjs [path of tarnwick-harness, default build/tarnwick-harness]
// The release names come from the corpus that TARNWICK_CORPUS names, in the environment or else as the build
// beside the harness was configured (by default the shared corpus beside the checkout).
import { existsSync, readFileSync } from "node:fs";
import { mkdtemp, readdir, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, extname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { startHarness } from "../tests/e2e/harness.mjs";

const harnessBinary = resolve(process.argv[2] ?? "build/tarnwick-harness");
const CORPUS = process.env.TARNWICK_CORPUS ?? configuredCorpus(dirname(harnessBinary));
const FILE_COUNT = 2000;
const KILL_RUNS = 20;
// The stop comes once a random number of NFO files between these fractions of the batch have been written.
const EARLIEST = 0.05;
const LATEST = 0.95;
const PROGRESS_POLL_MS = 2;

const VIDEO_EXTENSIONS = new Set([".mkv", ".mp4", ".avi", ".m4v", ".mov", ".wmv"]);
const ENGINE_TEMPORARY = /^\.tarnwick-[0-9a-f]{16}\.tmp$/;
const STORE_TEMPORARY = /^\.settings\.json\./;
const NFO_END = "</movie>\n";

function configuredCorpus(build) {
  const cache = join(build, "CMakeCache.txt");
  const configured = existsSync(cache) && readFileSync(cache, "utf8").match(/^TARNWICK_CORPUS:FILEPATH=(.*)$/m);
  return configured ? configured[1] : fileURLToPath(new URL("../../shared/corpus/movies.tsv", import.meta.url));
}

if (!existsSync(CORPUS)) {
  console.log(`kill_rename: skipped, the corpus ${CORPUS} is missing`);
  process.exit(0);
}

// One video per corpus name, made unique by its number, holding its number so that a lost or doubled
// file shows; its job renames it to "{title} ({year}) {number}.mkv" with the movie's metadata.
async function corpusMovies() {
  const rows = (await readFile(CORPUS, "utf8")).trim().split("\n").slice(1);
  return rows
    .map((row) => row.split("\t"))
    .filter(([name, title]) => name && title && !name.includes("/"))
    .map(([name, title, year]) => ({ name, title: title.replace(/[\\/:]/g, " "), year: year || "UNKNOWN" }));
}

async function makeFolder(movies) {
  const folder = await mkdtemp(join(tmpdir(), "tarnwick-bench-kill-"));
  const jobs = [];
  const writes = [];
  for (let number = 0; number < FILE_COUNT; number += 1) {
    const movie = movies[number % movies.length];
    const ext = VIDEO_EXTENSIONS.has(extname(movie.name).toLowerCase()) ? extname(movie.name) : "";
    const source = join(folder, `${movie.name.slice(0, movie.name.length - ext.length)}.${number}${ext || ".mkv"}`);
    writes.push(writeFile(source, `video ${number}\n`));
    jobs.push({
      source_path: source,
      target_name: `${movie.title} (${movie.year}) ${number}.mkv`,
      nfo_meta: {
        title: movie.title,
        year: movie.year,
        plot: "A thief & a cop, a city at night.",
        rating: 7.9,
        runtime: 170,
        genres: ["Action", "Crime"],
        director: "Michael Mann",
        cast: ["Al Pacino", "Robert De Niro"],
        tmdb_id: 949 + number,
        poster_url: null,
      },
    });
  }
  await Promise.all(writes);
  return { folder, jobs };
}

function settings(key) {
  return {
    tmdb_api_key: key,
    tmdb_image_limit: 40,
    naming_pattern: "{title} ({year})",
    generate_nfo: true,
    media_server: null,
    color_mode: "dark",
    crash_diagnostics_enabled: false,
  };
}

async function call(harness, cmd, args) {
  const reply = await harness.invoke(cmd, args);
  if (reply.error !== undefined) throw new Error(`${cmd} failed: ${JSON.stringify(reply.error)}`);
  return reply.ok;
}

// Saves settings and learned words one after the other until the harness is gone.
async function keepSaving(harness) {
  for (let round = 0; ; round += 1) {
    try {
      await call(harness, "save_settings", { settings: settings(`secret-api-key-${round}`) });
      await call(harness, "record_confirmed", { tokens: [`word${round}`, "proper"], autoPromote: false });
    } catch {
      return round;
    }
  }
}

async function filesUnder(folder) {
  const entries = await readdir(folder, { recursive: true, withFileTypes: true });
  return entries.filter((entry) => entry.isFile()).map((entry) => join(entry.parentPath ?? entry.path, entry.name));
}

async function isTruncatedJson(path) {
  try {
    JSON.parse(await readFile(path, "utf8"));
    return false;
  } catch {
    return true;
  }
}

// What the movie folder and the harness's home hold after the stop.
async function count(folder, home) {
  const figures = {
    lost: 0,
    duplicated: 0,
    truncatedNfo: 0,
    movieTemporaries: 0,
    learnedTemporaries: 0,
    settingsTemporaries: 0,
    truncatedStores: 0,
    temporaries: [],
    others: [],
  };
  const seen = new Map();
  let nfoFiles = 0;
  for (const name of await readdir(folder)) {
    const path = join(folder, name);
    if (VIDEO_EXTENSIONS.has(extname(name).toLowerCase())) {
      const number = (await readFile(path, "utf8")).trim();
      seen.set(number, (seen.get(number) ?? 0) + 1);
    } else if (name.endsWith(".nfo")) {
      nfoFiles += 1;
      if (!(await readFile(path, "utf8")).endsWith(NFO_END)) figures.truncatedNfo += 1;
    } else if (ENGINE_TEMPORARY.test(name)) {
      figures.movieTemporaries += 1;
      figures.temporaries.push(path);
    } else {
      figures.others.push(name);
    }
  }
  for (let number = 0; number < FILE_COUNT; number += 1) {
    const times = seen.get(`video ${number}`) ?? 0;
    if (times === 0) figures.lost += 1;
    if (times > 1) figures.duplicated += times - 1;
  }
  for (const path of await filesUnder(home)) {
    const name = path.slice(path.lastIndexOf("/") + 1);
    if (ENGINE_TEMPORARY.test(name) || STORE_TEMPORARY.test(name)) figures.temporaries.push(relative(home, path));
    if (ENGINE_TEMPORARY.test(name)) figures.learnedTemporaries += 1;
    else if (STORE_TEMPORARY.test(name)) figures.settingsTemporaries += 1;
    else if (name.endsWith(".json")) figures.truncatedStores += (await isTruncatedJson(path)) ? 1 : 0;
    else figures.others.push(relative(home, path));
  }
  return { figures, nfoFiles };
}

// Resolves once the process `pid` has ended and been reaped.
async function ended(pid) {
  for (;;) {
    try {
      process.kill(pid, 0);
    } catch {
      return;
    }
    await new Promise((done) => setTimeout(done, 10));
  }
}

// Resolves once `folder` holds `count` NFO files.
async function nfoFilesWritten(folder, count) {
  while ((await readdir(folder)).filter((name) => name.endsWith(".nfo")).length < count)
    await new Promise((done) => setTimeout(done, PROGRESS_POLL_MS));
}

// One batch on a fresh folder and harness, stopped by `signal`: once `stopAfter` NFO files are written, or with
// `stopAfter` null once the batch has answered. Resolves the figures, the batch's duration when it answered and the
// number of saves beside it.
async function run(movies, signal, stopAfter) {
  const { folder, jobs } = await makeFolder(movies);
  const harness = await startHarness({ binary: harnessBinary });
  try {
    await call(harness, "save_settings", { settings: settings("secret-api-key") });
    const saving = keepSaving(harness);
    const startedAt = performance.now();
    const renamed = call(harness, "rename_files", { jobs, batch: true }).then(
      (results) => ({ results, durationMs: performance.now() - startedAt }),
      () => null,
    );
    if (stopAfter === null) {
      const { results } = await renamed;
      const failed = results.filter((result) => !result.success || !result.nfo_written).length;
      if (failed > 0) throw new Error(`${failed} of ${FILE_COUNT} jobs failed or wrote no NFO file`);
    } else {
      await Promise.race([nfoFilesWritten(folder, stopAfter), renamed]);
    }
    process.kill(harness.pid, signal);
    await ended(harness.pid);
    const answered = await renamed;
    const rounds = await saving;
    const { figures, nfoFiles } = await count(folder, harness.home);
    return { figures, nfoFiles, durationMs: answered?.durationMs, rounds, finished: answered !== null };
  } finally {
    await harness.stop();
    await rm(folder, { recursive: true, force: true });
  }
}

function add(total, figures) {
  for (const [key, value] of Object.entries(figures))
    total[key] = Array.isArray(value) ? [...(total[key] ?? []), ...value] : (total[key] ?? 0) + value;
  return total;
}

function report(label, runs) {
  const total = runs.reduce((sum, { figures }) => add(sum, figures), {});
  const withTemporaries = runs.filter(({ figures }) => figures.movieTemporaries > 0).length;
  const finished = runs.filter((one) => one.finished).length;
  const nfoFiles = runs.map((one) => one.nfoFiles);
  console.log(
    `${label}, ${runs.length} runs (${finished} batches finished before the stop, ` +
      `${Math.min(...nfoFiles)}-${Math.max(...nfoFiles)} of ${FILE_COUNT} NFO files written): ` +
      `videos lost ${total.lost}, duplicated ${total.duplicated}, truncated NFO files ${total.truncatedNfo}, ` +
      `movie-folder temporaries ${total.movieTemporaries} (in ${withTemporaries} runs), ` +
      `learned-word temporaries ${total.learnedTemporaries}, settings temporaries ${total.settingsTemporaries}, ` +
      `truncated settings or learned-word files ${total.truncatedStores}, ` +
      `other files left ${total.others.length}` +
      (total.others.length ? ` (${[...new Set(total.others)].join(", ")})` : ""),
  );
  for (const path of total.temporaries) console.log(`  temporary left: ${path}`);
}

const movies = await corpusMovies();
const whole = await run(movies, "SIGTERM", null);
report("whole batch, then SIGTERM", [whole]);
console.log(
  `batch of ${FILE_COUNT} renames with NFO files: ${whole.durationMs.toFixed(0)} ms, ${whole.rounds} saves beside it`,
);

const randomProgress = () => Math.round(FILE_COUNT * (EARLIEST + Math.random() * (LATEST - EARLIEST)));
const killed = [];
for (let index = 0; index < KILL_RUNS; index += 1) killed.push(await run(movies, "SIGKILL", randomProgress()));
report("SIGKILL mid-batch", killed);
report("SIGTERM mid-batch", [await run(movies, "SIGTERM", randomProgress())]);
