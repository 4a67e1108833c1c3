#include "support/endpoints.h"

#ifndef TARNWICK_CRASH_REPORT_DSN
#error "TARNWICK_CRASH_REPORT_DSN is set by the build"
#endif

namespace tarnwick {

std::string_view const CRASH_REPORT_DSN = TARNWICK_CRASH_REPORT_DSN;

Endpoints endpoints_from_overrides(std::map<std::string, std::string> const& overrides)
{
    Endpoints endpoints;
    auto const take = [&](char const* key, std::string& endpoint) {
        if (auto const found = overrides.find(key); found != overrides.end())
            endpoint = found->second;
    };
    take("tmdb-api-base", endpoints.tmdb_api_base);
    take("tmdb-image-base", endpoints.tmdb_image_base);
    take("ollama-base", endpoints.ollama_base);
    take("sentry-dsn", endpoints.crash_report_dsn);
    return endpoints;
}

}
