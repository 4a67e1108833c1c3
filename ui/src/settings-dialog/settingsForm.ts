// The General tab's form: how it is filled from the stored record and what Save sends.
import type { AppSettings } from "../ipc/types";
import { DEFAULT_NAMING_PATTERN } from "../settings/defaults";

export const DEFAULT_IMAGE_LIMIT = 40;
export const IMAGE_LIMIT_OPTIONS = [20, 40, 60, 100];

export interface SettingsForm {
  tmdbKey: string;
  tmdbImageLimit: number;
  pattern: string;
  generateNfo: boolean;
  colorMode: string;
  crashDiagnosticsEnabled: boolean;
  /** Shown in the disabled media-server section; a save never sends a connection. */
  mediaServerType: string;
}

export const INITIAL_FORM: SettingsForm = {
  tmdbKey: "",
  tmdbImageLimit: DEFAULT_IMAGE_LIMIT,
  pattern: DEFAULT_NAMING_PATTERN,
  generateNfo: false,
  colorMode: "dark",
  crashDiagnosticsEnabled: false,
  mediaServerType: "none",
};

/** The form as a stored record fills it; missing values keep the initial ones. */
export function formFromSettings(settings: Partial<AppSettings>): SettingsForm {
  return {
    tmdbKey: settings.tmdb_api_key ?? INITIAL_FORM.tmdbKey,
    tmdbImageLimit: settings.tmdb_image_limit || DEFAULT_IMAGE_LIMIT,
    pattern: settings.naming_pattern || DEFAULT_NAMING_PATTERN,
    generateNfo: settings.generate_nfo ?? false,
    colorMode: settings.color_mode ?? INITIAL_FORM.colorMode,
    crashDiagnosticsEnabled: settings.crash_diagnostics_enabled ?? false,
    mediaServerType: "none",
  };
}

/** The record Save sends, keys in the record's order; the media-server connection is cleared. */
export function settingsFromForm(form: SettingsForm): AppSettings {
  const pattern = form.pattern.trim();
  return {
    tmdb_api_key: form.tmdbKey.trim(),
    tmdb_image_limit: Math.max(1, form.tmdbImageLimit || DEFAULT_IMAGE_LIMIT),
    naming_pattern: pattern === "" ? DEFAULT_NAMING_PATTERN : pattern,
    generate_nfo: form.generateNfo,
    media_server: null,
    color_mode: form.colorMode,
    crash_diagnostics_enabled: form.crashDiagnosticsEnabled,
  };
}

/** The file name a sample movie would get: only the first of each token is filled, nothing cleaned. */
export function namingPreview(pattern: string): string {
  const source = pattern === "" ? DEFAULT_NAMING_PATTERN : pattern;
  return `${source.replace("{title}", "Inception").replace("{year}", "2010")}.mkv`;
}
