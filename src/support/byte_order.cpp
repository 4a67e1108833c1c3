/*
 * Orders and ranks byte strings by unsigned byte comparison. sorted_order gives the indices of
 * texts in byte order. ranks gives each text's rank by the bytes after a shared prefix.
 */
#include "support/byte_order.h"

#include <algorithm>
#include <numeric>

namespace tarnwick::byte_order {

std::uint64_t prefix_key(std::string_view text)
{
    // The first 8 bytes read big-endian and padded with zeros: "ab" gives 0x6162000000000000. Key
    // order agrees with byte order, so most comparisons are settled by the key alone.
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i)
        key = key << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0U);
    return key;
}

std::vector<std::size_t> sorted_order(std::vector<std::string_view> const& texts)
{
    struct Keyed {
        std::uint64_t key;
        std::string_view text;
        std::size_t index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(texts.size());
    for (std::size_t index = 0; index < texts.size(); ++index)
        keyed.push_back(Keyed { prefix_key(texts[index]), texts[index], index });
    std::stable_sort(keyed.begin(), keyed.end(),
        [](Keyed const& a, Keyed const& b) { return a.key != b.key ? a.key < b.key : a.text < b.text; });
    std::vector<std::size_t> order;
    order.reserve(keyed.size());
    for (auto const& entry : keyed)
        order.push_back(entry.index);
    return order;
}

std::vector<std::size_t> ranks(std::vector<std::string> const& texts, std::size_t shared)
{
    std::vector<std::string_view> rests;
    rests.reserve(texts.size());
    for (auto const& text : texts)
        rests.push_back(std::string_view(text).substr(shared));
    std::vector<std::size_t> order(texts.size());
    std::iota(order.begin(), order.end(), std::size_t { 0 });
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rests[a] < rests[b]; });
    std::vector<std::size_t> ranks(texts.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        ranks[order[i]] = i > 0 && rests[order[i]] == rests[order[i - 1]] ? ranks[order[i - 1]] : i;
    return ranks;
}

}
