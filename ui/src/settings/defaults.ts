import type { AppSettings } from "../ipc/types";

export const DEFAULT_NAMING_PATTERN = "{title} ({year})";

/** What the page assumes until the stored settings answer. */
export const DEFAULT_SETTINGS: AppSettings = {
  tmdb_api_key: "",
  tmdb_image_limit: 40,
  naming_pattern: DEFAULT_NAMING_PATTERN,
  generate_nfo: false,
  media_server: null,
  color_mode: "dark",
  crash_diagnostics_enabled: false,
};

/** The TMDB key as sent to the native side: trimmed; empty means none. */
export function trimmedApiKey(settings: AppSettings): string {
  return (settings.tmdb_api_key ?? "").trim();
}
