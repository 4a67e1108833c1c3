import { memo, type MouseEvent, type Ref } from "react";
import { Folder } from "lucide-react";
import { Chip, type ChipColor } from "../components/Chip";
import { classNames } from "../components/classNames";
import { withoutLastExtension } from "../lib/fileNames";
import type { EntryStatus, PreviewEntry } from "../previews/previewEntry";
import "./PreviewCard.css";

const STATUS_CHIPS: Record<EntryStatus, { label: string; color: ChipColor }> = {
  found: { label: "Matched", color: "success" },
  not_found: { label: "No Match", color: "danger" },
  skipped: { label: "Skipped", color: "warning" },
};

const LOW_CONFIDENCE_BELOW = 60;
const HIGH_CONFIDENCE_FROM = 80;

function confidenceColor(confidence: number): ChipColor {
  if (confidence >= HIGH_CONFIDENCE_FROM) return "success";
  if (confidence >= LOW_CONFIDENCE_BELOW) return "warning";
  return "danger";
}

export function isLowConfidence(confidence: number): boolean {
  return confidence > 0 && confidence < LOW_CONFIDENCE_BELOW;
}

export interface PreviewCardProps {
  ref?: Ref<HTMLDivElement>;
  entry: PreviewEntry;
  index: number;
  /** Place among the shown entries, from 1, and their number, for assistive technology. */
  position: number;
  count: number;
  selected: boolean;
  onSelect: (index: number, toggle: boolean) => void;
  onOpenOverride: (index: number) => void;
}

/** One entry of the list: the optional low-confidence banner above its card. */
export const PreviewCard = memo(function PreviewCard({
  ref,
  entry,
  index,
  position,
  count,
  selected,
  onSelect,
  onOpenOverride,
}: PreviewCardProps) {
  const { preview, status, tmdbId } = entry;
  const statusChip = STATUS_CHIPS[status];
  const changed = preview.suggested_name !== preview.original_name;
  const openOverride = () => onOpenOverride(index);
  // Ctrl+click toggles as list views on this desktop do; Alt+click, which the window manager may
  // take for itself, toggles too.
  const select = (event: MouseEvent) => onSelect(index, event.ctrlKey || event.altKey);

  return (
    <div className="PreviewEntry" ref={ref}>
      {isLowConfidence(preview.confidence) && (
        <div className="PreviewEntry__banner" onDoubleClick={openOverride}>
          Review suggested — low confidence match
        </div>
      )}
      <div
        className={classNames("PreviewCard", `PreviewCard--${status}`, selected && "PreviewCard--selected")}
        role="option"
        aria-selected={selected}
        aria-posinset={position}
        aria-setsize={count}
        onClick={select}
        onDoubleClick={openOverride}
      >
        <div className="PreviewCard__row">
          <Chip color={statusChip.color}>{statusChip.label}</Chip>
          {preview.confidence > 0 && (
            <Chip color={confidenceColor(preview.confidence)}>{`${preview.confidence}%`}</Chip>
          )}
          {tmdbId !== null && <span className="PreviewCard__tmdb">{`TMDB ${tmdbId}`}</span>}
        </div>
        <div className="PreviewCard__names">
          <div className="PreviewCard__original">{preview.original_name}</div>
          {changed ? (
            <div className="PreviewCard__suggested">
              <span className="PreviewCard__arrow">→</span> {preview.suggested_name}
            </div>
          ) : (
            <div className="PreviewCard__unchanged">(no change)</div>
          )}
        </div>
        <div className="PreviewCard__footer">
          <span className="PreviewCard__folder">
            <Folder size={10} className="PreviewCard__folderIcon" />
            <span className="PreviewCard__folderName">{`${withoutLastExtension(preview.suggested_name)}/`}</span>
          </span>
          {preview.detected_year !== null && <span>{preview.detected_year}</span>}
          {preview.clean_query !== "" && (
            <span className="PreviewCard__query">{`"${preview.clean_query}"`}</span>
          )}
        </div>
      </div>
    </div>
  );
});
