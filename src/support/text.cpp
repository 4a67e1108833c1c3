/*
 * Holds the UTF-8 helpers: checking and repairing bytes, converting to and from UTF-16,
 * lower-casing through ICU, and trimming, splitting and collapsing white space. Each one walks the
 * text with decode, which reads one sequence and reports how many bytes it used. When input is
 * ill-formed, decode turns each bad stretch into one U+FFFD. ascii_run gives a fast path by
 * skipping plain ASCII eight bytes at a time.
 */
#include "support/text.h"

#include "base/fatal.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace tarnwick::text {

namespace {

// One decoding step: the code point, or REPLACEMENT_CHARACTER when invalid, plus the number of
// bytes consumed and whether the sequence was well-formed.
struct Decoded {
    char32_t code_point;
    std::size_t length;
    bool valid;
};

// Decodes one sequence at `pos`. An ill-formed sequence yields the length of its maximal subpart
// (the longest prefix of a well-formed sequence, at least one byte), as the Unicode standard's lossy
// decoding does, so that one U+FFFD stands for it.
Decoded decode(std::string_view bytes, std::size_t pos)
{
    // Precondition: pos < bytes.size(). Every caller checks this before calling.
    auto const lead = static_cast<unsigned char>(bytes[pos]);
    if (lead < 0x80)
        return { lead, 1, true };

    // low and high bound only the first continuation byte. Narrowing them rejects overlong forms
    // (after E0 or F0), surrogates (after ED) and values above U+10FFFF (after F4). For example,
    // E0 80 80 fails at its second byte because 0x80 < 0xA0.
    std::size_t continuation_count = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t code_point = 0;
    // C0 and C1 are left out because they could only start overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuation_count = 1;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuation_count = 2;
        code_point = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuation_count = 3;
        code_point = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        // A stray continuation byte, C0, C1 or F5 to FF uses up exactly one byte.
        return { REPLACEMENT_CHARACTER, 1, false };
    }

    // For E2 82 41: i=1 accepts 0x82, then i=2 rejects 0x41, so the length is 2 and the next call
    // decodes 0x41 as 'A'.
    for (std::size_t i = 1; i <= continuation_count; ++i) {
        if (pos + i >= bytes.size())
            return { REPLACEMENT_CHARACTER, i, false };
        auto const byte = static_cast<unsigned char>(bytes[pos + i]);
        if (byte < low || byte > high)
            return { REPLACEMENT_CHARACTER, i, false };
        // Every continuation byte after the first uses the plain 80 to BF range.
        low = 0x80;
        high = 0xBF;
        code_point = (code_point << 6) | (byte & 0x3F);
    }
    return { code_point, continuation_count + 1, true };
}

// The length of the run of ASCII bytes that `bytes` starts with, tested eight bytes at a time.
std::size_t ascii_run(std::string_view bytes)
{
    // A byte is ASCII exactly when its top bit is clear. The word loop stops at the first word
    // holding such a bit, and the byte loop then finds the exact position. memcpy lets the read
    // work at any alignment.
    constexpr std::uint64_t HIGH_BITS = 0x8080808080808080U;
    std::size_t pos = 0;
    for (; pos + sizeof(std::uint64_t) <= bytes.size(); pos += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + pos, sizeof word);
        if ((word & HIGH_BITS) != 0)
            break;
    }
    while (pos < bytes.size() && static_cast<unsigned char>(bytes[pos]) < 0x80)
        ++pos;
    return pos;
}

}

bool is_ascii(std::string_view bytes)
{
    return ascii_run(bytes) == bytes.size();
}

bool is_valid_utf8(std::string_view bytes)
{
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        pos += ascii_run(bytes.substr(pos));
        if (pos == bytes.size())
            break;
        auto const decoded = decode(bytes, pos);
        if (!decoded.valid)
            return false;
        pos += decoded.length;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes)
{
    // Valid input is copied unchanged. Only broken input is decoded one sequence at a time.
    if (is_valid_utf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        auto const decoded = decode(bytes, pos);
        if (decoded.valid)
            out.append(bytes.substr(pos, decoded.length));
        else
            append_utf8(out, REPLACEMENT_CHARACTER);
        pos += decoded.length;
    }
    return out;
}

// Precondition: pos < text.size(). pos moves past the sequence, or past the maximal subpart of an
// ill-formed one, which gives U+FFFD.
char32_t next_code_point(std::string_view text, std::size_t& pos)
{
    auto const decoded = decode(text, pos);
    pos += decoded.length;
    return decoded.code_point;
}

