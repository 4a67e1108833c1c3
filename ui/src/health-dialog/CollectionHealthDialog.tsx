import { FolderOpen, HeartPulse } from "lucide-react";
import { Button } from "../components/Button";
import { Chip } from "../components/Chip";
import { CloseFooter } from "../components/CloseFooter";
import { EmptyState } from "../components/EmptyState";
import { InsetBox } from "../components/InsetBox";
import { ModalDialog } from "../components/ModalDialog";
import { StatTile } from "../components/StatTile";
import type { CollectionHealth, HealthIssue } from "../ipc/types";
import { fileNameOf } from "../lib/fileNames";
import { HEALTH_KINDS, kindLook, passesFilter, type KindFilter } from "./healthKinds";
import { useHealthScan } from "./useHealthScan";
import "./CollectionHealthDialog.css";

export interface CollectionHealthDialogProps {
  folder: string | null;
  onJumpToFile: (path: string) => void;
  onClose: () => void;
}

function IssueRow({ issue, onJump }: { issue: HealthIssue; onJump: () => void }) {
  const { label, color } = kindLook(issue.kind);
  return (
    <InsetBox className="HealthIssue">
      <Chip color={color} size="sm">
        {label}
      </Chip>
      <div className="HealthIssue__text">
        <div className="HealthIssue__name">{fileNameOf(issue.path)}</div>
        <div className="HealthIssue__detail">{issue.detail}</div>
      </div>
      <Button variant="ghost" size="sm" type="button" className="HealthIssue__jump" onClick={onJump}>
        Go to file
      </Button>
    </InsetBox>
  );
}

interface ReportProps {
  report: CollectionHealth;
  filter: KindFilter;
  onToggleKind: (kind: string) => void;
  onJump: (path: string) => void;
}

function Report({ report, filter, onToggleKind, onJump }: ReportProps) {
  const shown = report.issues.filter((issue) => passesFilter(issue, filter));
  return (
    <>
      <div className="CollectionHealth__summary">
        <StatTile className="CollectionHealth__total" value={report.total_files} label="Total Files" />
        {HEALTH_KINDS.map(({ kind, label, color }) => (
          <Chip key={kind} color={color} size="md" active={filter === kind} onClick={() => onToggleKind(kind)}>
            {`${label} (${report.issues.filter((issue) => issue.kind === kind).length})`}
          </Chip>
        ))}
      </div>
      {shown.length === 0 ? (
        report.issues.length === 0 ? (
          <EmptyState icon={HeartPulse} title="No issues found" description="Your collection looks healthy." />
        ) : (
          <EmptyState icon={HeartPulse} title="No issues in this category" description="Try a different filter." />
        )
      ) : (
        <div className="CollectionHealth__issues">
          {shown.map((issue, index) => (
            <IssueRow key={`${index}:${issue.kind}:${issue.path}`} issue={issue} onJump={() => onJump(issue.path)} />
          ))}
        </div>
      )}
    </>
  );
}

export function CollectionHealthDialog({ folder, onJumpToFile, onClose }: CollectionHealthDialogProps) {
  const { report, scanning, error, filter, scan, toggleKind } = useHealthScan();

  const jump = (path: string) => {
    onJumpToFile(path);
    onClose();
  };


  return (
    <ModalDialog open onClose={onClose} title="Collection Health" width="720px" footer={<CloseFooter onClose={onClose} />}>
      {folder === null ? (
        <EmptyState icon={FolderOpen} title="No folder selected" description="Open a folder first, then scan its health." />
      ) : (
        <>
          <div className="CollectionHealth__scanRow">
            <Button variant="secondary" size="sm" type="button" disabled={scanning} onClick={() => void scan(folder)}>
              {scanning ? "Scanning..." : report !== null ? "Re-scan" : "Scan Folder"}
            </Button>
            <span className="CollectionHealth__folder" title={folder}>
              {folder}
            </span>
          </div>
          {error !== null && <div className="CollectionHealth__error">{error}</div>}
          {report !== null && <Report report={report} filter={filter} onToggleKind={toggleKind} onJump={jump} />}
        </>
      )}
    </ModalDialog>
  );
}
