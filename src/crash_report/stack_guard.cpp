#include "crash_report/stack_guard.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace tarnwick {

namespace {

// The unmapped gap the system keeps below the main thread's stack (256 pages).
constexpr std::uintptr_t MAIN_STACK_GAP_BYTES = 256 * 4096;

// The lowest address of the calling thread's stack and the size of its guard area; read by the handler.
thread_local std::uintptr_t t_stack_low = 0;
thread_local std::uintptr_t t_guard_bytes = 0;
// The name given by name_current_thread; empty for threads named elsewhere.
thread_local char t_thread_name[16] {};

// The alternate signal stack a guarded thread was given. When the thread ends, the one it had before is put
// back before the memory is freed: nothing may take the freed memory for a signal stack (a sanitizer's
// thread clean-up, for one, unmaps whatever stack is set).
class AlternateStack {
public:
    constexpr AlternateStack() = default;
    AlternateStack(AlternateStack const&) = delete;
    AlternateStack& operator=(AlternateStack const&) = delete;

    ~AlternateStack()
    {
        if (m_memory == nullptr)
            return;
        if (sigaltstack(&m_previous, nullptr) != 0) {
            stack_t disabled {};
            disabled.ss_flags = SS_DISABLE;
            sigaltstack(&disabled, nullptr);
        }
        std::free(m_memory);
    }

    void install()
    {
        if (m_memory != nullptr)
            return;
        stack_t alternate {};
        alternate.ss_sp = std::malloc(STACK_GUARANTEE_BYTES);
        alternate.ss_size = STACK_GUARANTEE_BYTES;
        if (alternate.ss_sp == nullptr)
            return;
        if (sigaltstack(&alternate, &m_previous) != 0) {
            std::free(alternate.ss_sp);
            return;
        }
        m_memory = alternate.ss_sp;
    }

private:
    void* m_memory { nullptr };
    stack_t m_previous {};
};

thread_local AlternateStack t_alternate_stack;

void write_text(char const* text)
{
    std::size_t length = std::strlen(text);
    while (length > 0) {
        ssize_t const written = ::write(STDERR_FILENO, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void on_segmentation_fault(int signal_number, siginfo_t* info, void*)
{
    auto const address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    std::uintptr_t const page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // A thread of our own faults in its guard area. The main thread has none: the system grows its stack
    // up to a limit a little below the reported one and keeps a gap of unmapped pages beneath it.
    std::uintptr_t const margin = t_guard_bytes == 0 ? MAIN_STACK_GAP_BYTES : std::max(t_guard_bytes, page);
    if (t_stack_low != 0 && address + margin >= t_stack_low && address < t_stack_low + page) {
        char name[17] {};
        if (t_thread_name[0] != '\0')
            std::memcpy(name, t_thread_name, sizeof t_thread_name);
        else
            prctl(PR_GET_NAME, name, 0, 0, 0);
        write_text("\nthread '");
        write_text(name[0] != '\0' ? name : "<unnamed>");
        write_text("' has overflowed its stack\nfatal runtime error: stack overflow\n");
        std::signal(SIGABRT, SIG_DFL);
        std::abort();
    }
    // Not an overflow: fault again with the default action, so the process ends as it would without us.
    std::signal(signal_number, SIG_DFL);
}

}

void install_overflow_handler()
{
    struct sigaction action {};
    action.sa_sigaction = on_segmentation_fault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGBUS, &action, nullptr);
}

void name_current_thread(char const* name)
{
    std::size_t const length = std::min(std::strlen(name), sizeof t_thread_name - 1);
    std::memcpy(t_thread_name, name, length);
    t_thread_name[length] = '\0';
    if (gettid() != getpid())
        pthread_setname_np(pthread_self(), t_thread_name);
}

void guard_current_thread()
{
    t_alternate_stack.install();

    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return;
    void* stack_address = nullptr;
    std::size_t stack_size = 0;
    std::size_t guard_size = 0;
    pthread_attr_getstack(&attributes, &stack_address, &stack_size);
    pthread_attr_getguardsize(&attributes, &guard_size);
    pthread_attr_destroy(&attributes);
    t_stack_low = reinterpret_cast<std::uintptr_t>(stack_address);
    t_guard_bytes = guard_size;
}

}
