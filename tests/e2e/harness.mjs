// startHarness: runs build/tarnwick-harness for a node test in a fresh temporary home.
//
//   const harness = await startHarness();          // { url, home, key, pid, invoke, stop }
//   await startHarness({ args: ["--tmdb-api-base", url] }); // with extra harness options
//   await page.goto(harness.url);                   // the real page with the HTTP bridge
//   await harness.stop();

import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { startListening } from "./listening_program.mjs";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const DEFAULT_BINARY = process.env.TARNWICK_HARNESS ?? path.join(ROOT, "build", "tarnwick-harness");

/** Starts the harness (extra command-line `args`, extra `env`); resolves once it listens. */
export async function startHarness({ binary = DEFAULT_BINARY, args = [], env = {} } = {}) {
  const home = await mkdtemp(path.join(tmpdir(), "tarnwick-e2e-"));
  let program;
  try {
    program = await startListening(binary, {
      args: ["--listen", "127.0.0.1:0", ...args],
      env: {
        ...process.env,
        HOME: home,
        XDG_CONFIG_HOME: path.join(home, ".config"),
        XDG_DATA_HOME: path.join(home, ".local", "share"),
        ...env,
      },
    });
  } catch (error) {
    await rm(home, { recursive: true, force: true });
    throw error;
  }
  const { url } = program;

  // The bridge script holds the key as `const KEY = "…";`, as the page receives it.
  const script = await (await fetch(`${url}/__tarnwick/bridge.js`)).text();
  const key = script.match(/const KEY = "([^"]+)";/)[1];

  /** Calls a command with its argument object; resolves { ok } or { error }. */
  async function invoke(cmd, args = {}) {
    const response = await fetch(`${url}/invoke`, {
      method: "POST",
      headers: { "Content-Type": "application/json", "Tarnwick-Key": encodeURIComponent(key) },
      body: JSON.stringify({ cmd, args }),
    });
    return response.json();
  }

  /** Ends the harness through the end of its standard input and removes its home; resolves its exit status. */
  async function stop() {
    const status = await program.stop();
    await rm(home, { recursive: true, force: true });
    return status;
  }

  return { url, home, key, pid: program.child.pid, invoke, stop };
}
