/*
 * Turns a navigation stage, its address and whether it lies on the app's origin into a verdict:
 * the app's own pages are followed, other http and https pages go outside, and anything else is
 * refused.
 */
#include "gtk/navigation.h"

#include <glib.h>

#include <string_view>

namespace shell::gtk {

namespace {

bool is_web_address(char const* uri)
{
    char const* scheme = uri != nullptr ? g_uri_peek_scheme(uri) : nullptr;
    return scheme != nullptr && (std::string_view { scheme } == "http" || std::string_view { scheme } == "https");
}

}

NavigationVerdict navigation_verdict(NavigationStage stage, char const* uri, bool own_origin)
{
    bool const web = is_web_address(uri);
    switch (stage) {
    case NavigationStage::Request:
        return own_origin || web ? NavigationVerdict::Follow : NavigationVerdict::Refuse;
    case NavigationStage::NewWindow:
        // A new window that asks for the app's own origin is refused rather than opened.
        return web && !own_origin ? NavigationVerdict::OpenOutside : NavigationVerdict::Refuse;
    case NavigationStage::TopDocument:
        if (own_origin)
            return NavigationVerdict::Follow;
        return web ? NavigationVerdict::OpenOutside : NavigationVerdict::Refuse;
    }
    return NavigationVerdict::Refuse;
}

}
