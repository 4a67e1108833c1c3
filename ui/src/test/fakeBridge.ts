// A stand-in for the shell's page bridge: commands answer from a handler table, unknown names are
// rejected the way the shell rejects them, and every call is recorded.
import type { AppSettings, NfoMeta, RenamePreview, VideoFile } from "../ipc/types";
import { DEFAULT_SETTINGS } from "../settings/defaults";

export type Handler = (args: Record<string, unknown>) => unknown;

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface FakeBridge {
  calls: RecordedCall[];
  handlers: Record<string, Handler>;
  callsOf(cmd: string): Record<string, unknown>[];
  /** Queues the file dialog's next answers, one per opening. */
  answerDialog(...answers: (string | string[] | null)[]): void;
}

export function installFakeBridge(handlers: Record<string, Handler> = {}): FakeBridge {
  const dialogAnswers: (string | string[] | null)[] = [];
  const bridge: FakeBridge = {
    calls: [],
    handlers: {
      get_settings: () => DEFAULT_SETTINGS,
      get_active_filters: () => [],
      "plugin:dialog|open": () => (dialogAnswers.length > 0 ? dialogAnswers.shift() : null),
      ...handlers,
    },
    callsOf: (cmd) => bridge.calls.filter((call) => call.cmd === cmd).map((call) => call.args),
    answerDialog: (...answers) => dialogAnswers.push(...answers),
  };
  window.__TARNWICK__ = {
    invoke: async (cmd, payload) => {
      const args = payload as Record<string, unknown>;
      bridge.calls.push({ cmd, args });
      const handler = bridge.handlers[cmd];
      if (!handler) throw `Command ${cmd} not found`;
      return handler(args);
    },
  };
  return bridge;
}

/** A promise with its settle functions, for holding a command's answer back. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export function videoFile(path: string): VideoFile {
  const filename = path.slice(path.lastIndexOf("/") + 1);
  const dot = filename.lastIndexOf(".");
  return { path, filename, stem: filename.slice(0, dot), ext: filename.slice(dot + 1), size_bytes: 1 };
}

export function preview(path: string, suggested: string, extra: Partial<RenamePreview> = {}): RenamePreview {
  return {
    source_path: path,
    original_name: path.slice(path.lastIndexOf("/") + 1),
    suggested_name: suggested,
    clean_query: "",
    detected_year: null,
    tmdb_id: null,
    confidence: 0,
    nfo_meta: null,
    ...extra,
  };
}

export function nfoMeta(extra: Partial<NfoMeta> = {}): NfoMeta {
  return {
    title: "Heat",
    year: "1995",
    plot: "A thief and a detective.",
    rating: 7.9,
    runtime: 170,
    genres: ["Crime", "Drama"],
    director: "Michael Mann",
    cast: ["Al Pacino", "Robert De Niro"],
    tmdb_id: 949,
    poster_url: "https://image.tmdb.org/t/p/w500/heat.jpg",
    ...extra,
  };
}

export function settingsWith(extra: Partial<AppSettings>): AppSettings {
  return { ...DEFAULT_SETTINGS, ...extra };
}

export function stubSystemScheme(scheme: "light" | "dark") {
  window.matchMedia = (query: string) =>
    ({
      matches: query === "(prefers-color-scheme: light)" && scheme === "light",
      media: query,
    }) as MediaQueryList;
}
