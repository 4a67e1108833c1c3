/*
 * Runs libcurl transfers on one multi handle from a detached thread that sleeps in epoll. Any
 * thread queues a transfer with start, which appends it under a mutex and writes the eventfd; the
 * loop thread then adds queued handles to the multi handle and to a multimap of deadlines. libcurl
 * says which sockets to watch through watch_socket and when its timer falls due through set_timer,
 * and the loop turns socket readiness and that timer into curl_multi_socket_action calls. After
 * each wake-up it reports finished transfers and ends overdue ones through end, which calls Done
 * on the loop thread. One timerfd, rearmed before every wait, rings at the earlier of libcurl's
 * timer and the nearest deadline.
 */
#include "support/transfer_loop.h"

#include "support/curl_setup.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace tarnwick::http {

namespace {

// How many ready sockets one wait takes in; more are taken by the next.
constexpr std::size_t EVENTS_PER_WAIT = 256;

// watch_socket deals with CURL_POLL_REMOVE before calling this, so the default case covers
// CURL_POLL_INOUT and watches both directions.
std::uint32_t epoll_events_for(int what)
{
    switch (what) {
    case CURL_POLL_IN:
        return EPOLLIN;
    case CURL_POLL_OUT:
        return EPOLLOUT;
    default:
        return EPOLLIN | EPOLLOUT;
    }
}

// A hang-up is passed to libcurl as readable, so its next read finds the closed connection.
int curl_events_for(std::uint32_t events)
{
    int flags = 0;
    if ((events & (EPOLLIN | EPOLLHUP)) != 0)
        flags |= CURL_CSELECT_IN;
    if ((events & EPOLLOUT) != 0)
        flags |= CURL_CSELECT_OUT;
    if ((events & EPOLLERR) != 0)
        flags |= CURL_CSELECT_ERR;
    return flags;
}

}

// The acquire load lets later calls skip the mutex once a loop exists. The relaxed reload under
// the mutex still sees a loop stored by an earlier holder, because the mutex orders the two. A
// failed make stores nothing, so the next call tries again.
base::Result<TransferLoop*> TransferLoop::shared()
{
    static std::atomic<TransferLoop*> running { nullptr };
    static std::mutex making;
    if (TransferLoop* const loop = running.load(std::memory_order_acquire))
        return loop;
    std::lock_guard lock { making };
    if (TransferLoop* const loop = running.load(std::memory_order_relaxed))
        return loop;
    auto made = make();
    if (made)
        running.store(made.value(), std::memory_order_release);
    return made;
}

// A loop that has begun to run is never destroyed: transfers may be running while the process exits.
base::Result<TransferLoop*> TransferLoop::make()
{
    if (auto ready = global_init(); !ready)
        return std::move(ready).take_error();
    auto* const loop = new TransferLoop;
    // A half-finished set_up leaves some descriptors at -1 and others open; the destructor closes
    // only those that are not -1.
    if (auto ready = loop->set_up(); !ready) {
        delete loop;
        return std::move(ready).take_error();
    }
    try {
        // The detached thread holds the raw pointer for good, so from here on the loop must never
        // be deleted.
        std::thread([loop] { loop->run(); }).detach();
    } catch (std::system_error const& failure) {
        delete loop;
        return base::Error::from_errno(failure.code().value(), std::string("the I/O loop could not be started: thread: ") + failure.what());
    }
    return loop;
}

