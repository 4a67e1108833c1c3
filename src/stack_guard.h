// Stack-overflow reporting: a SIGSEGV handler on an alternate signal stack that names the thread.
#pragma once

#include <cstddef>

namespace tarnwick {

// The stack guarantee: the alternate signal stack each guarded thread reserves for the handler.
inline constexpr std::size_t STACK_GUARANTEE_BYTES = 0x5000;

// Installs the process-wide handler. A fault next to the faulting thread's stack limit is reported as
// "thread '<name>' has overflowed its stack" before the process ends; any other fault ends it as usual.
void install_overflow_handler();

// Gives the calling thread its alternate signal stack and records its stack limit for the handler.
void guard_current_thread();

}
