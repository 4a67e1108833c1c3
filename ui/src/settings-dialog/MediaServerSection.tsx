import { Button } from "../components/Button";
import { Select } from "../components/Select";
import "./MediaServerSection.css";

const SERVER_OPTIONS = [
  { value: "none", label: "None" },
  { value: "plex", label: "Plex" },
  { value: "jellyfin", label: "Jellyfin" },
  { value: "emby", label: "Emby" },
  { value: "kodi", label: "Kodi" },
];

const DISABLED_NOTICE = "Media server connection is temporarily disabled while we fix reliability issues.";

/** The media-server connection, switched off: everything is shown, nothing can be changed. */
export function MediaServerSection({ serverType }: { serverType: string }) {
  return (
    <div className="MediaServerSection">
      <span className="MediaServerSection__caption">Media Server</span>
      <Select className="MediaServerSection__select" aria-label="Media Server" defaultValue={serverType} disabled>
        {SERVER_OPTIONS.map(({ value, label }) => (
          <option key={value} value={value}>
            {label}
          </option>
        ))}
      </Select>
      <span className="MediaServerSection__help">{DISABLED_NOTICE}</span>
      <div className="MediaServerSection__test">
        <Button variant="secondary" size="sm" type="button" disabled>
          Test Connection
        </Button>
        <span className="MediaServerSection__notice">{DISABLED_NOTICE}</span>
      </div>
    </div>
  );
}
