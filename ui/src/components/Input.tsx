import type { InputHTMLAttributes } from "react";
import { classNames } from "./classNames";
import "./Field.css";

export function Input({ className, ...rest }: InputHTMLAttributes<HTMLInputElement>) {
  return <input className={classNames("Field", className)} {...rest} />;
}
