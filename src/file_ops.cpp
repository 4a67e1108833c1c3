/*
 * Lists the video files of a folder and builds local rename previews from them. clean_stem turns a
 * stem into a title by cutting the year tail, removing release words and learned words, removing
 * brackets and collapsing white space; detect_year reads the year from the raw stem. With a year,
 * the naming pattern gives the suggested name; without one, the title alone does. Each word
 * pattern can carry a folded ASCII literal and a 64-bit byte mask, which Title checks against its
 * own folded text to skip regex runs that cannot match. Title refolds only after a removal changes
 * its text.
 */
#include "file_ops.h"

#include "support/paths.h"
#include "support/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace tarnwick {

namespace {

// Group 1 is the four-digit year, which must have a delimiter or the text's edge on both sides.
// For example, "Movie.2019.1080p" gives "2019", while "Movie2019" gives nothing.
constexpr std::string_view YEAR_DETECT_PATTERN = "(?:^|[\\.\\s\\-_\\(\\[])((?:19|20)\\d{2})(?:$|[\\.\\s\\-_\\)\\]])";
// This needs no delimiter and eats everything after the year, so "Blade Runner 2049 x264" becomes
// "Blade Runner".
constexpr std::string_view YEAR_CUT_PATTERN = "\\s*[\\(\\[]?(?:19|20)\\d{2}[\\)\\]]?.*$";
// A bracket runs from an opening "[" or "(" to the first "]" or ")", either kind, without nesting.
constexpr std::string_view BRACKET_PATTERN = "[\\[\\(][^\\]\\)]*[\\]\\)]";
constexpr std::string_view ILLEGAL_FILE_NAME_CHARACTERS = "<>:\"/\\|?*";

bool contains_nul(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

// Both year patterns need "19" or "20" in the text; without either they cannot match.
bool may_hold_year(std::string_view text)
{
    return text.find("19") != std::string_view::npos || text.find("20") != std::string_view::npos;
}

// The bit is chosen by the low six bits of the byte, so different bytes can share one bit ('a'
// 0x61 and '!' 0x21 both give bit 33). A mask test can therefore only rule a match out, never
// confirm it.
std::uint64_t mask_bit(char c)
{
    return std::uint64_t { 1 } << (static_cast<unsigned char>(c) & 63);
}

// The text as the literal prefilter sees it: ASCII lower-cased, KELVIN SIGN as "k" and LONG S as "s" (the only
// characters outside ASCII that simple case folding equates with ASCII letters), anything else outside ASCII
// as one byte 0x80, which no literal holds. One byte per character keeps a match a contiguous run.
std::string fold_for_prefilter(std::string_view text, std::uint64_t& mask)
{
    std::string folded;
    folded.reserve(text.size());
    mask = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto const byte = static_cast<unsigned char>(text[pos]);
        char c;
        if (byte < 0x80) {
            c = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
            ++pos;
        } else {
            char32_t const code_point = text::next_code_point(text, pos);
            c = code_point == U'\u212A' ? 'k' : code_point == U'\u017F' ? 's' : static_cast<char>(0x80);
        }
        folded.push_back(c);
        mask |= mask_bit(c);
    }
    return folded;
}

// The pattern "(?i)\b{word}\b" of one word, or nothing when it does not compile.
std::optional<detail::WordPattern> word_pattern(std::string_view word)
{
    auto compiled = Pattern::compile("(?i)\\b" + Pattern::escape(word) + "\\b");
    if (!compiled)
        return std::nullopt;
    detail::WordPattern result { std::move(compiled).value(), std::nullopt, 0 };
    // Only all-ASCII words get a literal. Other words always run their pattern.
    if (std::all_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::uint64_t mask = 0;
        result.literal = fold_for_prefilter(word, mask);
        result.literal_mask = mask;
    }
    return result;
}

std::vector<detail::WordPattern> const& release_token_patterns()
{
    // The patterns are compiled once, on first use, through a function-local static. Tokens that
    // do not compile are dropped.
    static std::vector<detail::WordPattern> const patterns = [] {
        std::vector<detail::WordPattern> compiled;
        for (auto token : RELEASE_TOKENS) {
            auto pattern = word_pattern(token);
            if (pattern)
                compiled.push_back(std::move(*pattern));
        }
        return compiled;
    }();
    return patterns;
}

// The title being cleaned, with its folded form kept current for the word prefilter.
class Title {
public:
    explicit Title(std::string text) : m_text(std::move(text)) { refold(); }

