/*
 * Catches the fatal signals and std::terminate, records the first failure into one static Capture,
 * wakes the sender thread through an eventfd, and waits on a pipe until the sender calls
 * capture_delivered or DELIVERY_WAIT_MS pass. Afterwards a signal goes on to the action it
 * replaced and a terminate to the previous terminate handler, then abort. The sender thread polls
 * capture_ready_fd, copies the capture with take_capture, turns it into an exception with
 * exception_of, and then calls capture_delivered. g_reporter lets only one thread fill the
 * capture. With no sender registered, or when the sender itself fails, delivery is marked at once
 * and the process goes on dying.
 */
#include "crash_report/fatal.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <ucontext.h>
#include <unistd.h>

namespace tarnwick::crash_report::fatal {

namespace {

constexpr int SIGNAL_COUNT = static_cast<int>(std::size(FATAL_SIGNALS));
constexpr char SIGNAL_MECHANISM[] = "signalhandler";
constexpr char TERMINATE_MECHANISM[] = "terminate";

struct SignalName {
    int number;
    char const* name;
    char const* description;
};

// Indexed by index_of, which gives positions in FATAL_SIGNALS, so these rows must stay in the same
// order as FATAL_SIGNALS.
constexpr SignalName SIGNAL_NAMES[] = {
    { SIGSEGV, "SIGSEGV", "Segmentation fault" },
    { SIGBUS, "SIGBUS", "Bus error" },
    { SIGABRT, "SIGABRT", "Aborted" },
    { SIGFPE, "SIGFPE", "Floating-point exception" },
    { SIGILL, "SIGILL", "Illegal instruction" },
};

// Everything below is plain data set once by install_handlers and never destroyed, so a handler can
// use it at any moment, during the process's exit included.
std::once_flag g_installed;
struct sigaction g_previous_actions[SIGNAL_COUNT];
std::terminate_handler g_previous_terminate = nullptr;
int g_ready_fd = -1;     // an eventfd the failing thread writes to
int g_delivered[2] { -1, -1 }; // a pipe that becomes readable, for good, once the report is out
// Native handle of the sender thread, or 0 while none is attached; report skips reporting when it
// is 0.
std::atomic<pthread_t> g_sender { 0 };
// The thread that claimed the report; it is never reset, so only the first fatal error of the
// process is captured.
std::atomic<pthread_t> g_reporter { 0 };
// Set once g_capture is filled and cleared by take_capture, so a capture is handed over once and
// an empty wakeup yields nothing.
std::atomic<bool> g_capture_waiting { false };
Capture g_capture;

// Position in FATAL_SIGNALS, or -1 for any other signal. on_fatal_signal is installed only for
// FATAL_SIGNALS, so its lookups find a position.
int index_of(int signal_number)
{
    for (int i = 0; i < SIGNAL_COUNT; ++i)
        if (FATAL_SIGNALS[i] == signal_number)
            return i;
    return -1;
}

// Copies at most capacity - 1 bytes and always terminates, so capacity must be at least 1; a null
// text gives "". With capacity 4, "abcdef" becomes "abc".
void copy_text(char* out, std::size_t capacity, char const* text)
{
    std::size_t i = 0;
    for (; text != nullptr && text[i] != '\0' && i + 1 < capacity; ++i)
        out[i] = text[i];
    out[i] = '\0';
}

void append_text(char* out, std::size_t capacity, char const* text)
{
    // out must already be terminated; the text goes after it into the room that is left.
    std::size_t const length = std::strlen(out);
    copy_text(out + length, capacity - length, text);
}

void append_hex(char* out, std::size_t capacity, std::uintptr_t number)
{
    // Room for "0x", two digits per byte and the terminator: 19 bytes on a 64-bit build.
    char digits[2 + 2 * sizeof number + 1];
    int at = sizeof digits - 1;
    digits[at] = '\0';
    // Digits fill from the right, lowest first, and the do-while gives zero as "0x0"; 0x1f yields
    // 'f', '1', then "0x", making "0x1f".
    do {
        digits[--at] = "0123456789abcdef"[number & 0xf];
        number >>= 4;
    } while (number != 0);
    digits[--at] = 'x';
    digits[--at] = '0';
    append_text(out, capacity, digits + at);
}

// Waits, without allocating, until the report is out or DELIVERY_WAIT_MS have passed.
void wait_for_delivery()
{
    std::timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        std::timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Elapsed milliseconds on the monotonic clock, so changes to the wall clock neither
        // shorten nor stretch the wait.
        long const passed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000;
        if (passed >= DELIVERY_WAIT_MS)
            return;
        pollfd watched { g_delivered[0], POLLIN, 0 };
        // Waits at most the time that remains. A readable pipe means delivered. EINTR or a timeout
        // loops back, and the next pass either returns or waits for what is left. Other errors
        // return at once.
        int const result = poll(&watched, 1, static_cast<int>(DELIVERY_WAIT_MS - passed));
        if (result > 0 || (result < 0 && errno != EINTR))
            return;
    }
}

void mark_delivered()
{
    // The pipe is never read, so after this byte every wait_for_delivery returns at once.
    char const byte = 1;
    [[maybe_unused]] ssize_t const written = write(g_delivered[1], &byte, 1);
}

// The first fatal error of the process is reported; a thread failing while another reports waits for that
// report, and one failing again while it reports goes straight on to die. `fill` writes the type, value
// and mechanism into the capture.
template<typename Fill>
void report(Fill const& fill)
{
    pthread_t const self = pthread_self();
    pthread_t expected = 0;
    // The first failing thread claims the report; on failure expected holds the claimant. Another
    // thread waits for that report, while the claimant failing again inside its own report returns
    // at once to die.
    if (!g_reporter.compare_exchange_strong(expected, self)) {
        if (!pthread_equal(expected, self))
            wait_for_delivery();
        return;
    }
    pthread_t const sender = g_sender.load();
    // With no sender, or with the sender itself failing, nobody can take the capture, so delivery
    // is marked at once to release any threads waiting.
    if (sender == 0 || pthread_equal(sender, self)) {
        mark_delivered();
        return;
    }
    // The capture and its time are written before the flag and the flag before the eventfd write,
    // so a sender that wakes finds a complete capture.
    fill(g_capture);
    clock_gettime(CLOCK_REALTIME, &g_capture.time);
    g_capture_waiting.store(true);
    std::uint64_t const one = 1;
    // Adds 1 to the eventfd counter, making capture_ready_fd readable.
    [[maybe_unused]] ssize_t const written = write(g_ready_fd, &one, sizeof one);
    wait_for_delivery();
}

// The address the failing instruction is at, from the signal's context.
std::uintptr_t fault_address(void* context)
{
    // context is the ucontext given to an SA_SIGINFO handler. On other architectures the result is
    // 0, which leaves the trace untrimmed.
    auto const* machine = static_cast<ucontext_t const*>(context);
    if (machine == nullptr)
        return 0;
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(machine->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(machine->uc_mcontext.pc);
#else
    return 0;
#endif
}

// The trace from the failing instruction outwards: the handler's own frames are dropped when the
// failing address is among them.
void capture_frames(Capture& capture, std::uintptr_t failing)
{
    // backtrace lists frames innermost first, starting inside the handler, with the handler's own
    // frames ahead of the one that failed.
    capture.frame_count = backtrace(capture.frames, MAX_FRAMES);
    for (int i = 0; failing != 0 && i < capture.frame_count; ++i) {
        // Only an exact match trims: with 10 frames and the failing address at index 3, 7 remain
        // and the failing frame comes first. With no match, or failing 0, the handler's frames
        // stay.
        if (reinterpret_cast<std::uintptr_t>(capture.frames[i]) != failing)
            continue;
        std::memmove(capture.frames, capture.frames + i, static_cast<std::size_t>(capture.frame_count - i) * sizeof(void*));
        capture.frame_count -= i;
        return;
    }
}

// Hands the signal on to the action it replaced; with no handler there, to the default action. A signal
// that was sent rather than raised by a fault is sent again, so that returning does not let the process
// go on.
void chain(int signal_number, siginfo_t* info, void* context)
{
    int const index = index_of(signal_number);
    struct sigaction const& previous = g_previous_actions[index];
    // The previous action is restored first, so the raise below or a repeat of the fault reaches
    // it rather than this handler.
    sigaction(signal_number, &previous, nullptr);
    // With SA_SIGINFO the handler is in sa_sigaction; otherwise sa_handler, where SIG_DFL and
    // SIG_IGN are not functions.
    bool const has_handler = (previous.sa_flags & SA_SIGINFO) ? previous.sa_sigaction != nullptr
                                                             : previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN;
    if (!has_handler) {
        // The default action is set, even when the previous action was SIG_IGN. The signal is
        // blocked while this handler runs, so it is delivered, and ends the process, when the
        // handler returns.
        signal(signal_number, SIG_DFL);
        raise(signal_number);
        return;
    }
    if (previous.sa_flags & SA_SIGINFO)
        previous.sa_sigaction(signal_number, info, context);
    else
        previous.sa_handler(signal_number);
    // si_code <= 0 means the signal was sent (kill, raise, abort), so it is sent again. After a
    // fault, returning re-runs the failing instruction, which then reaches the restored action.
    if (info == nullptr || info->si_code <= 0)
        raise(signal_number);
}

void on_fatal_signal(int signal_number, siginfo_t* info, void* context)
{
    // report and chain make system calls that may change errno; the interrupted code gets its
    // value back if the handler returns.
    int const saved_errno = errno;
    report([&](Capture& capture) {
        SignalName const& names = SIGNAL_NAMES[index_of(signal_number)];
        copy_text(capture.type, sizeof capture.type, names.name);
        copy_text(capture.value, sizeof capture.value, names.description);
        // si_addr is given only for signals raised by a fault, SIGABRT excluded; the value reads
        // like "Segmentation fault at 0x10".
        bool const from_fault = info != nullptr && info->si_code > 0 && signal_number != SIGABRT;
        if (from_fault) {
            append_text(capture.value, sizeof capture.value, " at ");
            append_hex(capture.value, sizeof capture.value, reinterpret_cast<std::uintptr_t>(info->si_addr));
        }
        copy_text(capture.mechanism, sizeof capture.mechanism, SIGNAL_MECHANISM);
        capture_frames(capture, fault_address(context));
    });
    chain(signal_number, info, context);
    errno = saved_errno;
}

// The demangled name of a type, or the mangled one when it does not demangle.
void copy_type_name(char* out, std::size_t capacity, char const* mangled)
{
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, freed by the unique_ptr; status 0 means it
    // succeeded.
    std::unique_ptr<char, decltype(&std::free)> const demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    copy_text(out, capacity, status == 0 && demangled ? demangled.get() : mangled);
}

void on_terminate()
{
    report([](Capture& capture) {
        copy_text(capture.type, sizeof capture.type, "std::terminate");
        copy_text(capture.value, sizeof capture.value, "terminate called without an active exception");
        // Rethrowing the current exception lets a std::exception give its what(); any other type
        // gets a general value, while the type name comes from __cxa_current_exception_type.
        if (std::current_exception()) {
            if (std::type_info const* type = abi::__cxa_current_exception_type())
                copy_type_name(capture.type, sizeof capture.type, type->name());
            try {
                throw;
            } catch (std::exception const& exception) {
                copy_text(capture.value, sizeof capture.value, exception.what());
            } catch (...) {
                copy_text(capture.value, sizeof capture.value, "terminate called after throwing an exception");
            }
        }
        copy_text(capture.mechanism, sizeof capture.mechanism, TERMINATE_MECHANISM);
        // With no failing address the trace is kept whole, from the handler outwards.
        capture_frames(capture, 0);
    });
    // If the previous handler returns, std::abort raises SIGABRT; on_fatal_signal then finds this
    // thread already reporting and goes straight on to chain.
    if (g_previous_terminate != nullptr)
        g_previous_terminate();
    std::abort();
}

std::optional<std::string> demangled_function(char const* symbol)
{
    if (symbol == nullptr)
        return std::nullopt;
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> const demangled(abi::__cxa_demangle(symbol, nullptr, nullptr, &status), &std::free);
    // A null symbol gives no function name; a name that does not demangle, such as main, is kept
    // as is.
    return std::string(status == 0 && demangled ? demangled.get() : symbol);
}

std::string hex(std::uintptr_t number)
{
    // The same size as append_hex's buffer, so "0x" and every digit fit.
    char text[2 + 2 * sizeof number + 1] {};
    append_hex(text, sizeof text, number);
    return text;
}

}

void install_handlers()
{
    std::call_once(g_installed, [] {
        void* warm[1];
        backtrace(warm, 1);
        g_ready_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // Without the pipe both ends are -1: poll ignores a negative descriptor, so every wait
        // runs the full DELIVERY_WAIT_MS.
        if (pipe2(g_delivered, O_CLOEXEC | O_NONBLOCK) != 0)
            g_delivered[0] = g_delivered[1] = -1;
        struct sigaction action {};
        action.sa_sigaction = on_fatal_signal;
        // SA_ONSTACK runs the handler on a thread's alternate stack where it has one; the empty
        // mask blocks only the signal being handled.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < SIGNAL_COUNT; ++i)
            sigaction(FATAL_SIGNALS[i], &action, &g_previous_actions[i]);
        g_previous_terminate = std::set_terminate(on_terminate);
    });
}

std::thread start_sender(std::function<void()> body)
{
    sigset_t signals;
    sigset_t previous;
    sigemptyset(&signals);
    for (int const signal_number : FATAL_SIGNALS)
        sigaddset(&signals, signal_number);
    // A new thread inherits the creating thread's signal mask, so the signals are blocked just
    // around the thread's creation and the caller's mask is then restored.
    pthread_sigmask(SIG_BLOCK, &signals, &previous);
    std::thread sender(std::move(body));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // Reports start only once the handle is published here.
    g_sender.store(sender.native_handle());
    return sender;
}

void detach_sender(pthread_t sender)
{
    // Clears the sender only if `sender` is still the one registered, so detaching an old thread
    // never clears a newer one.
    g_sender.compare_exchange_strong(sender, 0);
}

int capture_ready_fd()
{
    return g_ready_fd;
}

bool take_capture(Capture& out)
{
    std::uint64_t count = 0;
    // Reading resets the eventfd counter, so the descriptor stops being readable; the flag below
    // decides whether a capture is waiting.
    [[maybe_unused]] ssize_t const got = read(g_ready_fd, &count, sizeof count);
    // exchange clears the flag, so each capture is taken once.
    if (!g_capture_waiting.exchange(false))
        return false;
    out = g_capture;
    return true;
}

void capture_delivered()
{
    mark_delivered();
}

ExceptionValue exception_of(Capture const& capture)
{
    ExceptionValue exception;
    exception.type = capture.type;
    exception.value = capture.value;
    exception.mechanism = Mechanism { capture.mechanism, false };
    // Captures hold frames innermost first, so they are walked backwards to give the outermost
    // call first.
    for (int i = capture.frame_count - 1; i >= 0; --i) {
        auto const address = reinterpret_cast<std::uintptr_t>(capture.frames[i]);
        Frame frame { hex(address), std::nullopt, std::nullopt, std::nullopt };
        Dl_info info {};
        // dli_fbase is where the module is loaded, so address minus base is the offset in its
        // file; dli_sname may be null, leaving no function.
        if (dladdr(capture.frames[i], &info) != 0) {
            frame.image_addr = hex(reinterpret_cast<std::uintptr_t>(info.dli_fbase));
            if (info.dli_fname != nullptr && info.dli_fname[0] != '\0')
                frame.package = std::string(info.dli_fname);
            frame.function = demangled_function(info.dli_sname);
        }
        exception.stacktrace.frames.push_back(std::move(frame));
    }
    return exception;
}

}
