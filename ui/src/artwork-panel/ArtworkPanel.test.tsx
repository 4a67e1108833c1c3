import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { TmdbImages } from "../ipc/types";
import { deferred, installFakeBridge, type Handler } from "../test/fakeBridge";
import { ArtworkPanel } from "./ArtworkPanel";

const poster = (movie: number, n: number) => `http://127.0.0.1/${movie}/poster${n}.jpg`;
const backdrop = (movie: number, n: number) => `http://127.0.0.1/${movie}/backdrop${n}.jpg`;

/** Movie 1 has three posters and two backdrops, movie 2 one of each, movie 3 none. */
function artworkOf(movieId: number): TmdbImages {
  const counts: Record<number, [number, number]> = { 1: [3, 2], 2: [1, 1], 3: [0, 0] };
  const [posters, backdrops] = counts[movieId] ?? [0, 0];
  return {
    posters: Array.from({ length: posters }, (_, n) => poster(movieId, n + 1)),
    backdrops: Array.from({ length: backdrops }, (_, n) => backdrop(movieId, n + 1)),
  };
}

function showPanel(tmdbId: number | null, apiKey = "key", handlers: Record<string, Handler> = {}) {
  const bridge = installFakeBridge({ tmdb_images: (args) => artworkOf(args.movieId as number), ...handlers });
  const view = render(<ArtworkPanel tmdbId={tmdbId} apiKey={apiKey} />);
  const select = (id: number | null, key = apiKey) => view.rerender(<ArtworkPanel tmdbId={id} apiKey={key} />);
  return { bridge, select, unmount: view.unmount };
}

const image = () => screen.queryByRole("img", { name: "artwork" })?.getAttribute("src") ?? null;
const counter = () => document.querySelector(".ArtworkPanel__counter")?.textContent ?? null;
const spinning = () => document.querySelector(".ArtworkPanel__spinner") !== null;
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const tab = (name: string) => fireEvent.click(screen.getByRole("tab", { name }));
const settle = () => act(async () => {});

async function stepForward(times = 1) {
  for (let step = 0; step < times; step += 1) fireEvent.click(button("Go forward"));
}

describe("ArtworkPanel requests", () => {
  it.each([
    { case: "no entry", tmdbId: null, apiKey: "key", title: "Select an entry", description: "Click a file in the preview list to view artwork." },
    { case: "an id of 0", tmdbId: 0, apiKey: "key", title: "Select an entry", description: "Click a file in the preview list to view artwork." },
    { case: "an empty key", tmdbId: 1, apiKey: "", title: "No images available", description: "TMDB has no artwork for this movie." },
  ])("calls nothing for $case and shows $title", async ({ tmdbId, apiKey, title, description }) => {
    const { bridge } = showPanel(tmdbId, apiKey);
    await settle();
    expect(bridge.callsOf("tmdb_images")).toEqual([]);
    expect(screen.getByText(title)).toBeTruthy();
    expect(screen.getByText(description)).toBeTruthy();
    expect(spinning()).toBe(false);
  });

  it("asks with the movie id under a blank but not empty key, and shows the first poster", async () => {
    const { bridge } = showPanel(1, "  ");
    expect(spinning()).toBe(true);
    await settle();
    expect(bridge.callsOf("tmdb_images")).toEqual([{ movieId: 1 }]);
    expect(image()).toBe(poster(1, 1));
    expect(counter()).toBe("1/3");
  });

  it.each([
    { case: "rejected", answer: () => Promise.reject("boom") },
    { case: "without images", answer: () => artworkOf(3) },
  ])("shows no images when the lookup is $case", async ({ answer }) => {
    showPanel(1, "key", { tmdb_images: answer });
    await settle();
    expect(screen.getByText("No images available")).toBeTruthy();
    expect(image()).toBeNull();
  });

  it("asks again when the key changes", async () => {
    const { bridge, select } = showPanel(1, "");
    await settle();
    select(1, "key");
    await settle();
    expect(bridge.callsOf("tmdb_images")).toEqual([{ movieId: 1 }]);
    expect(image()).toBe(poster(1, 1));
  });

  it("applies only the latest reply and stays loading until it arrives", async () => {
    const answers = { 1: deferred<TmdbImages>(), 2: deferred<TmdbImages>() };
    const { select } = showPanel(1, "key", { tmdb_images: (args) => answers[args.movieId as 1 | 2].promise });
    select(2);
    await act(async () => answers[1].resolve(artworkOf(1)));
    expect(spinning()).toBe(true);
    expect(image()).toBeNull();
    await act(async () => answers[2].resolve(artworkOf(2)));
    expect(spinning()).toBe(false);
    expect(image()).toBe(poster(2, 1));
  });

  it("ends loading at once for an entry without an id and ignores the earlier reply", async () => {
    const answer = deferred<TmdbImages>();
    const { select } = showPanel(1, "key", { tmdb_images: () => answer.promise });
    expect(spinning()).toBe(true);
    select(null);
    expect(spinning()).toBe(false);
    expect(screen.getByText("Select an entry")).toBeTruthy();
    await act(async () => answer.resolve(artworkOf(1)));
    expect(image()).toBeNull();
    expect(screen.getByText("Select an entry")).toBeTruthy();
  });
});

