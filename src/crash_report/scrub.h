// Scrubbing: what is taken out of an event's texts before it leaves the computer.
#pragma once

#include "crash_report/event.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::crash_report {

inline constexpr char FILTERED[] = "[Filtered]";
inline constexpr char HOME_MARK[] = "~";
// Shorter secrets are not looked for: they would filter ordinary words.
inline constexpr std::size_t MIN_SECRET_BYTES = 4;
// The most secrets a scrubber keeps; past it, the one learnt longest ago is forgotten.
inline constexpr std::size_t MAX_SECRETS = 128;

// Replaces, in this order: every occurrence of each secret by FILTERED (longer secrets first); the user
// information of every URL, what lies between "://" and the last "@" before the authority ends (at "/",
// "\", "?", "#", white space, a control, a double quote or an angle bracket), by FILTERED; the value of
// every "api_key=" parameter, up to the next "&", "#", quote, angle bracket or white space, by FILTERED;
// and the home folder where it begins a path (followed by "/", the end, or a character that cannot
// continue a file name's last part: not a letter, digit, ".", "-", "_" or a non-ASCII byte) by HOME_MARK.
class Scrubber {
public:
    Scrubber() = default;
    Scrubber(std::vector<std::string> secrets, std::string home);

    // Looks for `secret` from now on, unless it is shorter than MIN_SECRET_BYTES. A known secret counts as
    // learnt anew. With MAX_SECRETS known already, the one learnt longest ago is forgotten.
    void add_secret(std::string secret);
    // A home of "/" (or empty) is not looked for. Trailing slashes of the home do not count.
    void set_home(std::string home);

    [[nodiscard]] std::string scrub(std::string_view text) const;

    // Scrubs the texts of an event that can carry the user's data: the message, the extra values, the
    // exception's type and value, and the frames' module paths and function names.
    void scrub(Event& event) const;

private:
    struct Secret {
        std::string text;
        std::uint64_t learnt;
    };

    std::vector<Secret> m_secrets; // longer first
    std::uint64_t m_learnt { 0 };
    std::string m_home;
};

}
