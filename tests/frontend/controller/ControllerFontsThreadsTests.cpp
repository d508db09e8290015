// Fonts asked for on a script thread (a paint routine's setFont and
// getStringWidth) while the message thread restores custom fonts and sets
// the global font: the entries and the global font are read and written
// under the controller's font lock.

#include "project/EmbeddedFonts.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor
{

TEST (ControllerFontsThreads, AScriptThreadAsksForFontsWhileTheMessageThreadRestoresThem)
{
    test::TestMainController mc;

    juce::ValueTree collection ("CustomFonts");
    juce::ValueTree font ("Font");
    font.setProperty ("Data", juce::MemoryBlock (embedded_fonts::latoRegular, embedded_fonts::latoRegularSize), nullptr);
    font.setProperty ("FontId", "MyFont", nullptr);
    collection.appendChild (font, nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int> asked { 0 };

    std::thread script ([&]
    {
        while (! stop.load())
        {
            const auto f = mc.getFontFromString (asked.load() % 2 == 0 ? "MyFont" : "Default", 12.0f);
            const auto w = mc.getStringWidthForFont ("text", "MyFont", f.getHeight(), 0.0f);
            juce::StringArray names;
            mc.getAllFontNames (names);
            ++asked;
            EXPECT_GE (w, 0.0f);
        }
    });

    // Each restore adds the collection again: the entry list grows and moves.
    const test::Deadline deadline (60000);
    const bool started = test::waitFor ([&] { return asked.load() > 0; }, deadline);

    for (int i = 0; i < 24 && ! deadline.hasPassed(); ++i)
    {
        mc.restoreCustomFonts (collection);
        mc.setGlobalFont (i % 2 == 0 ? "MyFont" : "");
    }

    const auto before = asked.load();
    const bool askedDuring = test::waitFor ([&] { return asked.load() > before; }, deadline);
    stop = true;
    script.join();

    EXPECT_TRUE (started) << "the script thread asked for no font";
    EXPECT_TRUE (askedDuring) << "the script thread stopped asking";
    EXPECT_FALSE (deadline.hasPassed()) << "the restores ran out of time";
}

} // namespace vantor
