#include "shell/builder.h"

#include "core/backend.h"
#include "core/core.h"
#include "core/process_arguments.h"
#include "core/store_registry.h"

#include "base/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace shell {

// Kept apart from the other builder steps: only this one needs the linked back end.
void Builder::run(Context context)
{
    auto const arguments = detail::process_arguments();
    std::unique_ptr<detail::Backend> backend = detail::make_backend(arguments.argc, arguments.argv, m_override_names);
    detail::Core core { std::move(context), std::move(m_plugins), std::move(m_setup), std::move(m_invoke_handler),
        std::move(m_bridge_key), *backend };
    if (auto built = backend->build(core.context(), core); !built)
        base::fatal("running the application failed: " + built.error());
    backend->run_loop();
    // Workers and the I/O loop may still be running calls: the process ends without destroying the
    // static objects they use, once the stores are saved and the standard streams flushed.
    detail::save_open_stores();
    std::fflush(nullptr);
    std::quick_exit(0);
}

}
