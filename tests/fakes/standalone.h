// The fakes as programs for tests that cannot hold them in-process (node's browser tests, benchmarks).
//
//     build/fake-tmdb [--latency-ms N]
//
// The first line on standard output is "listening http://127.0.0.1:PORT"; the program stops on
// SIGTERM, SIGINT or the end of its standard input. --latency-ms makes every answer wait N ms. The
// control endpoints of FakeServer (/__fake/log, /__fake/script, /__fake/clear) read and script it.
#pragma once

#include "fakes/fake_server.h"

#include <functional>
#include <memory>

namespace tarnwick::fakes {

// Runs the fake that `make` builds until it is told to stop; returns the exit status.
int run_standalone(char const* name, int argc, char** argv, std::function<std::unique_ptr<FakeServer>()> const& make);

}
