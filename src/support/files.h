// File helpers: the NUL test of a path, the folder test, a folder listing that closes itself, a bounded read of a
// regular file, and the atomic replacement of a file.
#pragma once

#include "support/result.h"

#include <dirent.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::files {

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
// not a regular file, or is longer.
[[nodiscard]] Result<std::string> read_regular_file(std::string const& path, std::size_t max_bytes);

// The permissions of a replacement: `mode` less the process's umask, as a new file gets them; with
// `keep_replaced` a regular file that is replaced passes on its own permissions instead.
struct FileMode {
    mode_t mode { 0600 };
    bool keep_replaced { false };
};

// A replacement of a file, written to a temporary file in the target's folder and flushed, not yet renamed over
// the target. The temporary file is removed unless `commit` renames it.
class PendingReplacement {
public:
    // Writes `contents` to a new temporary file beside `target`. Fails with "cannot write {target}: {step}: {reason}",
    // the step being "create a temporary file", "set the mode", "write", "flush" or "close".
    [[nodiscard]] static Result<PendingReplacement> write(std::string target, std::string_view contents, FileMode mode);

    PendingReplacement(PendingReplacement&& other) noexcept;
    PendingReplacement& operator=(PendingReplacement&&) = delete;
    ~PendingReplacement();

    // Renames the temporary file over the target; fails with the step "replace".
    [[nodiscard]] Result<void> commit() &&;

private:
    PendingReplacement(std::string target, std::string temporary);

    std::string m_target;
    std::string m_temporary; // empty once renamed or handed on
};

// Replaces the file `target` with `contents` atomically: a failure leaves the old file, or none, and no
// temporary file behind.
[[nodiscard]] Result<void> replace_file(std::string target, std::string_view contents, FileMode mode);

}
