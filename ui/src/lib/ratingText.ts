/**
 * A rating with exactly one decimal, rounded to the nearest and a value exactly halfway away
 * from zero; a missing rating (the native side writes a non-finite one as null) reads 0.0.
 */
export function ratingText(rating: number | null): string {
  return (rating ?? 0).toFixed(1);
}
