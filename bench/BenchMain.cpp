// The main of the benchmarks: a temporary home of this process (the engine
// writes its settings, user presets and the benchmark's sample library there,
// never into the user's own folders; two benchmark processes on one machine
// never share a file), removed at every exit (also Google Benchmark's own
// exits on a bad or help flag),
// JUCE's message manager on this thread, then Google Benchmark. As in the
// tests, no request leaves the machine (GlobalServer's host-only variable):
// the product's start-up request goes to its loopback address, where the
// start-up benchmark's stalling server takes it.

#include <juce_gui_basics/juce_gui_basics.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "tests/support/files/TemporaryHome.h"

namespace
{
juce::File& benchHome()
{
    static juce::File home;
    return home;
}

void removeBenchHome()
{
    if (benchHome() != juce::File())
        benchHome().deleteRecursively();
}
} // namespace

int main (int argc, char** argv)
{
    benchHome() = vantor::test::makeTemporaryHome ("corvane-bench");
    std::atexit (removeBenchHome);
    setenv ("CORVANE_SERVER_HOST_ONLY", "127.0.0.1", 1);

    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);

        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            return 1;

        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

    return 0;
}
