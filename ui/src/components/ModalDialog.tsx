import { useEffect, useEffectEvent, useId, useRef, type MouseEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { X } from "lucide-react";
import { useFocusTrap } from "./useFocusTrap";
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
 * call onClose; one Escape closes every open dialog. A title too long for the header is cut with an
 * ellipsis and shown whole as its tooltip. While open the box holds the focus (its first field, else
 * its first button; Tab and Shift+Tab wrap inside it) and gives it back to the control that had it
 * when it closes; it does not stop the page's other key handling.
 */
export function ModalDialog({ open, ...props }: ModalDialogProps) {
  return open ? <OpenDialog {...props} /> : null;
}

/** Mounted once per opening, so that each opening finds the control that opened it. */
function OpenDialog({ onClose, title, children, footer, width = "500px" }: Omit<ModalDialogProps, "open">) {
  const titleId = useId();
  const box = useRef<HTMLDivElement>(null);
  const header = useRef<HTMLDivElement>(null);
  useFocusTrap(box, header);

  // One listener for the dialog's whole life, calling the onClose of the latest rendering. The page
  // renders between the listeners of one key press (after another open dialog's closes it), and a
  // listener replaced then would miss the press and leave this dialog open.
  const closeOnEscape = useEffectEvent((event: KeyboardEvent) => {
    if (event.key === "Escape") onClose();
  });
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => closeOnEscape(event);
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, []);

  const onOverlayClick = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) onClose();
  };

  return createPortal(
    <div className="ModalDialog" onClick={onOverlayClick}>
      <div
        ref={box}
        className="ModalDialog__box"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        style={{ width }}
      >
        <div ref={header} className="ModalDialog__header">
          <h2 id={titleId} className="ModalDialog__title" title={title}>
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
