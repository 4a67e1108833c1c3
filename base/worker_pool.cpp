#include "base/worker_pool.h"

#include <pthread.h>

#include <thread>
#include <utility>

namespace base {

WorkerPool& WorkerPool::start(unsigned workers, unsigned max_workers, char const* thread_name)
{
    return *new WorkerPool(workers, max_workers, thread_name);
}

WorkerPool::WorkerPool(unsigned workers, unsigned max_workers, char const* thread_name)
    : m_max_workers(max_workers)
    , m_thread_name(thread_name)
{
    std::lock_guard lock { m_mutex };
    for (unsigned index = 0; index < workers; ++index)
        start_worker();
}

void WorkerPool::spawn(std::function<void()> task)
{
    {
        std::lock_guard lock { m_mutex };
        m_tasks.push_back(std::move(task));
        // Each idle worker takes one queued task; a task beyond them gets a worker of its own.
        if (m_tasks.size() > m_idle && m_workers < m_max_workers)
            start_worker();
    }
    m_wake.notify_one();
}

// A new worker is free from the start: it takes a queued task before it first waits.
void WorkerPool::start_worker()
{
    ++m_workers;
    ++m_idle;
    std::thread([this] { work(); }).detach();
}

void WorkerPool::work()
{
    pthread_setname_np(pthread_self(), m_thread_name);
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

}
