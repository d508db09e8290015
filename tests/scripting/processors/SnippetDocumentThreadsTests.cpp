// A callback document read by the compiling thread while other threads set
// text for later: every read is one whole text that some thread set.

#include "scripting/processors/JavascriptProcessor.h"
#include "tests/support/TestSupport.h"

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

    std::atomic<bool> stop { false };
    std::vector<std::thread> writers;

    for (int i = 0; i < 4; ++i)
        writers.emplace_back ([&, i]
        {
            while (! stop.load())
                d.setTextLater (texts[i]);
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

} // namespace
} // namespace vantor::test
