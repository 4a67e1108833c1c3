import { useState } from "react";
import { ArrowRight, ChevronDown, ChevronRight, FileText } from "lucide-react";
import { CloseFooter } from "../components/CloseFooter";
import { CodeBlock } from "../components/CodeBlock";
import { InsetBox } from "../components/InsetBox";
import { ModalDialog } from "../components/ModalDialog";
import type { RenameJob } from "../ipc/types";
import { fileNameOf } from "../lib/fileNames";
import { nfoPreviewText } from "../nfo-panel/nfoPreviewText";
import { jobCountText } from "./dryRunTexts";
import "./DryRunSummaryDialog.css";

export interface DryRunSummaryDialogProps {
  jobs: RenameJob[];
  onClose: () => void;
}

interface JobRowProps {
  job: RenameJob;
  nfoOpen: boolean;
  onToggleNfo: () => void;
}

function JobRow({ job, nfoOpen, onToggleNfo }: JobRowProps) {
  const currentName = fileNameOf(job.source_path);
  return (
    <InsetBox className="DryRunJob">
      <FileText size={14} className="DryRunJob__icon" />
      <div className="DryRunJob__text">
        <div className="DryRunJob__path" title={job.source_path}>
          {job.source_path}
        </div>
        <div className="DryRunJob__rename">
          <span className="DryRunJob__from" title={currentName}>
            {currentName}
          </span>
          <ArrowRight size={12} className="DryRunJob__arrow" />
          <span className="DryRunJob__to" title={job.target_name}>
            {job.target_name}
          </span>
        </div>
        {job.nfo_meta !== null && (
          <>
            <button type="button" className="DryRunJob__toggle" aria-expanded={nfoOpen} onClick={onToggleNfo}>
              {nfoOpen ? <ChevronDown size={12} /> : <ChevronRight size={12} />}
              {nfoOpen ? "Hide NFO" : "Show NFO"}
            </button>
            {nfoOpen && <CodeBlock>{nfoPreviewText(job.nfo_meta)}</CodeBlock>}
          </>
        )}
      </div>
    </InsetBox>
  );
}

/** What a rename would do, job by job, with each job's NFO preview; it calls nothing. */
export function DryRunSummaryDialog({ jobs, onClose }: DryRunSummaryDialogProps) {
  const [openNfo, setOpenNfo] = useState<number | null>(null);

  return (
    <ModalDialog
      open
      onClose={onClose}
      title="Dry Run Summary"
      width="640px"
      footer={<CloseFooter onClose={onClose} label="Done" variant="primary" />}
    >
      <div className="DryRunSummary">
        <InsetBox className="DryRunSummary__totals">
          <div className="DryRunSummary__row">
            <span className="DryRunSummary__label">Files to rename</span>
            <span className="DryRunSummary__count">{jobCountText(jobs)}</span>
          </div>
          <div className="DryRunSummary__bar" aria-hidden="true">
            <div className="DryRunSummary__fill" />
          </div>
        </InsetBox>
        <div className="DryRunSummary__jobs">
          {jobs.map((job, position) => (
            <JobRow
              key={position}
              job={job}
              nfoOpen={openNfo === position}
              onToggleNfo={() => setOpenNfo((open) => (open === position ? null : position))}
            />
          ))}
        </div>
      </div>
    </ModalDialog>
  );
}
