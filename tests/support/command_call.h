// In-process calls of the dispatcher: an application with real stores under a temporary configuration
// folder, and requests whose answers the test can wait for.
#pragma once

#include "commands/lib.h"
#include "core/reply_channel.h"
#include "shell/app.h"
#include "shell/request.h"
#include "support/json_writer.h"
#include "temp_folder.h"
#include "test_app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace tarnwick::testing {

// A fresh folder that HOME, XDG_CONFIG_HOME and XDG_DATA_HOME point into while it lives.
class TemporaryHome : public TempFolder {
public:
    TemporaryHome() : TempFolder("tarnwick-home")
    {
        std::filesystem::create_directories(root() / "config");
        std::filesystem::create_directories(root() / "data");
        ::setenv("HOME", root().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root() / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root() / "data").c_str(), 1);
    }

    // The application-data folder of the test identifier.
    [[nodiscard]] std::filesystem::path app_folder() const { return root() / "config" / TEST_IDENTIFIER; }
};

// An application whose store cannot be opened.
class StorelessApp final : public shell::App {
public:
    static constexpr char STORE_ERROR[] = "the application-data folder cannot be determined";

    shell::AppConfig const& config() const override { return m_config; }
    base::Result<std::shared_ptr<shell::Store>> store(std::string_view) override { return base::Error::from_text(STORE_ERROR); }
    std::map<std::string, std::string> const& overrides() const override { return m_overrides; }
    // The values the test twin would take from its command line, such as {"tmdb-api-base", URL}.
    void set_overrides(std::map<std::string, std::string> overrides) { m_overrides = std::move(overrides); }

private:
    shell::AppConfig m_config;
    std::map<std::string, std::string> m_overrides;
};

// What came back through a responder.
struct Reply {
    bool ok { false };
    std::string json; // the JSON value; a rejection's text as a JSON string
    std::thread::id thread;
    int sequence { 0 }; // the order of answers across all calls of the process
};

// The answers of one call, collected from whatever thread gives them.
class ReplyBox {
public:
    void put(bool ok, std::string json)
    {
        static std::atomic<int> answers { 0 };
        int const sequence = ++answers;
        {
            std::lock_guard lock { m_mutex };
            ++m_count;
            if (!m_reply)
                m_reply = Reply { ok, std::move(json), std::this_thread::get_id(), sequence };
        }
        m_changed.notify_all();
    }

    // The first answer, waiting up to `limit` for it.
    [[nodiscard]] std::optional<Reply> wait(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock lock { m_mutex };
        m_changed.wait_for(lock, limit, [&] { return m_reply.has_value(); });
        return m_reply;
    }

    [[nodiscard]] int count() const
    {
        std::lock_guard lock { m_mutex };
        return m_count;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Reply> m_reply;
    int m_count { 0 };
};

// A request of `command` with a JSON text payload (or raw bytes) whose answers go into `box`.
inline shell::CommandRequest make_request(std::string command, shell::Payload payload, shell::App& app,
    std::shared_ptr<ReplyBox> const& box)
{
    auto channel = std::make_shared<shell::detail::ReplyChannel>([box](bool ok, std::string json) { box->put(ok, std::move(json)); });
    return shell::CommandRequest {
        std::move(command),
        std::move(payload),
        shell::CallingWindow { "main", &app },
        shell::Responder { std::move(channel) },
    };
}

inline shell::Payload json_payload(std::string text)
{
    return shell::JsonPayload { std::move(text) };
}

// One synchronous call through the dispatcher with a fresh application; its answer is given before
// handle_invoke returns.
inline Reply invoke_sync(std::string command, std::string arguments)
{
    TestApp app;
    auto box = std::make_shared<ReplyBox>();
    EXPECT_TRUE(handle_invoke(make_request(std::move(command), json_payload(std::move(arguments)), app, box)));
    EXPECT_EQ(box->count(), 1);
    auto const reply = box->wait(std::chrono::milliseconds(0));
    EXPECT_TRUE(reply.has_value());
    return reply.value_or(Reply {});
}

// A rejection text as the page receives it: a JSON string.
inline std::string rejection(std::string_view text)
{
    json::Writer writer;
    writer.string(text);
    return writer.take();
}

}
