#include "commands/lib.h"

#include "commands/app_context.h"
#include "commands/crash_consent.h"
#include "crash_report/stack_guard.h"
#include "support/curl_setup.h"
#include "support/endpoints.h"

#include "shell/builder.h"
#include "shell/plugin.h"

#include "base/fatal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/resource.h>

namespace tarnwick {

namespace {

constexpr std::size_t CONTEXT_THREAD_STACK_BYTES = 8 * 1024 * 1024;
constexpr int CONTEXT_FAILURE_EXIT_STATUS = 101;
constexpr int MALLOC_ARENA_COUNT = 2;
// The soft limit on open files the process asks for (see raise_open_file_limit).
constexpr rlim_t OPEN_FILE_LIMIT = 65536;

// What run hands to the context thread, and what it takes back.
struct ContextJob {
    shell::AssetRecord const* assets { nullptr };
    std::optional<shell::Context> context;
};

void* create_context_thread_main(void* argument)
{
    auto& job = *static_cast<ContextJob*>(argument);
    name_current_thread("context-create");
    guard_current_thread();
    try {
        job.context = build_context(*job.assets);
    } catch (...) {
        job.context.reset();
    }
    return nullptr;
}

// Builds the context on a helper thread with a large stack: it is one big value.
shell::Context create_context(shell::AssetRecord const& assets)
{
    ContextJob job { &assets, std::nullopt };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int result = pthread_attr_setstacksize(&attributes, CONTEXT_THREAD_STACK_BYTES);
    pthread_t thread {};
    if (result == 0)
        result = pthread_create(&thread, &attributes, create_context_thread_main, &job);
    pthread_attr_destroy(&attributes);
    if (result != 0)
        base::fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(result));
    pthread_join(thread, nullptr);
    if (!job.context) {
        std::fprintf(stderr, "tarnwick: the generated application context failed during its creation\n");
        std::exit(CONTEXT_FAILURE_EXIT_STATUS);
    }
    return std::move(*job.context);
}

// Every outstanding request holds a socket, and the I/O loop polls rather than selects: the soft limit on
// open files (often 1,024) goes up towards the hard one, so thousands of waiting requests still fit.
void raise_open_file_limit()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    rlim_t const wanted = std::min<rlim_t>(limit.rlim_max, OPEN_FILE_LIMIT);
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}

void run()
{
    // Before any thread: worker threads share two malloc arenas instead of each keeping one of its own that
    // holds on to the large answers it built.
    mallopt(M_ARENA_MAX, MALLOC_ARENA_COUNT);
    // Before any worker thread exists; a failure here fails each request later with its own text.
    static_cast<void>(http::global_init());
    raise_open_file_limit();
    auto builder = shell::Builder::with_defaults();
    builder.plugin(shell::plugins::url_opener())
        .plugin(shell::plugins::settings_store())
        .plugin(shell::plugins::file_dialog());
    builder.setup(setup_app);
    builder.invoke_handler(handle_invoke);
    // The service endpoints the test twin can aim at fakes.
    builder.accept_overrides({ ENDPOINT_OVERRIDE_NAMES.begin(), ENDPOINT_OVERRIDE_NAMES.end() });
    builder.run(create_context(embedded_assets()));
}

base::Result<void> setup_app(shell::App& app)
{
    apply_crash_consent(app);
    return {};
}

}
