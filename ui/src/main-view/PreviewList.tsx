import { useLayoutEffect, useMemo, useRef } from "react";
import { FileSearch } from "lucide-react";
import { EmptyState } from "../components/EmptyState";
import type { PreviewEntry } from "../previews/previewEntry";
import type { ScrollRequest } from "./model";
import { PreviewCard, isLowConfidence } from "./PreviewCard";
import { useVirtualRows } from "./useVirtualRows";
import "./PreviewList.css";

// A card with two name lines; the banner adds its own height. Measured heights replace these.
const CARD_HEIGHT_ESTIMATE_PX = 90;
const BANNER_HEIGHT_ESTIMATE_PX = 27;

function estimateHeight(entry: PreviewEntry): number {
  return CARD_HEIGHT_ESTIMATE_PX + (isLowConfidence(entry.preview.confidence) ? BANNER_HEIGHT_ESTIMATE_PX : 0);
}

export interface PreviewListProps {
  entries: PreviewEntry[];
  visible: number[];
  selection: number[];
  /** The entry to scroll into view; each new request scrolls once, if the entry is shown then. */
  scrollRequest: ScrollRequest | null;
  onSelect: (index: number, toggle: boolean) => void;
  onOpenOverride: (index: number) => void;
}

/** The scrolling list area; only the cards near its viewport are in the document. */
export function PreviewList({ entries, visible, selection, scrollRequest, onSelect, onOpenOverride }: PreviewListProps) {
  const shown = useMemo(() => visible.map((index) => entries[index]), [entries, visible]);
  const rows = useVirtualRows(shown, estimateHeight);
  const selected = useMemo(() => new Set(selection), [selection]);

  const { scrollToRow } = rows;
  const handledRequest = useRef<ScrollRequest | null>(null);
  useLayoutEffect(() => {
    if (scrollRequest === null || scrollRequest === handledRequest.current) return;
    handledRequest.current = scrollRequest;
    const row = visible.indexOf(scrollRequest.index);
    if (row >= 0) scrollToRow(row);
  }, [scrollRequest, visible, scrollToRow]);

  return (
    <div className="PreviewList" ref={rows.scrollRef} onScroll={rows.onScroll}>
      {visible.length === 0 ? (
        entries.length === 0 ? (
          <EmptyState icon={FileSearch} title="No files loaded" description="Use Browse Folder or Browse Files to get started." />
        ) : (
          <EmptyState icon={FileSearch} title="No entries match the current filter" description="Try adjusting the filter or search query." />
        )
      ) : (
        <div
          className="PreviewList__rows"
          role="listbox"
          aria-label="Preview"
          aria-multiselectable="true"
          style={{ paddingTop: rows.spaceBefore, paddingBottom: rows.spaceAfter }}
        >
          {visible.slice(rows.start, rows.end).map((index, offset) => (
            <PreviewCard
              key={index}
              ref={rows.measure(entries[index])}
              entry={entries[index]}
              index={index}
              position={rows.start + offset + 1}
              count={visible.length}
              selected={selected.has(index)}
              onSelect={onSelect}
              onOpenOverride={onOpenOverride}
            />
          ))}
        </div>
      )}
    </div>
  );
}
