// The writing of a store file: a whole replacement, readable and writable by its owner only.
#pragma once

#include "base/result.h"

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace shell::detail {

// The system calls behind a replacement, so that a test can make them fail as some file systems do.
struct StoreFileCalls {
    int (*open)(char const* path, int flags, mode_t mode);
    int (*linkat)(int old_folder, char const* old_path, int new_folder, char const* new_path, int flags);
    int (*rename)(char const* old_path, char const* new_path);

    // The calls of the system itself.
    [[nodiscard]] static StoreFileCalls const& real();
};

// Replaces `file` with `text` (mode 0600 whatever the umask: a store holds the user's API key), creating its
// folder when missing. The text goes to a temporary file beside `file`, is flushed and renamed over it. Where
// the file system allows it the temporary file has no name until just before the rename, so that a process
// killed at any other moment leaves nothing behind; elsewhere it is a named file. A failure leaves the old file,
// or none, and no temporary file; its text is "cannot save the store {file}: {step}: {reason}", the step being
// "create a temporary file", "set the mode", "write", "flush", "name the temporary file", "close" or "replace".
[[nodiscard]] base::Result<void> replace_store_file(
    std::filesystem::path const& file, std::string_view text, StoreFileCalls const& calls = StoreFileCalls::real());

}
