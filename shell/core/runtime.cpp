#include "shell/runtime.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace shell {

namespace {

// The most workers the pool grows to; beyond them, tasks wait in the queue.
constexpr unsigned MAX_WORKERS = 64;

// A pool of workers over one queue. It starts with one worker per core and adds one whenever a task
// is queued while no worker is free, so a task never waits behind tasks that block (up to
// MAX_WORKERS). Workers stay once started. The pool lives until the process ends: its workers are
// detached and it is never destroyed, so no task can outlive what it runs on.
class WorkerPool final : public Runtime {
public:
    explicit WorkerPool(unsigned workers)
    {
        std::lock_guard lock { m_mutex };
        for (unsigned index = 0; index < workers; ++index)
            start_worker();
    }

    void spawn(std::function<void()> task) override
    {
        {
            std::lock_guard lock { m_mutex };
            m_tasks.push_back(std::move(task));
            // Each idle worker takes one queued task; a task beyond them gets a worker of its own.
            if (m_tasks.size() > m_idle && m_workers < MAX_WORKERS)
                start_worker();
        }
        m_wake.notify_one();
    }

private:
    // Called with the lock held. A new worker is free from the start: it takes a queued task before it
    // first waits.
    void start_worker()
    {
        ++m_workers;
        ++m_idle;
        std::thread([this] { work(); }).detach();
    }

    [[noreturn]] void work()
    {
        pthread_setname_np(pthread_self(), "runtime-worker");
        std::unique_lock lock { m_mutex };
        for (;;) {
            m_wake.wait(lock, [this] { return !m_tasks.empty(); });
            std::function<void()> task = std::move(m_tasks.front());
            m_tasks.pop_front();
            --m_idle;
            lock.unlock();
            task();
            task = nullptr;
            lock.lock();
            ++m_idle;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    unsigned m_workers { 0 }; // started
    std::size_t m_idle { 0 }; // started and not running a task
};

}

Runtime& async_runtime()
{
    static Runtime* const runtime = new WorkerPool(std::max(1u, std::thread::hardware_concurrency()));
    return *runtime;
}

}