base::Result<void> TransferLoop::set_up()
{
    // errno is read first, before building the message can change it.
    auto const failed = [](char const* step) {
        int const code = errno;
        return base::Error::from_errno(code, std::string("the I/O loop could not be started: ") + step + ": " + std::strerror(code));
    };
    m_multi = curl_multi_init();
    if (m_multi == nullptr)
        return base::Error::from_text("the I/O loop could not be started: libcurl could not make its multi handle");
    m_poller = epoll_create1(EPOLL_CLOEXEC);
    if (m_poller < 0)
        return failed("epoll");
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0)
        return failed("eventfd");
    m_alarm = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (m_alarm < 0)
        return failed("timerfd");
    epoll_event wake { EPOLLIN, { .fd = m_wake } };
    epoll_event alarm { EPOLLIN, { .fd = m_alarm } };
    if (epoll_ctl(m_poller, EPOLL_CTL_ADD, m_wake, &wake) != 0 || epoll_ctl(m_poller, EPOLL_CTL_ADD, m_alarm, &alarm) != 0)
        return failed("epoll_ctl");
    // libcurl passes `this` back as the user pointer, which the static callbacks cast to reach the
    // loop.
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, watch_socket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, set_timer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    return {};
}

// Only a loop that never ran is destroyed: one whose making failed.
TransferLoop::~TransferLoop()
{
    if (m_multi != nullptr)
        curl_multi_cleanup(m_multi);
    for (int descriptor : { m_poller, m_wake, m_alarm })
        if (descriptor >= 0)
            close(descriptor);
}

// The lock covers only the push. The eventfd counter adds up, so several starts before the loop
// reads it give one wake-up that takes them all.
void TransferLoop::start(CURL* easy, Clock::time_point deadline, Done done)
{
    {
        std::lock_guard lock { m_mutex };
        m_started.push_back({ easy, deadline, std::move(done) });
    }
    std::uint64_t const one = 1;
    [[maybe_unused]] auto const written = write(m_wake, &one, sizeof one);
}

// Only sockets with activity and timers that fell due are handed to libcurl, so a wake-up costs what it
// touches, however many transfers wait.
void TransferLoop::run()
{
    pthread_setname_np(pthread_self(), "http-io");
    std::array<epoll_event, EVENTS_PER_WAIT> events {};
    for (;;) {
        arm_alarm();
        // No time-out: only a socket, the eventfd or the timerfd ends the wait.
        int const ready = epoll_wait(m_poller, events.data(), static_cast<int>(events.size()), -1);
        for (int i = 0; i < ready; ++i) {
            int const descriptor = events[i].data.fd;
            if (descriptor == m_wake || descriptor == m_alarm) {
                std::uint64_t count = 0;
                // Reading resets the counter; otherwise the level-triggered descriptor would be
                // reported ready on every wait.
                [[maybe_unused]] auto const taken = read(descriptor, &count, sizeof count);
                if (descriptor == m_wake)
                    take_started();
                else
                    m_armed.reset();
            } else {
                act(events[i].data.fd, curl_events_for(events[i].events));
            }
        }
        // The clock is checked instead of the alarm event because the alarm also rings for
        // deadlines, and a socket wake-up may come after the timer fell due.
        if (m_timer && Clock::now() >= *m_timer) {
            // Cleared before act, since set_timer may run inside act and set a new timer that a
            // later reset would erase.
            m_timer.reset();
            act(CURL_SOCKET_TIMEOUT, 0);
        }
        // Finished transfers are reported before overdue ones are ended, so one that completed
        // this round reports its own result rather than a time-out.
        report_ended();
        end_overdue();
    }
}

