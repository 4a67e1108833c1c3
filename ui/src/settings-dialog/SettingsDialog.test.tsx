import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { AppSettings, PatternEntry } from "../ipc/types";
import { renderWithColorMode } from "../test/colorModes";
import { deferred, installFakeBridge, settingsWith, type Handler } from "../test/fakeBridge";
import { SettingsDialog } from "./SettingsDialog";

const PLEX = { server_type: "plex" as const, url: "http://nas:32400", token: "secret" };

function openSettings(handlers: Record<string, Handler> = {}, colorModeInForce = "dark") {
  const bridge = installFakeBridge({ save_settings: () => null, update_crash_diagnostics: () => null, ...handlers });
  const callbacks = { onClose: vi.fn(), onSaved: vi.fn() };
  const colorModes = renderWithColorMode(<SettingsDialog {...callbacks} />, colorModeInForce);
  return { bridge, ...callbacks, ...colorModes };
}

const field = (name: string) => screen.getByLabelText(name) as HTMLInputElement;
const type = (name: string, value: string) => fireEvent.change(field(name), { target: { value } });
const button = (name: string) => screen.getByRole("button", { name });

async function formFilled(bridge: ReturnType<typeof installFakeBridge>) {
  await waitFor(() => expect(bridge.callsOf("get_settings")).toHaveLength(1));
  await act(async () => {});
}

async function save(bridge: ReturnType<typeof installFakeBridge>) {
  fireEvent.click(button("Save"));
  await waitFor(() => expect(bridge.callsOf("save_settings")).toHaveLength(1));
  return bridge.callsOf("save_settings")[0].settings as AppSettings;
}

