#include "lib.h"

namespace tarnwick {

bool handle_invoke(shell::CommandRequest&& request)
{
    (void)request;
    return false;
}

bool handle_invoke_by_value(shell::CommandRequest request)
{
    return handle_invoke(std::move(request));
}

}
