import { useLayoutEffect, useState, type RefObject } from "react";
import { firstControl, wrapTarget } from "./focusable";

/**
 * Where each open box hands the focus back when it closes, nearest first: the element that had the
 * focus when it opened, then, when that sits in a box below, where that box hands it back. A box
 * below that closes first (one Escape closes them all) takes its controls with it.
 */
const returnTargets = new WeakMap<Element, Element[]>();

const MODAL_BOX = '[aria-modal="true"]';

/** Whether `box` is the last open modal box in the document, the one drawn on top. */
function isTopmost(box: Element): boolean {
  const boxes = document.querySelectorAll(MODAL_BOX);
  return boxes[boxes.length - 1] === box;
}

/**
 * Keeps the focus in a modal box from its mount to its unmount: it focuses the box's first control
 * (unless something inside already has the focus), wraps Tab and Shift+Tab at the box's ends while
 * the box is on top, and on unmount hands the focus back to the element that had it before the box
 * opened (or, when that has gone with a box below, to where that box would have). Other keys are
 * left to the page.
 */
export function useFocusTrap(boxRef: RefObject<HTMLElement | null>, headerRef: RefObject<HTMLElement | null>) {
  // Read while rendering, before any control of the box can take the focus.
  const [opener] = useState(() => document.activeElement);

  useLayoutEffect(() => {
    const box = boxRef.current;
    if (box === null) return;
    const below = opener?.closest(MODAL_BOX);
    const targets = opener === null ? [] : [opener, ...((below && returnTargets.get(below)) ?? [])];
    returnTargets.set(box, targets);
    if (!box.contains(document.activeElement)) firstControl(box, headerRef.current)?.focus();

    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Tab" || !isTopmost(box)) return;
      const target = wrapTarget(box, document.activeElement, event.shiftKey);
      if (target === null) return;
      event.preventDefault();
      target.focus();
    };
    document.addEventListener("keydown", onKeyDown);
    return () => {
      document.removeEventListener("keydown", onKeyDown);
      // Runs while the box is still in the document. A box that has lost the focus to another
      // box (one opened over it) leaves the focus where it is.
      const active = document.activeElement;
      const focusInBox = active === null || active === document.body || box.contains(active);
      const target = targets.find((element) => element.isConnected);
      if (focusInBox && target instanceof HTMLElement) target.focus();
    };
  }, [boxRef, headerRef, opener]);
}
