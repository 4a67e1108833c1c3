import type { ReactNode } from "react";
import { InsetBox } from "./InsetBox";
import { classNames } from "./classNames";
import "./StatTile.css";

export type StatTileColor = "accent" | "success" | "warning" | "danger" | "text-secondary";

export interface StatTileProps {
  value: ReactNode;
  label: string;
  color?: StatTileColor;
  className?: string;
}

export function StatTile({ value, label, color = "accent", className }: StatTileProps) {
  return (
    <InsetBox className={classNames("StatTile", className)}>
      <div className={`StatTile__value StatTile__value--${color}`}>{value}</div>
      <div className="StatTile__label">{label}</div>
    </InsetBox>
  );
}
