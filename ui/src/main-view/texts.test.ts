import { describe, expect, it } from "vitest";
import { cleanedText, completionText, filesSelectedText, renamingText, scanLogText, scanReadyText, serverLabel } from "./texts";

describe("status texts", () => {
  it.each([
    { text: scanReadyText(3, 2, 1), expected: "Ready — 3 files found · 2 matched · 1 unmatched" },
    { text: scanReadyText(1, 0, 1), expected: "Ready — 1 file found · 0 matched · 1 unmatched" },
    { text: scanReadyText(0, 0, 0), expected: "Ready — 0 files found · 0 matched · 0 unmatched" },
    { text: scanLogText("/m", 1, 1), expected: "Scanned /m: 1 files, 1 matched" },
    { text: filesSelectedText(1), expected: "Ready — 1 file selected" },
    { text: filesSelectedText(2), expected: "Ready — 2 files selected" },
    { text: renamingText(1), expected: "Renaming 1 file…" },
    { text: renamingText(4), expected: "Renaming 4 files…" },
    { text: cleanedText(1), expected: "Cleaned 1 junk file" },
    { text: cleanedText(0), expected: "Cleaned 0 junk files" },
  ])("reads $expected", ({ text, expected }) => {
    expect(text).toBe(expected);
  });
});

describe("completionText", () => {
  it.each([
    { renamed: 2, failed: 0, cleaned: false, expected: "Done — 2 renamed" },
    { renamed: 1, failed: 1, cleaned: false, expected: "Done — 1 renamed, 1 failed" },
    { renamed: 0, failed: 1, cleaned: false, expected: "Done — 0 renamed, 1 failed" },
    { renamed: 3, failed: 0, cleaned: true, expected: "Done — 3 renamed (+ cleaned)" },
    { renamed: 1, failed: 2, cleaned: true, expected: "Done — 1 renamed, 2 failed (+ cleaned)" },
  ])("$renamed renamed, $failed failed, cleaned $cleaned: $expected", ({ renamed, failed, cleaned, expected }) => {
    expect(completionText(renamed, failed, cleaned)).toBe(expected);
  });
});

describe("serverLabel", () => {
  it.each([
    { type: "plex", label: "Plex" },
    { type: "jellyfin", label: "Jellyfin" },
    { type: "kodi", label: "Kodi" },
  ])("$type is shown as $label", ({ type, label }) => {
    expect(serverLabel(type)).toBe(label);
  });
});
