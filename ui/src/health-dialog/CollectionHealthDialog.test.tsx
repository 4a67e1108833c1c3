import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { CollectionHealth, HealthIssue } from "../ipc/types";
import { deferred, installFakeBridge, type Handler } from "../test/fakeBridge";
import { CollectionHealthDialog } from "./CollectionHealthDialog";

const issue = (kind: string, path: string, detail = `${kind} detail`): HealthIssue => ({ kind, path, detail });

const MIXED: CollectionHealth = {
  total_files: 4,
  issues: [
    issue("edition_tag", "/m/Alien.Directors.Cut.mkv", 'Edition tag detected: "director" — consider folder-based edition layout'),
    issue("missing_nfo", "/m/Alien.Directors.Cut.mkv"),
    issue("missing_nfo", "C:\\Films\\Heat.mkv"),
    issue("suspected_duplicate", "/m/sub/Heat.1995.mkv"),
    issue("corrupt_file", "/m/broken.mkv"),
  ],
};

function openHealth(folder: string | null, handlers: Record<string, Handler> = {}) {
  const bridge = installFakeBridge({ scan_health: () => MIXED, ...handlers });
  const callbacks = { onJumpToFile: vi.fn(), onClose: vi.fn() };
  render(<CollectionHealthDialog folder={folder} {...callbacks} />);
  return { bridge, ...callbacks };
}

const button = (name: string) => screen.getByRole("button", { name });
const chipNames = () => Array.from(document.querySelectorAll(".CollectionHealth__summary .Chip"), (chip) => chip.textContent);
const issueNames = () =>
  Array.from(document.querySelectorAll(".HealthIssue__name")).map((element) => element.textContent);

async function scanned(folder = "/m", handlers: Record<string, Handler> = {}) {
  const opened = openHealth(folder, handlers);
  fireEvent.click(button("Scan Folder"));
  await screen.findByText("Total Files");
  return opened;
}

