// Endpoints: the addresses of the outside services, built in, and the value the engine takes them as,
// so the test twin can aim it at fakes.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace tarnwick {

inline constexpr std::string_view TMDB_API_BASE = "https://api.themoviedb.org/3";
inline constexpr std::string_view TMDB_IMAGE_BASE = "https://image.tmdb.org/t/p";
inline constexpr std::string_view OLLAMA_BASE_URL = "http://127.0.0.1:11434";
// The crash-report DSN of this build (the CMake cache variable TARNWICK_CRASH_REPORT_DSN); empty by default.
extern std::string_view const CRASH_REPORT_DSN;

struct Endpoints {
    std::string tmdb_api_base { TMDB_API_BASE };
    std::string tmdb_image_base { TMDB_IMAGE_BASE };
    std::string ollama_base { OLLAMA_BASE_URL };
    std::string crash_report_dsn { CRASH_REPORT_DSN };
};

// The names of the endpoints' overrides, in the order of Endpoints' fields.
inline constexpr std::array<std::string_view, 4> ENDPOINT_OVERRIDE_NAMES { "tmdb-api-base", "tmdb-image-base", "ollama-base", "sentry-dsn" };

// The built-in endpoints, each replaced whole by its override when one is given. Other keys are not
// endpoints and are ignored.
[[nodiscard]] Endpoints endpoints_from_overrides(std::map<std::string, std::string> const& overrides);

}
