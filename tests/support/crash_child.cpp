// A process that starts a crash-report client for the DSN it is given and then fails in the named way,
// so that tests can watch a real fatal error reach the fake project before the process ends.
//
//   tarnwick-crash-child DSN MODE [SECRET...]
//
// MODE: segv, segv-thread, bus, abort, fpe, ill, terminate, overflow. Each SECRET is learnt in turn, as
// the settings store learns a changed key, and $HOME is the home the client scrubs. The scope's extra
// "context" and the failure's own text, where it has one, name $HOME and every SECRET.
#include "crash_report/client.h"
#include "crash_report/stack_guard.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace tarnwick;

// The faults below are made on purpose: an undefined-behaviour sanitizer must let them reach the hardware.
[[gnu::no_sanitize("undefined")]] void write_through_null()
{
    int volatile* volatile nowhere = nullptr;
    *nowhere = 1;
}

void touch_beyond_the_file()
{
    char name[] = "/tmp/tarnwick-crash-child-XXXXXX";
    int const file = mkstemp(name);
    unlink(name);
    long const page = sysconf(_SC_PAGESIZE);
    auto* volatile mapped = static_cast<char*>(mmap(nullptr, static_cast<std::size_t>(page), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0));
    mapped[0] = 1;
}

[[gnu::no_sanitize("undefined")]] void divide_by_zero()
{
#if defined(__x86_64__) || defined(__i386__)
    int volatile numerator = 7;
    int volatile zero = 0;
    int volatile result = numerator / zero;
    (void)result;
#else
    raise(SIGFPE);
#endif
}

void illegal_instruction()
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("ud2");
#else
    raise(SIGILL);
#endif
}

void throw_uncaught(std::string const& what)
{
    throw std::runtime_error(what);
}

int recurse(int depth)
{
    if (depth < 0)
        return 0;
    char volatile buffer[512];
    buffer[0] = static_cast<char>(depth);
    return recurse(depth + 1) + buffer[0];
}

}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DSN MODE [SECRET...]\n", argv[0]);
        return 2;
    }
    std::string const mode = argv[2];
    char const* home = std::getenv("HOME");
    install_overflow_handler();
    guard_current_thread();
    name_current_thread("main");

    auto guard = crash_report::start({ argv[1], "crash-child@1", "production" });
    crash_report::set_tag("app", "tarnwick");
    crash_report::set_home(home ? home : "");
    std::string where = std::string(home ? home : "") + "/Movies with";
    for (int i = 3; i < argc; ++i) {
        crash_report::add_secret(argv[i]);
        where += std::string(" ") + argv[i];
    }
    crash_report::set_extra("context", where);

    if (mode == "segv")
        write_through_null();
    else if (mode == "segv-thread")
        std::thread([] { write_through_null(); }).join();
    else if (mode == "bus")
        touch_beyond_the_file();
    else if (mode == "abort")
        std::abort();
    else if (mode == "fpe")
        divide_by_zero();
    else if (mode == "ill")
        illegal_instruction();
    else if (mode == "terminate")
        throw_uncaught("failed in " + where);
    else if (mode == "overflow")
        return recurse(0);
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
