// Fatal errors while a crash-report client runs: handlers for the fatal signals and std::terminate that
// capture the stack trace without allocating, hand it to the client's sender thread, wait a bounded time
// for the report to go out, and then let the process die as the handler they replaced would have.
#pragma once

#include "crash_report/event.h"

#include <csignal>
#include <pthread.h>
#include <ctime>
#include <functional>
#include <thread>

namespace tarnwick::crash_report::fatal {

// How long the failing thread waits for its report to be sent.
inline constexpr int DELIVERY_WAIT_MS = 2000;
inline constexpr int MAX_FRAMES = 64;
inline constexpr int FATAL_SIGNALS[] = { SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL };

// What a handler captured, in storage that needs no allocation.
struct Capture {
    char type[128];
    char value[512];
    char mechanism[16];
    void* frames[MAX_FRAMES];
    int frame_count;
    std::timespec time;
};

// Installs the handlers for FATAL_SIGNALS (on the alternate signal stack where a thread has one) and for
// std::terminate, each chained to the one it replaces, and warms backtrace() up so that it does not
// allocate later. Only the first call installs; the handlers stay for the life of the process and report
// only while a sender is attached.
void install_handlers();

// Starts `body` on the thread that failing threads hand their captures to. It keeps the fatal signals
// blocked, so that a signal sent to the process is taken by a thread it can report on.
[[nodiscard]] std::thread start_sender(std::function<void()> body);
// `sender` stops being the sender, if it still is.
void detach_sender(pthread_t sender);

// Readable while a capture waits for the sender.
[[nodiscard]] int capture_ready_fd();
// Takes the waiting capture; false when there is none.
[[nodiscard]] bool take_capture(Capture& out);
// The taken capture was sent, or could not be: the failing thread goes on dying.
void capture_delivered();

// The exception of a fatal event from a capture: its type and value, the mechanism (never handled) and
// the frames, outermost call first, with the module and function names found for each address.
[[nodiscard]] ExceptionValue exception_of(Capture const& capture);

}
