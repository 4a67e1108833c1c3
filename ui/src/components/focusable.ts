// Which controls inside a dialog box take the focus, and where Tab goes so that it stays inside.

const CANDIDATES = "a[href], button, input, select, textarea, [tabindex]";
const FIELDS = "input, select, textarea";

function reachable(element: HTMLElement): boolean {
  if (element.tabIndex < 0 || element.matches(":disabled")) return false;
  if (element instanceof HTMLInputElement && element.type === "hidden") return false;
  return element.closest("[hidden], [inert]") === null;
}

/** The elements inside `root` that Tab can reach, in document order. */
export function tabbableIn(root: Element): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(CANDIDATES)].filter(reachable);
}

/**
 * The control a box focuses when it opens: its first field, else its first control outside
 * `skipped` (the header with the close button), else its first control at all.
 */
export function firstControl(box: Element, skipped: Element | null): HTMLElement | undefined {
  const controls = tabbableIn(box);
  return (
    controls.find((control) => control.matches(FIELDS)) ??
    controls.find((control) => !skipped?.contains(control)) ??
    controls[0]
  );
}

/**
 * Where Tab (Shift+Tab when `backwards`) pressed on `active` has to go to stay inside `box`: the
 * other end when `active` is the last (first) control, the near end when the focus is outside the
 * box; null when the browser's own move stays inside.
 */
export function wrapTarget(box: Element, active: Element | null, backwards: boolean): HTMLElement | null {
  const controls = tabbableIn(box);
  if (controls.length === 0) return null;
  const first = controls[0];
  const last = controls[controls.length - 1];
  if (active === null || active === box || !box.contains(active)) return backwards ? last : first;
  if (backwards && active === first) return last;
  if (!backwards && active === last) return first;
  return null;
}
