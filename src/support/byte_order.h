// Byte order: sorting by the bytes of texts, with an eight-byte prefix key and records moved once each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::byte_order {

// The first eight bytes of `text` as a number that orders as the bytes do (zero-padded, so a shorter text that is a
// prefix of a longer one never orders after it).
[[nodiscard]] std::uint64_t prefix_key(std::string_view text);

// The indexes of `texts` in the byte order of the texts, equal texts in their given order.
[[nodiscard]] std::vector<std::size_t> sorted_order(std::vector<std::string_view> const& texts);

// For every text, a number that orders the texts by their bytes; equal texts get equal numbers. Every text begins
// with its first `shared` bytes, which the comparisons skip.
[[nodiscard]] std::vector<std::size_t> ranks(std::vector<std::string> const& texts, std::size_t shared);

// Puts `records[order[i]]` at place i for every i, moving each record once; `order`, a permutation of the places,
// is used up.
template <typename Record>
void arrange(std::vector<Record>& records, std::vector<std::size_t>& order)
{
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start)
            continue;
        Record held = std::move(records[start]);
        std::size_t place = start;
        while (order[place] != start) {
            std::size_t const from = order[place];
            records[place] = std::move(records[from]);
            order[place] = place;
            place = from;
        }
        records[place] = std::move(held);
        order[place] = place;
    }
}

// Sorts `records` stably by the bytes of the text that `text_of` (a member or a function) gives of each, which
// must be the record's own: the texts are sorted side by side, by their first bytes before the rest, and the records
// moved once into place, instead of moving whole records while sorting.
template <typename Record, typename TextOf>
void sort_by_bytes(std::vector<Record>& records, TextOf text_of)
{
    std::vector<std::string_view> texts;
    texts.reserve(records.size());
    for (auto const& record : records)
        texts.push_back(std::invoke(text_of, record));
    auto order = sorted_order(texts);
    arrange(records, order);
}

}
