// The override dialog's starting texts and what an applied choice stores and shows.
import type { RenamePreview } from "../ipc/types";
import { fileNameOf, withoutLastExtension } from "../lib/fileNames";

/** The title to search for at first: the clean query, or the file name less its extension. */
export function initialTitle(preview: RenamePreview): string {
  return preview.clean_query !== "" ? preview.clean_query : withoutLastExtension(preview.original_name);
}

export function initialYear(preview: RenamePreview): string {
  return preview.detected_year ?? "";
}

/** The file's stem as the corrections store keys it: its name less its extension, not cleaned. */
export function rawStem(sourcePath: string): string {
  return withoutLastExtension(fileNameOf(sourcePath));
}

/**
 * The preview an override puts in place: the first of the fresh reply, or the entry's own when the
 * reply is empty. Its metadata comes from the engine's own match; when that names another movie
 * than the chosen one it is dropped, so that no NFO is written for the movie the user rejected.
 */
export function appliedPreview(reply: RenamePreview[], own: RenamePreview, chosenId: number): RenamePreview {
  const preview = reply[0] ?? own;
  if (preview.nfo_meta !== null && preview.nfo_meta.tmdb_id !== chosenId) return { ...preview, nfo_meta: null };
  return preview;
}
