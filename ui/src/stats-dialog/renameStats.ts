/** The counters of renaming work; they start at 0 and only grow while the page lives. */
export interface RenameStats {
  processed: number;
  renamed: number;
  skipped: number;
  errors: number;
  cleaned: number;
}

export const EMPTY_STATS: RenameStats = { processed: 0, renamed: 0, skipped: 0, errors: 0, cleaned: 0 };

/** The counters after a batch whose results hold `renamed` successes and `failed` failures. */
export function countRenamed(stats: RenameStats, renamed: number, failed: number): RenameStats {
  return {
    ...stats,
    processed: stats.processed + renamed + failed,
    renamed: stats.renamed + renamed,
    errors: stats.errors + failed,
  };
}

export function countCleaned(stats: RenameStats, removed: number): RenameStats {
  return { ...stats, cleaned: stats.cleaned + removed };
}
