#include "shell/runtime.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace shell {

namespace {

// A fixed pool of workers over one queue. The pool lives until the process ends: its workers are
// detached and it is never destroyed, so no task can outlive what it runs on.
class WorkerPool final : public Runtime {
public:
    explicit WorkerPool(unsigned workers)
    {
        for (unsigned index = 0; index < workers; ++index)
            std::thread([this] { work(); }).detach();
    }

    void spawn(std::function<void()> task) override
    {
        {
            std::lock_guard lock { m_mutex };
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_one();
    }

private:
    [[noreturn]] void work()
    {
        pthread_setname_np(pthread_self(), "runtime-worker");
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock { m_mutex };
                m_wake.wait(lock, [this] { return !m_tasks.empty(); });
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
};

}

Runtime& async_runtime()
{
    static Runtime* const runtime = new WorkerPool(std::max(1u, std::thread::hardware_concurrency()));
    return *runtime;
}

}
