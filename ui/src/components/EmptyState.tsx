import type { LucideIcon } from "lucide-react";
import { classNames } from "./classNames";
import "./EmptyState.css";

export interface EmptyStateProps {
  icon: LucideIcon;
  title: string;
  description?: string;
  className?: string;
}

export function EmptyState({ icon: Icon, title, description, className }: EmptyStateProps) {
  return (
    <div className={classNames("EmptyState", className)}>
      <Icon size={40} strokeWidth={1.5} className="EmptyState__icon" />
      <div className="EmptyState__title">{title}</div>
      {description !== undefined && <div className="EmptyState__description">{description}</div>}
    </div>
  );
}
