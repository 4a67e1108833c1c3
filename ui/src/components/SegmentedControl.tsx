import type { LucideIcon } from "lucide-react";
import { classNames } from "./classNames";
import "./SegmentedControl.css";

export interface SegmentOption {
  id: string;
  label: string;
  icon?: LucideIcon;
}

export interface SegmentedControlProps {
  value: string;
  options: SegmentOption[];
  onChange: (id: string) => void;
  className?: string;
}

export function SegmentedControl({ value, options, onChange, className }: SegmentedControlProps) {
  return (
    <div className={classNames("SegmentedControl", className)} role="tablist">
      {options.map(({ id, label, icon: Icon }) => (
        <button
          key={id}
          type="button"
          role="tab"
          aria-selected={id === value}
          className={classNames(
            "SegmentedControl__option",
            id === value && "SegmentedControl__option--selected",
          )}
          onClick={() => onChange(id)}
        >
          {Icon && <Icon size={13} />}
          {label}
        </button>
      ))}
    </div>
  );
}
