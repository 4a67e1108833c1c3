import { Square, SquareCheckBig, Undo2, WandSparkles, X } from "lucide-react";
import { Button } from "../components/Button";
import "./ActionBar.css";

export interface ActionBarProps {
  busy: boolean;
  anyVisible: boolean;
  anySelected: boolean;
  canRename: boolean;
  undoAvailable: boolean;
  onSelectAll: () => void;
  onClearSelection: () => void;
  onRename: () => void;
  onRenameAndClean: () => void;
  onUndo: () => void;
  onClear: () => void;
}

export function ActionBar(props: ActionBarProps) {
  const { busy } = props;
  return (
    <div className="ActionBar">
      <Button variant="secondary" size="sm" type="button" title="Select all visible preview cards" disabled={busy || !props.anyVisible} onClick={props.onSelectAll} icon={<SquareCheckBig size={14} />}>
        Select All
      </Button>
      <Button variant="ghost" size="sm" type="button" title="Clear selected preview cards" disabled={busy || !props.anySelected} onClick={props.onClearSelection} icon={<Square size={14} />}>
        Clear Selection
      </Button>
      <Button variant="success" size="sm" type="button" title="Rename selected files (Ctrl+Enter)" disabled={busy || !props.canRename} onClick={props.onRename} icon={<WandSparkles size={14} />}>
        Rename Selection
      </Button>
      <Button variant="warning" size="sm" type="button" title="Rename selected files and clean junk files" disabled={busy || !props.canRename} onClick={props.onRenameAndClean} icon={<WandSparkles size={14} />}>
        Rename Selection &amp; Clean
      </Button>
      <Button variant="danger" size="sm" type="button" title="Undo last rename batch (Ctrl+Z)" disabled={busy || !props.undoAvailable} onClick={props.onUndo} icon={<Undo2 size={14} />}>
        Undo Last
      </Button>
      <Button variant="ghost" size="sm" type="button" className="ActionBar__clear" disabled={busy} onClick={props.onClear} icon={<X size={14} />}>
        Clear
      </Button>
    </div>
  );
}
