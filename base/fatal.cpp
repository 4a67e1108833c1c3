
/*
 * Writes the message to standard error, flushes it, then aborts the process.
 */
#include "base/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace base {

void fatal(std::string_view message)
{
    std::fprintf(stderr, "tarnwick: fatal: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}
