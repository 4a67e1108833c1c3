// Records exchanged with the native side, keyed exactly as their JSON forms.

export type ServerType = "plex" | "jellyfin" | "emby" | "kodi";

export interface MediaServerConfig {
  server_type: ServerType;
  url: string;
  token: string;
}

export interface AppSettings {
  tmdb_api_key: string;
  tmdb_image_limit: number;
  naming_pattern: string;
  generate_nfo: boolean;
  media_server: MediaServerConfig | null;
  color_mode: string;
  crash_diagnostics_enabled: boolean;
}

export interface VideoFile {
  path: string;
  filename: string;
  stem: string;
  ext: string;
  size_bytes: number;
}

export interface NfoMeta {
  title: string;
  year: string;
  plot: string;
  rating: number | null;
  runtime: number;
  genres: string[];
  director: string;
  cast: string[];
  tmdb_id: number;
  poster_url: string | null;
}

export interface RenamePreview {
  source_path: string;
  original_name: string;
  suggested_name: string;
  clean_query: string;
  detected_year: string | null;
  tmdb_id: number | null;
  confidence: number;
  nfo_meta: NfoMeta | null;
}

export interface RenameJob {
  source_path: string;
  target_name: string;
  nfo_meta: NfoMeta | null;
}

export interface RenameResult {
  source_path: string;
  success: boolean;
  error: string | null;
  new_path: string | null;
  nfo_written: boolean;
}

export interface TmdbSearchResult {
  id: number;
  title: string;
  year: string;
  rating: number | null;
}

export interface TmdbImages {
  posters: string[];
  backdrops: string[];
}

export interface PatternEntry {
  count: number;
  active: boolean;
  protected: boolean;
  pending: boolean;
}

export interface HealthIssue {
  kind: string;
  path: string;
  detail: string;
}

export interface CollectionHealth {
  total_files: number;
  issues: HealthIssue[];
}
