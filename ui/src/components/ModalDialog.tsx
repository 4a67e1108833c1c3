import { useEffect, useId, type MouseEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { X } from "lucide-react";
import "./ModalDialog.css";

export interface ModalDialogProps {
  open: boolean;
  onClose: () => void;
  title: string;
  children: ReactNode;
  footer?: ReactNode;
  width?: string;
}

/**
 * A box centred over a darkened overlay. Escape, a click on the overlay itself and the close button
 * call onClose; the dialog neither traps the focus nor stops the page's other key handling.
 */
export function ModalDialog({ open, onClose, title, children, footer, width = "500px" }: ModalDialogProps) {
  const titleId = useId();

  useEffect(() => {
    if (!open) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, [open, onClose]);

  if (!open) return null;

  const onOverlayClick = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) onClose();
  };

  return createPortal(
    <div className="ModalDialog" onClick={onOverlayClick}>
      <div
        className="ModalDialog__box"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        style={{ width }}
      >
        <div className="ModalDialog__header">
          <h2 id={titleId} className="ModalDialog__title">
            {title}
          </h2>
          <button type="button" className="ModalDialog__close" aria-label="Close" onClick={onClose}>
            <X size={18} />
          </button>
        </div>
        <div className="ModalDialog__body">{children}</div>
        {footer !== undefined && <div className="ModalDialog__footer">{footer}</div>}
      </div>
    </div>,
    document.body,
  );
}
