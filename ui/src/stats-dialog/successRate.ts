export type RateColor = "success" | "warning" | "danger";

/** renamed ÷ processed as a whole per cent, halves rounded up; 0 while nothing was processed. */
export function successPercent(renamed: number, processed: number): number {
  if (processed <= 0) return 0;
  return Math.floor((200 * renamed + processed) / (2 * processed));
}

export function rateColor(percent: number): RateColor {
  if (percent >= 80) return "success";
  if (percent >= 50) return "warning";
  return "danger";
}
