import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { RenameJob, RenamePreview } from "../ipc/types";
import { installFakeBridge, preview, settingsWith, videoFile } from "../test/fakeBridge";
import { button, click, openApp, pressCtrl, selectedCardTexts, waitForStatus } from "../test/userActions";

const FILES = ["/m/Alien.1979.mkv", "/m/Heat.1995.mkv"];

function appBridge() {
  return installFakeBridge({
    scan_folder: () => FILES.map(videoFile),
    preview_renames: (args): RenamePreview[] =>
      (args.paths as string[]).map((path) => preview(path, path.endsWith("Alien.1979.mkv") ? "Alien (1979).mkv" : "Heat (1995).mkv")),
    save_settings: () => null,
    scan_health: () => ({
      total_files: 3,
      issues: [
        { kind: "missing_nfo", path: "/m/Heat.1995.mkv", detail: "No NFO file found alongside this video" },
        { kind: "missing_nfo", path: "/m/sub/Other.mkv", detail: "No NFO file found alongside this video" },
      ],
    }),
    rename_files: (args) =>
      (args.jobs as RenameJob[]).map((job, index) => ({
        source_path: job.source_path,
        success: index === 0,
        error: index === 0 ? null : "exists",
        new_path: null,
        nfo_written: false,
      })),
  });
}

async function listFolder(bridge: ReturnType<typeof appBridge>) {
  openApp();
  bridge.answerDialog("/m");
  click("Browse Folder");
  await waitForStatus("Ready — 2 files found · 2 matched · 0 unmatched");
}

const dialog = (title: string) => screen.queryByRole("dialog", { name: title });
const rootTheme = () => document.documentElement.className;

beforeEach(() => {
  Element.prototype.scrollIntoView = vi.fn();
});

describe("settings from the main view", () => {
  it("Ctrl+S opens it; a picked theme shows at once and Escape puts the theme in force back", async () => {
    const bridge = appBridge();
    openApp();
    await waitFor(() => expect(bridge.callsOf("get_settings").length).toBeGreaterThan(0));
    expect(pressCtrl("s")).toBe(true);
    expect(await screen.findByRole("dialog", { name: "Settings" })).toBeTruthy();

    click("Light");
    await waitFor(() => expect(rootTheme()).toBe("light"));
    fireEvent.keyDown(document, { key: "Escape" });
    await waitFor(() => expect(rootTheme()).toBe("dark"));
    expect(dialog("Settings")).toBeNull();
  });

  // The card is no control: the focus stays on the page's body when it opens its dialog.
  it.each([
    { under: "Operation Log", focus: "Log", open: () => click("Log") },
    { under: "Rename Statistics", focus: "Stats", open: () => click("Stats") },
    { under: "Dry Run Summary", focus: "Rename Selection", open: () => click("Rename Selection") },
    { under: "TMDB Override — Alien.1979.mkv", focus: null, open: () => fireEvent.doubleClick(screen.getByText("Alien.1979.mkv")) },
  ])("Ctrl+S over $under: one Escape closes both and puts back the theme in force and the focus", async ({ under, focus, open }) => {
    const bridge = appBridge();
    await listFolder(bridge);
    fireEvent.click(screen.getByText("Dry Run"));
    const focused = focus === null ? document.body : button(focus);
    focused.focus();
    open();
    await screen.findByRole("dialog", { name: under });
    expect(pressCtrl("s")).toBe(true);
    const settings = await screen.findByRole("dialog", { name: "Settings" });
    fireEvent.click(within(settings).getByRole("button", { name: "Light" }));
    await waitFor(() => expect(rootTheme()).toBe("light"));

    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryAllByRole("dialog")).toEqual([]);
    expect(rootTheme()).toBe("dark");
    expect(document.activeElement).toBe(focused);
    expect(bridge.callsOf("rename_files")).toEqual([]);
  });

  it("a save closes the dialog, keeps the theme and starts no scan with an empty list", async () => {
    const bridge = appBridge();
    openApp();
    click("Settings");
    click("Light");
    click("Save");
    await waitFor(() => expect(dialog("Settings")).toBeNull());
    expect(rootTheme()).toBe("light");
    expect(bridge.callsOf("save_settings")).toHaveLength(1);
    expect(bridge.callsOf("scan_folder")).toEqual([]);
  });

  it("a save with a listed folder rescans it with the new pattern", async () => {
    const bridge = appBridge();
    await listFolder(bridge);
    click("Settings");
    await waitFor(() => expect(bridge.callsOf("get_settings").length).toBeGreaterThan(1));
    fireEvent.change(screen.getByLabelText("Naming Pattern"), { target: { value: "{title}" } });
    click("Save");
    await waitFor(() => expect(bridge.callsOf("scan_folder")).toHaveLength(2));
    await waitFor(() => expect(bridge.callsOf("preview_renames")).toHaveLength(2));
    expect(bridge.callsOf("preview_renames")[1].pattern).toBe("{title}");
    expect(dialog("Settings")).toBeNull();
  });

  it("opens with the stored values", async () => {
    installFakeBridge({ get_settings: () => settingsWith({ naming_pattern: "{year} {title}" }) });
    openApp();
    click("Settings");
    await waitFor(() => expect((screen.getByLabelText("Naming Pattern") as HTMLInputElement).value).toBe("{year} {title}"));
  });
});

