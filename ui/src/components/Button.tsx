import type { ButtonHTMLAttributes, ReactNode } from "react";
import { classNames } from "./classNames";
import "./Button.css";

export type ButtonVariant = "primary" | "secondary" | "ghost" | "danger" | "success" | "warning";
export type ButtonSize = "sm" | "md" | "lg";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  icon?: ReactNode;
}

export function Button({
  variant = "primary",
  size = "md",
  icon,
  className,
  children,
  ...rest
}: ButtonProps) {
  return (
    <button
      className={classNames("Button", `Button--${variant}`, `Button--${size}`, className)}
      {...rest}
    >
      {icon}
      {children}
    </button>
  );
}
