// A callback document read by the compiling thread while other threads set
// text for later: every read is one whole text that some thread set.

#include "scripting/processors/JavascriptProcessor.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

TEST (SnippetDocumentThreads, PendingTextIsReadWholeWhileWritersReplaceIt)
{
    JavascriptProcessor::SnippetDocument d ("onInit");

    juce::StringArray texts;

    for (int i = 0; i < 4; ++i)
        texts.add ("var writer" + juce::String (i) + " = \"" + juce::String::repeatedString ("abc", 50 + i * 7) + "\";");

    // Each writer sets its text a bounded number of times (ending early once
    // the reads are done) and hands the processor on after each: writers
    // that set text without pause hold the document's lock nearly all the
    // time, and on a single core the reader would get it only once they are
    // through.
    std::atomic<bool> stop { false };
    std::vector<std::thread> writers;

    for (int i = 0; i < 4; ++i)
        writers.emplace_back ([&, i]
        {
            for (int n = 0; n < 50000 && ! stop.load(); ++n)
            {
                d.setTextLater (texts[i]);
                std::this_thread::yield();
            }
        });

    int numReads = 0;
    bool allWhole = true;

    for (; numReads < 20000; ++numReads)
    {
        const auto text = d.getCurrentText();

        if (! texts.contains (text) && text != d.getTemplateText())
            allWhole = false;

        if (numReads % 1000 == 0)
            pumpFor (1);
    }

    stop.store (true);

    for (auto& t : writers)
        t.join();

    EXPECT_TRUE (allWhole);

    // Once the notifier ran, the document holds one of the texts.
    ASSERT_TRUE (pumpUntil ([&] { return texts.contains (d.getAllContent()); }));
}

// The message thread replaces the document at once (an empty text among
// them) while the compiling thread reads it: no read sees a document in the
// middle of its replacement.
TEST (SnippetDocumentThreads, ADocumentReplacedAtOnceIsReadWholeMeanwhile)
{
    JavascriptProcessor::SnippetDocument d ("onNoteOn");

    juce::StringArray texts;
    texts.add ({});

    for (int i = 0; i < 3; ++i)
        texts.add ("function onNoteOn()\n{\n\tvar v" + juce::String (i) + " = \""
                   + juce::String::repeatedString ("xyz", 40 + i * 11) + "\";\n}\n");

    std::atomic<bool> stop { false };
    std::atomic<bool> allWhole { true };
    std::atomic<int> numReads { 0 };

    std::thread reader ([&]
    {
        while (! stop.load())
        {
            d.updateActiveState();
            const auto text = d.getCurrentText();

            if (! texts.contains (text) && text != d.getTemplateText())
                allWhole.store (false);

            ++numReads;
        }
    });

    // The replacements begin once the reader reads (on a loaded machine the
    // reader might not run before they are through otherwise).
    const auto readerRuns = waitFor ([&] { return numReads.load() > 0; });

    for (int i = 0; i < 4000; ++i)
        d.setTextNow (texts[i % texts.size()]);

    stop.store (true);
    reader.join();

    EXPECT_TRUE (readerRuns) << "the reader thread never read";
    EXPECT_TRUE (allWhole.load());
    EXPECT_EQ (d.getAllContent(), texts[3999 % texts.size()]);
}

} // namespace
} // namespace vantor::test
