import type { NfoMeta } from "../ipc/types";
import { ratingText } from "../lib/ratingText";

const GENRES_SHOWN = 5;
const CAST_SHOWN = 10;

/**
 * The XML-like preview of a movie's metadata that the page displays. Values go in exactly as they
 * are, unescaped: the text is only shown, never written to a file.
 */
export function nfoPreviewText(meta: NfoMeta): string {
  const poster = meta.poster_url ? `    <poster>${meta.poster_url}</poster>` : "";
  return [
    '<?xml version="1.0" encoding="UTF-8"?>',
    "<movie>",
    `  <title>${meta.title}</title>`,
    `  <year>${meta.year}</year>`,
    `  <rating>${ratingText(meta.rating)}</rating>`,
    `  <runtime>${meta.runtime} min</runtime>`,
    `  <genres>${meta.genres.slice(0, GENRES_SHOWN).join(", ")}</genres>`,
    `  <plot>${meta.plot}</plot>`,
    `  <director>${meta.director}</director>`,
    `  <cast>${meta.cast.slice(0, CAST_SHOWN).join(", ")}</cast>`,
    `  <tmdbid>${meta.tmdb_id}</tmdbid>`,
    "  <art>",
    poster,
    "  </art>",
    "</movie>",
  ].join("\n");
}
