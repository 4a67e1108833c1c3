// TestApp: the application as commands see it, with the shell's real settings stores, for tests and fuzzing.
#pragma once

#include "core/store_registry.h"
#include "shell/app.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwick::testing {

inline constexpr char TEST_IDENTIFIER[] = "app.tarnwick.test";

class TestApp final : public shell::App {
public:
    explicit TestApp(std::string identifier = TEST_IDENTIFIER) { m_config.identifier = std::move(identifier); }

    shell::AppConfig const& config() const override { return m_config; }
    base::Result<std::shared_ptr<shell::Store>> store(std::string_view relative_path) override
    {
        return shell::detail::open_store(m_config.identifier, relative_path);
    }
    std::map<std::string, std::string> const& overrides() const override { return m_overrides; }
    // The values the test twin would take from its command line, such as {"tmdb-api-base", URL}.
    void set_overrides(std::map<std::string, std::string> overrides) { m_overrides = std::move(overrides); }

private:
    shell::AppConfig m_config;
    std::map<std::string, std::string> m_overrides;
};

}
