// Task<T>: a coroutine that yields one T, for work that waits on replies without holding a thread.
//
//     Task<bool> reachable(HttpClient& client) { auto reply = co_await client.get_async(url, {}, limit); co_return reply.ok(); }
//
//     start_detached(reachable(client), executor, [](bool up) { … }); // returns at the first wait
//     bool const up = wait(reachable(client));                         // the calling thread waits
//
// A task starts when it is awaited and runs on the thread that starts or resumes it; when it ends it
// continues the task that awaited it. An awaitable that suspends for an outside event (a reply) hands
// the task back to its Executor, which picks the thread it continues on; an awaited task shares the
// executor of the task awaiting it. A coroutine's reference parameters must outlive it.
#pragma once

#include "base/fatal.h"

#include <condition_variable>
#include <coroutine>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace tarnwick {

class Executor {
public:
    virtual ~Executor() = default;
    // Continues `task` soon on a thread of the executor's choosing; callable from any thread.
    virtual void post(std::coroutine_handle<> task) = 0;
};

namespace detail {

struct TaskPromiseBase {
    std::coroutine_handle<> continuation { std::noop_coroutine() };
    Executor* executor { nullptr };

    struct FinalAwaiter {
        [[nodiscard]] bool await_ready() const noexcept { return false; }
        template<typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> ending) noexcept
        {
            return ending.promise().continuation;
        }
        void await_resume() const noexcept { }
    };

    [[nodiscard]] std::suspend_always initial_suspend() const noexcept { return {}; }
    [[nodiscard]] FinalAwaiter final_suspend() const noexcept { return {}; }
    [[noreturn]] void unhandled_exception() const noexcept { base::fatal("a task ended with an exception"); }
};

}

template<typename T>
class [[nodiscard]] Task {
public:
    struct promise_type : detail::TaskPromiseBase {
        std::optional<T> value;

        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        template<typename U>
        void return_value(U&& result)
        {
            value.emplace(std::forward<U>(result));
        }
    };

    Task(Task&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) { }
    Task& operator=(Task&&) = delete;
    ~Task()
    {
        if (m_handle)
            m_handle.destroy();
    }

    [[nodiscard]] bool await_ready() const noexcept { return false; }
    template<typename Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> awaiting) noexcept
    {
        m_handle.promise().continuation = awaiting;
        m_handle.promise().executor = awaiting.promise().executor;
        return m_handle;
    }
    T await_resume() { return std::move(*m_handle.promise().value); }

private:
    explicit Task(std::coroutine_handle<promise_type> handle) : m_handle(handle) { }

    std::coroutine_handle<promise_type> m_handle;
};

// The executor of the task that is suspending at `awaiting`; an awaitable that waits for an outside event
// posts the task to it.
template<typename Promise>
[[nodiscard]] Executor& executor_of(std::coroutine_handle<Promise> awaiting)
{
    Executor* const executor = awaiting.promise().executor;
    if (executor == nullptr)
        base::fatal("a task waited for an event without an executor to continue on");
    return *executor;
}

// Continues what is posted to it on the thread that calls run_one(), one task at a time.
class QueueExecutor final : public Executor {
public:
    void post(std::coroutine_handle<> task) override
    {
        {
            std::lock_guard lock { m_mutex };
            m_ready.push_back(task);
        }
        m_posted.notify_one();
    }

    // Waits until a task is posted and continues it.
    void run_one()
    {
        std::coroutine_handle<> task;
        {
            std::unique_lock lock { m_mutex };
            m_posted.wait(lock, [this] { return !m_ready.empty(); });
            task = m_ready.front();
            m_ready.pop_front();
        }
        task.resume();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::coroutine_handle<>> m_ready;
};

namespace detail {

// The coroutine that owns a started task and hands its value on; its frame goes when it ends.
struct Detached {
    struct promise_type {
        Executor* executor;

        template<typename... Parameters>
        explicit promise_type(Executor& chosen, Parameters&...) : executor(&chosen)
        {
        }
        Detached get_return_object() const noexcept { return {}; }
        [[nodiscard]] std::suspend_never initial_suspend() const noexcept { return {}; }
        [[nodiscard]] std::suspend_never final_suspend() const noexcept { return {}; }
        void return_void() const noexcept { }
        [[noreturn]] void unhandled_exception() const noexcept { base::fatal("a task ended with an exception"); }
    };
};

template<typename T, typename Done>
Detached run_detached(Executor&, Task<T> task, Done done)
{
    done(co_await std::move(task));
}

}

// Starts `task` on the calling thread, which it leaves at its first wait; `executor` carries it on from
// there, and `done` receives its value on the thread it ends on.
template<typename T, typename Done>
void start_detached(Task<T> task, Executor& executor, Done done)
{
    detail::run_detached(executor, std::move(task), std::move(done));
}

// Runs `task` to its end with every step on the calling thread, which waits in between: for callers that
// may block.
template<typename T>
[[nodiscard]] T wait(Task<T> task)
{
    QueueExecutor here;
    std::optional<T> result;
    start_detached(std::move(task), here, [&result](T value) { result.emplace(std::move(value)); });
    while (!result)
        here.run_one();
    return std::move(*result);
}

}
