// Path splitting: file name, extension, stem and folder of a path, with "/" as the separator.
//
// Paths are byte strings here; nothing is converted or checked for Unicode. Components are the pieces
// between separators; empty pieces and "." pieces are not named components. std::filesystem's
// filename(), stem() and extension() give other answers for trailing separators and dot names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base::paths {

inline constexpr char SEPARATOR = '/';

// The last named component: "a/b.mkv/" gives "b.mkv"; a root, an empty path or a last component ".." gives nothing.
[[nodiscard]] std::optional<std::string_view> file_name(std::string_view path);

// The text after the last "." of the file name: "a.b.mkv" gives "mkv", "a." gives "". A name without a dot,
// one whose only dot is its first character (".mkv") and ".." have none.
[[nodiscard]] std::optional<std::string_view> extension(std::string_view path);

// The file name up to its last "." when it has an extension, else the whole file name (".mkv" gives ".mkv").
[[nodiscard]] std::optional<std::string_view> stem(std::string_view path);

// The path without its last component and the separators before it: "/m/a.mkv" gives "/m", "/a" gives "/",
// "a.mkv" gives ""; a root or an empty path has none.
[[nodiscard]] std::optional<std::string_view> parent(std::string_view path);

// `folder` and `name` joined by one separator, which is left out when `folder` is empty or already ends in one.
[[nodiscard]] std::string join(std::string_view folder, std::string_view name);

}
