// Drives the real Tarnwick window: a private Xvfb display, WebKitWebDriver and one W3C WebDriver
// session, each in a fresh temporary home. Used by the window test and the window benchmark.
import { spawn, execFile } from "node:child_process";
import { mkdtemp, mkdir, readFile, readdir, rm } from "node:fs/promises";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

const DISPLAY_TIMEOUT_MS = 10_000;
const DRIVER_TIMEOUT_MS = 10_000;
const SESSION_TIMEOUT_MS = 60_000;
const STOP_TIMEOUT_MS = 5_000;
// The argument that makes the app allow WebDriver automation.
export const AUTOMATION_ARGUMENT = "--automation";

function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no result within ${ms} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Every child still running is killed when this process is told to stop, so none outlives it.
const children = new Set();
function track(child) {
  children.add(child);
  child.once("exit", () => children.delete(child));
  return child;
}
for (const signal of ["SIGINT", "SIGTERM"]) {
  process.once(signal, () => {
    for (const child of children) child.kill("SIGKILL");
    process.exit(1);
  });
}

// Ends a child process: SIGTERM, then SIGKILL if it has not gone within STOP_TIMEOUT_MS.
async function stopProcess(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGTERM");
  const gone = await Promise.race([exited.then(() => true), sleep(STOP_TIMEOUT_MS).then(() => false)]);
  if (!gone) {
    child.kill("SIGKILL");
    await exited;
  }
}

// Starts Xvfb on a display number it picks itself (-displayfd), so parallel runs never collide.
async function startXvfb() {
  const xvfb = track(spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  }));
  let errors = "";
  xvfb.stderr.on("data", (chunk) => { errors += chunk; });
  const display = new Promise((resolve, reject) => {
    let text = "";
    xvfb.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(`:${text.trim()}`);
    });
    xvfb.once("exit", (code) => reject(new Error(`Xvfb ended (status ${code}) before it chose a display: ${errors}`)));
  });
  try {
    return { xvfb, display: await withTimeout(display, DISPLAY_TIMEOUT_MS, "starting Xvfb") };
  } catch (error) {
    await stopProcess(xvfb);
    throw error;
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Starts WebKitWebDriver on a free loopback port and waits until it answers /status. A port taken
// between choosing and binding it is retried with another.
async function startDriver(env) {
  let lastError;
  for (let attempt = 0; attempt < 3; attempt += 1) {
    const port = await freePort();
    const driver = track(spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], { env, stdio: ["ignore", "ignore", "pipe"] }));
    let errors = "";
    driver.stderr.on("data", (chunk) => { errors += chunk; });
    const url = `http://127.0.0.1:${port}`;
    const deadline = Date.now() + DRIVER_TIMEOUT_MS;
    while (Date.now() < deadline && driver.exitCode === null) {
      try {
        const status = await fetch(`${url}/status`);
        if (status.ok) return { driver, url, errors: () => errors };
      } catch {
        // Not listening yet.
      }
      await sleep(50);
    }
    lastError = new Error(`WebKitWebDriver did not start on port ${port}: ${errors}`);
    await stopProcess(driver);
  }
  throw lastError;
}

// The processes the driver started (the app), read from /proc.
async function childProcesses(pid) {
  const children = [];
  for (const task of await readdir(`/proc/${pid}/task`).catch(() => [])) {
    const text = await readFile(`/proc/${pid}/task/${task}/children`, "utf8").catch(() => "");
    children.push(...text.split(" ").filter(Boolean).map(Number));
  }
  return children;
}

const isRunning = (pid) => readFile(`/proc/${pid}/stat`, "utf8").then((stat) => !/^\d+ \(.*\) Z/s.test(stat), () => false);

// Waits for a process that is not our child to end; kills it when it has not within STOP_TIMEOUT_MS.
async function awaitEnd(pid) {
  const deadline = Date.now() + STOP_TIMEOUT_MS;
  while (await isRunning(pid)) {
    if (Date.now() > deadline) {
      try { process.kill(pid, "SIGKILL"); } catch { return; }
      await sleep(100);
      return;
    }
    await sleep(50);
  }
}

