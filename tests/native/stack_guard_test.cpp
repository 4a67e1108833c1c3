#include "stack_guard.h"

#include <gtest/gtest.h>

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
