// The installer's in-use query (platform/inuse/FileInUse.h) over a folder
// laid out like procfs with 2,000 processes, each with four open
// descriptors and a maps file of 40 lines, none of them holding the file:
// the query walks them all. Target: 100 ms per query.

#include "platform/inuse/FileInUse.h"

#include <benchmark/benchmark.h>

namespace
{

void fileInUseOver2000Processes (benchmark::State& state)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("inuse-bench", {}, false);
    const auto file = root.getChildFile ("Corvane.so");
    const auto other = root.getChildFile ("other.so");
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("library");
    other.replaceWithText ("other");

    juce::String maps;

    for (int line = 0; line < 40; ++line)
        maps << juce::String::formatted ("7f%010x-7f%010x r-xp 00000000 08:01 %d", line * 4096, line * 4096 + 4096, 900000 + line)
             << "                   /usr/lib/x86_64-linux-gnu/libexample.so\n";

    const auto proc = root.getChildFile ("proc");

    for (int pid = 200000; pid < 202000; ++pid)
    {
        const auto p = proc.getChildFile (juce::String (pid));
        p.getChildFile ("fd").createDirectory();

        for (int fd = 0; fd < 4; ++fd)
            other.createSymbolicLink (p.getChildFile ("fd/" + juce::String (fd)), true);

        p.getChildFile ("maps").replaceWithText (maps);
    }

    for (auto _ : state)
        benchmark::DoNotOptimize (vantor::platform::is_file_in_use (file, proc));

    root.deleteRecursively();
}

} // namespace

BENCHMARK (fileInUseOver2000Processes)->Unit (benchmark::kMillisecond);
