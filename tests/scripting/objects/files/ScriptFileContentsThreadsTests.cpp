// Text written to one file by two script File objects at once, and to a
// path where a named pipe stands: the file always ends as one writer's whole
// text, and no write waits for a reader or writer that never comes.

#include "tests/scripting/objects/files/ScriptFileTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

#include <atomic>
#include <thread>

namespace vantor::test
{

#if ! JUCE_WINDOWS
// Both writers find the file holding the beginning of their texts (which
// differ only after it, with ends of the same length): whichever order their
// reads and appends meet in, the file then holds one of the two texts, never
// the other's ending appended after the first's.
TEST (ScriptFileContentsThreads, TwoWritersOfGrowingTextsLeaveOneWholeText)
{
    FileFixture f;
    const auto target = f.file ("log.txt");
    const juce::String base = juce::String::repeatedString ("entry\n", 200);
    const juce::String texts[] = { base + juce::String::repeatedString ("A", 64), base + juce::String::repeatedString ("B", 64) };
    const ScriptingObjects::ScriptFile first (&f.module, target), second (&f.module, target);
    const ScriptingObjects::ScriptFile* writers[] = { &first, &second };

    for (int round = 0; round < 300; ++round)
    {
        ASSERT_TRUE (target.replaceWithText (base, false, false, "\n"));

        std::atomic<int> ready { 0 };
        std::atomic<bool> results[2] { false, false };
        std::thread threads[2];

        for (int i = 0; i < 2; ++i)
        {
            threads[i] = std::thread ([&, i]
            {
                // Both start together, so that their reads of the file meet.
                ++ready;
                const Deadline deadline (5000);

                while (ready.load() < 2 && ! deadline.hasPassed())
                    std::this_thread::yield();

                results[i] = writers[i]->writeString (texts[i]);
            });
        }

        for (auto& t : threads)
            t.join();

        EXPECT_TRUE (results[0].load() && results[1].load()) << "round " << round;
        const auto now = target.loadFileAsString();
        ASSERT_TRUE (now == texts[0] || now == texts[1]) << "round " << round << ": the file ends in '" << now.substring (base.length()) << "'";
    }
}

// A named pipe at the path is no file to compare or append to: the write
// replaces it at once instead of waiting for someone to open its other end.
TEST (ScriptFileContentsThreads, AWriteOverANamedPipeDoesNotWaitForIt)
{
    FileFixture f;
    const auto target = f.file ("pipe");
    ASSERT_EQ (::mkfifo (target.getFullPathName().toRawUTF8(), 0644), 0);

    const ScriptingObjects::ScriptFile writer (&f.module, target);
    std::atomic<bool> done { false }, result { false };
    std::thread thread ([&]
    {
        result = writer.writeString ("text");
        done = true;
    });

    const Deadline deadline (5000);

    while (! done.load() && ! deadline.hasPassed())
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    const auto waited = ! done.load();

    // Whatever the writer waits in, the pipe's other end lets it go on.
    for (const Deadline release (5000); ! done.load() && ! release.hasPassed();)
    {
        const auto fd = ::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

        if (fd >= 0)
            ::close (fd);

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    thread.join();
    EXPECT_FALSE (waited) << "the write waited for the pipe's other end";
    EXPECT_TRUE (result.load());
    EXPECT_EQ (target.loadFileAsString(), "text");
}
#endif

} // namespace vantor::test
