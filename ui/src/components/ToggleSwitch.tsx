import type { ReactNode } from "react";
import { classNames } from "./classNames";
import "./ToggleSwitch.css";

export interface ToggleSwitchProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  children?: ReactNode;
  className?: string;
}

/** A switch over a visually hidden but focusable checkbox; the whole label toggles it. */
export function ToggleSwitch({ checked, onChange, children, className }: ToggleSwitchProps) {
  return (
    <label className={classNames("ToggleSwitch", checked && "ToggleSwitch--checked", className)}>
      <input
        type="checkbox"
        className="ToggleSwitch__input"
        checked={checked}
        onChange={(event) => onChange(event.target.checked)}
      />
      <span className="ToggleSwitch__track" aria-hidden="true">
        <span className="ToggleSwitch__knob" />
      </span>
      {children}
    </label>
  );
}
