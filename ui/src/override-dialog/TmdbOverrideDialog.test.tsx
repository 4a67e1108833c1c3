import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { AppSettings, RenamePreview, TmdbSearchResult } from "../ipc/types";
import type { PreviewEntry } from "../previews/previewEntry";
import { deferred, installFakeBridge, nfoMeta, preview, settingsWith, type Handler } from "../test/fakeBridge";
import { TmdbOverrideDialog } from "./TmdbOverrideDialog";

const hit = (id: number, title: string, year: string, rating: number | null = 7): TmdbSearchResult => ({ id, title, year, rating });

const THREE_HITS = [hit(603, "The Matrix", "1999", 8.2), hit(604, "The Matrix Reloaded", "2003", 7.25), hit(605, "The Matrix Revolutions", "")];

const entryOf = (own: RenamePreview): PreviewEntry => ({ preview: own, status: "not_found", tmdbId: own.tmdb_id });

const MATRIX = preview("/m/The.Matrix.1999.1080p.mkv", "The Matrix (1999).mkv", { clean_query: "The Matrix", detected_year: "1999" });

function openOverride({
  own = MATRIX,
  settings = settingsWith({}),
  handlers = {},
}: { own?: RenamePreview; settings?: AppSettings; handlers?: Record<string, Handler> } = {}) {
  const bridge = installFakeBridge({
    tmdb_search: () => THREE_HITS,
    preview_renames: (args) => (args.paths as string[]).map((path) => preview(path, "Fresh (1999).mkv")),
    save_correction: () => null,
    ...handlers,
  });
  const callbacks = { onApply: vi.fn(), onClose: vi.fn() };
  render(<TmdbOverrideDialog entry={entryOf(own)} index={4} settings={settings} {...callbacks} />);
  return { bridge, ...callbacks };
}

const titleField = () => screen.getByPlaceholderText("Movie title...") as HTMLInputElement;
const yearField = () => screen.getByPlaceholderText("Year") as HTMLInputElement;
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const resultRows = () => Array.from(document.querySelectorAll(".OverrideResult"), (row) => row.textContent);
const chosenRows = () => screen.queryAllByRole("button", { pressed: true }).map((row) => row.textContent);
const pressEnter = (field: HTMLElement) => fireEvent.keyDown(field, { key: "Enter" });

async function searched(options: Parameters<typeof openOverride>[0] = {}) {
  const opened = openOverride(options);
  pressEnter(titleField());
  await screen.findByText("The Matrix (1999)");
  return opened;
}

describe("TmdbOverrideDialog opening", () => {
  it.each([
    { case: "a clean query", own: MATRIX, title: "The Matrix", year: "1999" },
    {
      case: "an empty clean query",
      own: preview("/m/The.Matrix.1999.1080p.mkv", "x.mkv"),
      title: "The.Matrix.1999.1080p",
      year: "",
    },
    { case: "a name without a dot", own: preview("/m/Alien", "Alien"), title: "Alien", year: "" },
  ])("with $case starts with the title $title and year '$year', searching nothing", ({ own, title, year }) => {
    const { bridge } = openOverride({ own });
    expect(screen.getByRole("dialog", { name: `TMDB Override — ${own.original_name}` })).toBeTruthy();
    expect(titleField().value).toBe(title);
    expect(yearField().value).toBe(year);
    expect(document.activeElement).toBe(titleField());
    expect(bridge.callsOf("tmdb_search")).toEqual([]);
    expect(screen.getByText("Search to find a match.")).toBeTruthy();
    expect(button("Apply Override").disabled).toBe(true);
  });
});