// One W3C WebDriver command; answers the "value" member or throws the driver's error.
async function command(url, method, path, body) {
  const response = await fetch(`${url}${path}`, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const reply = await response.json();
  if (!response.ok) {
    const { error, message } = reply.value ?? {};
    throw new Error(`WebDriver ${method} ${path}: ${error}: ${message}`);
  }
  return reply.value;
}

// Starts the app's window under automation, in a fresh temporary home or in the given `home` (whose
// caches and settings a later start then finds again). `prepareHome(home)`, when given, runs on the home
// (HOME; XDG_CONFIG_HOME at config/, XDG_DATA_HOME at data/) before the app starts. Returns the session's
// commands and stop(), which ends the session, the driver (and with it the app), Xvfb, and removes a
// temporary home.
export async function startWindow(binary, { home: givenHome, prepareHome } = {}) {
  const home = givenHome ?? (await mkdtemp(join(tmpdir(), "tarnwick-window-")));
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
    GDK_BACKEND: "x11",
  };
  delete env.WAYLAND_DISPLAY;
  await Promise.all(["config", "data", "cache"].map((folder) => mkdir(join(home, folder), { recursive: true })));
  await prepareHome?.(home);

  let xvfb;
  let driver;
  let sessionUrl;
  let apps = [];
  const stop = async () => {
    if (sessionUrl) await withTimeout(command(sessionUrl, "DELETE", ""), STOP_TIMEOUT_MS, "ending the session").catch(() => {});
    await Promise.all(apps.map(awaitEnd));
    await stopProcess(driver?.driver);
    await stopProcess(xvfb);
    if (givenHome === undefined) await rm(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  };
  try {
    ({ xvfb, display: env.DISPLAY } = await startXvfb());
    driver = await startDriver(env);
    const startedAt = Date.now();
    const session = await withTimeout(command(driver.url, "POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: [AUTOMATION_ARGUMENT] } } },
    }), SESSION_TIMEOUT_MS, "creating the WebDriver session");
    sessionUrl = `${driver.url}/session/${session.sessionId}`;
    apps = await childProcesses(driver.driver.pid);
    const call = (method, path, body) => command(sessionUrl, method, path, body);
    return {
      display: env.DISPLAY,
      home,
      // The app's process id, for checks of its lifetime.
      appPid: apps[0],
      isRunning,
      startedAt,
      // What the driver and the app wrote to standard error so far, for failure reports.
      log: () => driver.errors(),
      get: (path) => call("GET", path),
      post: (path, body) => call("POST", path, body),
      delete: (path) => call("DELETE", path),
      execute: (script, args = []) => call("POST", "/execute/sync", { script, args }),
      executeAsync: (script, args = []) => call("POST", "/execute/async", { script, args }),
      stop,
    };
  } catch (error) {
    const log = driver?.errors() ?? "";
    await stop();
    throw log ? new Error(`${error.message}\n--- driver and app output ---\n${log}`) : error;
  }
}

// Runs an X tool (xdotool, xwininfo) against the display; resolves its standard output.
export function xTool(display, tool, args, timeoutMs = 10_000) {
  return new Promise((resolve, reject) => {
    execFile(tool, args, {
      env: { ...process.env, DISPLAY: display },
      timeout: timeoutMs,
    }, (error, stdout) => (error ? reject(error) : resolve(stdout)));
  });
}

// The X window with this name on the display, as xwininfo sees it: { width, height }, or null.
export async function nativeWindow(display, name) {
  const info = await xTool(display, "xwininfo", ["-name", name]).catch(() => null);
  if (info === null) return null;
  const size = (label) => Number(new RegExp(`${label}:\\s+(\\d+)`).exec(info)?.[1]);
  return { width: size("Width"), height: size("Height") };
}
