import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { RenamePreview } from "../ipc/types";
import { nfoPreviewText } from "../nfo-panel/nfoPreviewText";
import { installFakeBridge, nfoMeta, preview, settingsWith, videoFile } from "../test/fakeBridge";
import { button, cardTexts, cards, click, openApp, pressCtrl, selectedCardTexts, statusLine, waitForStatus } from "../test/userActions";

const HEAT_META = nfoMeta();
const ALIEN_META = nfoMeta({ title: "Alien", year: "1979", tmdb_id: 348, genres: ["Horror"] });

const MATCHES: Record<string, Partial<RenamePreview>> = {
  "/m/Heat.1995.mkv": { suggested_name: "Heat (1995).mkv", tmdb_id: 949, confidence: 92, nfo_meta: HEAT_META },
  "/m/Alien.1979.mkv": { suggested_name: "Alien (1979).mkv", tmdb_id: 348, confidence: 88, nfo_meta: ALIEN_META },
  "/m/junk.mkv": {},
};

function tmdbPreviews(args: Record<string, unknown>): RenamePreview[] {
  return (args.paths as string[]).map((path) => {
    const name = path.slice(path.lastIndexOf("/") + 1);
    return preview(path, name, MATCHES[path] ?? {});
  });
}

function tmdbBridge() {
  return installFakeBridge({
    get_settings: () => settingsWith({ tmdb_api_key: "key" }),
    scan_folder: () => Object.keys(MATCHES).map(videoFile),
    preview_renames_tmdb: tmdbPreviews,
    tmdb_images: (args) => ({ posters: [`http://127.0.0.1/${args.movieId}.jpg`], backdrops: [] }),
    tmdb_search: () => [{ id: 603, title: "The Matrix", year: "1999", rating: 8.2 }],
    save_correction: () => null,
  });
}

const READY_THREE = "Ready — 3 files found · 2 matched · 1 unmatched";

async function openFolder() {
  const bridge = tmdbBridge();
  openApp();
  await screen.findByText("TMDB");
  bridge.answerDialog("/m");
  click("Browse Folder");
  await waitForStatus(READY_THREE);
  return bridge;
}

const card = (name: string) => cards().find((element) => element.textContent?.includes(name))!;
const artwork = () => screen.queryByRole("img", { name: "artwork" })?.getAttribute("src") ?? null;
const overrideDialog = () => screen.queryByRole("dialog", { name: /^TMDB Override — / });

async function applyOverrideOn(name: string) {
  fireEvent.doubleClick(card(name));
  const dialog = await screen.findByRole("dialog", { name: `TMDB Override — ${name}` });
  fireEvent.keyDown(within(dialog).getByPlaceholderText("Movie title..."), { key: "Enter" });
  await within(dialog).findByText("The Matrix (1999)");
  return dialog;
}

describe("panels beside the list", () => {
  it("follow the current entry: artwork by its TMDB id, the NFO preview of its metadata", async () => {
    const bridge = await openFolder();
    await waitFor(() => expect(artwork()).toBe("http://127.0.0.1/949.jpg"));
    click("Show NFO panel");
    expect(document.querySelector(".NfoPanel .CodeBlock__text")?.textContent).toBe(nfoPreviewText(HEAT_META));

    fireEvent.click(card("Alien.1979.mkv"));
    await waitFor(() => expect(artwork()).toBe("http://127.0.0.1/348.jpg"));
    expect(document.querySelector(".NfoPanel .CodeBlock__text")?.textContent).toBe(nfoPreviewText(ALIEN_META));
    expect(bridge.callsOf("tmdb_images").at(-1)).toEqual({ movieId: 348 });

    fireEvent.click(card("junk.mkv"));
    expect(screen.getByText("Select an entry")).toBeTruthy();
    expect(screen.getByText("NFO preview unavailable")).toBeTruthy();
  });

  it("with an empty selection shows Select an entry and no NFO preview", async () => {
    await openFolder();
    click("Show NFO panel");
    fireEvent.click(card("Heat.1995.mkv"), { altKey: true });
    expect(selectedCardTexts()).toEqual([]);
    expect(screen.getByText("Select an entry")).toBeTruthy();
    expect(screen.getByText("NFO preview unavailable")).toBeTruthy();
    click("Hide NFO panel");
    expect(button("Show NFO panel")).toBeTruthy();
  });
});