describe("ArtworkPanel cursors", () => {
  it("steps through three posters and keeps the position per movie", async () => {
    const { select, bridge } = showPanel(1);
    await settle();
    expect(counter()).toBe("1/3");
    expect(button("Go back").disabled).toBe(true);
    await stepForward(2);
    expect(counter()).toBe("3/3");
    expect(image()).toBe(poster(1, 3));
    expect(button("Go forward").disabled).toBe(true);
    expect(button("Go back").disabled).toBe(false);

    select(2);
    await settle();
    expect(image()).toBe(poster(2, 1));
    select(1);
    await settle();
    expect(image()).toBe(poster(1, 3));
    expect(bridge.callsOf("tmdb_images")).toEqual([{ movieId: 1 }, { movieId: 2 }, { movieId: 1 }]);

    fireEvent.click(button("Go back"));
    expect(counter()).toBe("2/3");
  });

  it("shows a single backdrop without the navigation row", async () => {
    showPanel(2);
    await settle();
    tab("Backdrops");
    expect(image()).toBe(backdrop(2, 1));
    expect(screen.queryByRole("button", { name: "Go forward" })).toBeNull();
    expect(counter()).toBeNull();
  });

  it("keeps each list's own position when switching tabs, one tab for every movie", async () => {
    const { select } = showPanel(1);
    await settle();
    await stepForward(2);
    tab("Backdrops");
    expect(screen.getByRole("tab", { name: "Backdrops" }).getAttribute("aria-selected")).toBe("true");
    expect(image()).toBe(backdrop(1, 1));
    await stepForward();
    expect(counter()).toBe("2/2");
    tab("Posters");
    expect(image()).toBe(poster(1, 3));

    tab("Backdrops");
    select(2);
    await settle();
    expect(image()).toBe(backdrop(2, 1));
  });

  it.each([
    { posters: 1, shown: 1, counter: null },
    { posters: 2, shown: 2, counter: "2/2" },
  ])("shows a stored position beyond a list of $posters as its last image", async ({ posters, shown, counter: expected }) => {
    let limit = 3;
    const { select } = showPanel(1, "key", {
      tmdb_images: (args) => ({ ...artworkOf(args.movieId as number), posters: artworkOf(1).posters.slice(0, limit) }),
    });
    await settle();
    await stepForward(2);
    limit = posters;
    select(3);
    await settle();
    select(1);
    await settle();
    expect(image()).toBe(poster(1, shown));
    expect(counter()).toBe(expected);
    if (expected !== null) {
      fireEvent.click(button("Go back"));
      expect(counter()).toBe("1/2");
    }
  });
});

describe("ArtworkPanel resizing", () => {
  const innerWidth = window.innerWidth;
  afterEach(() => {
    window.innerWidth = innerWidth;
    document.body.style.cursor = "";
    document.body.style.userSelect = "";
  });

  const panel = () => document.querySelector<HTMLElement>(".ArtworkPanel")!;
  const handle = () => screen.getByRole("separator", { name: "Resize artwork panel" });

  it.each([
    { window: 1200, width: "520px" },
    { window: 500, width: "220px" },
  ])("dragging the edge 1000 px left in a $window px window stops at $width", async ({ window: windowWidth, width }) => {
    window.innerWidth = windowWidth;
    showPanel(null);
    expect(panel().style.width).toBe("300px");
    fireEvent.mouseDown(handle(), { clientX: 1100 });
    expect(document.body.style.cursor).toBe("col-resize");
    expect(document.body.style.userSelect).toBe("none");
    fireEvent.mouseMove(window, { clientX: 100 });
    expect(panel().style.width).toBe(width);
    fireEvent.mouseUp(window);
    expect(document.body.style.cursor).toBe("");
    expect(document.body.style.userSelect).toBe("");
    fireEvent.mouseMove(window, { clientX: 1100 });
    expect(panel().style.width).toBe(width);
  });

  it("gives the page its cursor back and stops listening when it goes away mid-drag", () => {
    const removed = vi.spyOn(window, "removeEventListener");
    document.body.style.cursor = "wait";
    const { unmount } = showPanel(null);
    fireEvent.mouseDown(handle(), { clientX: 500 });
    unmount();
    expect(document.body.style.cursor).toBe("wait");
    expect(removed.mock.calls.map(([type]) => type)).toEqual(expect.arrayContaining(["mousemove", "mouseup"]));
  });
});
