// TempFolder: a fresh folder under the system's temporary folder, removed with all it holds.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick::testing {

class TempFolder {
public:
    explicit TempFolder(std::string_view prefix = "tarnwick")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            ADD_FAILURE() << "mkdtemp failed for " << pattern;
        m_path = pattern;
    }
    // Gives back the owner's rights that a test took away, so everything can be removed.
    ~TempFolder()
    {
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (auto const& entry : fs::recursive_directory_iterator(m_path, ignored))
            if (!entry.is_symlink(ignored))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_path, ignored);
    }
    TempFolder(TempFolder const&) = delete;
    TempFolder& operator=(TempFolder const&) = delete;

    [[nodiscard]] std::filesystem::path const& root() const { return m_path; }
    [[nodiscard]] std::string path() const { return m_path.string(); }
    // The path of a name inside the folder.
    [[nodiscard]] std::string at(std::string_view name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

}
