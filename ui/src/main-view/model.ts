// The main view's records and the pure steps over them.
import type { RenameJob, RenamePreview } from "../ipc/types";
import type { EntryStatus, PreviewEntry } from "../previews/previewEntry";

export type EntryFilter = "all" | EntryStatus;

export type BusyState = "idle" | "scanning" | "previewing" | "cleaning" | "renaming" | "undoing";

/** A request to scroll the list to the entry at a position; every request is a new object. */
export interface ScrollRequest {
  index: number;
}

/** A preview whose suggestion is the file's own name found nothing to change. */
export function toPreviewEntries(previews: RenamePreview[]): PreviewEntry[] {
  return previews.map((preview) => ({
    preview,
    status: preview.suggested_name === preview.original_name ? "not_found" : "found",
    tmdbId: preview.tmdb_id ?? null,
  }));
}

/** Positions, ascending, of the entries that pass the status filter and the search text. */
export function visibleIndices(entries: PreviewEntry[], filter: EntryFilter, search: string): number[] {
  const needle = search.trim().toLowerCase();
  const indices: number[] = [];
  entries.forEach((entry, index) => {
    if (filter !== "all" && entry.status !== filter) return;
    if (
      needle !== "" &&
      !entry.preview.original_name.toLowerCase().includes(needle) &&
      !entry.preview.suggested_name.toLowerCase().includes(needle)
    ) {
      return;
    }
    indices.push(index);
  });
  return indices;
}

/** The entries at the selection's positions, in selection order; stale positions are left out. */
export function selectedEntries(entries: PreviewEntry[], selection: number[]): PreviewEntry[] {
  return selection.flatMap((index) => (index < entries.length ? [entries[index]] : []));
}

/** One job per found entry whose suggestion differs from its name, in the given order. */
export function buildRenameJobs(entries: PreviewEntry[]): RenameJob[] {
  return entries
    .filter(({ status, preview }) => status === "found" && preview.suggested_name !== preview.original_name)
    .map(({ preview }) => ({
      source_path: preview.source_path,
      target_name: preview.suggested_name,
      nfo_meta: preview.nfo_meta ?? null,
    }));
}

export function countByStatus(entries: PreviewEntry[]): Record<EntryStatus, number> {
  const counts = { found: 0, not_found: 0, skipped: 0 };
  for (const entry of entries) counts[entry.status] += 1;
  return counts;
}
