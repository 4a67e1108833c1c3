import { saveCorrection, tmdbSearch } from "../ipc/commands";
import type { AppSettings, RenamePreview } from "../ipc/types";
import { requestPreviews } from "../previews/requestPreviews";
import { appliedPreview, rawStem } from "./overrideFields";

/** Searches TMDB for the trimmed title, with the trimmed year unless it is empty. */
export function searchTitle(title: string, year: string) {
  return tmdbSearch(title.trim(), year.trim());
}

/**
 * Stores the chosen movie for the file's stem, then previews the file afresh, as a scan would, so
 * that the stored choice drives the preview. A failing store rejects before the preview is asked for.
 */
export async function applyChoice(own: RenamePreview, settings: AppSettings, chosenId: number): Promise<RenamePreview> {
  await saveCorrection(rawStem(own.source_path), chosenId);
  const reply = await requestPreviews([own.source_path], settings);
  return appliedPreview(reply, own, chosenId);
}
