// The main of the benchmarks: a temporary home (the engine writes its
// settings and user presets there, never into the user's own folders),
// JUCE's message manager on this thread, then Google Benchmark. As in the
// tests, no request leaves the machine (GlobalServer's host-only variable):
// the product's start-up request goes to its loopback address, where the
// start-up benchmark's stalling server takes it.

#include <juce_gui_basics/juce_gui_basics.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "tests/support/files/TemporaryHome.h"

int main (int argc, char** argv)
{
    const auto home = vantor::test::makeTemporaryHome ("corvane-bench");
    setenv ("CORVANE_SERVER_HOST_ONLY", "127.0.0.1", 1);

    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);

        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            return 1;

        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

    home.deleteRecursively();
    return 0;
}
