#include "naming/renamer.h"

#include "naming/nfo_file.h"
#include "support/text.h"

#include "base/files.h"
#include "base/paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarnwick {

namespace {

constexpr std::string_view SOURCE_NOT_FOUND = "Source file not found";
constexpr std::string_view REPLACEMENT_CHARACTER_UTF8 = "\xEF\xBF\xBD";

// The system's text for an error code, as "Permission denied (os error 13)".
std::string os_error_text(int code)
{
    char buffer[256];
    std::string message = strerror_r(code, buffer, sizeof buffer);
    while (!message.empty() && (message.back() == ' ' || message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message + " (os error " + std::to_string(code) + ")";
}

// A name that stays inside the folder: not empty, not "." or "..", no separators, ":" or NUL.
bool is_plain_file_name(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("\\/:\0", 4)) == std::string_view::npos;
}

// True when `name` ends in ".nfo" in any letter case.
bool has_nfo_suffix(std::string_view name)
{
    return name.size() >= NFO_SUFFIX.size()
        && std::ranges::equal(name.substr(name.size() - NFO_SUFFIX.size()), NFO_SUFFIX,
            [](char a, char b) { return text::ascii_lower(a) == b; });
}

// How many names of the folder `folder` read as `text` in lossy UTF-8 form, counted up to two; nothing when the
// folder cannot be listed.
std::optional<int> names_reading_as(std::string const& folder, std::string_view text)
{
    auto listing = base::files::FolderListing::open(folder);
    if (!listing)
        return std::nullopt;
    // A lossy form copies the bytes before its first U+FFFD and is never shorter than the name it comes from.
    std::string_view const prefix = text.substr(0, text.find(REPLACEMENT_CHARACTER_UTF8));
    int count = 0;
    while (dirent const* entry = listing->next()) {
        std::string_view const name = entry->d_name;
        if (name.size() <= text.size() && name.starts_with(prefix) && text::lossy_utf8(name) == text && ++count == 2)
            break;
    }
    return count;
}

// Why the existing path `path` may stand for another file than the one it names, or nothing: one of its components
// holds U+FFFD and more names of its folder than itself read as it, or its folder cannot be listed to tell.
std::optional<std::string> ambiguity(std::string_view path)
{
    std::size_t begin = 0;
    while (begin < path.size()) {
        std::size_t const end = std::min(path.find(base::paths::SEPARATOR, begin), path.size());
        std::string_view const component = path.substr(begin, end - begin);
        if (component.find(REPLACEMENT_CHARACTER_UTF8) != std::string_view::npos) {
            std::string const folder = begin == 0 ? std::string(".") : std::string(path.substr(0, begin));
            auto const count = names_reading_as(folder, component);
            if (!count)
                return "Source name is ambiguous: its folder cannot be listed to tell it from other names that read as "
                    + std::string(component);
            if (*count > 1)
                return "Source name is ambiguous: more than one name in its folder reads as " + std::string(component);
        }
        begin = end + 1;
    }
    return std::nullopt;
}

RenameResult failed(RenameJob const& job, std::string error)
{
    return RenameResult { job.source_path, false, std::move(error), std::nullopt, false };
}

// Why the job may not run, checked before any file is touched; nothing when it may.
std::optional<std::string> refusal(RenameJob const& job)
{
    struct stat info {};
    if (base::files::contains_nul(job.source_path) || ::stat(job.source_path.c_str(), &info) != 0)
        return std::string(SOURCE_NOT_FOUND);
    if (!is_plain_file_name(job.target_name))
        return "Target name is not a valid file name: " + job.target_name;
    if (job.target_name.starts_with('.'))
        return "Target name begins with a dot, which would hide the file: " + job.target_name;
    if (has_nfo_suffix(job.target_name))
        return "Target name ends in .nfo, which is kept for NFO files: " + job.target_name;
    return ambiguity(job.source_path);
}

}

RenameResult rename_one(RenameJob const& job, bool generate_nfo)
{
    if (auto error = refusal(job))
        return failed(job, std::move(*error));

    std::string const new_path = base::paths::join(base::paths::parent(job.source_path).value_or("."), job.target_name);
    // The same name in the same folder is the source itself: there is nothing to rename.
    if (base::paths::file_name(job.source_path) != job.target_name) {
        int const code = base::files::rename_without_replacing(job.source_path, new_path);
        if (code == EEXIST)
            return failed(job, "A file named " + job.target_name + " already exists in that folder");
        if (code != 0)
            return failed(job, os_error_text(code));
    }
    bool const nfo_written = generate_nfo && job.nfo_meta && write_nfo(new_path, *job.nfo_meta);
    return RenameResult { job.source_path, true, std::nullopt, new_path, nfo_written };
}

std::vector<RenameResult> perform_renames(std::vector<RenameJob> const& jobs, bool generate_nfo)
{
    std::vector<RenameResult> results;
    results.reserve(jobs.size());
    for (auto const& job : jobs)
        results.push_back(rename_one(job, generate_nfo));
    return results;
}

}
