/*
 * Runs FakeSentry, with its default public key, as the standalone fake-sentry program.
 */
#include "fakes/fake_sentry.h"
#include "fakes/standalone.h"

int main(int argc, char** argv)
{
    using namespace tarnwick::fakes;
    return run_standalone("fake-sentry", argc, argv, [] { return std::make_unique<FakeSentry>(); });
}
