import type { LucideIcon } from "lucide-react";
import {
  ChartColumn,
  Database,
  FilePlay,
  FolderOpen,
  HeartPulse,
  ScrollText,
  Settings,
  Star,
  Trash2,
} from "lucide-react";
import { Button } from "../components/Button";
import "./MainToolbar.css";

interface ToolbarButtonProps {
  icon: LucideIcon;
  label: string;
  tooltip: string;
  disabled?: boolean;
  onClick: () => void;
}

function ToolbarButton({ icon: Icon, label, tooltip, disabled, onClick }: ToolbarButtonProps) {
  return (
    <Button
      variant="secondary"
      size="sm"
      type="button"
      className="MainToolbar__button"
      title={tooltip}
      disabled={disabled}
      onClick={onClick}
      icon={<Icon size={14} />}
    >
      <span className="MainToolbar__label">{label}</span>
    </Button>
  );
}

function ToolbarSeparator() {
  return <span className="MainToolbar__separator" role="separator" aria-orientation="vertical" />;
}

export interface MainToolbarProps {
  busy: boolean;
  hasFolder: boolean;
  apiKeySet: boolean;
  onBrowseFiles: () => void;
  onBrowseFolder: () => void;
  onSetDefault: () => void;
  onClean: () => void;
  onSettings: () => void;
  onStats: () => void;
  onLog: () => void;
  onHealth: () => void;
}

export function MainToolbar(props: MainToolbarProps) {
  const { busy } = props;
  return (
    <div className="MainToolbar" role="toolbar">
      <ToolbarButton icon={FilePlay} label="Browse Files" tooltip="Browse and select video files" disabled={busy} onClick={props.onBrowseFiles} />
      <ToolbarButton icon={FolderOpen} label="Browse Folder" tooltip="Browse and select a folder (Ctrl+O)" disabled={busy} onClick={props.onBrowseFolder} />
      <ToolbarButton icon={Star} label="Set Default" tooltip="Set as default folder" disabled={busy} onClick={props.onSetDefault} />
      <ToolbarSeparator />
      <ToolbarButton icon={Trash2} label="Clean" tooltip="Remove junk files from folder" disabled={busy || !props.hasFolder} onClick={props.onClean} />
      <ToolbarSeparator />
      <ToolbarButton icon={Settings} label="Settings" tooltip="Settings (Ctrl+S)" disabled={busy} onClick={props.onSettings} />
      <ToolbarButton icon={ChartColumn} label="Stats" tooltip="View rename statistics" onClick={props.onStats} />
      <ToolbarButton icon={ScrollText} label="Log" tooltip="View operation log" onClick={props.onLog} />
      <ToolbarButton icon={HeartPulse} label="Health" tooltip="Collection health report" disabled={busy} onClick={props.onHealth} />
      {props.apiKeySet && (
        <span className="MainToolbar__badge">
          <Database size={10} />
          TMDB
        </span>
      )}
    </div>
  );
}
