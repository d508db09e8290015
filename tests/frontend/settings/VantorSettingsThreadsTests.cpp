// The settings tree read on a script thread while the message thread stores
// and applies values and reloads the categories from their files: every read
// sees a whole tree (one of the values stored, never a half-replaced
// category).

#include "frontend/processor/FrontendProcessor.h"
#include "frontend/settings/VantorSettings.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vantor;

TEST (VantorSettingsThreads, AScriptThreadReadsWhileTheMessageThreadAppliesAndReloads)
{
    test::FreshMachine machine;
    machine.appData().createDirectory();
    machine.appData().getChildFile ("DeviceSettings.xml")
        .replaceWithText ("<AudioSettings><Driver value=\"Stored Driver\"/><Device value=\"Stored Device\"/></AudioSettings>");

    auto processor = test::createProcessor();
    auto* mc = static_cast<MainController*> (processor.get());
    auto& settings = *processor->getSettingsObject();
    ASSERT_EQ (settings.getSetting ("Driver").toString(), "Stored Driver");

    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 }, wrongReads { 0 };
    juce::String firstWrong;
    const test::Deadline deadline (20000);

    std::thread scriptThread ([&]
    {
        while (! stop.load())
        {
            // What the compiler, the code editors and the script engine ask.
            const auto interval = VantorSettings::Data::readSetting (mc, "AutosaveInterval");
            const auto driver = VantorSettings::Data::readSetting (mc, "Driver");
            const auto size = VantorSettings::Data::readSetting (mc, "CodeFontSize");
            const auto fontSize = mc->getCodeFontSize();

            const auto ok = interval.isInt() && ((int) interval == 5 || (int) interval == 12)
                         && driver.toString() == "Stored Driver"
                         && size.isDouble() && (fontSize == 17.0f || fontSize == 20.0f);

            if (! ok && wrongReads.fetch_add (1) == 0)
                firstWrong = interval.toString() + " / " + driver.toString() + " / " + size.toString();

            reads.fetch_add (1);
            std::this_thread::yield();
        }
    });

    // The message thread's edits, until the script thread read often enough.
    int rounds = 0;

    while ((rounds < 200 || reads.load() < 200) && ! deadline.hasPassed())
    {
        const auto minutes = rounds % 2 == 0 ? 12 : 5;
        settings.setSetting ("AutosaveInterval", minutes);
        settings.settingWasChanged ("AutosaveInterval", minutes);
        settings.settingWasChanged ("CodeFontSize", rounds % 2 == 0 ? 20.0 : 17.0);
        settings.loadAllSettingsFromFiles();
        ++rounds;
        std::this_thread::yield();
    }

    stop.store (true);
    scriptThread.join();

    EXPECT_GE (reads.load(), 200) << "the script thread's reads within the deadline";
    EXPECT_GE (rounds, 200) << "the message thread's rounds within the deadline";
    EXPECT_EQ (wrongReads.load(), 0) << firstWrong;

    // A reload puts the stored categories back; the edited key came back at
    // its default.
    EXPECT_EQ ((int) settings.getSetting ("AutosaveInterval"), 5);
}
