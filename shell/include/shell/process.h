// The process's command line, handed to the shell by the executable's entry before anything else.
#pragma once

namespace shell {

// Keeps argc and argv for the back end (the test twin reads its options from them).
void set_process_arguments(int argc, char** argv);

}
