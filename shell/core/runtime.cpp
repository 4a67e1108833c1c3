#include "shell/runtime.h"

#include <algorithm>
#include <thread>

namespace shell {

namespace {

// The most workers the runtime grows to; beyond them, tasks wait in the queue.
constexpr unsigned MAX_WORKERS = 64;

}

base::WorkerPool& async_runtime()
{
    static base::WorkerPool& runtime
        = base::WorkerPool::start(std::max(1u, std::thread::hardware_concurrency()), MAX_WORKERS, "runtime-worker");
    return runtime;
}

}
