import { ShieldCheck } from "lucide-react";
import "./CrashDiagnosticsBox.css";

export function CrashDiagnosticsBox({ checked, onChange }: { checked: boolean; onChange: (checked: boolean) => void }) {
  return (
    <div className="CrashDiagnosticsBox">
      <div>
        <div className="CrashDiagnosticsBox__heading">
          <ShieldCheck size={14} className="CrashDiagnosticsBox__icon" aria-hidden="true" />
          Crash Diagnostics
        </div>
        <div className="CrashDiagnosticsBox__text">
          Send sanitized crash reports so reliability issues can be fixed. Diagnostics exclude API keys, file
          paths, auth tokens, and media server credentials.
        </div>
      </div>
      <label className="CrashDiagnosticsBox__switch">
        <input
          type="checkbox"
          className="CrashDiagnosticsBox__checkbox"
          aria-label="Crash Diagnostics"
          checked={checked}
          onChange={(event) => onChange(event.target.checked)}
        />
        {checked ? "On" : "Off"}
      </label>
    </div>
  );
}
