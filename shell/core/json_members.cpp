#include "core/json_members.h"

#include <nlohmann/json.hpp>

namespace shell::detail {

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Checks the text without building anything, keeping the parser's description of the first fault.
class Validator {
public:
    using Json = nlohmann::json;

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, Json::string_t const&) { return true; }
    bool string(Json::string_t&) { return true; }
    bool binary(Json::binary_t&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool key(Json::string_t&) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }

    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const& error)
    {
        // Without nlohmann's "[json.exception.parse_error.101] " prefix; the rest says where and why.
        std::string_view what = error.what();
        if (std::size_t const end = what.find("] "); what.starts_with('[') && end != std::string_view::npos)
            what.remove_prefix(end + 2);
        fault = what;
        return false;
    }

    std::string fault;
};

std::size_t skip_spaces(std::string_view text, std::size_t at)
{
    while (at < text.size() && is_space(text[at]))
        ++at;
    return at;
}

// The end of the string that starts at `at` (just past its closing quote).
std::size_t skip_string(std::string_view text, std::size_t at)
{
    for (++at; at < text.size(); ++at) {
        if (text[at] == '\\')
            ++at;
        else if (text[at] == '"')
            return at + 1;
    }
    return text.size();
}

// The end of the value that starts at `at`; the text is known to be valid JSON.
std::size_t skip_value(std::string_view text, std::size_t at)
{
    if (text[at] == '"')
        return skip_string(text, at);
    if (text[at] == '{' || text[at] == '[') {
        int depth = 0;
        while (at < text.size()) {
            char const c = text[at];
            if (c == '"') {
                at = skip_string(text, at);
                continue;
            }
            if (c == '{' || c == '[')
                ++depth;
            else if (c == '}' || c == ']')
                --depth;
            ++at;
            if (depth == 0)
                return at;
        }
        return at;
    }
    while (at < text.size() && !is_space(text[at]) && text[at] != ',' && text[at] != '}' && text[at] != ']')
        ++at;
    return at;
}

}

Result<std::vector<JsonMember>> top_level_members(std::string_view text)
{
    Validator validator;
    if (!nlohmann::json::sax_parse(text, &validator))
        return Error { validator.fault };
    std::size_t at = skip_spaces(text, 0);
    if (at >= text.size() || text[at] != '{')
        return Error { "not an object" };
    std::vector<JsonMember> members;
    at = skip_spaces(text, at + 1);
    while (at < text.size() && text[at] != '}') {
        std::size_t const key_end = skip_string(text, at);
        std::string key = nlohmann::json::parse(text.substr(at, key_end - at)).get<std::string>();
        at = skip_spaces(text, key_end) + 1; // past the colon
        at = skip_spaces(text, at);
        std::size_t const value_end = skip_value(text, at);
        members.push_back(JsonMember { std::move(key), text.substr(at, value_end - at) });
        at = skip_spaces(text, value_end);
        if (at < text.size() && text[at] == ',')
            at = skip_spaces(text, at + 1);
    }
    return members;
}

}
