import { getActiveFilters, previewRenames, previewRenamesTmdb } from "../ipc/commands";
import type { AppSettings, RenamePreview } from "../ipc/types";
import { DEFAULT_NAMING_PATTERN, trimmedApiKey } from "../settings/defaults";

/**
 * Previews new names for the paths with the active learned words: from TMDB when a key is set,
 * locally otherwise. A failing word list counts as empty; a failing preview rejects.
 */
export async function requestPreviews(paths: string[], settings: AppSettings): Promise<RenamePreview[]> {
  const learnedFilters = await getActiveFilters().catch((): string[] => []);
  const pattern = settings.naming_pattern || DEFAULT_NAMING_PATTERN;
  const apiKey = trimmedApiKey(settings);
  const request = { paths, learnedFilters, pattern };
  return apiKey === "" ? previewRenames(request) : previewRenamesTmdb(request, apiKey);
}
