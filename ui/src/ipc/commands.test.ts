import { describe, expect, it } from "vitest";
import { installFakeBridge } from "../test/fakeBridge";
import { DEFAULT_SETTINGS } from "../settings/defaults";
import * as commands from "./commands";
import { openPathDialog } from "./dialog";
import { MISSING_BRIDGE_ERROR, errorText, invokeCommand } from "./invokeCommand";

const job = { source_path: "/m/a.mkv", target_name: "A (2000).mkv", nfo_meta: null };
const request = { paths: ["/m/a.mkv"], learnedFilters: ["yts"], pattern: "{title}" };

describe("command bindings", () => {
  it.each([
    { command: "get_settings", call: () => commands.getSettings(), args: {} },
    { command: "save_settings", call: () => commands.saveSettings(DEFAULT_SETTINGS), args: { settings: DEFAULT_SETTINGS } },
    { command: "update_crash_diagnostics", call: () => commands.updateCrashDiagnostics(DEFAULT_SETTINGS), args: { settings: DEFAULT_SETTINGS } },
    { command: "capture_exception", call: () => commands.captureException("boom", "at X"), args: { message: "boom", context: "at X" } },
    { command: "capture_exception", call: () => commands.captureException("boom"), args: { message: "boom" } },
    { command: "scan_folder", call: () => commands.scanFolder("/m"), args: { path: "/m" } },
    { command: "get_active_filters", call: () => commands.getActiveFilters(), args: {} },
    { command: "preview_renames", call: () => commands.previewRenames(request), args: request },
    { command: "preview_renames_tmdb", call: () => commands.previewRenamesTmdb(request, "key"), args: { ...request, tmdbApiKey: "key" } },
    { command: "rename_files", call: () => commands.renameFiles([job]), args: { jobs: [job], batch: false } },
    { command: "rename_files", call: () => commands.renameFiles([job, job]), args: { jobs: [job, job], batch: true } },
    { command: "refresh_media_server", call: () => commands.refreshMediaServer(), args: {} },
    { command: "tmdb_search", call: () => commands.tmdbSearch("Heat", "1995"), args: { query: "Heat", year: "1995" } },
    { command: "tmdb_search", call: () => commands.tmdbSearch("Heat"), args: { query: "Heat" } },
    { command: "tmdb_search", call: () => commands.tmdbSearch("Heat", ""), args: { query: "Heat" } },
    { command: "tmdb_images", call: () => commands.tmdbImages(949), args: { movieId: 949 } },
    { command: "save_correction", call: () => commands.saveCorrection("Heat.1995", 949), args: { rawStem: "Heat.1995", tmdbId: 949 } },
    { command: "scan_health", call: () => commands.scanHealth("/m"), args: { path: "/m" } },
    { command: "all_patterns", call: () => commands.allPatterns(), args: {} },
    { command: "confirm_promotion", call: () => commands.confirmPromotion("yts"), args: { word: "yts" } },
    { command: "reject_promotion", call: () => commands.rejectPromotion("yts"), args: { word: "yts" } },
    { command: "add_protected", call: () => commands.addProtected("yts"), args: { word: "yts" } },
    { command: "remove_protected", call: () => commands.removeProtected("yts"), args: { word: "yts" } },
    { command: "add_manual", call: () => commands.addManual("yts"), args: { word: "yts" } },
    { command: "remove_filter", call: () => commands.removeFilter("yts"), args: { word: "yts" } },
    { command: "set_default_folder", call: () => commands.setDefaultFolder("/m"), args: { path: "/m" } },
    { command: "get_default_folder", call: () => commands.getDefaultFolder(), args: {} },
    { command: "undo_last", call: () => commands.undoLast(), args: {} },
    { command: "clean_folders", call: () => commands.cleanFolders("/m"), args: { path: "/m" } },
  ])("$command sends exactly $args", async ({ command, call, args }) => {
    const bridge = installFakeBridge({ [command]: () => null });
    await call();
    expect(bridge.calls).toEqual([{ cmd: command, args }]);
    expect(Object.keys(bridge.calls[0].args)).toEqual(Object.keys(args));
  });

  it("passes the command's rejection text on unchanged", async () => {
    installFakeBridge();
    await expect(commands.undoLast()).rejects.toBe("Command undo_last not found");
  });

  it("fulfils with the command's result", async () => {
    installFakeBridge({ add_manual: () => true });
    await expect(commands.addManual("x")).resolves.toBe(true);
  });
});

describe("invokeCommand", () => {
  it("sends an empty object when no arguments are given", async () => {
    const bridge = installFakeBridge({ anything: () => 1 });
    await invokeCommand("anything");
    expect(bridge.calls).toEqual([{ cmd: "anything", args: {} }]);
  });

  it("rejects when the page runs without the shell's bridge", async () => {
    await expect(invokeCommand("get_settings")).rejects.toBe(MISSING_BRIDGE_ERROR);
  });

  it.each([
    { error: "not a directory: /x", text: "not a directory: /x" },
    { error: new Error("bridge down"), text: "bridge down" },
    { error: { code: 3 }, text: '{"code":3}' },
    { error: 42, text: "42" },
  ])("shows the rejection $error as $text", ({ error, text }) => {
    expect(errorText(error)).toBe(text);
  });
});

describe("openPathDialog", () => {
  it.each([
    { options: { directory: true, multiple: false }, answer: "/movies" },
    { options: { directory: false, multiple: true }, answer: ["/m/a.mkv", "/m/b.mkv"] },
    { options: { directory: true, multiple: false }, answer: null },
  ])("asks the shell's dialog with $options and resolves to $answer", async ({ options, answer }) => {
    const bridge = installFakeBridge();
    bridge.answerDialog(answer);
    await expect(openPathDialog(options)).resolves.toEqual(answer);
    expect(bridge.calls).toEqual([{ cmd: "plugin:dialog|open", args: { options } }]);
  });
});
