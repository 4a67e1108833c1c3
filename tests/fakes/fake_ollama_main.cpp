/*
 * Runs FakeOllama as the standalone fake-ollama program through run_standalone.
 */
#include "fakes/fake_ollama.h"
#include "fakes/standalone.h"

int main(int argc, char** argv)
{
    using namespace tarnwick::fakes;
    return run_standalone("fake-ollama", argc, argv, [] { return std::make_unique<FakeOllama>(); });
}
