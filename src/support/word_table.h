// Word table: the first of a few words, in table order, that a text contains, found in one pass over the text.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick {

// Up to sixteen words, looked for as plain substrings. For every byte the table keeps the words that begin with it,
// as bits numbered by table index, so each place of a text is tested against those words only.
template <std::size_t N>
class WordTable {
    static_assert(N <= 16);

public:
    constexpr explicit WordTable(std::array<std::string_view, N> const& words) : m_words(words)
    {
        for (std::size_t index = 0; index < N; ++index) {
            auto const bit = static_cast<std::uint16_t>(1U << index);
            if (words[index].empty())
                m_empty_words |= bit;
            else
                m_words_by_first_byte[static_cast<unsigned char>(words[index][0])] |= bit;
        }
    }

    // The index of the first word in table order that `text` contains, or nothing; an empty word is in every text.
    [[nodiscard]] constexpr std::optional<std::size_t> first_contained(std::string_view text) const
    {
        std::optional<std::size_t> first;
        if (m_empty_words != 0)
            first = static_cast<std::size_t>(std::countr_zero(m_empty_words));
        for (std::size_t pos = 0; pos < text.size() && first != 0; ++pos) {
            for (unsigned words = m_words_by_first_byte[static_cast<unsigned char>(text[pos])]; words != 0;
                 words &= words - 1) {
                auto const index = static_cast<std::size_t>(std::countr_zero(words));
                if (first && *first <= index)
                    break;
                if (text.substr(pos).starts_with(m_words[index]))
                    first = index;
            }
        }
        return first;
    }

private:
    std::array<std::string_view, N> m_words;
    std::array<std::uint16_t, 256> m_words_by_first_byte {};
    std::uint16_t m_empty_words { 0 };
};

}
