import { Trash2 } from "lucide-react";
import { CloseFooter } from "../components/CloseFooter";
import { InsetBox } from "../components/InsetBox";
import { ModalDialog } from "../components/ModalDialog";
import { StatTile, type StatTileColor } from "../components/StatTile";
import { OutcomeBar } from "./OutcomeBar";
import type { RenameStats } from "./renameStats";
import { SuccessRing } from "./SuccessRing";
import { successPercent } from "./successRate";
import "./RenameStatisticsDialog.css";

const TILES: { key: keyof RenameStats; label: string; color: StatTileColor }[] = [
  { key: "processed", label: "Processed", color: "accent" },
  { key: "renamed", label: "Renamed", color: "success" },
  { key: "skipped", label: "Skipped", color: "warning" },
  { key: "errors", label: "Errors", color: "danger" },
  { key: "cleaned", label: "Cleaned", color: "text-secondary" },
];

export function RenameStatisticsDialog({ stats, onClose }: { stats: RenameStats; onClose: () => void }) {
  return (
    <ModalDialog open onClose={onClose} title="Rename Statistics" width="420px" footer={<CloseFooter onClose={onClose} />}>
      <div className="RenameStatistics__tiles">
        {TILES.map(({ key, label, color }) => (
          <StatTile key={key} value={stats[key]} label={label} color={color} />
        ))}
      </div>
      <SuccessRing percent={successPercent(stats.renamed, stats.processed)} />
      {stats.processed > 0 && <OutcomeBar stats={stats} />}
      {stats.cleaned > 0 && (
        <InsetBox className="RenameStatistics__cleaned">
          <span className="RenameStatistics__cleanedIcon">
            <Trash2 size={18} aria-hidden="true" />
          </span>
          <div>
            <div className="RenameStatistics__cleanedCount">{stats.cleaned} junk files</div>
            <div className="RenameStatistics__cleanedText">removed from folders</div>
          </div>
        </InsetBox>
      )}
    </ModalDialog>
  );
}