// A wait with a time-out of its own may overshoot by a thousandth of it (10 ms of a 10-second limit); the
// alarm is a timer set for the exact moment, and the wait has no time-out.
void TransferLoop::arm_alarm()
{
    std::optional<Clock::time_point> next = m_timer;
    // With libcurl's timer at 5 s and the earliest deadline at 3 s, next becomes 3 s.
    if (!m_deadlines.empty() && (!next || m_deadlines.begin()->first < *next))
        next = m_deadlines.begin()->first;
    if (next == m_armed)
        return;
    m_armed = next;
    itimerspec setting {};
    if (next) {
        // The steady clock is CLOCK_MONOTONIC; a moment already past rings at once (never the zero that disarms).
        auto const since_boot = std::chrono::duration_cast<std::chrono::nanoseconds>(next->time_since_epoch()).count();
        setting.it_value.tv_sec = static_cast<time_t>(since_boot / 1'000'000'000);
        setting.it_value.tv_nsec = static_cast<long>(since_boot % 1'000'000'000);
        if (setting.it_value.tv_sec <= 0 && setting.it_value.tv_nsec <= 0)
            setting.it_value.tv_nsec = 1;
    }
    // With no moment the setting stays zeroed, which disarms the timer.
    timerfd_settime(m_alarm, TFD_TIMER_ABSTIME, &setting, nullptr);
}

void TransferLoop::take_started()
{
    std::vector<Started> started;
    {
        std::lock_guard lock { m_mutex };
        started.swap(m_started);
    }
    for (auto& [easy, deadline, done] : started) {
        // A handle the multi handle refuses is reported at once and never enters m_running or
        // m_deadlines.
        if (curl_multi_add_handle(m_multi, easy) != CURLM_OK) {
            done(CURLE_FAILED_INIT);
            continue;
        }
        // Running keeps the multimap iterator so end erases exactly this entry even when deadlines
        // are equal; multimap iterators stay valid across other insertions and erasures.
        m_running.emplace(easy, Running { std::move(done), m_deadlines.emplace(deadline, easy) });
    }
}

void TransferLoop::act(curl_socket_t socket, int events)
{
    int running = 0;
    // The running count is ignored; ends are found by report_ended. Both callbacks may be called
    // from inside this call.
    curl_multi_socket_action(m_multi, socket, events, &running);
}

void TransferLoop::report_ended()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg == CURLMSG_DONE)
            end(message->easy_handle, message->data.result);
    }
}

void TransferLoop::end_overdue()
{
    auto const now = Clock::now();
    // Each end erases the first entry, so the loop moves on; a deadline equal to now already
    // counts as overdue.
    while (!m_deadlines.empty() && m_deadlines.begin()->first <= now)
        end(m_deadlines.begin()->second, CURLE_OPERATION_TIMEDOUT);
}

void TransferLoop::end(CURL* easy, CURLcode outcome)
{
    curl_multi_remove_handle(m_multi, easy);
    // A handle no longer in m_running has already been reported and gets no second Done.
    auto const entry = m_running.find(easy);
    if (entry == m_running.end())
        return;
    // Done is moved out and both entries erased before the call, so the callback can start new
    // transfers or reuse the handle without meeting stale entries.
    Done done = std::move(entry->second.done);
    m_deadlines.erase(entry->second.deadline);
    m_running.erase(entry);
    done(outcome);
}

int TransferLoop::watch_socket(CURL*, curl_socket_t socket, int what, void* loop, void*)
{
    int const poller = static_cast<TransferLoop*>(loop)->m_poller;
    if (what == CURL_POLL_REMOVE) {
        epoll_ctl(poller, EPOLL_CTL_DEL, socket, nullptr);
        return 0;
    }
    // A socket that cannot be watched leaves its transfer to its time limit; every request has one.
    epoll_event watched { epoll_events_for(what), { .fd = socket } };
    // A socket already watched changes its events with MOD; for a new one MOD fails and ADD
    // registers it.
    if (epoll_ctl(poller, EPOLL_CTL_MOD, socket, &watched) != 0)
        epoll_ctl(poller, EPOLL_CTL_ADD, socket, &watched);
    return 0;
}

int TransferLoop::set_timer(CURLM*, long timeout_ms, void* loop)
{
    auto& timer = static_cast<TransferLoop*>(loop)->m_timer;
    // A negative time-out drops the timer. A zero one sets it to now, so the check in run finds it
    // due and acts in the same round, or the next alarm rings at once.
    if (timeout_ms < 0)
        timer.reset();
    else
        timer = Clock::now() + std::chrono::milliseconds(timeout_ms);
    return 0;
}

}
