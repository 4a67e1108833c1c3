#include "core/process_arguments.h"

#include "shell/process.h"

namespace shell {

namespace {
// Written once by the entry before any other thread exists; read-only afterwards.
detail::ProcessArguments g_arguments;
}

void set_process_arguments(int argc, char** argv)
{
    g_arguments = detail::ProcessArguments { argc, argv };
}

detail::ProcessArguments detail::process_arguments()
{
    return g_arguments;
}

}