describe("Save", () => {
  it.each([
    {
      name: "a key with spaces around it is sent trimmed",
      stored: {},
      edit: () => type("TMDB API Key", "  abc 123  "),
      sent: { tmdb_api_key: "abc 123" },
    },
    { name: "a stored image limit of 0 is sent as 40", stored: { tmdb_image_limit: 0 }, edit: () => {}, sent: { tmdb_image_limit: 40 } },
    { name: "a stored image limit of 55 is sent back unchanged", stored: { tmdb_image_limit: 55 }, edit: () => {}, sent: { tmdb_image_limit: 55 } },
    {
      name: "a picked image limit is sent as its number",
      stored: { tmdb_image_limit: 55 },
      edit: () => fireEvent.change(field("TMDB Artwork Count"), { target: { value: "100" } }),
      sent: { tmdb_image_limit: 100 },
    },
    {
      name: "a pattern of spaces is sent as the default pattern",
      stored: {},
      edit: () => type("Naming Pattern", "   "),
      sent: { naming_pattern: "{title} ({year})" },
    },
    {
      name: "a stored empty pattern is sent as the default pattern",
      stored: { naming_pattern: "" },
      edit: () => {},
      sent: { naming_pattern: "{title} ({year})" },
    },
    {
      name: "a pattern is sent trimmed",
      stored: {},
      edit: () => type("Naming Pattern", " {year} - {title} "),
      sent: { naming_pattern: "{year} - {title}" },
    },
    { name: "a stored media server is cleared", stored: { media_server: PLEX }, edit: () => {}, sent: { media_server: null } },
    {
      name: "switches and theme are sent as set",
      stored: { generate_nfo: true, color_mode: "system" },
      edit: () => {
        fireEvent.click(screen.getByLabelText("Crash Diagnostics"));
        fireEvent.click(screen.getByText("Generate NFO files alongside renamed movies"));
        fireEvent.click(button("Light"));
      },
      sent: { generate_nfo: false, color_mode: "light", crash_diagnostics_enabled: true },
    },
  ])("$name", async ({ stored, edit, sent }) => {
    const { bridge, onSaved } = openSettings({ get_settings: () => settingsWith(stored) });
    await formFilled(bridge);
    edit();
    const record = await save(bridge);

    const expected = { ...settingsWith(stored), media_server: null, ...sent };
    expect(record).toEqual(expected);
    expect(Object.keys(record)).toEqual([
      "tmdb_api_key",
      "tmdb_image_limit",
      "naming_pattern",
      "generate_nfo",
      "media_server",
      "color_mode",
      "crash_diagnostics_enabled",
    ]);
    await waitFor(() => expect(onSaved).toHaveBeenCalledWith(expected));
    expect(bridge.callsOf("update_crash_diagnostics")).toEqual([{ settings: expected }]);
  });

  it("keeps a stored image limit that is no option without selecting one", async () => {
    const { bridge } = openSettings({ get_settings: () => settingsWith({ tmdb_image_limit: 55 }) });
    await formFilled(bridge);
    expect((field("TMDB Artwork Count") as unknown as HTMLSelectElement).selectedIndex).toBe(-1);
  });

  it("shows Saving... while the store answers, then Saved! for 2000 ms", async () => {
    const answer = deferred<null>();
    const { bridge } = openSettings({ save_settings: () => answer.promise });
    await formFilled(bridge);
    vi.useFakeTimers();
    try {
      fireEvent.click(button("Save"));
      expect(button("Saving...")).toHaveProperty("disabled", true);
      await act(async () => answer.resolve(null));
      expect(button("Saved!")).toHaveProperty("disabled", false);
      act(() => vi.advanceTimersByTime(1999));
      expect(button("Saved!")).toBeTruthy();
      act(() => vi.advanceTimersByTime(1));
      expect(button("Save")).toBeTruthy();
    } finally {
      vi.useRealTimers();
    }
  });

  it("ignores the rejection of update_crash_diagnostics, which the shell does not know yet", async () => {
    const bridge = installFakeBridge({ save_settings: () => null });
    const onSaved = vi.fn();
    renderWithColorMode(<SettingsDialog onClose={vi.fn()} onSaved={onSaved} />);
    await formFilled(bridge);
    await save(bridge);
    await waitFor(() => expect(onSaved).toHaveBeenCalledTimes(1));
    expect(bridge.calls.map((call) => call.cmd)).toContain("update_crash_diagnostics");
    expect(button("Saved!")).toBeTruthy();
    expect(screen.queryByText(/not found/)).toBeNull();
  });

  it("shows the store's error text and keeps the dialog and the edits", async () => {
    const { bridge, onSaved, onClose } = openSettings({
      save_settings: () => {
        throw "Permission denied (os error 13)";
      },
    });
    await formFilled(bridge);
    type("TMDB API Key", "k");
    await save(bridge);

    expect(await screen.findByText("Permission denied (os error 13)")).toBeTruthy();
    expect(button("Save")).toHaveProperty("disabled", false);
    expect(field("TMDB API Key").value).toBe("k");
    expect(onSaved).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
    expect(bridge.callsOf("update_crash_diagnostics")).toEqual([]);
  });

  it("keeps what is changed before the stored settings arrive, and a Save waits for them", async () => {
    const answer = deferred<AppSettings>();
    const stored = settingsWith({ tmdb_api_key: "stored-key", tmdb_image_limit: 100, generate_nfo: true });
    const { bridge } = openSettings({ get_settings: () => answer.promise });
    await waitFor(() => expect(bridge.callsOf("get_settings")).toHaveLength(1));
    type("Naming Pattern", "{year} - {title}");
    fireEvent.click(button("Save"));
    await act(async () => {});
    expect(bridge.callsOf("save_settings")).toEqual([]);

    await act(async () => answer.resolve(stored));
    expect(field("Naming Pattern").value).toBe("{year} - {title}");
    expect(field("TMDB API Key").value).toBe("stored-key");
    await waitFor(() => expect(bridge.callsOf("save_settings")).toHaveLength(1));
    expect(bridge.callsOf("save_settings")[0].settings).toEqual({ ...stored, naming_pattern: "{year} - {title}" });
  });

  it("keeps the initial values when get_settings fails", async () => {
    const { bridge } = openSettings({
      get_settings: () => {
        throw "store unavailable";
      },
    });
    await formFilled(bridge);
    const record = await save(bridge);
    expect(record).toEqual(settingsWith({}));
  });
});

