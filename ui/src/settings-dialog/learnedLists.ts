import type { PatternEntry } from "../ipc/types";

export type PatternRow = [word: string, entry: PatternEntry];

export interface LearnedLists {
  pending: PatternRow[];
  active: PatternRow[];
  protectedWords: PatternRow[];
}

/** The tab's three lists, each sorted by the page's locale collation; a word may stand in several. */
export function learnedLists(patterns: Record<string, PatternEntry>): LearnedLists {
  const rows = Object.entries(patterns).sort(([a], [b]) => a.localeCompare(b));
  return {
    pending: rows.filter(([, entry]) => entry.pending),
    active: rows.filter(([, entry]) => entry.active && !entry.pending),
    protectedWords: rows.filter(([, entry]) => entry.protected),
  };
}
