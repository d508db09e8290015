// The expansion handler asked from the thread that loads resources while the
// message thread scans, selects and unloads expansions.

#include "core/files/ExpansionHandler.h"
#include "core/pools/PoolReference.h"
#include "tests/core/files/ExpansionTestSupport.h"
#include "tests/frontend/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor
{

TEST (ExpansionHandlerThreads, LookupsWhileTheListAndTheCurrentExpansionChange)
{
    test::FreshMachine machine;
    test::TestMainController mc;
    auto& handler = mc.getExpansionHandler();
    const auto folder = test::expansionFolderOf (machine);

    test::writeFileBasedExpansion (folder, "Lib", "Lib");
    ASSERT_TRUE (handler.scanExpansionFolder());
    auto* lib = handler.getExpansionFromName ("Lib");

    std::atomic<bool> done { false };
    std::atomic<int> misses { 0 };

    // What a load asks while it parses its references.
    std::thread loader ([&]
    {
        while (! done.load())
        {
            if (handler.getExpansionForWildcardReference ("{EXP::Lib}Images/a.png") != lib)
                ++misses;

            const PoolReference byProject (&mc, "{PROJECT_FOLDER}a.png", FileHandlerBase::Images);
            const auto reference = byProject.getReferenceString();

            // None current or "Lib".
            if (reference != "{PROJECT_FOLDER}a.png" && reference != "{EXP::Lib}a.png")
                ++misses;

            if (! handler.getExpansionNames().getArray()->contains ("Lib"))
                ++misses;
        }
    });

    for (int i = 0; i < 20; ++i)
    {
        // Libraries arrive before and after "Lib" in the sorted list.
        test::writeFileBasedExpansion (folder, "A" + juce::String (i), "A" + juce::String (i));
        test::writeFileBasedExpansion (folder, "Z" + juce::String (i), "Z" + juce::String (i));
        EXPECT_TRUE (handler.scanExpansionFolder());

        for (int j = 0; j < 10; ++j)
        {
            handler.setCurrentExpansion (lib, juce::sendNotificationSync);
            handler.setCurrentExpansion (nullptr, juce::sendNotificationSync);
        }

        EXPECT_TRUE (handler.setCurrentExpansionByName ("Lib"));
        EXPECT_TRUE (handler.setCurrentExpansionByName (""));
        handler.unloadExpansion (handler.getExpansionFromName ("A" + juce::String (i)));
    }

    done = true;
    loader.join();

    EXPECT_EQ (misses.load(), 0);

    // Each scan found the folders of the libraries unloaded before it again.
    EXPECT_EQ (handler.getNumExpansions(), 40);
    EXPECT_EQ (handler.getExpansionFromName ("A19"), nullptr);
}

} // namespace vantor
