/*
 * Maps a request path to an embedded asset and unpacks it: asset_key_for normalizes the path into
 * a key, AssetRecord::find binary-searches the key-sorted table for it, and decode_asset
 * brotli-decompresses the found entry.
 */
#include "core/assets.h"

#include <algorithm>
#include <brotli/decode.h>

namespace shell {

Asset const* AssetRecord::find(std::string_view key) const
{
    // The build step writes the table sorted by key.
    auto const found = std::lower_bound(assets.begin(), assets.end(), key,
        [](Asset const& asset, std::string_view wanted) { return asset.key < wanted; });
    // lower_bound yields the first key not less than the wanted one, so an absent key lands on a
    // larger key or on the end, and both count as not found.
    if (found == assets.end() || found->key != key)
        return nullptr;
    return &*found;
}

namespace detail {

std::optional<std::string> decode_asset(Asset const& asset)
{
    // The output buffer has the recorded size, so a stream that would decode to more fails inside
    // brotli, and one that decodes to less is caught by the size comparison.
    std::string decoded(asset.decoded_size, '\0');
    std::size_t decoded_size = decoded.size();
    BrotliDecoderResult const result = BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(),
        &decoded_size, reinterpret_cast<std::uint8_t*>(decoded.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != asset.decoded_size)
        return std::nullopt;
    return decoded;
}

std::string asset_key_for(std::string_view request_path)
{
    // Cutting at the first '?' or '#' drops query and fragment, and npos keeps the whole text;
    // "app.js?v=2" becomes "/app.js".
    std::size_t const end = request_path.find_first_of("?#");
    std::string_view path = request_path.substr(0, end);
    if (path.empty() || path == "/")
        return "/index.html";
    std::string key { path };
    if (key.front() != '/')
        key.insert(key.begin(), '/');
    return key;
}

}

}
