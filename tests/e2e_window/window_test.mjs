// The real window under Xvfb, driven through WebKitWebDriver: title, size, icon, the embedded page, the
// bridge's answers, a screenshot for people to look at, the native open dialog, the navigation policy,
// frames of another origin, and the end of the process when the window closes.
// Usage: node window_test.mjs <path of the tarnwick binary> <screenshot folder>
import assert from "node:assert/strict";
import { mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it as test } from "node:test";

import { nativeWindow, startWindow, xTool } from "./window_driver.mjs";

const [binary, screenshots] = process.argv.slice(2);
const ANSWER_TIMEOUT_MS = 3_000;
const PICK_ATTEMPTS = 5;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The system's URL handler for http and https in the window's home: a script that adds each URL it is
// given to a file, so the test sees what the app handed to the URL opener.
async function installUrlRecorder(home) {
  const script = join(home, "record-url.sh");
  await writeFile(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${join(home, "opened-urls.txt")}'\n`, { mode: 0o755 });
  await mkdir(join(home, "data", "applications"), { recursive: true });
  await writeFile(join(home, "data", "applications", "tarnwick-test-url-recorder.desktop"),
    `[Desktop Entry]\nType=Application\nName=URL recorder\nExec=${script} %u\nNoDisplay=true\n`
    + "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
  await writeFile(join(home, "config", "mimeapps.list"), "[Default Applications]\n"
    + "x-scheme-handler/http=tarnwick-test-url-recorder.desktop\nx-scheme-handler/https=tarnwick-test-url-recorder.desktop\n");
}

// The URLs the recorder was given, sorted, once there are `count` of them (or what there is after a
// generous wait).
async function recordedUrls(home, count) {
  const deadline = Date.now() + 30_000;
  for (;;) {
    const text = await readFile(join(home, "opened-urls.txt"), "utf8").catch(() => "");
    const urls = text.split("\n").filter(Boolean).sort();
    if (urls.length >= count || Date.now() > deadline) return urls;
    await sleep(50);
  }
}

// Whether the driver's and the app's standard error holds `line`, after a generous wait at most.
async function logShows(window, line) {
  const deadline = Date.now() + 30_000;
  while (!window.log().includes(line) && Date.now() < deadline) await sleep(50);
  return window.log().includes(line);
}

// A loopback web server of another origin than the app's, answering every path with `page`.
async function startForeignServer(page) {
  const server = createServer((request, response) => response.end(page));
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { base: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

// Where the window is and whether its bridge is there.
const WHERE = "return { url: location.href, bridge: typeof window.__TARNWICK__ };";
const HOME_PAGE = { url: "tarnwick://localhost/index.html", bridge: "object" };

// The page's call of the command and arguments that the two script expressions give, as { resolved } or
// { rejected }: what the call's promise settled with.
function callInPage(window, commandSource, argumentsSource) {
  return window.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.__TARNWICK__.invoke(${commandSource}, ${argumentsSource}).then(
      (value) => done({ resolved: value }),
      (error) => done({ rejected: error }));`);
}

// Starts the page's call of the open dialog and waits for the native dialog's window to appear.
async function openDialog(window, options, title) {
  await window.execute(`
    window.dialogAnswer = "pending";
    window.__TARNWICK__.invoke("plugin:dialog|open", { options: arguments[0] }).then(
      (value) => { window.dialogAnswer = { resolved: value }; },
      (error) => { window.dialogAnswer = { rejected: error }; });`, [options]);
  const found = await xTool(window.display, "xdotool", ["search", "--sync", "--onlyvisible", "--name", `^${title}$`]);
  return found.trim().split("\n")[0];
}

// The page's answer from the dialog, or "pending" when none came within ANSWER_TIMEOUT_MS.
async function dialogAnswer(window) {
  const deadline = Date.now() + ANSWER_TIMEOUT_MS;
  for (;;) {
    const answer = await window.execute("return window.dialogAnswer;");
    if (answer !== "pending" || Date.now() > deadline) return answer;
    await sleep(50);
  }
}

describe("the real window", { timeout: 120_000 }, () => {
  let window;
  let failed = false;
  // A check whose failure also brings the driver's and the app's output into the report.
  const it = (name, body) => test(name, async () => {
    try {
      await body();
    } catch (error) {
      failed = true;
      throw error;
    }
  });
  before(async () => {
    window = await startWindow(binary, { prepareHome: installUrlRecorder });
  });
  after(async () => {
    if (failed && window) console.error(`--- driver and app output ---\n${window.log()}`);
    await window?.stop();
  });

  it('is the native window titled "Tarnwick", 800 by 600', async () => {
    assert.deepEqual(await nativeWindow(window.display, "Tarnwick"), { width: 800, height: 600 });
    const rect = await window.get("/window/rect");
    assert.deepEqual({ width: rect.width, height: rect.height }, { width: 800, height: 600 });
  });

  it('runs as the process "tarnwick"', async () => {
    assert.equal((await readFile(`/proc/${window.appPid}/comm`, "utf8")).trim(), "tarnwick");
  });

  it("carries the 32 by 32 window icon", async () => {
    const icon = await xTool(window.display, "xprop", ["-name", "Tarnwick", "_NET_WM_ICON"]);
    assert.match(icon, /Icon \(32 x 32\)/);
  });

  it("shows the embedded index.html", async () => {
    const page = await window.execute(
      "return { url: location.href, title: document.title, root: document.querySelector('#root') !== null };");
    assert.deepEqual(page, { url: "tarnwick://localhost/index.html", title: "Tarnwick", root: true });
  });

  it('answers an unknown command with "Command no_such_command not found"', async () => {
    assert.deepEqual(await callInPage(window, '"no_such_command"', "{}"), { rejected: "Command no_such_command not found" });
  });

  it("rejects a call whose message cannot be read with a clear text", async () => {
    const answer = await callInPage(window, '"no_such\\ud800command"', "{}");
    assert.match(answer.rejected, /^the call is not valid JSON: .*surrogate/);
  });

  it("refuses a call longer than 64 MiB before reading it, with a clear text", async () => {
    // Carrying that much through the web view takes a while.
    await window.post("/timeouts", { script: 120_000 });
    try {
      const answer = await callInPage(window, '"no_such_command"', '{ pad: " ".repeat(64 * 1024 * 1024) }');
      // The call's text holds its id, whose length depends on the page's calls so far.
      const refusal = /^the call is (\d+) bytes long; a call may have at most 67108864 bytes \(64 MiB\)$/.exec(answer.rejected);
      assert.ok(refusal && Number(refusal[1]) > 64 * 1024 * 1024, JSON.stringify(answer));
    } finally {
      await window.post("/timeouts", { script: 30_000 });
    }
  });

  it("writes a screenshot of the page", async () => {
    // The page has drawn once its root holds content, its fonts are ready and two frames have passed.
    await window.executeAsync(`
      const done = arguments[arguments.length - 1];
      const drawn = () => document.querySelector("#root").childElementCount > 0;
      const frames = () => requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
      const wait = () => (drawn() ? document.fonts.ready.then(frames) : setTimeout(wait, 20));
      wait();`);
    const png = Buffer.from(await window.get("/screenshot"), "base64");
    assert.equal(png.subarray(1, 4).toString("latin1"), "PNG");
    await mkdir(screenshots, { recursive: true });
    await writeFile(join(screenshots, "window.png"), png);
  });

  it("answers nothing when the open dialog is cancelled", async () => {
    const dialog = await openDialog(window, { directory: true, multiple: false }, "Select Folder");
    await xTool(window.display, "xdotool", ["windowfocus", "--sync", dialog, "key", "Escape"]);
    assert.deepEqual(await dialogAnswer(window), { resolved: null });
  });

  it("answers the file chosen in the open dialog", async () => {
    const folder = await mkdtemp(join(tmpdir(), "tarnwick-dialog-"));
    const file = join(folder, "Heat (1995).mkv");
    await writeFile(file, "");
    try {
      const dialog = await openDialog(window, { directory: false, multiple: false }, "Open File");
      // The location entry appears asynchronously and may miss the first keys, so typing is retried
      // until the dialog answers.
      let answer = "pending";
      for (let attempt = 0; attempt < PICK_ATTEMPTS && answer === "pending"; attempt += 1) {
        await xTool(window.display, "xdotool", ["windowfocus", "--sync", dialog, "key", "ctrl+l"]);
        await sleep(200);
        await xTool(window.display, "xdotool", ["key", "ctrl+a", "type", "--delay", "5", file]);
        await sleep(200);
        await xTool(window.display, "xdotool", ["key", "Return"]);
        answer = await dialogAnswer(window);
      }
      assert.deepEqual(answer, { resolved: file });
    } finally {
      await rm(folder, { recursive: true, force: true });
    }
  });

  it("stays on its own origin: web addresses go to the URL opener, other addresses nowhere", async () => {
    const foreign = await startForeignServer("<!doctype html><title>other</title>");
    try {
      // Loads of the view itself, as WebDriver asks for them. The driver waits in vain for a refused one to
      // finish, so it is told not to wait long; the app says when it has refused.
      await window.post("/timeouts", { pageLoad: 2_000 });
      try {
        for (const url of ["data:text/html,<title>data</title>", "about:blank", "file:///etc/hostname"]) {
          await window.post("/url", { url }).catch(() => {});
          assert.equal(await logShows(window, `tarnwick: refused to leave the app for ${url}`), true, url);
          assert.deepEqual(await window.execute(WHERE), HOME_PAGE, url);
        }
      } finally {
        await window.post("/timeouts", { pageLoad: 300_000 });
      }
      await window.post("/url", { url: `${foreign.base}/by-webdriver` });
      // The page's own: a link followed in the window, and an address given to location.
      await window.execute(`
        const link = document.createElement("a");
        link.href = arguments[0];
        link.textContent = "elsewhere";
        document.body.append(link);
        link.click();`, [`${foreign.base}/by-link`]);
      // A second navigation started before the first is decided would replace it, so each waits its turn.
      assert.equal((await recordedUrls(window.home, 2)).length, 2);
      await window.execute("location.href = arguments[0];", [`${foreign.base}/by-location`]);
      const expected = ["by-link", "by-location", "by-webdriver"].map((path) => `${foreign.base}/${path}`);
      assert.deepEqual(await recordedUrls(window.home, expected.length), expected);
      assert.deepEqual(await window.execute(WHERE), HOME_PAGE);
    } finally {
      foreign.close();
    }
  });

  it("refuses the messages of a frame of another origin, even with the bridge key", async () => {
    const foreign = await startForeignServer("<!doctype html><title>frame</title>");
    try {
      // The text a call of the page travels as, key included, and the settings as they are.
      const { sent, settings } = await window.executeAsync(`
        const done = arguments[arguments.length - 1];
        let sent;
        document.addEventListener("tarnwick:call", (event) => { sent = event.detail; }, { once: true });
        window.__TARNWICK__.invoke("get_settings", {}).then((settings) => done({ sent, settings }));`);
      const key = JSON.parse(sent).key;
      const changed = { ...settings, naming_pattern: "{title} from a frame" };
      const text = JSON.stringify({ id: 99, key, cmd: "save_settings", args: { settings: changed } });
      await window.executeAsync(`
        const done = arguments[arguments.length - 1];
        const frame = document.createElement("iframe");
        frame.id = "foreign";
        frame.onload = () => done(true);
        frame.src = arguments[0];
        document.body.append(frame);`, [`${foreign.base}/frame.html`]);
      const element = await window.post("/element", { using: "css selector", value: "#foreign" });
      await window.post("/frame", { id: element });
      let tried;
      try {
        tried = await window.execute(`
          const [text, settings] = arguments;
          const attempt = (send) => { try { send(); return "sent"; } catch (error) { return error.name; } };
          return {
            origin: location.origin,
            handler: attempt(() => window.webkit.messageHandlers.tarnwick.postMessage(text)),
            relay: attempt(() => parent.document.dispatchEvent(new CustomEvent("tarnwick:call", { detail: text }))),
            bridge: attempt(() => parent.__TARNWICK__.invoke("save_settings", { settings })),
          };`, [text, changed]);
      } finally {
        await window.post("/frame/parent", {});
      }
      assert.deepEqual(tried, { origin: foreign.base, handler: "TypeError", relay: "SecurityError", bridge: "SecurityError" });
      const after = await window.executeAsync(`
        const done = arguments[arguments.length - 1];
        window.__TARNWICK__.invoke("get_settings", {}).then(done);`);
      assert.deepEqual(after, settings);
      await window.execute("document.getElementById('foreign').remove();");
    } finally {
      foreign.close();
    }
  });

  it("writes no Gtk-CRITICAL line to standard error", async () => {
    const criticals = window.log().split("\n").filter((line) => line.includes("Gtk-CRITICAL"));
    assert.deepEqual(criticals, []);
  });

  it("ends the process when the window is closed", async () => {
    assert.equal(await window.isRunning(window.appPid), true);
    await window.delete("/window");
    const deadline = Date.now() + 10_000;
    while ((await window.isRunning(window.appPid)) && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 20));
    assert.equal(await window.isRunning(window.appPid), false);
  });
});
