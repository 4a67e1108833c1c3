// WorkerPool: worker threads over one queue that grow in number while every worker is busy.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace base {

// A pool of workers over one queue. It starts with a number of workers and adds one whenever a task is queued
// while no worker is free, so a task never waits behind tasks that block (up to its most workers). Workers stay
// once started. A pool lives until the process ends: its workers are detached and it is never destroyed, so no
// task can outlive what it runs on.
class WorkerPool {
public:
    // A new pool of `workers` workers, growing to `max_workers`, whose threads are named `thread_name` (at most
    // 15 characters).
    [[nodiscard]] static WorkerPool& start(unsigned workers, unsigned max_workers, char const* thread_name);

    WorkerPool(WorkerPool const&) = delete;
    WorkerPool& operator=(WorkerPool const&) = delete;

    // Runs the task on a worker thread; nothing waits for it and nothing cancels it.
    void spawn(std::function<void()> task);

private:
    WorkerPool(unsigned workers, unsigned max_workers, char const* thread_name);

    // Called with the lock held.
    void start_worker();
    [[noreturn]] void work();

    unsigned const m_max_workers;
    char const* const m_thread_name;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    unsigned m_workers { 0 }; // started
    std::size_t m_idle { 0 }; // started and not running a task
};

}
