import type { LucideIcon } from "lucide-react";
import { Monitor, Moon, Sun } from "lucide-react";
import { classNames } from "../components/classNames";
import "./ColorThemePicker.css";

const THEMES: { value: string; label: string; icon: LucideIcon }[] = [
  { value: "dark", label: "Dark", icon: Moon },
  { value: "light", label: "Light", icon: Sun },
  { value: "system", label: "System", icon: Monitor },
];

export function ColorThemePicker({ value, onChange }: { value: string; onChange: (colorMode: string) => void }) {
  return (
    <div className="ColorThemePicker" role="group" aria-label="Color Theme">
      {THEMES.map(({ value: mode, label, icon: Icon }) => (
        <button
          key={mode}
          type="button"
          aria-pressed={mode === value}
          className={classNames("ColorThemePicker__option", mode === value && "ColorThemePicker__option--selected")}
          onClick={() => onChange(mode)}
        >
          <Icon size={14} aria-hidden="true" />
          {label}
        </button>
      ))}
    </div>
  );
}
