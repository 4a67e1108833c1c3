// The page bridge in a real browser against the test twin: calls and their answers, byte payloads,
// the URL opener's link handling, the replaced alert and confirm, and the origin check.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { launchChromium } from "./browser.mjs";
import { startHarness } from "./harness.mjs";

let harness;
let browser;
let page;

before(async () => {
  harness = await startHarness();
  browser = await launchChromium();
  page = await browser.context.newPage();
  await page.goto(harness.url);
  await page.waitForFunction(() => window.__TARNWICK__ !== undefined);
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

async function opened() {
  return (await fetch(`${harness.url}/opened`)).json();
}

test("a call resolves with its result or rejects with the error text", async () => {
  const answers = await page.evaluate(async () => {
    const settle = (promise) => promise.then((ok) => ({ ok }), (error) => ({ error }));
    return [
      await settle(window.__TARNWICK__.invoke("no_such_command", {})),
      await settle(window.__TARNWICK__.invoke("no_such_upload", new Uint8Array([0, 1, 254, 255]))),
      await settle(window.__TARNWICK__.invoke("no_such_upload", new Uint8Array([7]).buffer)),
      await settle(window.__TARNWICK__.invoke("plugin:dialog|save", {})),
      await settle(window.__TARNWICK__.invoke("plugin:dialog|open", { options: { directory: true, multiple: false } })),
    ];
  });
  assert.deepEqual(answers, [
    { error: "Command no_such_command not found" },
    { error: "Command no_such_upload not found" },
    { error: "Command no_such_upload not found" },
    { error: 'plugin:dialog|save is not allowed for the window "main": the permission dialog:allow-save is not granted' },
    { ok: null },
  ]);
});

test("a call whose message cannot be read is rejected with a clear text", async () => {
  const answer = await page.evaluate(() =>
    window.__TARNWICK__.invoke("no_such\ud800command", {}).then((ok) => ({ ok }), (error) => ({ error })));
  assert.match(answer.error, /^the call is not valid JSON: .*surrogate/);
});

test("a call longer than 64 MiB is refused unread, with a clear text", async () => {
  const answer = await page.evaluate(() =>
    window.__TARNWICK__.invoke("no_such_command", { pad: " ".repeat(64 * 1024 * 1024) }).then((ok) => ({ ok }), (error) => ({ error })));
  assert.deepEqual(answer, { error: "the call is 67108907 bytes long; a call may have at most 67108864 bytes (64 MiB)" });
});

test("the bridge cannot be replaced by page code", async () => {
  const same = await page.evaluate(() => {
    const bridge = window.__TARNWICK__;
    try { window.__TARNWICK__ = {}; } catch {}
    try { bridge.invoke = () => 0; } catch {}
    return window.__TARNWICK__ === bridge && typeof bridge.invoke === "function" && bridge.invoke.length === 2;
  });
  assert.equal(same, true);
});

test("links that open a new window go to the URL opener, other clicks stay in the page", async () => {
  const base = harness.url;
  await page.evaluate((base) => {
    // Registered after the opener's listener, so it runs after it: it keeps the browser from following
    // any link the opener left alone (nothing here may leave 127.0.0.1).
    window.addEventListener("click", (event) => event.preventDefault());
    const rows = [
      ["blank", "https://example.org/blank", "_blank", {}],
      ["mailto", "mailto:someone@example.org", "_blank", {}],
      ["ctrl", "https://example.org/ctrl", "", { ctrlKey: true }],
      ["shift", "https://example.org/shift", "", { shiftKey: true }],
      ["plain", `${base}/#plain`, "", {}],
      ["meta", "https://example.org/meta", "_blank", { metaKey: true }],
      ["alt", "https://example.org/alt", "_blank", { altKey: true }],
      ["middle", "https://example.org/middle", "_blank", { button: 1 }],
      ["file", "file:///etc/passwd", "_blank", {}],
      ["handled", "https://example.org/handled", "_blank", {}],
    ];
    for (const [name, href, target, modifiers] of rows) {
      const link = document.createElement("a");
      link.href = href;
      link.target = target;
      link.innerHTML = `<span>${name}</span>`;
      if (name === "handled") link.addEventListener("click", (event) => event.preventDefault());
      document.body.append(link);
      link.firstChild.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, ...modifiers }));
    }
  }, base);
  // The four calls travel as separate requests: wait (bounded) for them, in whatever order they land.
  const expected = ["https://example.org/blank", "mailto:someone@example.org", "https://example.org/ctrl", "https://example.org/shift"];
  let urls = [];
  for (let attempt = 0; attempt < 200 && urls.length < expected.length; attempt++) {
    urls = await opened();
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.deepEqual([...(await opened())].sort(), [...expected].sort());
});

test("alert and confirm go to native message boxes, which the permission list does not grant", async () => {
  const answers = await page.evaluate(async () => [
    await window.alert("hello").catch((error) => error),
    await window.confirm("sure?").catch((error) => error),
  ]);
  assert.deepEqual(answers, [
    'plugin:dialog|message is not allowed for the window "main": the permission dialog:allow-message is not granted',
    'plugin:dialog|confirm is not allowed for the window "main": the permission dialog:allow-confirm is not granted',
  ]);
});

test("a page from another origin is refused", async () => {
  const foreign = await browser.context.newPage();
  await foreign.goto(harness.url.replace("127.0.0.1", "localhost"));
  await foreign.waitForFunction(() => window.__TARNWICK__ !== undefined);
  const answer = await foreign.evaluate(() => window.__TARNWICK__.invoke("no_such_command", {}).then((ok) => ({ ok }), (error) => ({ error })));
  assert.deepEqual(answer, { error: "the message was refused" });
  await foreign.close();
});