describe("General tab", () => {
  it.each([
    { pattern: "{title} ({year})", preview: "Inception (2010).mkv" },
    { pattern: "", preview: "Inception (2010).mkv" },
    { pattern: "   ", preview: "   .mkv" },
    { pattern: "{title} - {title} ({year})", preview: "Inception - {title} (2010).mkv" },
  ])("previews the pattern '$pattern' as '$preview'", async ({ pattern, preview }) => {
    const { bridge } = openSettings();
    await formFilled(bridge);
    type("Naming Pattern", pattern);
    expect(screen.getByTestId("naming-preview").textContent).toBe(preview);
  });

  it.each([
    "Enables real movie title lookup. Get a free key",
    "Maximum posters and backdrops loaded per movie.",
    "Available tokens: {title} {year}",
    "Compatible with Kodi, Jellyfin, and Emby. Written as MovieTitle.nfo next to each video file.",
    "Send sanitized crash reports so reliability issues can be fixed. Diagnostics exclude API keys, file paths, auth tokens, and media server credentials.",
  ])("shows the text '%s'", (text) => {
    openSettings();
    expect(screen.getByText((_, element) => element?.textContent === text && element.children.length <= 1)).toBeTruthy();
  });

  it("links to TMDB's key page in a new window without a referrer", () => {
    openSettings();
    const link = screen.getByRole("link", { name: "Get a free key" });
    expect(link.getAttribute("href")).toBe("https://www.themoviedb.org/settings/api");
    expect(link.getAttribute("target")).toBe("_blank");
    expect(link.getAttribute("rel")).toBe("noreferrer");
  });

  it("shows the media-server section disabled at None whatever is stored", async () => {
    const { bridge } = openSettings({ get_settings: () => settingsWith({ media_server: PLEX }) });
    await formFilled(bridge);
    const select = field("Media Server") as unknown as HTMLSelectElement;
    expect(select.value).toBe("none");
    expect(select.disabled).toBe(true);
    expect(button("Test Connection")).toHaveProperty("disabled", true);
    expect(
      screen.getAllByText("Media server connection is temporarily disabled while we fix reliability issues."),
    ).toHaveLength(2);
  });
});

