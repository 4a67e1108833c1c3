import { describe, expect, it } from "vitest";
import { fileNameOf, folderOf, withoutLastExtension } from "./fileNames";

describe("withoutLastExtension", () => {
  it.each([
    { name: "Heat (1995).mkv", result: "Heat (1995)" },
    { name: "The.Matrix.1999.1080p.mkv", result: "The.Matrix.1999.1080p" },
    { name: "archive.tar.gz", result: "archive.tar" },
    { name: "no extension", result: "no extension" },
    { name: "ends with dot.", result: "ends with dot." },
    { name: ".mkv", result: "" },
    { name: "", result: "" },
  ])("$name becomes '$result'", ({ name, result }) => {
    expect(withoutLastExtension(name)).toBe(result);
  });
});

describe("folderOf (the folder of Browse Files)", () => {
  it.each([
    { path: "/home/me/Movies/a.mkv", folder: "/home/me/Movies" },
    { path: "D:\\Films\\a.mkv", folder: "D:\\Films" },
    { path: "/mixed\\dir/sub\\a.mkv", folder: "/mixed\\dir/sub" },
    { path: "/a.mkv", folder: "/" },
    { path: "a.mkv", folder: "/" },
  ])("$path gives $folder", ({ path, folder }) => {
    expect(folderOf(path)).toBe(folder);
  });
});

describe("fileNameOf", () => {
  it.each([
    { path: "/m/Heat.mkv", name: "Heat.mkv" },
    { path: "C:\\m\\Heat.mkv", name: "Heat.mkv" },
    { path: "Heat.mkv", name: "Heat.mkv" },
    { path: "/m/", name: "" },
  ])("$path gives '$name'", ({ path, name }) => {
    expect(fileNameOf(path)).toBe(name);
  });
});
