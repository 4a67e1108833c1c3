import { useEffect, useRef } from "react";
import { CloseFooter } from "../components/CloseFooter";
import { CodeBlock } from "../components/CodeBlock";
import { ModalDialog } from "../components/ModalDialog";
import type { LogLine } from "./logLine";
import "./OperationLogDialog.css";

export function OperationLogDialog({ log, onClose }: { log: LogLine[]; onClose: () => void }) {
  const end = useRef<HTMLSpanElement>(null);

  useEffect(() => {
    end.current?.scrollIntoView({ block: "end" });
  }, [log]);

  return (
    <ModalDialog open onClose={onClose} title="Operation Log" width="600px" footer={<CloseFooter onClose={onClose} />}>
      <CodeBlock className="OperationLog">
        {log.length === 0 ? (
          <span className="OperationLog__empty">No operations logged yet.</span>
        ) : (
          log.map(({ time, message }) => `[${time}] ${message}`).join("\n")
        )}
        <span ref={end} className="OperationLog__end" data-testid="log-end" />
      </CodeBlock>
    </ModalDialog>
  );
}
