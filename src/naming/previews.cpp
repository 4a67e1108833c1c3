#include "naming/previews.h"

#include "support/text.h"

#include "base/paths.h"

#include <malloc.h>

namespace tarnwick {

namespace {

constexpr std::string_view ILLEGAL_FILE_NAME_CHARACTERS = "<>:\"/\\|?*";

// Every so many paths a walk lets go, the freed memory goes back to the system; else the heap would keep it
// while what is made of the previews grows beside it.
constexpr std::size_t RELEASE_EVERY = 1 << 16;

// Whether a file name loses the character `c`: the characters a file name cannot hold, the C0 controls, DEL and the
// C1 controls, and the bidirectional controls, with which a name would display as another ("Movie \u202Egpj.exe"
// shows as "Movie exe.jpg").
constexpr bool is_removed_from_file_names(char32_t c)
{
    if (c < 0x80)
        return c < 0x20 || c == 0x7F || ILLEGAL_FILE_NAME_CHARACTERS.find(static_cast<char>(c)) != std::string_view::npos;
    return c <= 0x9F || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Replaces every run of two or more spaces (U+0020 only) by one space.
std::string collapse_space_runs(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') {
            while (i + 1 < text.size() && text[i + 1] == ' ')
                ++i;
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string replace_all_literal(std::string_view text, std::string_view needle, std::string_view replacement)
{
    std::string out;
    out.reserve(text.size() + replacement.size());
    std::size_t pos = 0;
    for (;;) {
        auto const found = text.find(needle, pos);
        if (found == std::string_view::npos)
            break;
        out.append(text.substr(pos, found - pos));
        out.append(replacement);
        pos = found + needle.size();
    }
    out.append(text.substr(pos));
    return out;
}

}

std::string sanitize_file_name(std::string_view name)
{
    // Bytes that are not UTF-8 decode as U+FFFD and are kept as they are.
    std::string kept;
    kept.reserve(name.size());
    std::size_t pos = 0;
    while (pos < name.size()) {
        std::size_t const start = pos;
        if (!is_removed_from_file_names(text::next_code_point(name, pos)))
            kept.append(name, start, pos - start);
    }
    return collapse_space_runs(text::trim(kept));
}

std::string apply_naming_pattern(std::string_view pattern, std::string_view title, std::string_view year,
    std::string_view ext)
{
    std::string const with_title = replace_all_literal(pattern, "{title}", title);
    std::string name = sanitize_file_name(replace_all_literal(with_title, "{year}", year));
    name.push_back('.');
    name.append(ext);
    return name;
}

RenamePreview build_preview(VideoFile const& file, LearnedWords const& learned, std::string_view pattern)
{
    auto year = detect_year(file.stem);
    std::string title = clean_stem(file.stem, learned);
    std::string suggested_name;
    if (year) {
        suggested_name = apply_naming_pattern(pattern, title, *year, file.ext);
    } else {
        suggested_name = sanitize_file_name(title);
        suggested_name.push_back('.');
        suggested_name.append(file.ext);
    }
    return RenamePreview {
        .source_path = file.path,
        .original_name = file.filename,
        .suggested_name = std::move(suggested_name),
        .clean_query = std::move(title),
        .detected_year = std::move(year),
        .tmdb_id = std::nullopt,
        .confidence = 0,
        .nfo_meta = std::nullopt,
    };
}

std::optional<VideoFile> preview_file(std::string_view path)
{
    auto const name = base::paths::file_name(path);
    auto const extension = base::paths::extension(path);
    auto const stem = base::paths::stem(path);
    if (!name || !extension || !stem || !text::is_valid_utf8(*extension))
        return std::nullopt;
    return VideoFile {
        std::string(path),
        text::lossy_utf8(*name),
        text::lossy_utf8(*stem),
        text::to_lower(*extension),
        0,
    };
}

LocalPreview::LocalPreview(VideoFile const& file, LearnedWords const& learned, std::string_view pattern)
    : preview(build_preview(file, learned, pattern))
    , ext(file.ext)
{
}

PreviewWalk::PreviewWalk(std::span<std::string const> paths, std::vector<std::string> const& learned_filters,
    std::string pattern)
    : m_paths(paths)
    , m_learned(learned_filters)
    , m_pattern(std::move(pattern))
{
}

PreviewWalk::PreviewWalk(std::vector<std::string>&& paths, std::vector<std::string> const& learned_filters,
    std::string pattern)
    : m_owned(std::move(paths))
    , m_paths(m_owned)
    , m_learned(learned_filters)
    , m_pattern(std::move(pattern))
{
}

LocalPreview* PreviewWalk::next()
{
    while (m_next < m_paths.size()) {
        std::size_t const index = m_next++;
        auto const file = preview_file(m_paths[index]);
        pass(index);
        if (file)
            return &m_current.emplace(*file, m_learned, m_pattern);
    }
    return nullptr;
}

// A walk over paths of its own lets each go as it passes it; one over borrowed paths leaves them.
void PreviewWalk::pass(std::size_t index)
{
    if (m_owned.empty())
        return;
    std::string().swap(m_owned[index]);
    if ((index + 1) % RELEASE_EVERY == 0)
        malloc_trim(0);
}

std::vector<RenamePreview> preview_renames(std::vector<std::string> const& paths,
    std::vector<std::string> const& learned_filters, std::string_view pattern)
{
    PreviewWalk walk(paths, learned_filters, std::string(pattern));
    std::vector<RenamePreview> previews;
    previews.reserve(paths.size());
    while (auto* local = walk.next())
        previews.push_back(std::move(local->preview));
    return previews;
}

}
