import type { ChipColor } from "../components/Chip";
import type { HealthIssue } from "../ipc/types";

export type KindFilter = "all" | string;

export const HEALTH_KINDS: { kind: string; label: string; color: ChipColor }[] = [
  { kind: "missing_nfo", label: "Missing NFO", color: "warning" },
  { kind: "edition_tag", label: "Edition Tag", color: "accent" },
  { kind: "suspected_duplicate", label: "Suspected Duplicate", color: "danger" },
];

/** A kind outside the table shows its own text in the muted colour. */
export function kindLook(kind: string): { label: string; color: ChipColor } {
  return HEALTH_KINDS.find((known) => known.kind === kind) ?? { label: kind, color: "muted" };
}

export function passesFilter(issue: HealthIssue, filter: KindFilter): boolean {
  return filter === "all" || issue.kind === filter;
}
