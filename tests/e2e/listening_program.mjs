// startListening: runs a program that announces where it listens with a first line
// "listening http://127.0.0.1:PORT", as the harness and the fake servers in build/ do.
//
//   const program = await startListening("build/fake-tmdb");   // { url, child, stop }
//   await program.stop();                                       // end of standard input, then its exit status

import { spawn } from "node:child_process";
import path from "node:path";

const START_TIMEOUT_MS = 30_000;
const STOP_TIMEOUT_MS = 20_000;

/** Starts the program with `args` and `env`; resolves once it has said where it listens. */
export async function startListening(binary, { args = [], env = process.env } = {}) {
  const name = path.basename(binary);
  const child = spawn(binary, args, { env, stdio: ["pipe", "pipe", "inherit"] });
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve(code ?? signal)));
  try {
    const url = await new Promise((resolve, reject) => {
      let output = "";
      const timer = setTimeout(() => reject(new Error(`${name} did not start listening`)), START_TIMEOUT_MS);
      child.once("error", reject);
      child.once("exit", (code) => reject(new Error(`${name} ended with ${code} before listening`)));
      child.stdout.on("data", (chunk) => {
        output += chunk;
        const line = output.match(/^listening (http:\/\/127\.0\.0\.1:\d+)\n/);
        if (line) {
          clearTimeout(timer);
          resolve(line[1]);
        }
      });
    });
    child.stdout.resume();

    /** Ends the program through the end of its standard input; resolves its exit status. */
    async function stop() {
      child.stdin.end();
      const timer = setTimeout(() => child.kill("SIGKILL"), STOP_TIMEOUT_MS);
      const status = await exited;
      clearTimeout(timer);
      return status;
    }

    return { url, child, stop };
  } catch (error) {
    child.kill("SIGKILL");
    throw error;
  }
}
