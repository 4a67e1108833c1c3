// The shell's asynchronous runtime: a pool of worker threads that runs detached tasks.
#pragma once

#include <functional>

namespace shell {

class Runtime {
public:
    virtual ~Runtime() = default;
    // Runs the task on a worker thread; nothing waits for it and nothing cancels it.
    virtual void spawn(std::function<void()> task) = 0;
};

// The process's runtime, created with its defaults on first use and kept until the process ends.
Runtime& async_runtime();

}
