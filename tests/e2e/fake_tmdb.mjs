// startFakeTmdb: runs build/fake-tmdb, TMDB's API and image server on loopback over the catalogue of
// tests/fakes/tmdb_catalogue.json, for a node test.
//
//   const tmdb = await startFakeTmdb();                   // { url, imageBase, harnessArgs, stop }
//   const harness = await startHarness({ args: tmdb.harnessArgs });
//   await tmdb.stop();

import path from "node:path";
import { fileURLToPath } from "node:url";

import { startListening } from "./listening_program.mjs";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const DEFAULT_BINARY = process.env.TARNWICK_FAKE_TMDB ?? path.join(ROOT, "build", "fake-tmdb");

export async function startFakeTmdb({ binary = DEFAULT_BINARY } = {}) {
  const { url, stop } = await startListening(binary);
  const apiBase = `${url}/3`;
  const imageBase = `${url}/t/p`;
  return { url, imageBase, harnessArgs: ["--tmdb-api-base", apiBase, "--tmdb-image-base", imageBase], stop };
}
