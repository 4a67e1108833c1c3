import { describe, expect, it } from "vitest";
import type { PreviewEntry } from "../previews/previewEntry";
import { preview } from "../test/fakeBridge";
import { buildRenameJobs, selectedEntries, toPreviewEntries, visibleIndices, type EntryFilter } from "./model";

const meta = {
  title: "Heat", year: "1995", plot: "", rating: 8, runtime: 170, genres: [], director: "", cast: [], tmdb_id: 949, poster_url: null,
};

const entries: PreviewEntry[] = [
  { preview: preview("/m/heat.1995.mkv", "Heat (1995).mkv", { tmdb_id: 949, nfo_meta: meta }), status: "found", tmdbId: 949 },
  { preview: preview("/m/junk.mkv", "junk.mkv"), status: "not_found", tmdbId: null },
  { preview: preview("/m/alien.mkv", "Alien (1979).mkv"), status: "found", tmdbId: null },
  { preview: preview("/m/ÉTÉ.mkv", "Été (2001).mkv"), status: "skipped", tmdbId: null },
];

describe("toPreviewEntries", () => {
  it("marks an unchanged name not_found, any other found, and keeps the TMDB id", () => {
    const result = toPreviewEntries([
      preview("/m/a.mkv", "A (2000).mkv", { tmdb_id: 7 }),
      preview("/m/b.mkv", "b.mkv"),
    ]);
    expect(result.map(({ status, tmdbId }) => ({ status, tmdbId }))).toEqual([
      { status: "found", tmdbId: 7 },
      { status: "not_found", tmdbId: null },
    ]);
  });
});

describe("visibleIndices", () => {
  it.each<{ filter: EntryFilter; search: string; indices: number[] }>([
    { filter: "all", search: "", indices: [0, 1, 2, 3] },
    { filter: "found", search: "", indices: [0, 2] },
    { filter: "not_found", search: "", indices: [1] },
    { filter: "skipped", search: "", indices: [3] },
    { filter: "all", search: "  HEAT  ", indices: [0] },
    { filter: "all", search: "(1979)", indices: [2] },
    { filter: "all", search: "été", indices: [3] },
    { filter: "not_found", search: "heat", indices: [] },
    { filter: "all", search: "   ", indices: [0, 1, 2, 3] },
  ])("filter $filter with search '$search' shows $indices", ({ filter, search, indices }) => {
    expect(visibleIndices(entries, filter, search)).toEqual(indices);
  });
});

describe("buildRenameJobs", () => {
  it("makes jobs only for found entries with a new name, in the given order", () => {
    const overridden: PreviewEntry = { preview: preview("/m/same.mkv", "same.mkv"), status: "found", tmdbId: 5 };
    expect(buildRenameJobs([entries[2], entries[1], overridden, entries[0], entries[3]])).toEqual([
      { source_path: "/m/alien.mkv", target_name: "Alien (1979).mkv", nfo_meta: null },
      { source_path: "/m/heat.1995.mkv", target_name: "Heat (1995).mkv", nfo_meta: meta },
    ]);
  });

  it("gives no job for an empty selection", () => {
    expect(buildRenameJobs([])).toEqual([]);
  });
});

describe("selectedEntries", () => {
  it("keeps selection order and leaves out positions without an entry", () => {
    expect(selectedEntries(entries, [2, 9, 0])).toEqual([entries[2], entries[0]]);
  });
});
