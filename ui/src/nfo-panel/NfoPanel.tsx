import { ChevronLeft, ChevronRight, FileText, X } from "lucide-react";
import { useState } from "react";
import { CodeBlock } from "../components/CodeBlock";
import { IconButton } from "../components/IconButton";
import { classNames } from "../components/classNames";
import type { NfoMeta } from "../ipc/types";
import { ResizeHandle } from "../panel-resize/ResizeHandle";
import { NFO_PANEL_WIDTH } from "../panel-resize/panelWidth";
import { usePanelResize } from "../panel-resize/usePanelResize";
import { nfoPreviewText } from "./nfoPreviewText";
import "./NfoPanel.css";

const COLLAPSED_WIDTH_PX = 40;

export interface NfoPanelProps {
  /** The current entry's metadata, null when there is no current entry or it has none. */
  meta: NfoMeta | null;
  visible: boolean;
  onToggleVisible: () => void;
}

/**
 * The NFO preview of the current entry. Hidden it is only a button at the window's right edge; its
 * width and collapsed state last while it is hidden.
 */
export function NfoPanel({ meta, visible, onToggleVisible }: NfoPanelProps) {
  const [collapsed, setCollapsed] = useState(false);
  const { width, startDrag } = usePanelResize(NFO_PANEL_WIDTH, visible);

  if (!visible) {
    return (
      <IconButton className="NfoPanel__show" label="Show NFO panel" icon={<FileText size={16} />} onClick={onToggleVisible} />
    );
  }

  return (
    <aside
      className={classNames("NfoPanel", collapsed && "NfoPanel--collapsed")}
      style={{ width: collapsed ? COLLAPSED_WIDTH_PX : width }}
    >
      <ResizeHandle label="Resize NFO panel" onMouseDown={startDrag} />
      <div className="NfoPanel__header">
        {!collapsed && <span className="NfoPanel__title">NFO Preview</span>}
        <div className="NfoPanel__actions">
          <IconButton
            label={collapsed ? "Expand NFO panel" : "Collapse NFO panel"}
            icon={collapsed ? <ChevronLeft size={14} /> : <ChevronRight size={14} />}
            onClick={() => setCollapsed((current) => !current)}
          />
          <IconButton label="Hide NFO panel" icon={<X size={14} />} onClick={onToggleVisible} />
        </div>
      </div>
      {!collapsed && (
        <div className="NfoPanel__body">
          {meta !== null ? (
            <CodeBlock className="NfoPanel__code">{nfoPreviewText(meta)}</CodeBlock>
          ) : (
            <div className="NfoPanel__unavailable">
              <FileText size={24} className="NfoPanel__unavailableIcon" />
              <div>NFO preview unavailable</div>
              <div className="NfoPanel__hint">Enable NFO generation in settings</div>
            </div>
          )}
        </div>
      )}
    </aside>
  );
}
