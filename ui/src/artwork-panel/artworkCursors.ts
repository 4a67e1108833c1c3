// Which image of a movie's artwork is shown: one position per list, kept per TMDB movie id.

export type ArtworkTab = "posters" | "backdrops";

export interface ArtworkCursor {
  posterIdx: number;
  backdropIdx: number;
}

export type ArtworkCursors = ReadonlyMap<number, ArtworkCursor>;

const CURSOR_FIELD: Record<ArtworkTab, keyof ArtworkCursor> = { posters: "posterIdx", backdrops: "backdropIdx" };

/** The movie id an entry's TMDB id stands for: none when it is absent or 0. */
export function movieIdOf(tmdbId: number | null): number | null {
  return tmdbId === null || tmdbId === 0 ? null : tmdbId;
}

/** The position last shown of the tab's list for the movie; 0 when none was set. */
export function storedPosition(cursors: ArtworkCursors, movieId: number | null, tab: ArtworkTab): number {
  if (movieId === null) return 0;
  return cursors.get(movieId)?.[CURSOR_FIELD[tab]] ?? 0;
}

/** The cursors with the movie's position for the tab set; the cursor's other position stays. */
export function withPosition(cursors: ArtworkCursors, movieId: number, tab: ArtworkTab, position: number): ArtworkCursors {
  const cursor = cursors.get(movieId) ?? { posterIdx: 0, backdropIdx: 0 };
  return new Map(cursors).set(movieId, { ...cursor, [CURSOR_FIELD[tab]]: position });
}

/** The position shown in a list of `count` images: a stored one beyond its end shows the last. */
export function shownPosition(stored: number, count: number): number {
  return Math.max(0, Math.min(stored, count - 1));
}
