import { saveCorrection, tmdbSearch } from "../ipc/commands";
import type { AppSettings, RenamePreview } from "../ipc/types";
import { requestPreviews } from "../main-view/requestPreviews";
import { appliedPreview, rawStem } from "./overrideFields";

/** Searches TMDB for the trimmed title, with the trimmed year unless it is empty. */
export function searchTitle(title: string, year: string) {
  return tmdbSearch(title.trim(), year.trim());
}

/**
 * Previews the file afresh, as a scan would, then stores the chosen movie for its stem without
 * waiting for the store. A failing preview rejects before anything is stored.
 */
export async function applyChoice(own: RenamePreview, settings: AppSettings, chosenId: number): Promise<RenamePreview> {
  const reply = await requestPreviews([own.source_path], settings);
  saveCorrection(rawStem(own.source_path), chosenId).catch(() => {});
  return appliedPreview(reply, own, chosenId);
}
