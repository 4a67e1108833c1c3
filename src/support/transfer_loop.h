// TransferLoop: the process's one I/O loop. A thread of its own drives every started libcurl transfer on
// one multi handle and reports each end, so no other thread waits on a network reply.
#pragma once

#include "base/result.h"

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tarnwick::http {

class TransferLoop {
public:
    // Called on the loop's thread once the transfer has ended and left the loop.
    using Done = std::function<void(CURLcode)>;

    // The process's loop, started on first use and kept until the process ends. When libcurl or the system
    // cannot make it (no descriptor free, no thread), the failure is the caller's alone: the next call tries
    // again.
    [[nodiscard]] static base::Result<TransferLoop*> shared();

    using Clock = std::chrono::steady_clock;

    // Runs the prepared transfer `easy`, which stays the caller's, until it ends or `deadline` passes
    // (then it ends with CURLE_OPERATION_TIMEDOUT); callable from any thread. The deadline holds from the
    // caller's clock, however long the loop takes to begin the transfer.
    void start(CURL* easy, Clock::time_point deadline, Done done);

private:
    struct Started {
        CURL* easy;
        Clock::time_point deadline;
        Done done;
    };
    using Deadlines = std::multimap<Clock::time_point, CURL*>;
    struct Running {
        Done done;
        Deadlines::iterator deadline;
    };

    TransferLoop() = default;
    ~TransferLoop();
    [[nodiscard]] static base::Result<TransferLoop*> make();
    [[nodiscard]] base::Result<void> set_up();
    [[noreturn]] void run();
    void take_started();
    void act(curl_socket_t socket, int events);
    void report_ended();
    void end_overdue();
    void end(CURL* easy, CURLcode outcome);
    void arm_alarm();

    // libcurl's callbacks: which sockets to watch for what, and when its next timer falls due.
    static int watch_socket(CURL* easy, curl_socket_t socket, int what, void* loop, void* socket_data);
    static int set_timer(CURLM* multi, long timeout_ms, void* loop);

    CURLM* m_multi { nullptr };
    int m_poller { -1 };
    int m_wake { -1 };
    // Rings at the earliest of libcurl's timer and the deadlines, to the microsecond.
    int m_alarm { -1 };
    std::optional<Clock::time_point> m_armed;
    std::mutex m_mutex;
    std::vector<Started> m_started;
    // Only the loop's thread touches these.
    std::unordered_map<CURL*, Running> m_running;
    Deadlines m_deadlines;
    std::optional<Clock::time_point> m_timer;
};

}
