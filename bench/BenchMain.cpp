// The main of the benchmarks: a temporary home (the engine writes its
// settings and user presets there, never into the user's own folders),
// JUCE's message manager on this thread, then Google Benchmark.

#include <juce_gui_basics/juce_gui_basics.h>
#include <benchmark/benchmark.h>

#include "tests/support/files/TemporaryHome.h"

int main (int argc, char** argv)
{
    const auto home = vantor::test::makeTemporaryHome ("corvane-bench");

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
