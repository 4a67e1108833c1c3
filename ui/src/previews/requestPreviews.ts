import { getActiveFilters, previewRenames, previewRenamesTmdb } from "../ipc/commands";
import type { AppSettings, RenamePreview } from "../ipc/types";
import { DEFAULT_NAMING_PATTERN, trimmedApiKey } from "../settings/defaults";

/** The active learned words; a failing word list counts as empty, so this never rejects. */
export function activeFilters(): Promise<string[]> {
  return getActiveFilters().catch((): string[] => []);
}

/**
 * Previews new names for the paths with the active learned words: from TMDB when a key is set,
 * locally otherwise. The words are asked for here unless the caller has asked for them already;
 * a failing preview rejects.
 */
export async function requestPreviews(
  paths: string[],
  settings: AppSettings,
  words: Promise<string[]> = activeFilters(),
): Promise<RenamePreview[]> {
  const learnedFilters = await words;
  const pattern = settings.naming_pattern || DEFAULT_NAMING_PATTERN;
  const apiKey = trimmedApiKey(settings);
  const request = { paths, learnedFilters, pattern };
  return apiKey === "" ? previewRenames(request) : previewRenamesTmdb(request, apiKey);
}