describe("health from the main view", () => {
  it("Go to file selects the listed file and closes the dialog", async () => {
    const bridge = appBridge();
    await listFolder(bridge);
    expect(selectedCardTexts()[0]).toContain("Alien.1979.mkv");
    click("Health");
    click("Scan Folder");
    const row = (await within(dialog("Collection Health")!).findByText("Heat.1995.mkv")).closest(".HealthIssue");
    fireEvent.click(within(row as HTMLElement).getByRole("button", { name: "Go to file" }));
    expect(dialog("Collection Health")).toBeNull();
    expect(selectedCardTexts()).toHaveLength(1);
    expect(selectedCardTexts()[0]).toContain("Heat.1995.mkv");
  });

  it("Go to file scrolls the list to a file far down it", async () => {
    const files = Array.from({ length: 200 }, (_, index) => `/m/Film.${1800 + index}.mkv`);
    const bridge = appBridge();
    bridge.handlers.scan_folder = () => files.map(videoFile);
    bridge.handlers.preview_renames = (args) => (args.paths as string[]).map((path) => preview(path, "Film.mkv"));
    bridge.handlers.scan_health = () => ({
      total_files: 200,
      issues: [{ kind: "missing_nfo", path: "/m/Film.1950.mkv", detail: "No NFO file found alongside this video" }],
    });
    openApp();
    bridge.answerDialog("/m");
    click("Browse Folder");
    await waitForStatus("Ready — 200 files found · 200 matched · 0 unmatched");
    expect(screen.queryByText("Film.1950.mkv")).toBeNull();
    click("Health");
    click("Scan Folder");
    fireEvent.click(await within(dialog("Collection Health")!).findByRole("button", { name: "Go to file" }));
    expect(selectedCardTexts()).toHaveLength(1);
    expect(selectedCardTexts()[0]).toContain("Film.1950.mkv");
  });

  it("Go to file for a file in a subfolder only closes the dialog", async () => {
    const bridge = appBridge();
    await listFolder(bridge);
    click("Health");
    click("Scan Folder");
    const row = (await screen.findByText("Other.mkv")).closest(".HealthIssue") as HTMLElement;
    fireEvent.click(within(row).getByRole("button", { name: "Go to file" }));
    expect(dialog("Collection Health")).toBeNull();
    expect(selectedCardTexts()[0]).toContain("Alien.1979.mkv");
  });

  it("opened before any folder is known shows No folder selected", () => {
    appBridge();
    openApp();
    click("Health");
    expect(within(dialog("Collection Health")!).getByText("No folder selected")).toBeTruthy();
  });
});

describe("the focus around the toolbar's dialogs", () => {
  const footerClose = (box: HTMLElement) => within(box).getAllByRole("button", { name: "Close" }).at(-1)!;
  it.each([
    { opener: "Settings", title: "Settings", takes: "the TMDB API Key field", control: (box: HTMLElement) => within(box).getByLabelText("TMDB API Key") },
    { opener: "Stats", title: "Rename Statistics", takes: "the footer's Close", control: footerClose },
    { opener: "Log", title: "Operation Log", takes: "the footer's Close", control: footerClose },
    { opener: "Health", title: "Collection Health", takes: "Scan Folder", control: (box: HTMLElement) => within(box).getByRole("button", { name: "Scan Folder" }) },
  ])("$opener opens $title on $takes and Escape gives the focus back to $opener", async ({ opener, title, control }) => {
    const bridge = appBridge();
    await listFolder(bridge);
    button(opener).focus();
    click(opener);
    const box = dialog(title)!;
    expect(document.activeElement).toBe(control(box));
    fireEvent.keyDown(document, { key: "Escape" });
    expect(dialog(title)).toBeNull();
    expect(document.activeElement).toBe(button(opener));
  });

  it("Go to file gives the focus back to Health", async () => {
    const bridge = appBridge();
    await listFolder(bridge);
    button("Health").focus();
    click("Health");
    click("Scan Folder");
    const row = (await within(dialog("Collection Health")!).findByText("Heat.1995.mkv")).closest(".HealthIssue") as HTMLElement;
    fireEvent.click(within(row).getByRole("button", { name: "Go to file" }));
    expect(document.activeElement).toBe(button("Health"));
  });
});

describe("statistics and log from the main view", () => {
  it("show the counters and lines of the page's work, updated while open", async () => {
    const bridge = appBridge();
    await listFolder(bridge);
    click("Log");
    expect(within(dialog("Operation Log")!).getByText(/\] Scanned \/m: 2 files, 2 matched$/)).toBeTruthy();
    click("Select All");
    click("Rename Selection");
    await waitFor(() => expect(within(dialog("Operation Log")!).getByText(/Done — 1 renamed, 1 failed/)).toBeTruthy());
    fireEvent.click(within(dialog("Operation Log")!).getAllByRole("button", { name: "Close" })[1]);

    click("Stats");
    const stats = dialog("Rename Statistics")!;
    expect(within(stats).getByText("50%")).toBeTruthy();
    expect(within(stats).getByText("2 files")).toBeTruthy();
    expect(bridge.callsOf("rename_files")).toHaveLength(1);
    expect(button("Stats")).toBeTruthy();
  });
});
