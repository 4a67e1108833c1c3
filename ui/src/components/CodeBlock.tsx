import type { ReactNode } from "react";
import { InsetBox } from "./InsetBox";
import { classNames } from "./classNames";
import "./CodeBlock.css";

export function CodeBlock({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <InsetBox className={classNames("CodeBlock", className)}>
      <pre className="CodeBlock__text">{children}</pre>
    </InsetBox>
  );
}
