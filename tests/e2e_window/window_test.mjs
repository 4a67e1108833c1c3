// The real window under Xvfb, driven through WebKitWebDriver: title, size, icon, the embedded page, the
// bridge's answers, a screenshot for people to look at, tooltips that close when a dialog opens, one
// Escape that closes two dialogs open over one another, the native open dialog and the folder it opens
// at, the navigation policy, frames of another origin, and the end of the process when the window closes.
// Usage: node window_test.mjs <path of the tarnwick binary> <screenshot folder>
import assert from "node:assert/strict";
import { mkdir, mkdtemp, readFile, readdir, rm, stat, writeFile } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { isDeepStrictEqual } from "node:util";
import { after, before, describe, it as test } from "node:test";

import { nativeWindow, startWindow, xTool } from "./window_driver.mjs";

const [binary, screenshots] = process.argv.slice(2);
const ANSWER_TIMEOUT_MS = 3_000;
// A loaded machine may take seconds to draw what a key press or a click changes.
const DRAWN_TIMEOUT_MS = 20_000;
const PICK_ATTEMPTS = 5;
const TOOLTIP_TIMEOUT_MS = 20_000;
// How long the pointer rests before it moves again: longer than the toolkit waits to show a tooltip.
const TOOLTIP_REST_MS = 2_000;
// A loaded machine may take a moment to take a tooltip down; one that stays longer stays on the dialog.
const TOOLTIP_GONE_MS = 10_000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// The built page's chunks and style sheets, which the build embeds.
const BUILT_ASSETS = fileURLToPath(new URL("../../ui/dist/assets", import.meta.url));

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

// Opens the dialog titled `title` with the toolbar button `label` as the user does (the button has the
// focus), waits for it to appear, then closes it with its Close button and waits for it to go. Answers the dialog's
// overlay position (set by the dialog's style sheet), where the focus was while it was open, and
// whether the focus came back to the button.
const OPEN_AND_CLOSE = `
  const [label, title, done] = arguments;
  const opener = [...document.querySelectorAll(".MainToolbar button")].find((button) => button.textContent.trim() === label);
  const dialog = () => [...document.querySelectorAll('[role="dialog"]')]
    .find((box) => document.getElementById(box.getAttribute("aria-labelledby"))?.textContent === title);
  const until = (check) => new Promise((resolve) => {
    const poll = () => (check() ? resolve() : setTimeout(poll, 10));
    poll();
  });
  (async () => {
    opener.focus();
    opener.click();
    await until(dialog);
    const box = dialog();
    const open = { position: getComputedStyle(box.parentElement).position, focusInDialog: box.contains(document.activeElement) };
    box.querySelector(".ModalDialog__close").click();
    await until(() => !dialog());
    done({ ...open, focusBack: document.activeElement === opener });
  })();`;

// Starts the page's call of the open dialog and waits for the native dialog's window to appear.
async function openDialog(window, options, title) {
  await window.execute(`
    window.dialogAnswer = "pending";
    window.__TARNWICK__.invoke("plugin:dialog|open", { options: arguments[0] }).then(
      (value) => { window.dialogAnswer = { resolved: value }; },
      (error) => { window.dialogAnswer = { rejected: error }; });`, [options]);
  return findWindow(window, title);
}

