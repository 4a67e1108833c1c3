#include "support/lower_into.h"

#include "support/text.h"

namespace tarnwick::text {

bool lower_into(std::string_view text, std::string& into)
{
    if (!is_ascii(text)) {
        into = to_lower(text);
        return false;
    }
    // ICU maps ASCII exactly as this loop does.
    into.assign(text);
    for (char& c : into)
        c = ascii_lower(c);
    return true;
}

}
