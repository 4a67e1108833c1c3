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

export async function browseFolder(page, harnessUrl, folder) {
  await answerDialog(harnessUrl, folder);
  await clickButton(page, "Browse Folder");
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

export const clickCard = (page, originalName) =>
  page.getByRole("option").filter({ has: page.getByText(originalName, { exact: true }) }).click();

export const typeSearch = (page, text) => page.getByRole("textbox", { name: "Search" }).fill(text);

/** Waits until a finished flow's progress bar has gone again. */
export const waitForProgressGone = (page) => page.getByRole("progressbar").waitFor({ state: "detached", timeout: STEP_TIMEOUT_MS });

/** Waits until the page has drawn: fonts loaded and two frames passed. */
export const settle = (page) =>
  page.evaluate(() => document.fonts.ready.then(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))));
