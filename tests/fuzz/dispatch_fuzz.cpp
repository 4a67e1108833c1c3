// Fuzz target of the command layer: arbitrary bytes as one call, through the real command table.
//
// Input: the command name, a line feed, then the payload. A payload that starts with a NUL byte is a raw
// byte payload (the rest of it); anything else is the JSON text of the arguments. Every call whose name is
// in the table must be answered within ANSWER_LIMIT; every other name must be left unanswered.
//
// Bodies run only for the commands of RUNNABLE_COMMANDS, which touch nothing but the settings store, the
// learned-word file and the corrections database under the temporary home made at start (smart match
// with the local model switched off); every other command has its arguments read and answers null.
#include "commands/command_table.h"
#include "core/reply_channel.h"
#include "core/store_registry.h"
#include "shell/app.h"
#include "support/test_app.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view RUNNABLE_COMMANDS[] = {
    "get_settings",
    "save_settings",
    "refresh_media_server",
    "test_media_server",
    "get_active_filters",
    "get_pending_filters",
    "all_patterns",
    "record_confirmed",
    "batch_scan",
    "confirm_promotion",
    "reject_promotion",
    "add_protected",
    "remove_protected",
    "get_dismissed",
    "undismiss",
    "add_manual",
    "remove_filter",
    "toggle_active",
    "smart_match_filename",
    "save_correction",
};

constexpr auto ANSWER_LIMIT = std::chrono::seconds(10);


struct Answers {
    std::mutex mutex;
    std::condition_variable changed;
    int count { 0 };
};

std::filesystem::path g_home;

void remove_home()
{
    std::error_code ignored;
    std::filesystem::remove_all(g_home, ignored);
}

[[noreturn]] void fail(char const* what, std::string_view command)
{
    std::fprintf(stderr, "dispatch_fuzz: %s (command \"%.*s\")\n", what, static_cast<int>(command.size()), command.data());
    std::abort();
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        fail("cannot make the temporary home", "");
    g_home = pattern;
    ::setenv("HOME", g_home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (g_home / "data").c_str(), 1);
    ::setenv("TWK_DISABLE_OLLAMA", "1", 1);
    // Registered before any store opens, so it runs after the stores' own save at exit.
    std::atexit(remove_home);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static tarnwick::testing::TestApp app("app.tarnwick.fuzz");
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    auto const line_end = input.find('\n');
    std::string_view const command = input.substr(0, line_end);
    std::string_view const rest = line_end == std::string_view::npos ? std::string_view {} : input.substr(line_end + 1);

    shell::Payload payload = shell::JsonPayload { std::string(rest) };
    if (!rest.empty() && rest.front() == '\0')
        payload = shell::BytePayload(rest.begin() + 1, rest.end());

    auto answers = std::make_shared<Answers>();
    auto channel = std::make_shared<shell::detail::ReplyChannel>([answers](bool, std::string) {
        {
            std::lock_guard lock { answers->mutex };
            ++answers->count;
        }
        answers->changed.notify_all();
    });
    shell::CommandRequest request {
        std::string(command),
        std::move(payload),
        shell::CallingWindow { "main", &app },
        shell::Responder { std::move(channel) },
    };

    bool const runnable = std::find(std::begin(RUNNABLE_COMMANDS), std::end(RUNNABLE_COMMANDS), command) != std::end(RUNNABLE_COMMANDS);
    auto const table = tarnwick::command_table();
    bool const known = std::any_of(table.begin(), table.end(), [&](tarnwick::Command const& row) { return row.name == command; });
    bool const handled = tarnwick::dispatch(table, std::move(request), runnable ? tarnwick::Stage::Run : tarnwick::Stage::ArgumentsOnly);
    if (handled != known)
        fail("the dispatcher's match disagrees with the table", command);

    std::unique_lock lock { answers->mutex };
    if (!known) {
        if (answers->count != 0)
            fail("an unknown command was answered", command);
        return 0;
    }
    if (!answers->changed.wait_for(lock, ANSWER_LIMIT, [&] { return answers->count > 0; }))
        fail("no answer in time", command);
    return 0;
}
