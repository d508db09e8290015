// The main of the benchmarks: a temporary home (the engine writes its
// settings and user presets there, never into the user's own folders),
// JUCE's message manager on this thread, then Google Benchmark.

#include <juce_gui_basics/juce_gui_basics.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace
{

juce::File makeTemporaryHome()
{
    char pattern[] = "/tmp/corvane-bench-XXXXXX";
    const char* dir = mkdtemp (pattern);

    if (dir == nullptr)
    {
        std::perror ("mkdtemp");
        std::exit (2);
    }

    const juce::File home (dir);
    const auto config = home.getChildFile (".config");
    const auto documents = home.getChildFile ("Documents");
    config.createDirectory();
    documents.createDirectory();
    config.getChildFile ("user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");

    setenv ("HOME", dir, 1);
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DOCUMENTS_DIR", documents.getFullPathName().toRawUTF8(), 1);
    return home;
}

} // namespace

int main (int argc, char** argv)
{
    const auto home = makeTemporaryHome();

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
