/** "s" unless the count is 1. */
export function plural(count: number): string {
  return count === 1 ? "" : "s";
}
