// The page's single door to the native side: every command goes through invokeCommand.

export type CommandArgs = Record<string, unknown>;

interface PageBridge {
  invoke(cmd: string, payload: CommandArgs | Uint8Array | ArrayBuffer): Promise<unknown>;
}

declare global {
  interface Window {
    __TARNWICK__?: PageBridge;
  }
}

export const MISSING_BRIDGE_ERROR = "window.__TARNWICK__ is not available";

/**
 * Sends one command with its argument object and returns the bridge's promise: it fulfils with the
 * command's JSON result and rejects with the command's error (a plain text for native commands).
 */
export function invokeCommand<T>(name: string, args: CommandArgs = {}): Promise<T> {
  const bridge = window.__TARNWICK__;
  if (!bridge) return Promise.reject(MISSING_BRIDGE_ERROR);
  return bridge.invoke(name, args) as Promise<T>;
}

/** The text form of a rejection: a text unchanged, an Error its message, anything else as JSON. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return JSON.stringify(error) ?? String(error);
}
