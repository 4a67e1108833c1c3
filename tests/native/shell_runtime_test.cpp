// The shell's asynchronous runtime: tasks that block do not hold back the tasks queued after them.
#include "shell/runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// What the tasks and the test share; the blocked tasks outlive the test's frame.
struct Blockade {
    std::mutex mutex;
    std::condition_variable changed;
    unsigned started { 0 };
    std::latch released { 1 };

    void count_start()
    {
        {
            std::lock_guard lock { mutex };
            ++started;
        }
        changed.notify_all();
    }

    // Waits until `count` tasks have started. The limit only makes a pool that never starts them fail
    // instead of hanging.
    bool wait_for_starts(unsigned count)
    {
        std::unique_lock lock { mutex };
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return started >= count; });
    }
};

TEST(Runtime, RunsEveryTaskWhileTheWorkersBeforeItAreBlocked)
{
    // The base size is one worker per core. Block every one of them, then two tasks more (each queued
    // while all workers are busy), then one task more that does not block.
    unsigned const base = std::max(1u, std::thread::hardware_concurrency());
    unsigned const blocked = base + 2;
    auto blockade = std::make_shared<Blockade>();
    for (unsigned index = 0; index < blocked; ++index) {
        shell::async_runtime().spawn([blockade] {
            blockade->count_start();
            blockade->released.wait();
        });
        if (index + 1 == base) {
            EXPECT_TRUE(blockade->wait_for_starts(base));
        }
    }
    shell::async_runtime().spawn([blockade] { blockade->count_start(); });
    EXPECT_TRUE(blockade->wait_for_starts(blocked + 1));
    blockade->released.count_down();
}

}
