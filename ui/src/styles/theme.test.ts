/// <reference types="vite/client" />
import { describe, expect, it } from "vitest";

const styleSheets = import.meta.glob<string>("../**/*.css", { query: "?raw", import: "default", eager: true });

const namesIn = (pattern: RegExp) =>
  new Set(Object.values(styleSheets).flatMap((text) => [...text.matchAll(pattern)].map((match) => match[1])));

describe("the style sheets", () => {
  it("use only custom properties that one of them defines", () => {
    const defined = namesIn(/(--[\w-]+)\s*:/g);
    const undefinedUses = [...namesIn(/var\(\s*(--[\w-]+)/g)].filter((name) => !defined.has(name));
    expect(defined).toContain("--bg-surface");
    expect(undefinedUses).toEqual([]);
  });
});
