import type { HTMLAttributes } from "react";
import { classNames } from "./classNames";
import "./InsetBox.css";

export function InsetBox({ className, ...rest }: HTMLAttributes<HTMLDivElement>) {
  return <div className={classNames("InsetBox", className)} {...rest} />;
}
