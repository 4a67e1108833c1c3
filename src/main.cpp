// The process entry: prepares the main thread, then hands over to the run routine.
#include "lib.h"
#include "stack_guard.h"

#include "shell/process.h"

namespace tarnwick {

[[noreturn]] static void app_main()
{
    run();
}

[[noreturn]] static void call_app_main()
{
    app_main();
}

static int start_process()
{
    install_overflow_handler();
    guard_current_thread();
    name_current_thread("main");
    call_app_main();
    return 0;
}

}

int main(int argc, char** argv)
{
    shell::set_process_arguments(argc, argv);
    return tarnwick::start_process();
}
