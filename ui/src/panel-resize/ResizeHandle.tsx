import type { MouseEvent } from "react";
import "./ResizeHandle.css";

/** The strip on a panel's left edge that a drag widens or narrows it by. */
export function ResizeHandle({ label, onMouseDown }: { label: string; onMouseDown: (event: MouseEvent) => void }) {
  return (
    <div className="ResizeHandle" role="separator" aria-orientation="vertical" aria-label={label} onMouseDown={onMouseDown} />
  );
}
