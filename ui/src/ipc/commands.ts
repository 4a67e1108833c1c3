// One typed binding per command the page calls. Keys whose value is absent stay out of the
// argument object, so the native reader sees "no value" rather than an empty text.
import { invokeCommand, type CommandArgs } from "./invokeCommand";
import type {
  AppSettings,
  CollectionHealth,
  PatternEntry,
  RenameJob,
  RenamePreview,
  RenameResult,
  TmdbImages,
  TmdbSearchResult,
  VideoFile,
} from "./types";

function withoutAbsent(args: Record<string, unknown>): CommandArgs {
  return Object.fromEntries(Object.entries(args).filter(([, value]) => value !== undefined));
}

export interface PreviewRequest {
  paths: string[];
  learnedFilters: string[];
  pattern: string;
}

export const getSettings = () => invokeCommand<AppSettings>("get_settings");

export const saveSettings = (settings: AppSettings) =>
  invokeCommand<null>("save_settings", { settings });

export const updateCrashDiagnostics = (settings: AppSettings) =>
  invokeCommand<null>("update_crash_diagnostics", { settings });

export const captureException = (message: string, context?: string) =>
  invokeCommand<null>("capture_exception", withoutAbsent({ message, context }));

export const scanFolder = (path: string) => invokeCommand<VideoFile[]>("scan_folder", { path });

export const getActiveFilters = () => invokeCommand<string[]>("get_active_filters");

export const previewRenames = ({ paths, learnedFilters, pattern }: PreviewRequest) =>
  invokeCommand<RenamePreview[]>("preview_renames", { paths, learnedFilters, pattern });

export const previewRenamesTmdb = (
  { paths, learnedFilters, pattern }: PreviewRequest,
  tmdbApiKey: string,
) =>
  invokeCommand<RenamePreview[]>("preview_renames_tmdb", {
    paths,
    learnedFilters,
    pattern,
    tmdbApiKey,
  });

export const renameFiles = (jobs: RenameJob[]) =>
  invokeCommand<RenameResult[]>("rename_files", { jobs, batch: jobs.length > 1 });

export const refreshMediaServer = () => invokeCommand<null>("refresh_media_server");

export const tmdbSearch = (query: string, year?: string) =>
  invokeCommand<TmdbSearchResult[]>(
    "tmdb_search",
    withoutAbsent({ query, year: year === "" ? undefined : year }),
  );

export const tmdbImages = (movieId: number) => invokeCommand<TmdbImages>("tmdb_images", { movieId });

export const saveCorrection = (rawStem: string, tmdbId: number) =>
  invokeCommand<null>("save_correction", { rawStem, tmdbId });

export const scanHealth = (path: string) => invokeCommand<CollectionHealth>("scan_health", { path });

export const allPatterns = () => invokeCommand<Record<string, PatternEntry>>("all_patterns");

export const confirmPromotion = (word: string) => invokeCommand<null>("confirm_promotion", { word });

export const rejectPromotion = (word: string) => invokeCommand<null>("reject_promotion", { word });

export const addProtected = (word: string) => invokeCommand<boolean>("add_protected", { word });

export const removeProtected = (word: string) => invokeCommand<null>("remove_protected", { word });

export const addManual = (word: string) => invokeCommand<boolean>("add_manual", { word });

export const removeFilter = (word: string) => invokeCommand<null>("remove_filter", { word });

// The four below have no native command yet; the shell answers "Command {} not found", which the
// main view ignores at start and for Set Default and shows for Undo Last and Clean.

export const setDefaultFolder = (path: string) => invokeCommand<null>("set_default_folder", { path });

export const getDefaultFolder = () => invokeCommand<string | null>("get_default_folder");

export const undoLast = () => invokeCommand<null>("undo_last");

export const cleanFolders = (path: string) => invokeCommand<number>("clean_folders", { path });
