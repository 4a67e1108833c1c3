/** The counters of renaming work; they start at 0 and only grow while the page lives. */
export interface RenameStats {
  processed: number;
  renamed: number;
  skipped: number;
  errors: number;
  cleaned: number;
}

export const EMPTY_STATS: RenameStats = { processed: 0, renamed: 0, skipped: 0, errors: 0, cleaned: 0 };