// The first visible window titled `title`, once there is one. xdotool's search fails with BadWindow when a
// window it is looking at goes away meanwhile (a tooltip, another dialog), so a failed search is tried again.
async function findWindow(window, title, tries = 5) {
  for (let attempt = 1; ; ++attempt) {
    try {
      const found = await xTool(window.display, "xdotool", ["search", "--sync", "--onlyvisible", "--name", `^${title}$`]);
      return found.trim().split("\n")[0];
    } catch (error) {
      if (attempt === tries || !String(error.message).includes("BadWindow")) throw error;
    }
  }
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

// Opens the native dialog and types `location` into its location field, as a user does; a name
// without a folder is taken in the folder the dialog shows. Answers the page's answer.
async function chooseInDialog(window, options, title, location) {
  const dialog = await openDialog(window, options, title);
  // The location entry appears asynchronously and may miss the first keys, so typing is retried
  // until the dialog answers.
  let answer = "pending";
  for (let attempt = 0; attempt < PICK_ATTEMPTS && answer === "pending"; attempt += 1) {
    await xTool(window.display, "xdotool", ["windowfocus", "--sync", dialog, "key", "ctrl+l"]);
    await sleep(200);
    await xTool(window.display, "xdotool", ["key", "ctrl+a", "type", "--delay", "5", location]);
    await sleep(200);
    await xTool(window.display, "xdotool", ["key", "Return"]);
    answer = await dialogAnswer(window);
  }
  return answer;
}

// The tooltip windows on the display that are shown now.
async function shownTooltips(window) {
  const found = await xTool(window.display, "xdotool", ["search", "--onlyvisible", "--class", "tarnwick"]).catch(() => "");
  const ids = found.trim().split("\n").filter(Boolean);
  // A window may go between the search and the question; it is no longer shown then.
  const types = await Promise.all(ids.map((id) => xTool(window.display, "xprop", ["-id", id, "_NET_WM_WINDOW_TYPE"]).catch(() => "")));
  return ids.filter((_, index) => types[index].includes("_NET_WM_WINDOW_TYPE_TOOLTIP"));
}

// Rests the pointer on the toolbar button `label` until its tooltip shows. The window sits at the
// display's origin (Xvfb has no window manager), so page and screen coordinates agree.
async function hoverUntilTooltip(window, label) {
  const [x, y] = await window.execute(`
    const box = [...document.querySelectorAll(".MainToolbar button")].find((button) => button.textContent.trim() === arguments[0])
      .getBoundingClientRect();
    return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];`, [label]);
  // Each move starts the toolkit's wait before a tooltip anew, so the pointer rests between moves.
  const deadline = Date.now() + TOOLTIP_TIMEOUT_MS;
  for (let step = 0; Date.now() < deadline; step += 1) {
    await xTool(window.display, "xdotool", ["mousemove", String(x + (step % 3)), String(y)]);
    const rest = Date.now() + TOOLTIP_REST_MS;
    while (Date.now() < rest) {
      if ((await shownTooltips(window)).length > 0) return [x, y];
      await sleep(100);
    }
  }
  throw new Error(`no tooltip over ${label} within ${TOOLTIP_TIMEOUT_MS} ms`);
}

const dialogOpen = (window, title) =>
  window.execute(`return [...document.querySelectorAll('[role="dialog"] h2')].some((heading) => heading.textContent === arguments[0]);`, [title]);

async function untilDialog(window, title) {
  const deadline = Date.now() + DRAWN_TIMEOUT_MS;
  while (!(await dialogOpen(window, title))) {
    if (Date.now() > deadline) throw new Error(`${title} did not open within ${DRAWN_TIMEOUT_MS} ms`);
    await sleep(50);
  }
}

// What the page script `read` answers once it answers `expected`, or its last answer after DRAWN_TIMEOUT_MS.
async function untilAnswers(window, read, expected) {
  const deadline = Date.now() + DRAWN_TIMEOUT_MS;
  for (;;) {
    const answer = await window.execute(read);
    if (isDeepStrictEqual(answer, expected) || Date.now() > deadline) return answer;
    await sleep(50);
  }
}

describe("the real window", { timeout: 240_000 }, () => {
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

  for (const { label, title } of [
    { label: "Settings", title: "Settings" },
    { label: "Stats", title: "Rename Statistics" },
    { label: "Log", title: "Operation Log" },
    { label: "Health", title: "Collection Health" },
  ]) {
    it(`${label} opens ${title}, styled, with the focus inside, and gives the focus back on Close`, async () => {
      assert.deepEqual(await window.executeAsync(OPEN_AND_CLOSE, [label, title]),
        { position: "fixed", focusInDialog: true, focusBack: true });
    });
  }

  it("closes a toolbar button's tooltip when its dialog opens, by a shortcut or by a click", async () => {
    for (const open of [() => xTool(window.display, "xdotool", ["key", "ctrl+s"]), () => xTool(window.display, "xdotool", ["click", "1"])]) {
      const [x, y] = await hoverUntilTooltip(window, "Settings");
      await open();
      await untilDialog(window, "Settings");
      // The pointer moves on over the dialog's overlay, where the tooltip does not stay.
      await xTool(window.display, "xdotool", ["mousemove", String(x + 4), String(y + 2)]);
      const deadline = Date.now() + TOOLTIP_GONE_MS;
      while ((await shownTooltips(window)).length > 0) {
        if (Date.now() > deadline) assert.fail(`a tooltip still shows over the Settings dialog after ${TOOLTIP_GONE_MS} ms`);
        await sleep(100);
      }
      await xTool(window.display, "xdotool", ["key", "Escape"]);
      while (await dialogOpen(window, "Settings")) await sleep(50);
    }
  });

  it("closes Settings opened with Ctrl+S over the Log, and the Log, with one Escape, and puts back the theme in force", async () => {
    const SHOWN = `return {
      open: [...document.querySelectorAll('[role="dialog"] h2')].map((heading) => heading.textContent).sort(),
      theme: document.documentElement.className,
    };`;
    const FOCUSED = `const focused = document.activeElement;
      return focused.closest(".MainToolbar") ? focused.textContent.trim() : focused.tagName;`;
    // From a window without dialogs, whatever an earlier check left open.
    await window.execute(`document.querySelectorAll(".ModalDialog__close").forEach((close) => close.click());`);
    assert.equal(await untilAnswers(window, `return document.querySelectorAll('[role="dialog"]').length;`, 0), 0);

    await window.execute(`
      const log = [...document.querySelectorAll(".MainToolbar button")].find((button) => button.textContent.trim() === "Log");
      log.focus();
      log.click();`);
    await untilDialog(window, "Operation Log");
    await xTool(window.display, "xdotool", ["key", "ctrl+s"]);
    await untilDialog(window, "Settings");
    await window.execute(`
      [...document.querySelectorAll('[role="dialog"] button')].find((button) => button.textContent.trim() === "Light").click();`);
    const over = { open: ["Operation Log", "Settings"], theme: "light" };
    assert.deepEqual(await untilAnswers(window, SHOWN, over), over);

    await xTool(window.display, "xdotool", ["key", "Escape"]);
    const closed = { open: [], theme: "dark" };
    assert.deepEqual(await untilAnswers(window, SHOWN, closed), closed);
    assert.equal(await untilAnswers(window, FOCUSED, "Log"), "Log");
  });

  it("serves every chunk and style sheet of the built page whole and with a type the page accepts", async () => {
    const names = await readdir(BUILT_ASSETS);
    // The controls: an image is neither a module nor a style sheet, so the page must refuse it as either.
    const rows = [
      ...names.map((name) => ({ path: `/assets/${name}`, kind: name.endsWith(".css") ? "style" : "module", file: join(BUILT_ASSETS, name) })),
      ...["module", "style"].map((kind) => ({ path: "/tarnwick.svg", kind, file: join(BUILT_ASSETS, "..", "tarnwick.svg") })),
    ];
    const expected = await Promise.all(rows.map(async ({ path, kind, file }) =>
      ({ path, kind, size: (await stat(file)).size, accepted: path.startsWith("/assets/") })));
    const served = await window.executeAsync(`
      const [rows, done] = arguments;
      // A module runs only when served as JavaScript; a style sheet applies only when served as CSS.
      const accepted = ({ path, kind }) => kind === "module"
        ? import(path).then(() => true, () => false)
        : new Promise((resolve) => {
          const link = Object.assign(document.createElement("link"), { rel: "stylesheet", href: path });
          link.onload = link.onerror = () => {
            resolve(link.sheet !== null && link.sheet.cssRules.length > 0);
            link.remove();
          };
          document.head.append(link);
        });
      Promise.all(rows.map(async (row) => ({
        path: row.path,
        kind: row.kind,
        size: (await (await fetch(row.path)).arrayBuffer()).byteLength,
        accepted: await accepted(row),
      }))).then(done, (error) => done(String(error)));`, [rows.map(({ path, kind }) => ({ path, kind }))]);
    assert.deepEqual(served, expected);
  });

  it("answers nothing when the open dialog is cancelled", async () => {
    const dialog = await openDialog(window, { directory: true, multiple: false }, "Select Folder");
    await xTool(window.display, "xdotool", ["windowfocus", "--sync", dialog, "key", "Escape"]);
    assert.deepEqual(await dialogAnswer(window), { resolved: null });
  });

  it("opens the open dialog at the home folder while nothing was chosen in it", async () => {
    const file = join(window.home, "Home Movie (2001).mkv");
    await writeFile(file, "");
    assert.deepEqual(await chooseInDialog(window, { directory: false, multiple: false }, "Open File", "Home Movie (2001).mkv"),
      { resolved: file });
  });

  it("answers the file chosen in the open dialog, and opens the next dialog at the folder chosen in the last one", async () => {
    const folder = await mkdtemp(join(tmpdir(), "tarnwick-dialog-"));
    const file = join(folder, "Heat (1995).mkv");
    const inner = join(folder, "Sequels");
    const innerFile = join(inner, "Alien (1979).mkv");
    await mkdir(inner);
    await Promise.all([writeFile(file, ""), writeFile(innerFile, "")]);
    const files = { directory: false, multiple: false };
    try {
      assert.deepEqual(await chooseInDialog(window, files, "Open File", file), { resolved: file });
      // The names below have no folder: each is found only where the dialog opened.
      assert.deepEqual(await chooseInDialog(window, files, "Open File", "Heat (1995).mkv"), { resolved: file });
      assert.deepEqual(await chooseInDialog(window, { directory: true, multiple: false }, "Select Folder", "Sequels"), { resolved: inner });
      assert.deepEqual(await chooseInDialog(window, files, "Open File", "Alien (1979).mkv"), { resolved: innerFile });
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
