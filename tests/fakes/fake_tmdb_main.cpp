/*
 * Runs FakeTmdb as its own process through run_standalone.
 */
#include "fakes/fake_tmdb.h"
#include "fakes/standalone.h"

int main(int argc, char** argv)
{
    using namespace tarnwick::fakes;
    return run_standalone("fake-tmdb", argc, argv, [] { return std::make_unique<FakeTmdb>(); });
}
