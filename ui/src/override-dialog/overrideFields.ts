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
 * reply is empty. A preview of the chosen movie is taken as it is. One that names another movie
 * (previewed without a key, or the chosen movie's details could not be fetched) loses its
 * metadata, so that no NFO is written for the movie the user rejected.
 */
export function appliedPreview(reply: RenamePreview[], own: RenamePreview, chosenId: number): RenamePreview {
  const preview = reply[0] ?? own;
  return preview.tmdb_id === chosenId ? preview : { ...preview, nfo_meta: null };
}
