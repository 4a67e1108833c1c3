import type { ReactNode } from "react";
import { classNames } from "./classNames";
import "./Chip.css";

export type ChipColor = "accent" | "success" | "warning" | "danger" | "muted";

export interface ChipProps {
  color?: ChipColor;
  size?: "sm" | "md";
  active?: boolean;
  onClick?: () => void;
  className?: string;
  children: ReactNode;
}

/** A pill-shaped label; with a click callback it is a button. */
export function Chip({ color = "muted", size = "sm", active = false, onClick, className, children }: ChipProps) {
  const classes = classNames(
    "Chip",
    `Chip--${color}`,
    `Chip--${size}`,
    active && "Chip--active",
    onClick && "Chip--clickable",
    className,
  );
  if (!onClick) return <span className={classes}>{children}</span>;
  return (
    <button type="button" className={classes} aria-pressed={active} onClick={onClick}>
      {children}
    </button>
  );
}