describe("TmdbOverrideDialog search", () => {
  it.each([
    { case: "Enter in the title", title: "  Alien ", year: " 1979 ", act: () => pressEnter(titleField()), sent: [{ query: "Alien", year: "1979" }] },
    { case: "the Search button", title: "Alien", year: "  ", act: () => fireEvent.click(button("Search")), sent: [{ query: "Alien" }] },
    { case: "Enter in the year", title: "Alien", year: "1979", act: () => pressEnter(yearField()), sent: [] },
    { case: "a blank title", title: "   ", year: "1979", act: () => fireEvent.click(button("Search")), sent: [] },
  ])("through $case sends $sent", async ({ title, year, act: search, sent }) => {
    const { bridge } = openOverride();
    fireEvent.change(titleField(), { target: { value: title } });
    fireEvent.change(yearField(), { target: { value: year } });
    search();
    await act(async () => {});
    expect(bridge.callsOf("tmdb_search")).toEqual(sent);
  });

  it("lists the hits, preselects the first and lets a click choose another", async () => {
    await searched();
    expect(resultRows()).toEqual(["The Matrix (1999)★ 8.2", "The Matrix Reloaded (2003)★ 7.3", "The Matrix Revolutions ()★ 7.0"]);
    expect(chosenRows()).toEqual(["The Matrix (1999)★ 8.2"]);
    expect(button("Apply Override").disabled).toBe(false);
    fireEvent.click(screen.getByText("The Matrix Revolutions ()"));
    expect(chosenRows()).toEqual(["The Matrix Revolutions ()★ 7.0"]);
  });

  it("shows a missing rating as 0.0", async () => {
    openOverride({ handlers: { tmdb_search: () => [hit(1, "Unrated", "2020", null)] } });
    pressEnter(titleField());
    expect(await screen.findByText("★ 0.0")).toBeTruthy();
  });

  it("with no hits chooses nothing and asks for a search again", async () => {
    const { bridge } = await searched();
    bridge.handlers.tmdb_search = () => [];
    pressEnter(titleField());
    await waitFor(() => expect(resultRows()).toEqual([]));
    expect(screen.getByText("Search to find a match.")).toBeTruthy();
    expect(button("Apply Override").disabled).toBe(true);
  });

  it("shows a rejection's text and keeps the earlier hits", async () => {
    const { bridge } = await searched();
    bridge.handlers.tmdb_search = () => Promise.reject("invalid args `query` for command `tmdb_search`");
    fireEvent.click(button("Search"));
    expect(await screen.findByText("invalid args `query` for command `tmdb_search`")).toBeTruthy();
    expect(resultRows()).toHaveLength(3);
    expect(chosenRows()).toEqual(["The Matrix (1999)★ 8.2"]);
  });

  it("applies only the latest search's reply, and only its end stops searching", async () => {
    const replies = [deferred<TmdbSearchResult[]>(), deferred<TmdbSearchResult[]>()];
    let next = 0;
    openOverride({ handlers: { tmdb_search: () => replies[next++].promise } });
    pressEnter(titleField());
    expect(button("...").disabled).toBe(true);
    expect(screen.queryByText("Search to find a match.")).toBeNull();
    pressEnter(titleField());
    await act(async () => replies[0].resolve([hit(1, "Old", "1990")]));
    expect(resultRows()).toEqual([]);
    expect(button("...").disabled).toBe(true);
    await act(async () => replies[1].resolve([hit(2, "New", "2000")]));
    expect(resultRows()).toEqual(["New (2000)★ 7.0"]);
    expect(button("Search").disabled).toBe(false);
  });
});