// Expects c <= 0x10FFFF. For example, U+20AC takes the three-byte branch and produces E2 82 AC.
void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Ill-formed UTF-8 becomes U+FFFD. For U+1F600, c - 0x10000 = 0xF600, which gives the pair D83D
// DE00.
std::u16string to_utf16(std::string_view text)
{
    std::u16string out;
    // A code point never needs more UTF-16 units than it has UTF-8 bytes, so text.size() units are
    // always enough.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t const c = next_code_point(text, pos);
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

std::string from_utf16(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t const unit = text[i];
        // Only a high surrogate directly followed by a low one is combined. Any lone surrogate
        // becomes U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            append_utf8(out, REPLACEMENT_CHARACTER);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

std::string to_lower(std::string_view text)
{
    // ICU maps ASCII exactly as this loop does, so pure ASCII skips the UTF-16 round trip.
    if (is_ascii(text)) {
        std::string out(text);
        for (char& c : out)
            c = ascii_lower(c);
        return out;
    }

    std::u16string const source = to_utf16(text);
    // Lower-casing can change the length, so there is some headroom. When that is not enough, ICU
    // reports the length it needs.
    std::u16string lowered(source.size() + 16, u'\0');
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t const length = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()), source.data(),
            static_cast<int32_t>(source.size()), "", &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // The retry uses exactly the length ICU reported, so it should not overflow again.
            lowered.resize(static_cast<std::size_t>(length));
            continue;
        }
        // Only an allocation failure inside ICU gets here; there is no sensible text to return.
        if (U_FAILURE(status))
            base::fatal(std::string("lower-case mapping failed: ") + u_errorName(status));
        // Cut the buffer back to the length actually written.
        lowered.resize(static_cast<std::size_t>(length));
        return from_utf16(lowered);
    }
}

bool is_white_space(char32_t c)
{
    // ASCII white space here is space plus tab through carriage return (09 to 0D). Everything else
    // uses ICU's White_Space property.
    if (c < 0x80)
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

std::string_view trim(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_white_space(next_code_point(text, next)))
            break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Steps back over at most three continuation bytes, never going before begin. The decoded
        // sequence must end exactly at end, or the trailing bytes are not one whole sequence and
        // trimming stops. For U+3000 (E3 80 80), start moves back two bytes, decoding ends at end,
        // and end drops by 3.
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        std::size_t next = start;
        char32_t const c = next_code_point(text, next);
        if (next != end || !is_white_space(c))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

// The pieces are views into text, so text must outlive them. Leading, trailing and repeated white
// space produce no empty pieces, and empty input gives no pieces.
std::vector<std::string_view> split_white_space(std::string_view text)
{
    std::vector<std::string_view> pieces;
    std::size_t piece_start = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t const here = pos;
        if (is_white_space(next_code_point(text, pos))) {
            if (here > piece_start)
                pieces.push_back(text.substr(piece_start, here - piece_start));
            piece_start = pos;
        }
    }
    if (text.size() > piece_start)
        pieces.push_back(text.substr(piece_start));
    return pieces;
}

// A run of two or more white-space code points becomes one ASCII space, while a single white-space
// character is kept as it is. So "a \t b" becomes "a b", but "a\tb" is unchanged.
std::string collapse_white_space_runs(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    if (is_ascii(text)) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            // It is a run only if the next byte is also white space. Otherwise this byte, white
            // space or not, is copied.
            bool const run = is_white_space(static_cast<unsigned char>(text[i])) && i + 1 < text.size()
                && is_white_space(static_cast<unsigned char>(text[i + 1]));
            if (!run) {
                out.push_back(text[i]);
                continue;
            }
            while (i + 1 < text.size() && is_white_space(static_cast<unsigned char>(text[i + 1])))
                ++i;
            out.push_back(' ');
        }
        return out;
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t const run_start = pos;
        std::size_t run_length = 0;
        std::size_t run_end = pos;
        while (run_end < text.size()) {
            std::size_t next = run_end;
            if (!is_white_space(next_code_point(text, next)))
                break;
            run_end = next;
            ++run_length;
        }
        if (run_length >= 2) {
            out.push_back(' ');
            pos = run_end;
            continue;
        }
        if (run_length == 1) {
            out.append(text.substr(run_start, run_end - run_start));
            pos = run_end;
            continue;
        }
        // A non-white-space code point is copied as its raw bytes. An ill-formed subpart is copied
        // too, not replaced.
        std::size_t next = pos;
        (void)next_code_point(text, next);
        out.append(text.substr(pos, next - pos));
        pos = next;
    }
    return out;
}

}
