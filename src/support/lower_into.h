// Lower-casing into storage reused from call to call, ASCII a byte at a time.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick::text {

// `text` lower-cased as text::to_lower does, into `into`, whose storage is reused; true when `text` is ASCII.
bool lower_into(std::string_view text, std::string& into);

}
