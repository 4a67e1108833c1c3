import { Button, type ButtonVariant } from "./Button";

export interface CloseFooterProps {
  onClose: () => void;
  label?: string;
  variant?: ButtonVariant;
}

/** The footer of a dialog whose only action is closing it. */
export function CloseFooter({ onClose, label = "Close", variant = "ghost" }: CloseFooterProps) {
  return (
    <Button variant={variant} type="button" onClick={onClose}>
      {label}
    </Button>
  );
}
