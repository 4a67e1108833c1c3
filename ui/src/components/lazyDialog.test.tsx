import { useState } from "react";
import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { ErrorBoundary } from "../app/ErrorBoundary";
import { EMPTY_STATS, type RenameStats } from "../stats-dialog/renameStats";
import { installFakeBridge } from "../test/fakeBridge";
import { button, click } from "../test/userActions";
import { lazyDialog, type LazyDialog } from "./lazyDialog";

type StatsProps = { stats: RenameStats; onClose: () => void };

const statisticsChunk = () =>
  import("../stats-dialog/RenameStatisticsDialog").then((module) => module.RenameStatisticsDialog);

/** A page with one button that opens the dialog and the dialog's Close that closes it. */
function Page({ Dialog }: { Dialog: LazyDialog<StatsProps> }) {
  const [open, setOpen] = useState(false);
  return (
    <ErrorBoundary>
      <button type="button" onClick={() => setOpen(true)}>
        Open
      </button>
      {open && <Dialog stats={EMPTY_STATS} onClose={() => setOpen(false)} />}
    </ErrorBoundary>
  );
}

function openWithFocus() {
  button("Open").focus();
  click("Open");
}

const statistics = () => screen.queryByRole("dialog", { name: "Rename Statistics" });

describe("lazyDialog", () => {
  it("mounts the dialog when its chunk has arrived, with the focus inside, and gives the focus back", async () => {
    render(<Page Dialog={lazyDialog(statisticsChunk)} />);
    openWithFocus();
    expect(statistics()).toBeNull();

    const box = await screen.findByRole("dialog", { name: "Rename Statistics" });
    expect(box.contains(document.activeElement)).toBe(true);
    // The dialog's own Escape handler may not be attached yet at the moment it appears; its Close is.
    fireEvent.click(within(box).getAllByRole("button", { name: "Close" })[0]);
    expect(statistics()).toBeNull();
    expect(document.activeElement).toBe(button("Open"));
  });

  it("renders at once once preloaded", async () => {
    const Dialog = lazyDialog(statisticsChunk);
    await Dialog.preload();
    render(<Page Dialog={Dialog} />);
    openWithFocus();
    expect(statistics()!.contains(document.activeElement)).toBe(true);
  });

  it("shows a failed fetch in the error boundary and fetches again on the next try", async () => {
    installFakeBridge({ capture_exception: () => null });
    vi.spyOn(console, "error").mockImplementation(() => {});
    let attempts = 0;
    const Dialog = lazyDialog<StatsProps>(() => {
      attempts += 1;
      return attempts === 1
        ? Promise.reject(new Error("Failed to fetch dynamically imported module"))
        : statisticsChunk();
    });
    render(<Page Dialog={Dialog} />);
    click("Open");

    expect((await screen.findByRole("alert")).textContent).toContain("Failed to fetch dynamically imported module");
    click("Try again");
    click("Open");
    expect(await screen.findByRole("dialog", { name: "Rename Statistics" })).toBeTruthy();
    expect(attempts).toBe(2);
  });
});
