/*
 * run_standalone reads an optional --latency-ms, blocks SIGTERM and SIGINT and sends them to a
 * signalfd, and builds the fake through `make`. It then prints the fake's URL and waits for a stop
 * signal or the end of standard input before destroying the server. It exits with 2 on bad
 * arguments, 1 when the signalfd or the fake cannot be created, and 0 after a normal stop.
 */
#include "fakes/standalone.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <string_view>
#include <sys/signalfd.h>
#include <unistd.h>

namespace tarnwick::fakes {

namespace {

// Waits for SIGTERM or SIGINT (already blocked and routed to `signals`) or the end of standard input.
void wait_for_stop(int signals)
{
    pollfd watched[2] { { signals, POLLIN, 0 }, { STDIN_FILENO, POLLIN, 0 } };
    nfds_t count = 2;
    for (;;) {
        // Any poll failure other than EINTR ends the wait, exactly as a stop would.
        if (::poll(watched, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[0].revents & POLLIN)
            return;
        // POLLNVAL means standard input is not an open descriptor. It is dropped from the watch
        // list, so from then on only a signal ends the wait.
        if (count == 2 && (watched[1].revents & POLLNVAL)) {
            count = 1;
            continue;
        }
        if (count == 2 && (watched[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buffer[512];
            // Whatever arrives on standard input is read and discarded; only its end (a read of 0)
            // or a hard read error stops the server.
            ssize_t const got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                return;
        }
    }
}

}

int run_standalone(char const* name, int argc, char** argv, std::function<std::unique_ptr<FakeServer>()> const& make)
{
    long latency_ms = 0;
    for (int i = 1; i < argc; ++i) {
        std::string_view const option = argv[i];
        std::string_view const value = i + 1 < argc ? argv[i + 1] : "";
        auto const [end, error] = std::from_chars(value.data(), value.data() + value.size(), latency_ms);
        // Each argument must be --latency-ms followed by a whole number of at least 0. For
        // example, "--latency-ms 250" gives 250, while "25x" or "-5" prints the usage line. If the
        // option is repeated, the last value wins.
        if (option != "--latency-ms" || value.empty() || error != std::errc {} || end != value.data() + value.size() || latency_ms < 0) {
            std::fprintf(stderr, "usage: %s [--latency-ms N]\n", name);
            return 2;
        }
        ++i;
    }
    // Blocked before the server's threads start, so that they all inherit it and the signals reach the descriptor.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    int const signals = signalfd(-1, &stop_signals, SFD_CLOEXEC);
    if (signals < 0) {
        std::fprintf(stderr, "%s: signalfd: %s\n", name, std::strerror(errno));
        return 1;
    }
    std::unique_ptr<FakeServer> server;
    try {
        server = make();
    } catch (std::exception const& error) {
        std::fprintf(stderr, "%s: %s\n", name, error.what());
        return 1;
    }
    server->set_latency(std::chrono::milliseconds(latency_ms));
    // The line is flushed at once so that a parent process reading a pipe sees the URL without
    // waiting for a buffer to fill.
    std::printf("listening %s\n", server->url().c_str());
    std::fflush(stdout);
    wait_for_stop(signals);
    // Destroying the server runs its destructor, which stops the fake.
    server.reset();
    return 0;
}

}
