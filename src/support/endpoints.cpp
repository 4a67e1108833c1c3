/*
 * Fixes the crash-report DSN from the build and applies named overrides to the built-in endpoints.
 */
#include "support/endpoints.h"

#ifndef TARNWICK_CRASH_REPORT_DSN
#error "TARNWICK_CRASH_REPORT_DSN is set by the build"
#endif

namespace tarnwick {

std::string_view const CRASH_REPORT_DSN = TARNWICK_CRASH_REPORT_DSN;

Endpoints endpoints_from_overrides(std::map<std::string, std::string> const& overrides)
{
    // FIELDS pairs by index with ENDPOINT_OVERRIDE_NAMES, so both must keep the same order: index
    // 2, "ollama-base", sets ollama_base.
    static constexpr std::array<std::string Endpoints::*, ENDPOINT_OVERRIDE_NAMES.size()> FIELDS {
        &Endpoints::tmdb_api_base, &Endpoints::tmdb_image_base, &Endpoints::ollama_base, &Endpoints::crash_report_dsn
    };
    Endpoints endpoints;
    for (std::size_t index = 0; index < FIELDS.size(); ++index) {
        if (auto const found = overrides.find(std::string { ENDPOINT_OVERRIDE_NAMES[index] }); found != overrides.end())
            endpoints.*FIELDS[index] = found->second;
    }
    return endpoints;
}

}
