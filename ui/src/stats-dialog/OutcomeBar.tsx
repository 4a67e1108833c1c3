import type { RenameStats } from "./renameStats";
import "./OutcomeBar.css";

type SegmentColor = "success" | "warning" | "danger";

interface BarSegmentProps {
  value: number;
  max: number;
  color: SegmentColor;
  className?: string;
}

/** A part of the bar as wide as its share; a zero share is not drawn. */
function BarSegment({ value, max, color, className }: BarSegmentProps) {
  const width = max > 0 ? (value / max) * 100 : 0;
  if (width <= 0) return null;
  return (
    <span
      className={`BarSegment BarSegment--${color}${className ? ` ${className}` : ""}`}
      data-segment={color}
      style={{ width: `${width}%` }}
    />
  );
}

const LEGEND: { key: "renamed" | "skipped" | "errors"; label: string; color: SegmentColor }[] = [
  { key: "renamed", label: "Renamed", color: "success" },
  { key: "skipped", label: "Skipped", color: "warning" },
  { key: "errors", label: "Errors", color: "danger" },
];

export function OutcomeBar({ stats }: { stats: RenameStats }) {
  return (
    <div className="OutcomeBar">
      <div className="OutcomeBar__header">
        <span className="OutcomeBar__title">Outcome Breakdown</span>
        <span className="OutcomeBar__total">{stats.processed} files</span>
      </div>
      <div className="OutcomeBar__track" role="img" aria-label="Outcome Breakdown">
        <BarSegment value={stats.renamed} max={stats.processed} color="success" className="BarSegment--first" />
        <BarSegment value={stats.skipped} max={stats.processed} color="warning" />
        <BarSegment value={stats.errors} max={stats.processed} color="danger" className="BarSegment--last" />
      </div>
      <div className="OutcomeBar__legend">
        {LEGEND.map(({ key, label, color }) => (
          <span key={key} className="OutcomeBar__legendItem">
            <span className={`OutcomeBar__swatch OutcomeBar__swatch--${color}`} />
            {`${label} ${stats[key]}`}
          </span>
        ))}
      </div>
    </div>
  );
}
