// Unicode text helpers: lossy UTF-8, UTF-16 for ICU, ICU's full lower-case mapping and White_Space.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::text {

inline constexpr char32_t REPLACEMENT_CHARACTER = U'\uFFFD';

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// True when every byte of `bytes` is ASCII.
[[nodiscard]] bool is_ascii(std::string_view bytes);

// `bytes` as UTF-8 text, each maximal ill-formed subpart replaced by one U+FFFD; valid input is returned unchanged.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

// Decodes the code point at `pos` of UTF-8 `text` and advances `pos` past it; an ill-formed sequence gives U+FFFD
// and is passed by its maximal subpart, as lossy_utf8 replaces it.
[[nodiscard]] char32_t next_code_point(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of the code point `c` to `out`.
void append_utf8(std::string& out, char32_t c);

// The UTF-16 form of `text`; ill-formed parts become U+FFFD.
[[nodiscard]] std::u16string to_utf16(std::string_view text);

// The UTF-8 form of `text`; unpaired surrogates become U+FFFD.
[[nodiscard]] std::string from_utf16(std::u16string_view text);

// `c` lower-cased when it is an ASCII capital letter, else unchanged; the C library's version follows the locale.
[[nodiscard]] constexpr char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// ICU's full lower-case mapping with the root locale; the result can be longer than the input ("İ" gives "i̇").
[[nodiscard]] std::string to_lower(std::string_view text);

// True when `c` has the Unicode White_Space property.
[[nodiscard]] bool is_white_space(char32_t c);

// `text` without White_Space at either end.
[[nodiscard]] std::string_view trim(std::string_view text);

// The pieces of `text` between runs of White_Space, empty pieces dropped.
[[nodiscard]] std::vector<std::string_view> split_white_space(std::string_view text);

// `text` with every run of two or more White_Space characters replaced by one space; a single one stays as it is.
[[nodiscard]] std::string collapse_white_space_runs(std::string_view text);

}
