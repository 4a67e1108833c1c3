// Splitting of file names and paths as the page shows them. Both separators count, since the
// native side may hand over Windows paths.

function lastSeparator(path: string): number {
  return Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
}

/**
 * Removes the last extension: the last dot and what follows it, when that is at least one
 * character and holds no dot. A name without one stays whole.
 */
export function withoutLastExtension(name: string): string {
  const dot = name.lastIndexOf(".");
  if (dot < 0 || dot === name.length - 1) return name;
  return name.slice(0, dot);
}

/** The part of a path after its last separator. */
export function fileNameOf(path: string): string {
  return path.slice(lastSeparator(path) + 1);
}

/** The path with its last separator and everything after it removed, or "/" when nothing is left. */
export function folderOf(path: string): string {
  const separator = lastSeparator(path);
  return separator > 0 ? path.slice(0, separator) : "/";
}
