// The writing of a store file: a whole replacement, readable and writable by its owner only.
#pragma once

#include "base/files.h"
#include "base/result.h"

#include <filesystem>
#include <string_view>

namespace shell::detail {

// Replaces `file` with `text` (mode 0600 whatever the umask: a store holds the user's API key), creating its
// folder when missing. The text goes to a temporary file beside `file` and is flushed; a new file is then linked
// straight to its name, an old one replaced by a rename. Where the file system allows it the temporary file has
// no name until just before the rename, so that a process killed at any other moment leaves nothing behind;
// elsewhere it is a named file, ".{name}.{16 hex digits}". A failure leaves the old file, or none, and no
// temporary file; its text is "cannot save the store {file}: {step}: {reason}", the step being "create a
// temporary file", "set the mode", "write", "flush", "name the temporary file", "close" or "replace".
[[nodiscard]] base::Result<void> replace_store_file(std::filesystem::path const& file, std::string_view text,
    base::files::SystemCalls const& calls = base::files::SystemCalls::real());

}
