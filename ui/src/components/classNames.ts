/** Joins the class names that are set, so an optional extra class can be appended. */
export function classNames(...names: (string | false | null | undefined)[]): string {
  return names.filter(Boolean).join(" ");
}
