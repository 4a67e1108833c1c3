import { useState } from "react";
import { storedPosition, withPosition, type ArtworkCursors, type ArtworkTab } from "./artworkCursors";

/**
 * The artwork tab, one for the whole panel, and the position of each movie's poster and backdrop;
 * `stored` and `setPosition` speak of the current movie and tab.
 */
export function useArtworkCursors(movieId: number | null) {
  const [tab, setTab] = useState<ArtworkTab>("posters");
  const [cursors, setCursors] = useState<ArtworkCursors>(() => new Map());

  const setPosition = (position: number) => {
    if (movieId === null) return;
    setCursors((current) => withPosition(current, movieId, tab, position));
  };

  return { tab, setTab, stored: storedPosition(cursors, movieId, tab), setPosition };
}
