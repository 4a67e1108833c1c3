// TransferLoop: the process's one I/O loop. A thread of its own drives every started libcurl transfer on
// one multi handle and reports each end, so no other thread waits on a network reply.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarnwick::http {

class TransferLoop {
public:
    // Called on the loop's thread once the transfer has ended and left the loop.
    using Done = std::function<void(CURLcode)>;

    // The process's loop, started on first use and kept until the process ends; null when libcurl could
    // not make it.
    [[nodiscard]] static TransferLoop* shared();

    // Runs the prepared transfer `easy`, which stays the caller's, until it ends; callable from any thread.
    void start(CURL* easy, Done done);

private:
    TransferLoop() = default;
    [[noreturn]] void run();
    void take_started();
    void report_ended();

    CURLM* m_multi { nullptr };
    std::mutex m_mutex;
    std::vector<std::pair<CURL*, Done>> m_started;
    // Only the loop's thread touches these.
    std::unordered_map<CURL*, Done> m_running;
};

}
