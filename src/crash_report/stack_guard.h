// Stack-overflow reporting: a SIGSEGV handler on an alternate signal stack that names the thread.
#pragma once

#include <cstddef>

namespace tarnwick {

// The stack guarantee: the alternate signal stack each guarded thread reserves for the handler.
inline constexpr std::size_t STACK_GUARANTEE_BYTES = 0x5000;

// Installs the process-wide handler. A fault next to the faulting thread's stack limit is reported as
// "thread '<name>' has overflowed its stack" before the process ends; any other fault ends it as usual.
void install_overflow_handler();

// Names the calling thread for the handler's report. Other threads also carry the name in the
// operating system; the main thread does not, since its name there is the process's own ("tarnwick").
void name_current_thread(char const* name);

// Gives the calling thread its alternate signal stack and records its stack limit for the handler. When the
// thread ends, the alternate stack it had before is put back and this one freed.
void guard_current_thread();

}
