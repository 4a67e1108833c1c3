import { describe, expect, it } from "vitest";
import { nfoMeta } from "../test/fakeBridge";
import { nfoPreviewText } from "./nfoPreviewText";

const line = (text: string, number: number) => text.split("\n")[number - 1];

describe("nfoPreviewText", () => {
  it("writes the fifteen lines with their indents and no line feed after the last", () => {
    expect(nfoPreviewText(nfoMeta())).toBe(
      [
        '<?xml version="1.0" encoding="UTF-8"?>',
        "<movie>",
        "  <title>Heat</title>",
        "  <year>1995</year>",
        "  <rating>7.9</rating>",
        "  <runtime>170 min</runtime>",
        "  <genres>Crime, Drama</genres>",
        "  <plot>A thief and a detective.</plot>",
        "  <director>Michael Mann</director>",
        "  <cast>Al Pacino, Robert De Niro</cast>",
        "  <tmdbid>949</tmdbid>",
        "  <art>",
        "    <poster>https://image.tmdb.org/t/p/w500/heat.jpg</poster>",
        "  </art>",
        "</movie>",
      ].join("\n"),
    );
  });

  it("lists the first 5 of 7 genres and leaves the poster line empty without a poster", () => {
    const text = nfoPreviewText(nfoMeta({ genres: ["A", "B", "C", "D", "E", "F", "G"], poster_url: null }));
    expect(line(text, 7)).toBe("  <genres>A, B, C, D, E</genres>");
    expect(line(text, 13)).toBe("");
    expect(text.split("\n")).toHaveLength(15);
  });

  it.each([
    { poster: "", expected: "" },
    { poster: null, expected: "" },
    { poster: "x.jpg", expected: "    <poster>x.jpg</poster>" },
  ])("writes the poster line $expected for the poster $poster", ({ poster, expected }) => {
    expect(line(nfoPreviewText(nfoMeta({ poster_url: poster })), 13)).toBe(expected);
  });

  it("lists the first 10 cast names", () => {
    const cast = Array.from({ length: 12 }, (_, index) => `Actor ${index + 1}`);
    expect(line(nfoPreviewText(nfoMeta({ cast })), 10)).toBe(`  <cast>${cast.slice(0, 10).join(", ")}</cast>`);
  });

  it.each([
    { rating: 7.25, expected: "7.3" },
    { rating: 8, expected: "8.0" },
    { rating: 7.24, expected: "7.2" },
    { rating: 0.05, expected: "0.1" },
    { rating: 9.96, expected: "10.0" },
    { rating: null, expected: "0.0" },
  ])("writes the rating $rating as $expected", ({ rating, expected }) => {
    expect(line(nfoPreviewText(nfoMeta({ rating })), 5)).toBe(`  <rating>${expected}</rating>`);
  });

  it.each([
    { runtime: 148, expected: "  <runtime>148 min</runtime>" },
    { runtime: 0, expected: "  <runtime>0 min</runtime>" },
  ])("writes the runtime $runtime as $expected", ({ runtime, expected }) => {
    expect(line(nfoPreviewText(nfoMeta({ runtime })), 6)).toBe(expected);
  });

  it("inserts values exactly as they are, without escaping", () => {
    const text = nfoPreviewText(nfoMeta({ title: "Tom & Jerry <b>", plot: "a\nb" }));
    expect(line(text, 3)).toBe("  <title>Tom & Jerry <b></title>");
    expect(text).toContain("<plot>a\nb</plot>");
  });
});
