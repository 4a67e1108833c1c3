// The process entry: prepares the main thread, then hands over to the run routine.
#include "commands/lib.h"
#include "crash_report/stack_guard.h"

#include "shell/process.h"

int main(int argc, char** argv)
{
    shell::set_process_arguments(argc, argv);
    tarnwick::install_overflow_handler();
    tarnwick::guard_current_thread();
    tarnwick::name_current_thread("main");
    tarnwick::run();
}
