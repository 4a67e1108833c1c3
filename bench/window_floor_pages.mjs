// Writes the pages of the window benchmark's floors, each a folder the build embeds like ui/dist:
//   empty/  a page holding one word, the least a window can paint;
//   page/   the built page without its scripts: index.html holding the markup and theme class that the
//           bundle's first render produces, and the bundle's style sheets and images.
// The first render is the real bundle's, run in jsdom (from ui/node_modules).
// Usage: node bench/window_floor_pages.mjs <ui folder> <output folder>
import { cp, mkdir, readFile, rm, writeFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const [uiFolder, output] = process.argv.slice(2).map((path) => resolve(path));
if (output === undefined) {
  console.error("usage: node bench/window_floor_pages.mjs <ui folder> <output folder>");
  process.exit(2);
}
const dist = join(uiFolder, "dist");
const SCRIPT_TAG = /<script type="module"[^>]*><\/script>\s*|<link rel="modulepreload"[^>]*>\s*/g;
const EMPTY_PAGE = `<!doctype html>
<html lang="en">
  <head>
    <meta charset="UTF-8" />
    <title>Tarnwick</title>
  </head>
  <body>Tarnwick</body>
</html>
`;

// The root's markup and the root element's class right after the bundle's first render in jsdom.
async function firstRender(html, entry) {
  const { JSDOM } = await import(pathToFileURL(createRequire(join(uiFolder, "package.json")).resolve("jsdom")));
  const dom = new JSDOM(html.replace(SCRIPT_TAG, ""), { url: "http://localhost/", pretendToBeVisual: true });
  for (const name of Object.getOwnPropertyNames(dom.window)) {
    if (!(name in globalThis)) Object.defineProperty(globalThis, name, { value: dom.window[name], configurable: true });
  }
  for (const name of ["window", "document", "navigator"]) {
    Object.defineProperty(globalThis, name, { value: dom.window[name], configurable: true });
  }
  globalThis.ResizeObserver ??= class { observe() {} unobserve() {} disconnect() {} };
  // The page's own requests (module preloads) have nothing to answer them here.
  globalThis.fetch = () => new Promise(() => {});
  const root = dom.window.document.getElementById("root");
  const rendered = new Promise((done) => {
    new dom.window.MutationObserver((_, observer) => {
      observer.disconnect();
      const markup = root.innerHTML;
      // The theme class is set by an effect of the same render, which runs before the next task.
      setTimeout(() => done({ markup, themeClass: dom.window.document.documentElement.className }));
    }).observe(root, { childList: true });
  });
  await import(pathToFileURL(join(dist, entry)));
  return rendered;
}

const html = await readFile(join(dist, "index.html"), "utf8");
if (!html.includes('<div id="root"></div>')) throw new Error(`${join(dist, "index.html")} has no empty root element`);
const entry = /<script type="module"[^>]*src="\/([^"]+)"/.exec(html)?.[1];
if (entry === undefined) throw new Error(`${join(dist, "index.html")} loads no module script`);
const { markup, themeClass } = await firstRender(html, entry);

await rm(output, { recursive: true, force: true });
await mkdir(join(output, "empty"), { recursive: true });
await writeFile(join(output, "empty", "index.html"), EMPTY_PAGE);
await cp(dist, join(output, "page"), { recursive: true, filter: (source) => !source.endsWith(".js") });
const page = html
  .replace(SCRIPT_TAG, "")
  .replace("<html", `<html class="${themeClass}"`)
  .replace('<div id="root"></div>', `<div id="root">${markup}</div>`);
await writeFile(join(output, "page", "index.html"), page);
// The bundle's timers would keep the process alive.
process.exit(0);
