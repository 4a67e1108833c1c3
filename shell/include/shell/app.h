// App: the running application as commands and hooks see it.
#pragma once

#include "shell/config.h"
#include "shell/store.h"

#include "base/result.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace shell {

class App {
public:
    virtual ~App() = default;

    virtual AppConfig const& config() const = 0;

    // Opens a store file by a path relative to the application-data folder of the identifier.
    // Every open of the same path yields the same store; it saves itself 100 ms after the last change.
    virtual base::Result<std::shared_ptr<Store>> store(std::string_view relative_path) = 0;

    // Named values given on the test twin's command line (such as service endpoints), of the names the
    // application declared with Builder::accept_overrides; empty in the product.
    virtual std::map<std::string, std::string> const& overrides() const = 0;
};

}
