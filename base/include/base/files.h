// File helpers: the NUL test of a path, the folder test, a folder listing that closes itself, a bounded read of a
// regular file, and the atomic replacement of a file.
#pragma once

#include "base/result.h"

#include <dirent.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace base::files {

// True when `path` holds a NUL byte, which would cut it short at a system call so that it names another file.
[[nodiscard]] bool contains_nul(std::string_view path);

// True when `path` names a folder, links followed; a path holding a NUL names none.
[[nodiscard]] bool is_folder(std::string_view path);

// The entries of one open folder in listing order, without "." and ".."; the folder closes with the listing.
class FolderListing {
public:
    // Nothing when the folder cannot be opened.
    [[nodiscard]] static std::optional<FolderListing> open(std::string const& path);

    // The open folder, for system calls that take a name relative to it.
    [[nodiscard]] int fd() const;
    // The next entry, or null after the last one.
    [[nodiscard]] dirent const* next();

private:
    struct Closer {
        void operator()(DIR* dir) const;
    };

    explicit FolderListing(DIR* dir) : m_dir(dir) { }

    std::unique_ptr<DIR, Closer> m_dir;
};

// The whole content of the regular file at `path` when it holds at most `max_bytes`. The file is opened without
// blocking, so that a pipe in its place cannot hold the caller. Fails when the file cannot be opened or read, is
// not a regular file, or is longer, with the reason alone: the system's text, "not a regular file" or "longer
// than {max_bytes} bytes"; where a system call failed, its errno is the error's code (ENOENT: no file there).
[[nodiscard]] Result<std::string> read_regular_bytes(std::string const& path, std::size_t max_bytes);

// read_regular_bytes, failing with "cannot read {path}: {reason}".
[[nodiscard]] Result<std::string> read_regular_file(std::string const& path, std::size_t max_bytes);

// The system calls behind renames and replacements, so that a test can make them fail as some file systems do.
struct SystemCalls {
    int (*open)(char const* path, int flags, mode_t mode);
    int (*linkat)(int old_folder, char const* old_path, int new_folder, char const* new_path, int flags);
    int (*renameat2)(int old_folder, char const* old_path, int new_folder, char const* new_path, unsigned flags);
    int (*link)(char const* old_path, char const* new_path);
    int (*rename)(char const* old_path, char const* new_path);

    // The calls of the system itself.
    [[nodiscard]] static SystemCalls const& real();
};

// Renames `source` to `target` without ever replacing a file at `target`. Returns 0, or the errno of the
// failure (EEXIST when `target` exists). A file system that cannot rename without replacing is served by a
// hard link and the removal of the old name, and where links are refused too, by a rename after a check.
[[nodiscard]] int rename_without_replacing(
    std::string const& source, std::string const& target, SystemCalls const& calls = SystemCalls::real());

// How a replacement is made. Its permissions are `mode` less the process's umask, as a new file gets them; with
// `keep_replaced` a regular file that is replaced passes on its own permissions instead, with the owner's read
// and write permission added; with `exact_mode` they are `mode` itself, whatever the umask.
struct ReplaceOptions {
    mode_t mode { 0600 };
    bool keep_replaced { false };
    bool exact_mode { false };
    // The temporary file is named ".{target's name}.{16 hex digits}" instead of the short
    // ".tarnwick-{16 hex digits}.tmp", which fits wherever the target's name fits.
    bool temporary_named_after_target { false };
    // What a failure says could not be done: "cannot {action} {target}: {step}: {reason}".
    std::string_view action { "write" };
};

// A replacement of a file, written to a temporary file in the target's folder and flushed, not yet in the target's
// place. Where the file system allows it the temporary file has no name until `commit`, so that a process killed
// at any other moment leaves nothing behind; elsewhere it is a named file. It is removed unless `commit` puts it
// in place.
class PendingReplacement {
public:
    // Writes `contents` to a new temporary file beside `target`. Fails with "cannot {action} {target}: {step}:
    // {reason}", the step being "create a temporary file", "set the mode", "write" or "flush".
    [[nodiscard]] static Result<PendingReplacement> write(std::string target, std::string_view contents,
        ReplaceOptions const& options, SystemCalls const& calls = SystemCalls::real());

    PendingReplacement(PendingReplacement&& other) noexcept;
    PendingReplacement& operator=(PendingReplacement&&) = delete;
    ~PendingReplacement();

    // Gives a new file its name at once and replaces an old one through a named temporary file renamed over it;
    // fails with the step "close", "name the temporary file" or "replace".
    [[nodiscard]] Result<void> commit() &&;

private:
    PendingReplacement(
        std::string target, std::string temporary, int fd, ReplaceOptions const& options, SystemCalls const& calls);

    std::string m_target;
    std::string m_temporary; // the temporary file's name; empty while it has none, once renamed or handed on
    int m_fd; // the open temporary file, -1 once closed or handed on
    std::string m_action;
    bool m_temporary_named_after_target;
    SystemCalls const* m_calls;
};

// Replaces the file `target` with `contents` atomically: a failure leaves the old file, or none, and no
// temporary file behind.
[[nodiscard]] Result<void> replace_file(std::string target, std::string_view contents,
    ReplaceOptions const& options, SystemCalls const& calls = SystemCalls::real());

}
