/*
 * Splits "/"-separated paths by finding the last named component as a byte range and slicing the
 * input, so every returned view points into the caller's string. File_name, extension and stem
 * narrow that range; parent keeps what lies before it.
 */
#include "base/paths.h"

namespace base::paths {

namespace {

// Byte offsets into the path: the first byte of the component and one past its last.
struct Component {
    std::size_t start;
    std::size_t end;
};

// The last component that is not empty and not ".", or nothing for an empty path, a root or only dots.
std::optional<Component> last_component(std::string_view path)
{
    std::size_t end = path.size();
    for (;;) {
        while (end > 0 && path[end - 1] == SEPARATOR)
            --end;
        if (end == 0)
            return std::nullopt;
        auto const separator = path.rfind(SEPARATOR, end - 1);
        std::size_t const start = separator == std::string_view::npos ? 0 : separator + 1;
        // "a/./" ends at 3, finds "." at 2..3, steps back to end 2, strips the separator and
        // returns "a" as 0..1.
        if (path.substr(start, end - start) != ".")
            return Component { start, end };
        end = start;
    }
}

}

std::optional<std::string_view> file_name(std::string_view path)
{
    auto const component = last_component(path);
    if (!component)
        return std::nullopt;
    auto const name = path.substr(component->start, component->end - component->start);
    if (name == "..")
        return std::nullopt;
    return name;
}

std::optional<std::string_view> extension(std::string_view path)
{
    auto const name = file_name(path);
    if (!name)
        return std::nullopt;
    auto const dot = name->rfind('.');
    // A dot at index 0, as in ".mkv", marks a hidden name and not an extension.
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    return name->substr(dot + 1);
}

std::optional<std::string_view> stem(std::string_view path)
{
    auto const name = file_name(path);
    if (!name)
        return std::nullopt;
    auto const dot = name->rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return name;
    return name->substr(0, dot);
}

std::optional<std::string_view> parent(std::string_view path)
{
    auto const component = last_component(path);
    if (!component)
        return std::nullopt;
    std::size_t end = component->start;
    // Stopping at 1 keeps a root separator: "//a" has start 2 and gives "/".
    while (end > 1 && path[end - 1] == SEPARATOR)
        --end;
    return path.substr(0, end);
}

std::string join(std::string_view folder, std::string_view name)
{
    std::string joined(folder);
    if (!folder.empty() && folder.back() != SEPARATOR)
        joined.push_back(SEPARATOR);
    joined.append(name);
    return joined;
}

}
