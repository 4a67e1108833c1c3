// The crash-report client: events sent to the project of a DSN by a background sender, on the process-wide
// scope (tags and extras that every later event carries). Captures return at once; nothing is sampled,
// no session is tracked, no personal data is added and nothing is written to disk. Only the options given
// count: no environment variable sets the endpoint, release or environment.
//
//     auto guard = crash_report::start({ dsn, release, "production" });
//     if (crash_report::is_active())
//         crash_report::set_tag("app", "tarnwick");
//     crash_report::capture_message("it failed", crash_report::Level::Error);
//     guard.reset(); // closes the client: waits at most CLOSE_WAIT (2 s) for its queue
#pragma once

#include "crash_report/event.h"
#include "crash_report/scrub.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace tarnwick::crash_report {

inline constexpr std::chrono::milliseconds CLOSE_WAIT { 2000 };
// The name of a running client's sender thread.
inline constexpr char SENDER_THREAD_NAME[] = "crash-report";
// Events captured while this many wait to be sent are dropped.
inline constexpr std::size_t MAX_QUEUED_EVENTS = 30;

struct Options {
    std::string dsn;
    std::string release;
    std::string environment;
};

class Client;

// A started client. While it lives and its DSN parses, the client is bound to the process-wide scope and
// fatal errors of any thread are reported. Dropping it closes the client: the close waits at most
// CLOSE_WAIT for the queue to be sent, then aborts the transfer in flight and drops what is still queued.
class Guard {
public:
    explicit Guard(std::shared_ptr<Client> client);
    ~Guard();
    Guard(Guard const&) = delete;
    Guard& operator=(Guard const&) = delete;

private:
    std::shared_ptr<Client> m_client;
};

// Starts a client. With an empty or unparsable DSN the client is not active: it starts no thread and
// captures do nothing.
[[nodiscard]] std::unique_ptr<Guard> start(Options options);

// True while an active client is bound and not closed.
[[nodiscard]] bool is_active();

// Set on the process-wide scope; the change stays for every later event.
void set_tag(std::string key, std::string value);
void set_extra(std::string key, std::string value);

// From now on every event is scrubbed of `secret`, when it is captured and again when it is sent; the
// scope keeps up to MAX_SECRETS of them.
void add_secret(std::string secret);
// The home folder events are scrubbed of from now on.
void set_home(std::string home);

// Queues a message event for the bound client; nothing without one.
void capture_message(std::string message, Level level);

}
