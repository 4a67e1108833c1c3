import { useLayoutEffect, useRef } from "react";
import { Input } from "../components/Input";
import { Select } from "../components/Select";
import { ToggleSwitch } from "../components/ToggleSwitch";
import { ColorThemePicker } from "./ColorThemePicker";
import { CrashDiagnosticsBox } from "./CrashDiagnosticsBox";
import { MediaServerSection } from "./MediaServerSection";
import { IMAGE_LIMIT_OPTIONS, namingPreview, type SettingsForm } from "./settingsForm";
import "./GeneralTab.css";

export const TMDB_KEY_PAGE = "https://www.themoviedb.org/settings/api";

export interface GeneralTabProps {
  form: SettingsForm;
  error: string | null;
  onChange: (patch: Partial<SettingsForm>) => void;
  onColorMode: (colorMode: string) => void;
}

/** A stored limit that is none of the options is kept in the form and selects no option. */
function ImageLimitSelect({ value, onChange }: { value: number; onChange: (limit: number) => void }) {
  const box = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const select = box.current?.querySelector("select");
    if (select && !IMAGE_LIMIT_OPTIONS.includes(value)) select.selectedIndex = -1;
  }, [value]);
  return (
    <div ref={box} className="GeneralTab__select">
      <Select
        aria-label="TMDB Artwork Count"
        value={String(value)}
        onChange={(event) => onChange(Number(event.target.value))}
      >
        {IMAGE_LIMIT_OPTIONS.map((limit) => (
          <option key={limit} value={String(limit)}>
            {limit}
          </option>
        ))}
      </Select>
    </div>
  );
}

export function GeneralTab({ form, error, onChange, onColorMode }: GeneralTabProps) {
  return (
    <div className="GeneralTab">
      <div className="GeneralTab__field">
        <span className="GeneralTab__caption">TMDB API Key</span>
        <span className="GeneralTab__help">
          Enables real movie title lookup.{" "}
          <a className="GeneralTab__link" href={TMDB_KEY_PAGE} target="_blank" rel="noreferrer">
            Get a free key
          </a>
        </span>
        <Input
          type="password"
          aria-label="TMDB API Key"
          placeholder="Paste your TMDB v3 API key"
          value={form.tmdbKey}
          onChange={(event) => onChange({ tmdbKey: event.target.value })}
        />
      </div>

      <div className="GeneralTab__field GeneralTab__field--gap-sm">
        <span className="GeneralTab__caption">TMDB Artwork Count</span>
        <span className="GeneralTab__help">Maximum posters and backdrops loaded per movie.</span>
        <ImageLimitSelect value={form.tmdbImageLimit} onChange={(tmdbImageLimit) => onChange({ tmdbImageLimit })} />
      </div>

      <div className="GeneralTab__field GeneralTab__field--gap-md">
        <span className="GeneralTab__caption">Naming Pattern</span>
        <span className="GeneralTab__help">Available tokens: {"{title} {year}"}</span>
        <Input
          type="text"
          aria-label="Naming Pattern"
          placeholder="{title} ({year})"
          value={form.pattern}
          onChange={(event) => onChange({ pattern: event.target.value })}
        />
        <span className="GeneralTab__help">
          Preview:{" "}
          <em className="GeneralTab__preview" data-testid="naming-preview">
            {namingPreview(form.pattern)}
          </em>
        </span>
      </div>

      <div className="GeneralTab__field GeneralTab__field--gap-md">
        <ToggleSwitch
          className="GeneralTab__toggle"
          checked={form.generateNfo}
          onChange={(generateNfo) => onChange({ generateNfo })}
        >
          <span className="GeneralTab__toggleText">Generate NFO files alongside renamed movies</span>
        </ToggleSwitch>
        <span className="GeneralTab__help GeneralTab__help--indented">
          Compatible with Kodi, Jellyfin, and Emby. Written as MovieTitle.nfo next to each video file.
        </span>
      </div>

      <div className="GeneralTab__field GeneralTab__field--gap-md">
        <span className="GeneralTab__caption">Color Theme</span>
        <ColorThemePicker value={form.colorMode} onChange={onColorMode} />
      </div>

      <CrashDiagnosticsBox
        checked={form.crashDiagnosticsEnabled}
        onChange={(crashDiagnosticsEnabled) => onChange({ crashDiagnosticsEnabled })}
      />

      <MediaServerSection serverType={form.mediaServerType} />

      {error !== null && <div className="GeneralTab__error">{error}</div>}
    </div>
  );
}
