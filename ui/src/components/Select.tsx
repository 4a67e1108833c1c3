import type { SelectHTMLAttributes } from "react";
import { classNames } from "./classNames";
import "./Field.css";

/** A drop-down list with the text field's look; the caller gives the options as children. */
export function Select({ className, ...rest }: SelectHTMLAttributes<HTMLSelectElement>) {
  return <select className={classNames("Field", "Field--select", className)} {...rest} />;
}
