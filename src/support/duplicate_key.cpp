#include "support/duplicate_key.h"

#include "support/lower_into.h"
#include "support/pattern.h"
#include "support/text.h"

#include <algorithm>

namespace tarnwick {

namespace {

// `spaced` without the first match of DUPLICATE_YEAR_PATTERN. A match needs "19" or "20"; without either the
// pattern is not run. Matching at a place depends only on the text after it, and the first match begins at the
// first "19" or "20" that its digits follow, or at the white space and bracket directly before it. So the pattern
// runs from before that white space and bracket (counting any non-ASCII byte as possible white space).
void remove_first_year(std::string& spaced)
{
    static Pattern const year = compile_fixed_pattern(DUPLICATE_YEAR_PATTERN);

    auto const first_year = std::min(spaced.find("19"), spaced.find("20"));
    if (first_year == std::string::npos)
        return;
    std::size_t from = first_year;
    while (from > 0) {
        auto const byte = static_cast<unsigned char>(spaced[from - 1]);
        if (byte < 0x80 && !text::is_white_space(byte) && byte != '(' && byte != '[')
            break;
        --from;
    }
    spaced.replace(from, std::string::npos, year.replace_first(std::string_view(spaced).substr(from), ""));
}

// Appends the pieces of `source` between runs of white space to `into`, joined by one space.
void append_pieces(std::string_view source, std::string& into)
{
    std::size_t const start = into.size();
    std::size_t piece_start = 0;
    std::size_t pos = 0;
    auto const end_piece = [&](std::size_t piece_end) {
        if (piece_end == piece_start)
            return;
        if (into.size() > start)
            into.push_back(' ');
        into.append(source.substr(piece_start, piece_end - piece_start));
    };
    while (pos < source.size()) {
        std::size_t const here = pos;
        auto const byte = static_cast<unsigned char>(source[pos]);
        char32_t const c = byte < 0x80 ? (++pos, char32_t { byte }) : text::next_code_point(source, pos);
        if (text::is_white_space(c)) {
            end_piece(here);
            piece_start = pos;
        }
    }
    end_piece(source.size());
}

}

void DuplicateKeyBuilder::append(std::string_view stem, StemForm form, std::string& keys)
{
    m_spaced.assign(stem);
    std::replace_if(m_spaced.begin(), m_spaced.end(), [](char c) { return c == '.' || c == '_' || c == '-'; }, ' ');
    remove_first_year(m_spaced);
    if (form == StemForm::AsciiLowered) {
        append_pieces(m_spaced, keys);
        return;
    }
    text::lower_into(m_spaced, m_lowered);
    append_pieces(m_lowered, keys);
}

}