describe("TMDB override from the list", () => {
  it("a double-click opens it; Apply marks the card Matched with the chosen id and stores the choice", async () => {
    const bridge = await openFolder();
    fireEvent.click(card("Heat.1995.mkv"));
    fireEvent.click(card("junk.mkv"), { altKey: true });
    const dialog = await applyOverrideOn("junk.mkv");
    fireEvent.click(within(dialog).getByRole("button", { name: "Apply Override" }));
    await waitFor(() => expect(overrideDialog()).toBeNull());

    expect(bridge.callsOf("save_correction")).toEqual([{ rawStem: "junk", tmdbId: 603 }]);
    expect(card("junk.mkv").textContent).toContain("Matched");
    expect(card("junk.mkv").textContent).toContain("TMDB 603");
    expect(card("junk.mkv").textContent).toContain("(no change)");
    expect(selectedCardTexts()).toEqual([card("Heat.1995.mkv").textContent, card("junk.mkv").textContent]);
    await waitFor(() => expect(artwork()).toBe("http://127.0.0.1/603.jpg"));
  });

  it("closes on Escape without any call", async () => {
    const bridge = await openFolder();
    await applyOverrideOn("Alien.1979.mkv");
    const before = bridge.calls.length;
    fireEvent.keyDown(document, { key: "Escape" });
    expect(overrideDialog()).toBeNull();
    expect(bridge.calls).toHaveLength(before);
  });

  it.each([
    {
      case: "the entry moved to another position",
      rescan: ["junk.mkv", "Heat.1995.mkv"],
      overridden: ["junk.mkv"],
    },
    {
      case: "another file took its position",
      rescan: ["Heat.1995.mkv", "Alien.1979.mkv", "Other.mkv"],
      overridden: [],
    },
  ])("applies to the entry of the same file when the list was replaced meanwhile: $case", async ({ rescan, overridden }) => {
    const bridge = await openFolder();
    const dialog = await applyOverrideOn("junk.mkv");
    bridge.handlers.scan_folder = () => rescan.map((name) => videoFile(`/m/${name}`));
    bridge.answerDialog("/m");
    pressCtrl("o");
    await waitFor(() => expect(cardTexts().map((text) => rescan.find((name) => text.includes(name)))).toEqual(rescan));
    fireEvent.click(within(dialog).getByRole("button", { name: "Apply Override" }));
    await waitFor(() => expect(overrideDialog()).toBeNull());

    expect(bridge.callsOf("save_correction")).toEqual([{ rawStem: "junk", tmdbId: 603 }]);
    expect(rescan.filter((name) => card(name).textContent?.includes("TMDB 603"))).toEqual(overridden);
    expect(card("Heat.1995.mkv").textContent).toContain("TMDB 949");
  });
});

describe("dry run", () => {
  it("opens the summary of the selected jobs instead of renaming, and Done closes it", async () => {
    const bridge = await openFolder();
    fireEvent.click(screen.getByText("Dry Run"));
    click("Select All");
    const before = bridge.calls.length;
    click("Rename Selection");
    const dialog = await screen.findByRole("dialog", { name: "Dry Run Summary" });
    expect(within(dialog).getByText("2 files · 2 with NFO")).toBeTruthy();
    expect(within(dialog).getAllByRole("button", { name: "Show NFO" })).toHaveLength(2);
    expect(bridge.calls).toHaveLength(before);
    expect(statusLine()).toBe(READY_THREE);

    fireEvent.click(within(dialog).getByRole("button", { name: "Done" }));
    expect(screen.queryByRole("dialog", { name: "Dry Run Summary" })).toBeNull();
    await act(async () => {});
    expect(bridge.callsOf("rename_files")).toEqual([]);
  });
});
