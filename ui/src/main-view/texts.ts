// Every text the main view writes into its status line and log.
import { plural } from "../lib/plural";

export const STATUS_READY = "Ready";
export const STATUS_SCANNING = "Scanning folder…";
export const STATUS_LOOKING_UP = "Looking up titles on TMDB…";
export const STATUS_BUILDING = "Building previews…";
export const STATUS_NO_VIDEO = "No video files found.";
export const STATUS_SCAN_ERROR = "Error during scan.";
export const STATUS_CLEANING = "Cleaning folders…";
export const STATUS_NOTHING_TO_RENAME = "Nothing to rename.";
export const STATUS_UNDOING = "Undoing last rename…";
export const STATUS_UNDO_DONE = "Undo complete.";
export const LOG_UNDO_DONE = "Undo completed";

export const scanReadyText = (files: number, matched: number, unmatched: number) =>
  `Ready — ${files} file${plural(files)} found · ${matched} matched · ${unmatched} unmatched`;

export const scanLogText = (folder: string, files: number, matched: number) =>
  `Scanned ${folder}: ${files} files, ${matched} matched`;

export const filesSelectedText = (files: number) => `Ready — ${files} file${plural(files)} selected`;

export const defaultFolderLogText = (folder: string) => `Default folder set: ${folder}`;

export const cleanedText = (files: number) => `Cleaned ${files} junk file${plural(files)}`;

export const renamingText = (jobs: number) => `Renaming ${jobs} file${plural(jobs)}…`;

/** The log line of a rejected rename or clean step of the Rename flow. */
export const renameErrorLogText = (error: string) => `Error: ${error}`;

/** Which Rename button started the flow: the one with the clean step after the renames, or the other. */
export type CleanMark = "plain" | "with-clean";

/** The completion text of a rename: "Done — {S} renamed[, {F} failed][ (+ cleaned)]". */
export function completionText(renamed: number, failed: number, cleaned: boolean): string {
  const failures = failed > 0 ? `, ${failed} failed` : "";
  return `Done — ${renamed} renamed${failures}${cleaned ? " (+ cleaned)" : ""}`;
}

/** A media-server type as shown: its first letter in upper case ("plex" gives "Plex"). */
export function serverLabel(serverType: string): string {
  return serverType.charAt(0).toUpperCase() + serverType.slice(1);
}

export const refreshingText = (server: string) => `Refreshing ${server} library…`;
export const refreshedText = (done: string, server: string) => `${done} · ${server} library updated`;
export const refreshFailedText = (done: string, server: string) => `${done} · ${server} refresh failed`;
