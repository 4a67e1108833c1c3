// libcurl's process-wide set-up, done once for the HTTP client and the I/O loop.
#pragma once

#include "base/result.h"

namespace tarnwick::http {

// Sets libcurl up for the process. The first call does it and every later call returns that outcome,
// so the run routine calls it once before it starts worker threads, and HttpClient::create and the I/O
// loop call it again in case nobody did (this libcurl's own set-up is thread-safe).
[[nodiscard]] base::Result<void> global_init();

}
