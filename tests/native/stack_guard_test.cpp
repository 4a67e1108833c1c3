#include "crash_report/stack_guard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <thread>

namespace tarnwick {
namespace {

std::string kernel_name(std::string const& task)
{
    std::ifstream file { "/proc/self/task/" + task + "/comm" };
    std::string name;
    std::getline(file, name);
    return name;
}

// Deep enough to pass any stack limit; the volatile buffer keeps each frame. The depth never comes
// back to -1, so the recursion only ends at the stack's limit.
int recurse(int depth)
{
    if (depth == -1)
        return 0;
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    return recurse(depth + 1) + frame[0];
}

TEST(ThreadNameTest, MainThreadKeepsTheProcessName)
{
    std::string const before = kernel_name(std::to_string(getpid()));
    name_current_thread("main");
    EXPECT_EQ(kernel_name(std::to_string(getpid())), before);
}

TEST(ThreadNameTest, OtherThreadsCarryTheirNameInTheSystem)
{
    std::string seen;
    std::thread worker { [&] {
        name_current_thread("context-create");
        seen = kernel_name(std::to_string(gettid()));
    } };
    worker.join();
    EXPECT_EQ(seen, "context-create");
}

// The alternate stack a thread had before it was guarded is back when its other thread-local objects end,
// so no clean-up at the thread's end meets the freed memory as a signal stack.
TEST(AlternateStackTest, AGuardedThreadEndsWithTheStackItHadBefore)
{
    struct Seen {
        stack_t before {};
        stack_t guarded {};
        stack_t at_end {};
    } seen;
    struct ReadAtEnd {
        stack_t* out;
        ~ReadAtEnd() { sigaltstack(nullptr, out); }
    };
    std::thread worker { [&] {
        // Made before the guard, so it ends after it.
        thread_local ReadAtEnd const read_at_end { &seen.at_end };
        sigaltstack(nullptr, &seen.before);
        guard_current_thread();
        guard_current_thread();
        sigaltstack(nullptr, &seen.guarded);
    } };
    worker.join();
    EXPECT_EQ(seen.guarded.ss_size, STACK_GUARANTEE_BYTES);
    EXPECT_NE(seen.guarded.ss_sp, seen.before.ss_sp);
    EXPECT_EQ(seen.at_end.ss_sp, seen.before.ss_sp);
    EXPECT_EQ(seen.at_end.ss_size, seen.before.ss_size);
    EXPECT_EQ(seen.at_end.ss_flags, seen.before.ss_flags);
}

TEST(StackOverflowDeathTest, ReportsTheMainThreadByItsOwnName)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            install_overflow_handler();
            guard_current_thread();
            name_current_thread("main");
            recurse(0);
        },
        "thread 'main' has overflowed its stack\nfatal runtime error: stack overflow");
}

}
}
