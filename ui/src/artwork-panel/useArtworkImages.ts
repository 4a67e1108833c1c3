import { useEffect, useRef, useState } from "react";
import { tmdbImages } from "../ipc/commands";
import type { TmdbImages } from "../ipc/types";

const NO_IMAGES: TmdbImages = { posters: [], backdrops: [] };

/**
 * The posters and backdrops of the movie, fetched again whenever the movie or the key changes.
 * Only the latest request counts, also one that needed no call: an earlier reply arriving after
 * it neither replaces the images nor ends the loading state.
 */
export function useArtworkImages(movieId: number | null, apiKey: string) {
  const [images, setImages] = useState<TmdbImages>(NO_IMAGES);
  const [loading, setLoading] = useState(false);
  const latest = useRef(0);

  useEffect(() => {
    const request = ++latest.current;
    if (movieId === null || apiKey === "") {
      setImages(NO_IMAGES);
      setLoading(false);
      return;
    }
    setLoading(true);
    tmdbImages(movieId)
      .catch(() => NO_IMAGES)
      .then((reply) => {
        if (request !== latest.current) return;
        setImages(reply);
        setLoading(false);
      });
  }, [movieId, apiKey]);

  return { images, loading };
}
