// Duplicate key: the key under which the health report groups a file's stem with its suspected duplicates.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// Removed once from a stem to form its duplicate key: the first year-like number, the white space and one
// opening bracket before it, and everything after it.
inline constexpr std::string_view DUPLICATE_YEAR_PATTERN = "\\s*[\\(\\[]?(19|20)\\d{2}[\\)\\]]?.*";

// How a stem reaches the builder: as the name has it (valid UTF-8), or ASCII and already lower-cased.
enum class StemForm {
    AsGiven,
    AsciiLowered,
};

// Builds duplicate keys: the stem with every ".", "_" and "-" made a space and the first match of
// DUPLICATE_YEAR_PATTERN removed, lower-cased, its pieces between runs of white space joined by one space.
// Its scratch texts are kept from key to key, so that their storage is reused.
class DuplicateKeyBuilder {
public:
    // Appends the key of `stem` to `keys`. An ASCII stem may come lower-cased already: the other steps touch no
    // letter, so lower-casing first gives the same key.
    void append(std::string_view stem, StemForm form, std::string& keys);

private:
    std::string m_spaced;
    std::string m_lowered;
};

}