describe("TmdbOverrideDialog Apply Override", () => {
  it("stores the choice, then previews the one path locally with the active words and the pattern fallback", async () => {
    const { bridge, onApply } = await searched({
      settings: settingsWith({ naming_pattern: "" }),
      handlers: { get_active_filters: () => ["yts"] },
    });
    const before = bridge.calls.length;
    fireEvent.click(screen.getByText("The Matrix Reloaded (2003)"));
    fireEvent.click(button("Apply Override"));
    await waitFor(() => expect(onApply).toHaveBeenCalled());
    expect(bridge.calls.slice(before).map((call) => call.cmd)).toEqual(["save_correction", "get_active_filters", "preview_renames"]);
    expect(bridge.callsOf("save_correction")).toEqual([{ rawStem: "The.Matrix.1999.1080p", tmdbId: 604 }]);
    expect(bridge.callsOf("preview_renames")).toEqual([
      { paths: ["/m/The.Matrix.1999.1080p.mkv"], learnedFilters: ["yts"], pattern: "{title} ({year})" },
    ]);
    expect(onApply).toHaveBeenCalledWith(4, preview("/m/The.Matrix.1999.1080p.mkv", "Fresh (1999).mkv"), 604);
  });

  it("asks TMDB with the trimmed key when one is stored, and a failing word list counts as empty", async () => {
    const fresh = preview("/m/The.Matrix.1999.1080p.mkv", "The Matrix (1999).mkv", { tmdb_id: 603, nfo_meta: nfoMeta({ tmdb_id: 603 }) });
    const { bridge, onApply } = await searched({
      settings: settingsWith({ tmdb_api_key: "  k3y ", naming_pattern: "{title}" }),
      handlers: { get_active_filters: () => Promise.reject("broken"), preview_renames_tmdb: () => [fresh] },
    });
    fireEvent.click(button("Apply Override"));
    await waitFor(() => expect(onApply).toHaveBeenCalled());
    expect(bridge.callsOf("preview_renames_tmdb")).toEqual([
      { paths: ["/m/The.Matrix.1999.1080p.mkv"], learnedFilters: [], pattern: "{title}", tmdbApiKey: "k3y" },
    ]);
    expect(bridge.callsOf("preview_renames")).toEqual([]);
    expect(onApply).toHaveBeenCalledWith(4, fresh, 603);
  });

  const RELOADED_META = nfoMeta({ title: "The Matrix Reloaded", year: "2003", tmdb_id: 604 });
  const MATRIX_META = nfoMeta({ title: "The Matrix", year: "1999", tmdb_id: 603 });
  it.each([
    {
      case: "the chosen movie is taken as it is",
      fresh: { suggested_name: "The Matrix Reloaded (2003).mkv", detected_year: "2003", tmdb_id: 604, confidence: 100, nfo_meta: RELOADED_META },
      applied: { suggested_name: "The Matrix Reloaded (2003).mkv", detected_year: "2003", tmdb_id: 604, confidence: 100, nfo_meta: RELOADED_META },
    },
    {
      case: "another movie (the chosen one's details failed) loses its metadata",
      fresh: { suggested_name: "The Matrix (1999).mkv", detected_year: "1999", tmdb_id: 603, confidence: 95, nfo_meta: MATRIX_META },
      applied: { suggested_name: "The Matrix (1999).mkv", detected_year: "1999", tmdb_id: 603, confidence: 95, nfo_meta: null },
    },
    {
      case: "no movie at all keeps its name",
      fresh: { suggested_name: "The Matrix (1999).mkv", detected_year: "1999", tmdb_id: null, confidence: 0, nfo_meta: null },
      applied: { suggested_name: "The Matrix (1999).mkv", detected_year: "1999", tmdb_id: null, confidence: 0, nfo_meta: null },
    },
  ])("a preview naming $case", async ({ fresh, applied }) => {
    const path = "/m/The.Matrix.1999.1080p.mkv";
    const { onApply } = await searched({
      settings: settingsWith({ tmdb_api_key: "k" }),
      handlers: { preview_renames_tmdb: () => [preview(path, fresh.suggested_name, fresh)] },
    });
    fireEvent.click(screen.getByText("The Matrix Reloaded (2003)"));
    fireEvent.click(button("Apply Override"));
    await waitFor(() => expect(onApply).toHaveBeenCalled());
    expect(onApply).toHaveBeenCalledWith(4, preview(path, applied.suggested_name, applied), 604);
  });

  it("with an empty reply applies the entry's own preview", async () => {
    const { onApply, bridge } = await searched({ handlers: { preview_renames: () => [] } });
    fireEvent.click(button("Apply Override"));
    await waitFor(() => expect(onApply).toHaveBeenCalledWith(4, MATRIX, 603));
    expect(bridge.callsOf("save_correction")).toHaveLength(1);
  });

  it("stores the whole name of a file without a dot as its stem", async () => {
    const { bridge, onApply } = await searched({ own: preview("C:\\Films\\Alien", "Alien") });
    fireEvent.click(button("Apply Override"));
    await waitFor(() => expect(onApply).toHaveBeenCalled());
    expect(bridge.callsOf("save_correction")).toEqual([{ rawStem: "Alien", tmdbId: 603 }]);
  });

  it("reads Applying... while the store and then the preview run, and previews only once the store has answered", async () => {
    const stored = deferred<null>();
    const reply = deferred<RenamePreview[]>();
    const { bridge, onApply } = await searched({
      handlers: { preview_renames: () => reply.promise, save_correction: () => stored.promise },
    });
    fireEvent.click(button("Apply Override"));
    expect(button("Applying...").disabled).toBe(true);
    await act(async () => {});
    expect(bridge.callsOf("preview_renames")).toEqual([]);
    await act(async () => stored.resolve(null));
    expect(bridge.callsOf("preview_renames")).toHaveLength(1);
    expect(button("Applying...").disabled).toBe(true);
    await act(async () => reply.resolve([MATRIX]));
    expect(onApply).toHaveBeenCalledWith(4, MATRIX, 603);
  });

  it.each<{ step: string; handlers: Record<string, Handler>; error: string; previews: number }>([
    { step: "the store", handlers: { save_correction: () => Promise.reject("database is locked") }, error: "database is locked", previews: 0 },
    { step: "the preview", handlers: { preview_renames: () => Promise.reject("preview failed") }, error: "preview failed", previews: 1 },
  ])("on a rejection of $step shows its text and stays open with nothing applied", async ({ handlers, error, previews }) => {
    const { bridge, onApply, onClose } = await searched({ handlers });
    fireEvent.click(button("Apply Override"));
    expect(await screen.findByText(error)).toBeTruthy();
    expect(button("Apply Override").disabled).toBe(false);
    expect(bridge.callsOf("save_correction")).toEqual([{ rawStem: "The.Matrix.1999.1080p", tmdbId: 603 }]);
    expect(bridge.callsOf("preview_renames")).toHaveLength(previews);
    expect(onApply).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
  });

  it("Cancel closes without any call", async () => {
    const { bridge, onClose } = await searched();
    const before = bridge.calls.length;
    fireEvent.click(button("Cancel"));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(bridge.calls).toHaveLength(before);
  });
});
