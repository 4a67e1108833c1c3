import type { ReactNode } from "react";
import { Button, type ButtonProps } from "./Button";

export interface IconButtonProps extends Omit<ButtonProps, "variant" | "size" | "icon" | "children"> {
  /** The accessible name; the button shows only its icon. */
  label: string;
  icon: ReactNode;
}

/** A small ghost button that holds only an icon. */
export function IconButton({ label, icon, ...rest }: IconButtonProps) {
  return <Button variant="ghost" size="sm" type="button" aria-label={label} icon={icon} {...rest} />;
}
