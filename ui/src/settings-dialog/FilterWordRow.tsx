import type { ReactNode } from "react";
import "./FilterWordRow.css";

export interface FilterWordRowProps {
  word: string;
  count?: number;
  children: ReactNode;
}

export function FilterWordRow({ word, count, children }: FilterWordRowProps) {
  return (
    <div className="FilterWordRow" data-word={word}>
      <span className="FilterWordRow__word" title={word}>
        {word}
      </span>
      {count !== undefined && <span className="FilterWordRow__count">seen {count}x</span>}
      <span className="FilterWordRow__actions">{children}</span>
    </div>
  );
}
