import type { RenameJob } from "../ipc/types";
import { plural } from "../lib/plural";

/** "{N} file{s}", followed by " · {K} with NFO" when some jobs carry metadata. */
export function jobCountText(jobs: RenameJob[]): string {
  const withNfo = jobs.filter((job) => job.nfo_meta !== null).length;
  const nfo = withNfo > 0 ? ` · ${withNfo} with NFO` : "";
  return `${jobs.length} file${plural(jobs.length)}${nfo}`;
}
