/** One entry of the operation log. */
export interface LogLine {
  /** The local time of day it was added, in the web view's locale format. */
  time: string;
  message: string;
}

export function logLine(message: string): LogLine {
  return { time: new Date().toLocaleTimeString(), message };
}
