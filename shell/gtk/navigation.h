// Where the window may go: it stays on the app's own origin. Other http and https addresses go to the
// system's URL handler instead, and everything else is refused.
#pragma once

namespace shell::gtk {

enum class NavigationStage {
    // A frame is about to load an address. WebKitGTK does not say here which frame it is, so an http or
    // https address is let through, to be decided when the document answers.
    Request,
    // The page asks for a new window.
    NewWindow,
    // The top frame's new document has answered, before it is shown.
    TopDocument,
};

enum class NavigationVerdict {
    Follow,
    OpenOutside,
    Refuse,
};

// `own_origin`: whether `uri` lies on the app's own origin.
[[nodiscard]] NavigationVerdict navigation_verdict(NavigationStage stage, char const* uri, bool own_origin);

}
