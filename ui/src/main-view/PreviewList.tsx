import { FileSearch } from "lucide-react";
import { EmptyState } from "../components/EmptyState";
import type { PreviewEntry } from "./model";
import { PreviewCard } from "./PreviewCard";
import "./PreviewList.css";

export interface PreviewListProps {
  entries: PreviewEntry[];
  visible: number[];
  selection: number[];
  onSelect: (index: number, toggle: boolean) => void;
  onOpenOverride: (index: number) => void;
}

export function PreviewList({ entries, visible, selection, onSelect, onOpenOverride }: PreviewListProps) {
  if (visible.length === 0) {
    return entries.length === 0 ? (
      <EmptyState icon={FileSearch} title="No files loaded" description="Use Browse Folder or Browse Files to get started." />
    ) : (
      <EmptyState icon={FileSearch} title="No entries match the current filter" description="Try adjusting the filter or search query." />
    );
  }
  const selected = new Set(selection);
  return (
    <div className="PreviewList" role="listbox" aria-label="Preview" aria-multiselectable="true">
      {visible.map((index) => (
        <PreviewCard
          key={index}
          entry={entries[index]}
          index={index}
          selected={selected.has(index)}
          onSelect={onSelect}
          onOpenOverride={onOpenOverride}
        />
      ))}
    </div>
  );
}
