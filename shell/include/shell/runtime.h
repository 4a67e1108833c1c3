// The shell's asynchronous runtime: a pool of worker threads that runs detached tasks.
#pragma once

#include "base/worker_pool.h"

namespace shell {

// The process's runtime: one worker per core, more while every worker is busy, up to 64. Created on first
// use and kept until the process ends.
base::WorkerPool& async_runtime();

}
