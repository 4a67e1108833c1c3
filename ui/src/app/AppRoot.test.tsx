import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { installFakeBridge, preview, settingsWith, stubSystemScheme, videoFile } from "../test/fakeBridge";
import { click, openApp, waitForStatus } from "../test/userActions";
import { ErrorBoundary } from "./ErrorBoundary";
import { resolveColorMode } from "./ThemeApplier";

const rootClass = () => document.documentElement.className;

describe("colour mode at start", () => {
  it.each([
    { stored: "light", scheme: "dark", theme: "light" },
    { stored: "dark", scheme: "light", theme: "dark" },
    { stored: "system", scheme: "light", theme: "light" },
    { stored: "system", scheme: "dark", theme: "dark" },
    { stored: "", scheme: "light", theme: "dark" },
    { stored: "Light", scheme: "light", theme: "dark" },
    { stored: null, scheme: "light", theme: "dark" },
  ] as const)("a stored $stored on a $scheme system shows $theme", async ({ stored, scheme, theme }) => {
    stubSystemScheme(scheme);
    const bridge = installFakeBridge({ get_settings: () => ({ ...settingsWith({}), color_mode: stored }) });
    openApp();
    await waitFor(() => expect(rootClass()).toBe(theme));
    expect(bridge.callsOf("get_settings").length).toBeGreaterThanOrEqual(1);
  });

  it("stays dark and still opens the page when get_settings fails", async () => {
    installFakeBridge({ get_settings: () => Promise.reject("store unavailable") });
    openApp();
    await waitForStatus("Ready");
    expect(rootClass()).toBe("dark");
  });

  it("asks for the settings and the default folder once at start", async () => {
    const bridge = installFakeBridge({ get_settings: () => settingsWith({ color_mode: "light" }), get_default_folder: () => null });
    openApp();
    await waitFor(() => expect(rootClass()).toBe("light"));
    await waitFor(() => expect(bridge.callsOf("get_default_folder")).toHaveLength(1));
    expect(bridge.callsOf("get_settings")).toHaveLength(1);
  });

  it("resolves system by the media query at that moment", () => {
    stubSystemScheme("light");
    expect(resolveColorMode("system")).toBe("light");
    stubSystemScheme("dark");
    expect(resolveColorMode("system")).toBe("dark");
  });
});

function Bomb({ message }: { message: string }): never {
  throw new Error(message);
}

describe("ErrorBoundary", () => {
  it("logs, reports once with the component stack and shows the fallback", async () => {
    const bridge = installFakeBridge({ capture_exception: () => null });
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
    render(
      <ErrorBoundary>
        <Bomb message="render failed" />
      </ErrorBoundary>,
    );
    expect(screen.getByText("Something went wrong")).toBeTruthy();
    expect(screen.getByText("render failed")).toBeTruthy();
    await waitFor(() => expect(bridge.callsOf("capture_exception")).toHaveLength(1));
    const [report] = bridge.callsOf("capture_exception");
    expect(report.message).toBe("render failed");
    expect(report.context).toContain("Bomb");
    expect(consoleError.mock.calls.some((args) => args[0] === "[ErrorBoundary]")).toBe(true);
  });

  it("shows the fallback even when capture_exception fails", () => {
    installFakeBridge({ capture_exception: () => Promise.reject("no sender") });
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(
      <ErrorBoundary>
        <Bomb message="still shown" />
      </ErrorBoundary>,
    );
    expect(screen.getByText("still shown")).toBeTruthy();
  });

  it("Try again builds a fresh main view after a render error", async () => {
    // A preview record without names cannot be drawn; the card fails while rendering.
    const bridge = installFakeBridge({
      capture_exception: () => null,
      scan_folder: () => [videoFile("/m/a.mkv")],
      preview_renames: () => [{}],
    });
    vi.spyOn(console, "error").mockImplementation(() => {});
    bridge.answerDialog("/m");
    openApp();
    click("Browse Folder");
    await screen.findByText("Something went wrong");
    expect(bridge.callsOf("capture_exception")).toHaveLength(1);

    bridge.handlers.preview_renames = () => [preview("/m/a.mkv", "A (2000).mkv")];
    const settingsCalls = bridge.callsOf("get_settings").length;
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await waitForStatus("Ready");
    expect(screen.getByText("No files loaded")).toBeTruthy();
    await waitFor(() => expect(bridge.callsOf("get_settings").length).toBe(settingsCalls + 1));
  });
});
