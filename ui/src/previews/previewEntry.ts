// The entry the page holds for each preview: the main view's list and the override dialog share it.
import type { RenamePreview } from "../ipc/types";

export type EntryStatus = "found" | "not_found" | "skipped";

export interface PreviewEntry {
  preview: RenamePreview;
  status: EntryStatus;
  tmdbId: number | null;
}
