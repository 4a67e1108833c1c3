// Helpers named after what the user does with the rendered page.
import { StrictMode } from "react";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeAll, expect } from "vitest";
import { AppRoot } from "../app/AppRoot";
import { preloadDialogs } from "../main-view/dialogChunks";

// The page fetches the dialogs' chunks once its first frame is painted; the files that drive the page
// start from a page that has them (an opening that waits for its chunk is lazyDialog's own test).
beforeAll(preloadDialogs);

export function openApp() {
  return render(
    <StrictMode>
      <AppRoot />
    </StrictMode>,
  );
}

export function button(name: string) {
  return screen.getByRole("button", { name });
}

export function click(name: string) {
  fireEvent.click(button(name));
}

/** Presses Ctrl with a key anywhere in the window; answers whether the page suppressed it. */
export function pressCtrl(key: string, target: Element | Window = window): boolean {
  return !fireEvent.keyDown(target, { key, ctrlKey: true });
}

export function statusLine(): string {
  return screen.getByRole("status").textContent ?? "";
}

export async function waitForStatus(text: string) {
  await waitFor(() => expect(statusLine()).toBe(text));
}

export function cards() {
  return screen.queryAllByRole("option");
}

export function cardTexts(): string[] {
  return cards().map((card) => card.textContent ?? "");
}

export function selectedCardTexts(): string[] {
  return cards()
    .filter((card) => card.getAttribute("aria-selected") === "true")
    .map((card) => card.textContent ?? "");
}

export function typeSearch(text: string) {
  fireEvent.change(screen.getByRole("textbox", { name: "Search" }), { target: { value: text } });
}
