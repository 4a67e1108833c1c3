// WebDriver automation of the window: only when the app is started with AUTOMATION_ARGUMENT.
#pragma once

#include "gtk/compat.h"
#include "shell/config.h"

#include <functional>

namespace shell::gtk {

// The command-line argument (passed by WebKitWebDriver through the capability's "args") that turns it on.
inline constexpr char const* AUTOMATION_ARGUMENT = "--automation";

// Allows automation on the context and answers each automation session: the application's name and
// version, and for every browsing context the session asks for, the view main_view returns (the
// main window's, made controlled by automation). main_view may return null before the window exists.
void allow_automation(WebKitWebContext* context, AppConfig const& app, std::function<WebKitWebView*()> main_view);

}