describe("CollectionHealthDialog", () => {
  it("without a folder shows only the empty state and Close", () => {
    const { bridge } = openHealth(null);
    expect(screen.getByText("No folder selected")).toBeTruthy();
    expect(screen.getByText("Open a folder first, then scan its health.")).toBeTruthy();
    expect(screen.getAllByRole("button").map((element) => element.textContent || element.getAttribute("aria-label"))).toEqual([
      "Close",
      "Close",
    ]);
    expect(bridge.callsOf("scan_health")).toEqual([]);
  });

  it("does not scan when it opens, and scans the folder on Scan Folder", async () => {
    const answer = deferred<CollectionHealth>();
    const { bridge } = openHealth("/films/a b", { scan_health: () => answer.promise });
    expect(bridge.callsOf("scan_health")).toEqual([]);
    expect(screen.getByText("/films/a b")).toBeTruthy();

    fireEvent.click(button("Scan Folder"));
    expect(button("Scanning...")).toHaveProperty("disabled", true);
    expect(bridge.callsOf("scan_health")).toEqual([{ path: "/films/a b" }]);
    await act(async () => answer.resolve(MIXED));
    expect(button("Re-scan")).toHaveProperty("disabled", false);
  });

  it("counts every kind on its chip and lists the issues in the report's order", async () => {
    await scanned();
    expect(within(screen.getByText("Total Files").parentElement!).getByText("4")).toBeTruthy();
    expect(chipNames()).toEqual(["Missing NFO (2)", "Edition Tag (1)", "Suspected Duplicate (1)"]);
    expect(issueNames()).toEqual(["Alien.Directors.Cut.mkv", "Alien.Directors.Cut.mkv", "Heat.mkv", "Heat.1995.mkv", "broken.mkv"]);
    expect(screen.getByText('Edition tag detected: "director" — consider folder-based edition layout')).toBeTruthy();
    const unknownRow = screen.getByText("broken.mkv").closest(".HealthIssue") as HTMLElement;
    expect(within(unknownRow).getByText("corrupt_file").className).toContain("Chip--muted");
  });

  it.each([
    { clicks: ["Missing NFO (2)"], shown: ["Alien.Directors.Cut.mkv", "Heat.mkv"], active: "Missing NFO (2)" },
    { clicks: ["Edition Tag (1)"], shown: ["Alien.Directors.Cut.mkv"], active: "Edition Tag (1)" },
    { clicks: ["Suspected Duplicate (1)"], shown: ["Heat.1995.mkv"], active: "Suspected Duplicate (1)" },
    { clicks: ["Missing NFO (2)", "Edition Tag (1)"], shown: ["Alien.Directors.Cut.mkv"], active: "Edition Tag (1)" },
    {
      clicks: ["Missing NFO (2)", "Missing NFO (2)"],
      shown: ["Alien.Directors.Cut.mkv", "Alien.Directors.Cut.mkv", "Heat.mkv", "Heat.1995.mkv", "broken.mkv"],
      active: null,
    },
  ])("after clicking $clicks shows $shown", async ({ clicks, shown, active }) => {
    await scanned();
    for (const name of clicks) fireEvent.click(button(name));
    expect(issueNames()).toEqual(shown);
    const pressed = screen.queryAllByRole("button", { pressed: true }).map((chip) => chip.textContent);
    expect(pressed).toEqual(active === null ? [] : [active]);
  });

  it("with only missing NFO issues shows the empty category and back", async () => {
    const onlyNfo = { total_files: 2, issues: [issue("missing_nfo", "/m/a.mkv"), issue("missing_nfo", "/m/b.mkv")] };
    await scanned("/m", { scan_health: () => onlyNfo });
    expect(screen.getByText("Edition Tag (0)")).toBeTruthy();
    expect(screen.getByText("Suspected Duplicate (0)")).toBeTruthy();
    fireEvent.click(button("Edition Tag (0)"));
    expect(screen.getByText("No issues in this category")).toBeTruthy();
    expect(screen.getByText("Try a different filter.")).toBeTruthy();
    fireEvent.click(button("Edition Tag (0)"));
    expect(issueNames()).toEqual(["a.mkv", "b.mkv"]);
  });

  it("with no issues says the collection looks healthy", async () => {
    await scanned("/m", { scan_health: () => ({ total_files: 3, issues: [] }) });
    expect(screen.getByText("No issues found")).toBeTruthy();
    expect(screen.getByText("Your collection looks healthy.")).toBeTruthy();
    expect(within(screen.getByText("Total Files").parentElement!).getByText("3")).toBeTruthy();
  });

  it("keeps the kind filter through a re-scan", async () => {
    const { bridge } = await scanned();
    fireEvent.click(button("Suspected Duplicate (1)"));
    fireEvent.click(button("Re-scan"));
    await waitFor(() => expect(bridge.callsOf("scan_health")).toHaveLength(2));
    await screen.findByText("Total Files");
    expect(issueNames()).toEqual(["Heat.1995.mkv"]);
  });

  it("shows the native error text, clears the report and offers Scan Folder again", async () => {
    let fail = false;
    const { bridge } = await scanned("/gone", {
      scan_health: () => {
        if (fail) throw "Not a directory: /gone";
        return MIXED;
      },
    });
    fail = true;
    fireEvent.click(button("Re-scan"));
    expect(await screen.findByText("Not a directory: /gone")).toBeTruthy();
    expect(screen.queryByText("Total Files")).toBeNull();
    expect(button("Scan Folder")).toHaveProperty("disabled", false);
    expect(bridge.callsOf("scan_health")).toHaveLength(2);
  });

  it("jumps to the file of an issue and closes", async () => {
    const { onJumpToFile, onClose } = await scanned();
    const row = screen.getByText("Heat.mkv").closest(".HealthIssue") as HTMLElement;
    fireEvent.click(within(row).getByRole("button", { name: "Go to file" }));
    expect(onJumpToFile).toHaveBeenCalledWith("C:\\Films\\Heat.mkv");
    expect(onClose).toHaveBeenCalled();
  });
});