    // Replaces every match of the word's pattern by one space.
    void remove_word(detail::WordPattern const& word)
    {
        if (word.literal) {
            // A match needs every byte of the literal in the text, so if any of the literal's bits
            // is missing from the text's mask, or the literal is not a substring of the folded
            // text, the regex cannot match and is skipped.
            if ((word.literal_mask & ~m_mask) != 0 || m_folded.find(*word.literal) == std::string::npos)
                return;
        }
        auto replaced = word.pattern.replace_all(m_text, " ");
        // An unchanged text keeps its folded form, so refolding is skipped.
        if (replaced == m_text)
            return;
        m_text = std::move(replaced);
        refold();
    }

    [[nodiscard]] std::string const& text() const { return m_text; }

private:
    void refold() { m_folded = fold_for_prefilter(m_text, m_mask); }

    std::string m_text;
    std::string m_folded;
    std::uint64_t m_mask { 0 };
};

// Replaces every run of two or more spaces (U+0020 only) by one space.
std::string collapse_space_runs(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the last space of a run is pushed: for example, "a   b" becomes "a b".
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
        // The search resumes after the needle, so a placeholder inside the replacement is not
        // replaced by this call. The needle must be non-empty; the callers pass fixed
        // placeholders.
        pos = found + needle.size();
    }
    out.append(text.substr(pos));
    return out;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// The record of one listing entry when it is a video file (the type test follows links, the size is the
// entry's own), or nothing. `folder_is_utf8` tells whether `folder` needs no lossy conversion.
std::optional<VideoFile> video_entry(int dir_fd, std::string_view folder, bool folder_is_utf8, dirent const& entry)
{
    std::string_view const name = entry.d_name;
    auto const extension = paths::extension(name);
    // Names without an extension, or with one that is not UTF-8, are rejected before any stat
    // call.
    if (!extension || !text::is_valid_utf8(*extension))
        return std::nullopt;
    std::string ext = text::to_lower(*extension);
    if (!is_video_extension(ext))
        return std::nullopt;
    // A directory flagged by the listing is skipped without a stat. DT_UNKNOWN and link entries
    // fall through to fstatat.
    if (entry.d_type == DT_DIR)
        return std::nullopt;

    struct stat own {};
    // Looking up relative to dir_fd reads the entry in the folder that was opened, without
    // resolving the path again. AT_SYMLINK_NOFOLLOW keeps the size the link's own.
    if (fstatat(dir_fd, entry.d_name, &own, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    // A link counts only if its target is a regular file. A dangling link fails the second fstatat
    // and is dropped.
    if (S_ISLNK(own.st_mode)) {
        struct stat target {};
        if (fstatat(dir_fd, entry.d_name, &target, 0) != 0 || !S_ISREG(target.st_mode))
            return std::nullopt;
    } else if (!S_ISREG(own.st_mode)) {
        return std::nullopt;
    }

    std::string_view const stem = paths::stem(name).value_or(name);
    auto const size = static_cast<std::uint64_t>(own.st_size);
    // When both texts are already valid UTF-8 they are copied as they are; otherwise each part
    // goes through lossy conversion.
    if (folder_is_utf8 && text::is_valid_utf8(name))
        return VideoFile { paths::join(folder, name), std::string(name), std::string(stem), std::move(ext), size };
    return VideoFile {
        text::lossy_utf8(paths::join(folder, name)),
        text::lossy_utf8(name),
        text::lossy_utf8(stem),
        std::move(ext),
        size,
    };
}

}

bool is_video_extension(std::string_view ext)
{
    return std::find(VIDEO_EXTENSIONS.begin(), VIDEO_EXTENSIONS.end(), ext) != VIDEO_EXTENSIONS.end();
}

shell::Result<std::vector<VideoFile>> scan_folder(std::string_view path)
{
    auto not_a_directory = [&] { return shell::Error { "not a directory: " + std::string(path) }; };
    // A NUL would cut the path short at the system call, which would then look at another folder.
    if (contains_nul(path))
        return not_a_directory();
    std::string const folder(path);
    struct stat info {};
    // stat follows links, so a link to a folder is scanned as that folder.
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return not_a_directory();

    std::vector<VideoFile> files;
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    // A folder that exists but cannot be opened gives an empty success, not an error.
    if (!dir)
        return files;
    int const dir_fd = dirfd(dir.get());
    bool const folder_is_utf8 = text::is_valid_utf8(path);
    while (dirent const* entry = readdir(dir.get())) {
        std::string_view const name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        auto file = video_entry(dir_fd, path, folder_is_utf8, *entry);
        if (file)
            files.push_back(std::move(*file));
    }
    // stable_sort keeps the readdir order of names that compare equal, for example after lossy
    // conversion.
    std::stable_sort(files.begin(), files.end(),
        [](VideoFile const& a, VideoFile const& b) { return a.filename < b.filename; });
    return files;
}

LearnedWords::LearnedWords(std::vector<std::string> const& words)
{
    m_patterns.reserve(words.size());
    for (auto const& word : words) {
        auto pattern = word_pattern(word);
        if (pattern)
            m_patterns.push_back(std::move(*pattern));
    }
}

std::optional<std::string> detect_year(std::string_view stem)
{
    // The pattern is compiled once, and may_hold_year skips the regex for texts without "19" or
    // "20".
    static Pattern const pattern = compile_fixed_pattern(YEAR_DETECT_PATTERN);
    if (!may_hold_year(stem))
        return std::nullopt;
    auto const found = pattern.find(stem);
    if (!found)
        return std::nullopt;
    return std::string(*found->group(1));
}

std::string clean_stem(std::string_view stem, LearnedWords const& learned)
{
    static Pattern const year_cut = compile_fixed_pattern(YEAR_CUT_PATTERN);
    static Pattern const brackets = compile_fixed_pattern(BRACKET_PATTERN);

    std::string spaced(stem);
    // Dots and underscores become spaces before the year cut: "The.Matrix.1999.1080p" becomes "The
    // Matrix 1999 1080p" and then "The Matrix".
    std::replace_if(spaced.begin(), spaced.end(), [](char c) { return c == '.' || c == '_'; }, ' ');
    if (may_hold_year(spaced))
        spaced = year_cut.replace_first(spaced, "");

    Title title(std::move(spaced));
    // Release tokens are removed first, then learned words. Each removal leaves a space, and the
    // final collapse evens these out.
    for (auto const& token : release_token_patterns())
        title.remove_word(token);
    for (auto const& word : learned.patterns())
        title.remove_word(word);

    std::string_view text = title.text();
    std::string unbracketed;
    // The bracket regex runs only when both an opening and a closing bracket character appear.
    bool const may_hold_brackets = text.find_first_of("[(") != std::string_view::npos
        && text.find_first_of("])") != std::string_view::npos;
    if (may_hold_brackets) {
        unbracketed = brackets.replace_all(text, " ");
        text = unbracketed;
    }
    return text::collapse_white_space_runs(text::trim(text));
}

std::string sanitize_file_name(std::string_view name)
{
    std::string kept;
    kept.reserve(name.size());
    for (char c : name) {
        // Control characters below 0x20 and the characters in ILLEGAL_FILE_NAME_CHARACTERS are
        // dropped, not replaced.
        if (static_cast<unsigned char>(c) < 0x20 || ILLEGAL_FILE_NAME_CHARACTERS.find(c) != std::string_view::npos)
            continue;
        kept.push_back(c);
    }
    return collapse_space_runs(text::trim(kept));
}

std::string apply_naming_pattern(std::string_view pattern, std::string_view title, std::string_view year,
    std::string_view ext)
{
    // "{title}" is replaced before "{year}", so the year replacement also sees the title's text.
    std::string const with_title = replace_all_literal(pattern, "{title}", title);
    std::string name = sanitize_file_name(replace_all_literal(with_title, "{year}", year));
    // The extension is appended after sanitizing, so its dot survives and the extension itself is
    // not sanitized.
    name.push_back('.');
    name.append(ext);
    return name;
}

RenamePreview build_preview(VideoFile const& file, LearnedWords const& learned, std::string_view pattern)
{
    auto year = detect_year(file.stem);
    std::string title = clean_stem(file.stem, learned);
    std::string suggested_name;
    // Without a year the naming pattern is not used: stem "Heat" with ext "mkv" gives "Heat.mkv".
    if (year) {
        suggested_name = apply_naming_pattern(pattern, title, *year, file.ext);
    } else {
        suggested_name = sanitize_file_name(title);
        suggested_name.push_back('.');
        suggested_name.append(file.ext);
    }
    return RenamePreview {
        file.path,
        file.filename,
        std::move(suggested_name),
        std::move(title),
        std::move(year),
        std::nullopt,
        0,
        std::nullopt,
    };
}

std::optional<VideoFile> preview_file(std::string_view path)
{
    // Only the path text is read, so size_bytes stays 0 and the file need not exist. The path
    // itself is kept as given, while the name and stem are converted lossily.
    auto const name = paths::file_name(path);
    auto const extension = paths::extension(path);
    auto const stem = paths::stem(path);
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

std::vector<RenamePreview> preview_renames(std::vector<std::string> const& paths,
    std::vector<std::string> const& learned_filters, std::string_view pattern)
{
    // Learned words are compiled once per call and shared by every path's preview.
    LearnedWords const learned(learned_filters);
    std::vector<RenamePreview> previews;
    previews.reserve(paths.size());
    for (auto const& path : paths) {
        auto const file = preview_file(path);
        if (file)
            previews.push_back(build_preview(*file, learned, pattern));
    }
    return previews;
}

}
