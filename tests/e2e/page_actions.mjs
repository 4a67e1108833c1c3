// What a user does with the main view, as steps over a playwright page.

const STEP_TIMEOUT_MS = 20_000;

/** Queues the harness's next answer of the native open dialog. */
export async function answerDialog(harnessUrl, answer) {
  const response = await fetch(`${harnessUrl}/dialog`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ answer }),
  });
  if (!response.ok) throw new Error(`POST /dialog answered ${response.status}: ${await response.text()}`);
}

export const statusLine = (page) => page.getByRole("status").textContent();

/** Waits until the status line reads exactly the text; the error names what it read instead. */
export async function waitForStatus(page, text, timeout = STEP_TIMEOUT_MS) {
  try {
    await page.waitForFunction((expected) => document.querySelector('[role="status"]')?.textContent === expected, text, {
      timeout,
    });
  } catch (error) {
    throw new Error(`status line never read ${JSON.stringify(text)}; it reads ${JSON.stringify(await statusLine(page))}`, {
      cause: error,
    });
  }
}

export async function openMainView(page, harnessUrl) {
  await page.goto(harnessUrl);
  await waitForStatus(page, "Ready");
  // The view's start-up calls (and its key handlers) come from effects that run after the first
  // paint; on a loaded machine a shortcut pressed at once could arrive before them.
  await page.waitForLoadState("networkidle");
}

export const clickButton = (page, name) => page.getByRole("button", { name, exact: true }).click();

/**
 * Lists a folder through Browse Folder and returns once the listing has begun (its status line has
 * changed), so that a wait for the listing's final status is not met by the previous listing's text.
 */
export async function browseFolder(page, harnessUrl, folder) {
  await answerDialog(harnessUrl, folder);
  await page.evaluate(() => {
    window.__statusChanged = false;
    const observer = new MutationObserver(() => {
      window.__statusChanged = true;
      observer.disconnect();
    });
    observer.observe(document.querySelector('[role="status"]'), { childList: true, characterData: true, subtree: true });
  });
  await clickButton(page, "Browse Folder");
  await page.waitForFunction(() => window.__statusChanged === true, null, { timeout: STEP_TIMEOUT_MS });
}

/** The original and the suggested name of every card in the document, top to bottom. */
export function cardNames(page) {
  return page.$$eval('[role="option"]', (cards) =>
    cards.map((card) => ({
      original: card.querySelector(".PreviewCard__original")?.textContent ?? "",
      suggested:
        card.querySelector(".PreviewCard__suggested")?.textContent?.replace(/^→ /, "") ??
        card.querySelector(".PreviewCard__unchanged")?.textContent ??
        "",
      selected: card.getAttribute("aria-selected") === "true",
    })),
  );
}

const card = (page, originalName) => page.getByRole("option").filter({ has: page.getByText(originalName, { exact: true }) });

/** Clicks a card, with the keys of `options.modifiers` held ("Control", "Alt", …). */
export const clickCard = (page, originalName, options = {}) => card(page, originalName).click(options);

/** The chips of every card, top to bottom: its status, its confidence and its TMDB id when shown. */
export function cardMatches(page) {
  return page.$$eval('[role="option"]', (cards) =>
    cards.map((element) => ({
      original: element.querySelector(".PreviewCard__original")?.textContent ?? "",
      chips: Array.from(element.querySelectorAll(".Chip"), (chip) => chip.textContent),
      tmdb: element.querySelector(".PreviewCard__tmdb")?.textContent ?? null,
    })),
  );
}

/** Double-clicks a card; resolves its TMDB override dialog once open. */
export async function openOverride(page, originalName) {
  await card(page, originalName).dblclick();
  const dialog = page.getByRole("dialog", { name: `TMDB Override — ${originalName}` });
  await dialog.waitFor({ timeout: STEP_TIMEOUT_MS });
  return dialog;
}

/** Searches TMDB from the open override dialog with the title and year, pressing Enter in the title. */
export async function searchOverride(dialog, title, year) {
  await dialog.getByPlaceholder("Year").fill(year);
  const titleField = dialog.getByPlaceholder("Movie title...");
  await titleField.fill(title);
  await titleField.press("Enter");
}

/** Overrides a card's match: search, choose the result row that reads `choice`, Apply Override. */
export async function overrideMatch(page, originalName, { title, year = "", choice }) {
  const dialog = await openOverride(page, originalName);
  await searchOverride(dialog, title, year);
  await dialog.getByRole("button", { name: choice }).click({ timeout: STEP_TIMEOUT_MS });
  await dialog.getByRole("button", { name: "Apply Override", exact: true }).click();
  await dialog.waitFor({ state: "detached", timeout: STEP_TIMEOUT_MS });
}

export const typeSearch = (page, text) => page.getByRole("textbox", { name: "Search" }).fill(text);

/** Waits until a finished flow's progress bar has gone again. */
export const waitForProgressGone = (page) => page.getByRole("progressbar").waitFor({ state: "detached", timeout: STEP_TIMEOUT_MS });

/** Waits until the page has drawn: fonts loaded and two frames passed. */
export const settle = (page) =>
  page.evaluate(() => document.fonts.ready.then(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))));

export const toggleDryRun = (page) => page.getByText("Dry Run", { exact: true }).click();

/** Waits until the artwork panel shows the image at `src`, loaded by the web view. */
export async function waitForArtwork(page, src) {
  try {
    await page.waitForFunction(
      (expected) => {
        const image = document.querySelector('img[alt="artwork"]');
        return image?.getAttribute("src") === expected && image.complete && image.naturalWidth > 0;
      },
      src,
      { timeout: STEP_TIMEOUT_MS },
    );
  } catch (error) {
    const shown = await page.locator('img[alt="artwork"]').getAttribute("src", { timeout: 1000 }).catch(() => null);
    throw new Error(`the artwork panel never showed ${src}; it shows ${shown}`, { cause: error });
  }
}

/** The artwork panel's "{I}/{C}" counter, or null when it shows none. */
export async function artworkCounter(page) {
  const counter = page.locator(".ArtworkPanel__counter");
  return (await counter.count()) === 0 ? null : counter.textContent();
}
