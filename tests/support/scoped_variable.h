// ScopedVariable: an environment variable set, or removed, for one scope, then put back as it was.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace tarnwick::testing {

class ScopedVariable {
public:
    // Sets `name` to `value`, or removes it when `value` is nullopt.
    ScopedVariable(char const* name, std::optional<std::string> const& value) : m_name(name)
    {
        if (char const* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedVariable(ScopedVariable const&) = delete;
    ScopedVariable& operator=(ScopedVariable const&) = delete;

private:
    char const* m_name;
    std::optional<std::string> m_old;
};

}
