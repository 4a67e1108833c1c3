// The command line that the executable's entry handed over (see shell/process.h).
#pragma once

namespace shell::detail {

struct ProcessArguments {
    int argc { 0 };
    char** argv { nullptr };
};

[[nodiscard]] ProcessArguments process_arguments();

}