describe("colour preview", () => {
  it("shows a picked theme at once without making it the one in force", () => {
    const { colorModes, shown } = openSettings();
    fireEvent.click(button("Light"));
    expect(shown).toEqual(["light"]);
    expect(colorModes.get()).toEqual({ committed: "dark", shown: "light" });
    expect(button("Light").getAttribute("aria-pressed")).toBe("true");
  });

  it.each([
    { way: "Escape", close: () => fireEvent.keyDown(document, { key: "Escape" }) },
    { way: "Cancel", close: () => fireEvent.click(button("Cancel")) },
    { way: "the close button", close: () => fireEvent.click(button("Close")) },
    { way: "a click on the overlay", close: () => fireEvent.click(screen.getByRole("dialog").parentElement!) },
  ])("puts the theme in force back when closed by $way", ({ close }) => {
    const { colorModes, shown, onClose } = openSettings({}, "system");
    fireEvent.click(button("Light"));
    close();
    expect(shown).toEqual(["light", "system"]);
    expect(colorModes.get()).toEqual({ committed: "system", shown: "system" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe("Learned Filters tab", () => {
  const entry = (flags: Partial<PatternEntry>): PatternEntry => ({
    count: 0,
    active: false,
    protected: false,
    pending: false,
    ...flags,
  });

  const PATTERNS: Record<string, PatternEntry> = {
    x264: entry({ count: 3, active: true, protected: true }),
    GRP: entry({ count: 2, pending: true }),
    Flux: entry({ protected: true }),
    remux: entry({ active: true }),
    both: entry({ count: 1, active: true, pending: true }),
  };

  function openFilters(handlers: Record<string, Handler> = {}) {
    const words = ["confirm_promotion", "reject_promotion", "add_protected", "remove_protected", "add_manual", "remove_filter"];
    const opened = openSettings({
      all_patterns: () => PATTERNS,
      ...Object.fromEntries(words.map((cmd) => [cmd, () => null])),
      ...handlers,
    });
    fireEvent.click(screen.getByRole("tab", { name: "Learned Filters" }));
    return opened;
  }

  const section = (heading: string) => screen.getByRole("region", { name: heading });
  const sectionWords = (heading: string) =>
    within(section(heading))
      .queryAllByText((_, element) => element?.classList.contains("FilterWordRow__word") ?? false)
      .map((element) => element.textContent);

  it("shows Loading... and no footer while the words are fetched", async () => {
    const answer = deferred<Record<string, PatternEntry>>();
    openFilters({ all_patterns: () => answer.promise });
    expect(screen.getByText("Loading...")).toBeTruthy();
    expect(screen.queryByLabelText("Add a word")).toBeNull();
    expect(screen.queryByRole("button", { name: "Save" })).toBeNull();
    await act(async () => answer.resolve(PATTERNS));
    expect(screen.queryByText("Loading...")).toBeNull();
  });

  it.each([
    { heading: "Pending Review (2)", words: ["both", "GRP"] },
    { heading: "Active Filters (2)", words: ["remux", "x264"] },
    { heading: "Protected (2)", words: ["Flux", "x264"] },
  ])("lists $words under $heading, sorted by the locale", async ({ heading, words }) => {
    openFilters();
    expect(sectionWords((await screen.findByRole("region", { name: heading })).getAttribute("aria-label")!)).toEqual(
      words,
    );
  });

  it("shows counts in the pending and active rows but not in the protected ones", async () => {
    openFilters();
    await screen.findByRole("region", { name: "Protected (2)" });
    expect(within(section("Pending Review (2)")).getByText("seen 2x")).toBeTruthy();
    expect(within(section("Active Filters (2)")).getByText("seen 0x")).toBeTruthy();
    expect(within(section("Protected (2)")).queryByText(/seen/)).toBeNull();
    expect(within(section("Protected (2)")).getAllByText("protected")).toHaveLength(2);
  });

  it("shows only an empty Active Filters section without words", async () => {
    openFilters({ all_patterns: () => ({}) });
    await screen.findByRole("region", { name: "Active Filters (0)" });
    expect(screen.getAllByRole("region")).toHaveLength(1);
    expect(screen.getByLabelText("Add a word")).toBeTruthy();
    expect(sectionWords("Active Filters (0)")).toEqual([]);
  });

  it.each([
    { action: "Approve", heading: "Pending Review (2)", word: "GRP", cmd: "confirm_promotion" },
    { action: "Dismiss", heading: "Pending Review (2)", word: "GRP", cmd: "reject_promotion" },
    { action: "Protect", heading: "Active Filters (2)", word: "remux", cmd: "add_protected" },
    { action: "Remove", heading: "Active Filters (2)", word: "x264", cmd: "remove_filter" },
    { action: "Unprotect", heading: "Protected (2)", word: "Flux", cmd: "remove_protected" },
  ])("$action on $word calls $cmd and fetches the words again", async ({ action, heading, word, cmd }) => {
    const { bridge } = openFilters();
    await screen.findByRole("region", { name: heading });
    const row = within(section(heading)).getByText(word).closest(".FilterWordRow") as HTMLElement;
    fireEvent.click(within(row).getByRole("button", { name: action }));

    await waitFor(() => expect(bridge.callsOf("all_patterns")).toHaveLength(2));
    expect(bridge.callsOf(cmd)).toEqual([{ word }]);
    const order = bridge.calls.map((call) => call.cmd).filter((name) => name !== "get_settings");
    expect(order).toEqual(["all_patterns", cmd, "all_patterns"]);
  });

  it("shows Loading... while the words are fetched again after an action", async () => {
    const reload = deferred<Record<string, PatternEntry>>();
    const { bridge } = openFilters();
    await screen.findByRole("region", { name: "Protected (2)" });
    bridge.handlers.all_patterns = () => reload.promise;
    const row = within(section("Protected (2)")).getByText("Flux").closest(".FilterWordRow") as HTMLElement;
    fireEvent.click(within(row).getByRole("button", { name: "Unprotect" }));
    expect(await screen.findByText("Loading...")).toBeTruthy();
    await act(async () => reload.resolve({ ...PATTERNS, Flux: entry({}) }));
    expect(await screen.findByRole("region", { name: "Protected (1)" })).toBeTruthy();
  });

  it("fetches nothing again when an action fails", async () => {
    const { bridge } = openFilters({
      remove_filter: () => {
        throw "nope";
      },
    });
    await screen.findByRole("region", { name: "Active Filters (2)" });
    const row = within(section("Active Filters (2)")).getByText("x264").closest(".FilterWordRow") as HTMLElement;
    fireEvent.click(within(row).getByRole("button", { name: "Remove" }));
    await waitFor(() => expect(bridge.callsOf("remove_filter")).toHaveLength(1));
    await act(async () => {});
    expect(bridge.callsOf("all_patterns")).toHaveLength(1);
    expect(screen.queryByText("nope")).toBeNull();
  });

  it("keeps the previous lists when fetching them again fails", async () => {
    let fail = false;
    const { bridge } = openFilters({
      all_patterns: () => {
        if (fail) throw "unreadable";
        return PATTERNS;
      },
    });
    await screen.findByRole("region", { name: "Active Filters (2)" });
    fail = true;
    fireEvent.click(screen.getByRole("tab", { name: "General" }));
    fireEvent.click(screen.getByRole("tab", { name: "Learned Filters" }));
    await waitFor(() => expect(bridge.callsOf("all_patterns")).toHaveLength(2));
    expect(await screen.findByRole("region", { name: "Active Filters (2)" })).toBeTruthy();
  });

  it("keeps the General edits through a switch of tabs", async () => {
    const { bridge } = openFilters();
    await formFilled(bridge);
    fireEvent.click(screen.getByRole("tab", { name: "General" }));
    type("Naming Pattern", "{title}");
    fireEvent.click(screen.getByRole("tab", { name: "Learned Filters" }));
    fireEvent.click(screen.getByRole("tab", { name: "General" }));
    expect(field("Naming Pattern").value).toBe("{title}");
  });

  describe("adding a word", () => {
    it.each([
      { way: "Enter", add: () => fireEvent.keyDown(field("Add a word"), { key: "Enter" }) },
      { way: "Add", add: () => fireEvent.click(button("Add")) },
    ])("by $way sends the trimmed word, fetches again and empties the field", async ({ add }) => {
      const { bridge } = openFilters();
      await screen.findByLabelText("Add a word");
      type("Add a word", "  x265  ");
      add();
      await waitFor(() => expect(bridge.callsOf("all_patterns")).toHaveLength(2));
      expect(bridge.callsOf("add_manual")).toEqual([{ word: "x265" }]);
      expect((await screen.findByLabelText("Add a word") as HTMLInputElement).value).toBe("");
    });

    it("does nothing for spaces only", async () => {
      const { bridge } = openFilters();
      await screen.findByLabelText("Add a word");
      type("Add a word", "   ");
      expect(button("Add")).toHaveProperty("disabled", true);
      fireEvent.keyDown(field("Add a word"), { key: "Enter" });
      await act(async () => {});
      expect(bridge.callsOf("add_manual")).toEqual([]);
    });

    it("keeps the text when add_manual fails", async () => {
      const { bridge } = openFilters({
        add_manual: () => {
          throw "disk full";
        },
      });
      await screen.findByLabelText("Add a word");
      type("Add a word", "x265");
      fireEvent.click(button("Add"));
      await waitFor(() => expect(bridge.callsOf("add_manual")).toHaveLength(1));
      await act(async () => {});
      expect(field("Add a word").value).toBe("x265");
      expect(bridge.callsOf("all_patterns")).toHaveLength(1);
    });
  });
});
