// A full-instrument library becoming current: its instrument replaces the
// product's preset (decoded once, reloaded from the stored copy later), the
// product's preset returns once when none is current, packages without an
// instrument, and switching from one library to the next by name.
//
// No host block runs here, so the thread guard makes every tree change at
// once on the calling thread.

#include "tests/scripting/expansions/PackageTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor
{
namespace
{

using test::describeModuleTree;
using test::LibraryMachine;
using test::packageWithPreset;
using test::sinePreset;

const juce::String productTree ("corvane01: ");

TEST (FullInstrumentActivation, TheProductPresetPlaysUntilALibraryIsCurrent)
{
    LibraryMachine m;
    EXPECT_EQ (describeModuleTree (*m.processor), productTree);

    auto* handler = FullInstrumentExpansion::getDefaultHandler (m.processor.get());
    ASSERT_NE (handler, nullptr);
    EXPECT_TRUE (handler->isOnDefault());
    EXPECT_EQ (handler->getDefaultPreset()["ID"].toString(), "corvane01");
    EXPECT_EQ (FullInstrumentExpansion::currentFullExpansion (m.processor.get()), nullptr);
}

TEST (FullInstrumentActivation, ALibraryIsDecodedOnceAndItsStoredCopyReloadedLater)
{
    LibraryMachine m;
    auto* a = m.install ("A", packageWithPreset ("A", sinePreset ("Lib A", "Sine A")));
    ASSERT_NE (a, nullptr);

    m.handler().setCurrentExpansion (a, juce::sendNotificationSync);
    EXPECT_EQ (describeModuleTree (*m.processor), "Lib A: Sine A");
    EXPECT_TRUE (a->isContentLoaded());
    EXPECT_EQ (FullInstrumentExpansion::currentFullExpansion (m.processor.get()), a);
    EXPECT_FALSE (FullInstrumentExpansion::getDefaultHandler (m.processor.get())->isOnDefault());

    m.handler().setCurrentExpansion (nullptr, juce::sendNotificationSync);
    EXPECT_EQ (describeModuleTree (*m.processor), productTree);
    EXPECT_TRUE (FullInstrumentExpansion::getDefaultHandler (m.processor.get())->isOnDefault());

    // Without its package the library still loads: the stored copy.
    ASSERT_TRUE (a->getRootFolder().getChildFile ("info.vxi").deleteFile());
    m.handler().setCurrentExpansion (a, juce::sendNotificationSync);
    EXPECT_EQ (describeModuleTree (*m.processor), "Lib A: Sine A");

    // A list change while it is current loads it again too.
    m.processor->getRootChain()->setId ("Changed");
    m.install ("B", packageWithPreset ("B", sinePreset ("Lib B", "Sine B")));
    EXPECT_EQ (describeModuleTree (*m.processor), "Lib A: Sine A");
}

TEST (FullInstrumentActivation, ClearingTheLibraryBringsTheProductPresetBackOnce)
{
    LibraryMachine m;
    auto* a = m.install ("A", packageWithPreset ("A", sinePreset ("Lib A", "Sine A")));
    ASSERT_NE (a, nullptr);

    m.handler().setCurrentExpansion (a, juce::sendNotificationSync);
    m.handler().setCurrentExpansion (nullptr, juce::sendNotificationSync);
    EXPECT_EQ (describeModuleTree (*m.processor), productTree);

    // A second clearing finds the default in place and loads nothing.
    m.processor->getRootChain()->setId ("Edited");
    FullInstrumentExpansion::getDefaultHandler (m.processor.get())->currentExpansionChanged (nullptr);
    EXPECT_EQ (m.processor->getRootChain()->getId(), "Edited");
}

// Picking one library after another by name drops the first without notice:
// the preset to return to stays the product's.
TEST (FullInstrumentActivation, SwitchingLibrariesByNameKeepsTheProductPresetAsDefault)
{
    LibraryMachine m;
    ASSERT_NE (m.install ("A", packageWithPreset ("A", sinePreset ("Lib A", "Sine A"))), nullptr);
    ASSERT_NE (m.install ("B", packageWithPreset ("B", sinePreset ("Lib B", "Sine B"))), nullptr);

    const auto select = [&] (const juce::String& name, const juce::String& expected)
    {
        EXPECT_TRUE (m.handler().setCurrentExpansionByName (name));
        EXPECT_TRUE (test::pumpUntil ([&] { return describeModuleTree (*m.processor) == expected; }))
            << name << ": " << describeModuleTree (*m.processor);
    };

    select ("A", "Lib A: Sine A");
    select ("B", "Lib B: Sine B");
    select ("", productTree);
}

// A package without an instrument tells the user so; one whose instrument is
// no "SynthChain" is decoded and leaves the module tree alone.
TEST (FullInstrumentActivation, APackageWithoutALoadableInstrumentLeavesTheTreeAsItIs)
{
    LibraryMachine m;

    std::vector<std::string> windows;
    m.handler().setMessageWindow ([&] (const juce::String& title, const juce::String& text, int icon)
                                  { windows.push_back ((title + "|" + text + "|" + juce::String (icon)).toStdString()); });

    auto* empty = m.install ("Empty", packageWithPreset ("Empty", {}));
    ASSERT_NE (empty, nullptr);
    m.handler().setCurrentExpansion (empty, juce::sendNotificationSync);
    EXPECT_EQ (windows, (std::vector<std::string> { "No valid container|This preset is not a container file|3" }));
    EXPECT_EQ (describeModuleTree (*m.processor), productTree);

    // (Installing the next one tells the current library of the new list:
    // it has nothing to load again.)
    auto other = sinePreset ("Other", "Sine");
    other.setProperty ("Type", "SineSynth", nullptr);
    auto* notAChain = m.install ("NotAChain", packageWithPreset ("NotAChain", other));
    ASSERT_NE (notAChain, nullptr);
    m.handler().setCurrentExpansion (notAChain, juce::sendNotificationSync);
    EXPECT_EQ (windows.size(), 1u);
    EXPECT_TRUE (notAChain->isContentLoaded());
    EXPECT_EQ (notAChain->getPresetCopy()["ID"].toString(), "Other");
    EXPECT_EQ (describeModuleTree (*m.processor), productTree);
}

// A library whose content load fails stays unloaded and is tried again at
// its next activation.
TEST (FullInstrumentActivation, AFailedContentLoadIsTriedAgain)
{
    LibraryMachine m;
    auto package = packageWithPreset ("A", sinePreset ("Lib A", "Sine A"));
    auto* a = m.install ("A", package);
    ASSERT_NE (a, nullptr);

    const auto file = a->getRootFolder().getChildFile ("info.vxi");
    juce::MemoryBlock good;
    ASSERT_TRUE (file.loadFileAsData (good));
    file.replaceWithText ("damaged");

    m.handler().setCurrentExpansion (a, juce::sendNotificationSync);
    EXPECT_FALSE (a->isContentLoaded());
    EXPECT_EQ (describeModuleTree (*m.processor), productTree);

    m.handler().setCurrentExpansion (nullptr, juce::sendNotificationSync);
    file.replaceWithData (good.getData(), good.getSize());
    m.handler().setCurrentExpansion (a, juce::sendNotificationSync);
    EXPECT_TRUE (a->isContentLoaded());
    EXPECT_EQ (describeModuleTree (*m.processor), "Lib A: Sine A");
}

// An instance goes back to the tree its preset was copied from without a
// copy of its own: the process's product preset, or the tree a maker put
// in its place with replacePreset, shared and never written (the module
// tree is built from the instance's copy). A preset assigned over open's
// copy, or that copy edited in place, is no copy of that source: the
// instance keeps a copy of it.
TEST (FullInstrumentActivation, TheDefaultPresetIsSharedOnlyWhileThePresetIsItsUnchangedCopy)
{
    const auto defaultOf = [] (FrontendProcessor& p)
    {
        auto* handler = FullInstrumentExpansion::getDefaultHandler (&p);
        return handler != nullptr ? handler->getDefaultPreset() : juce::ValueTree();
    };

    LibraryMachine m;
    const std::unique_ptr<FrontendProcessor> second (FrontendProcessor::create (EmbeddedProject::open()));
    const auto product = defaultOf (*m.processor);
    ASSERT_TRUE (product.isValid());
    EXPECT_EQ (product, defaultOf (*second));
    EXPECT_EQ (product["ID"].toString(), "corvane01");

    const auto own = sinePreset ("Own", "Sine Own");
    const auto ownAsMade = own.createCopy();

    enum class Way
    {
        assigned,
        editedInPlace,
        replaced
    };

    struct Case
    {
        const char* name;
        Way way;
    };

    for (const auto& c : { Case { "assigned over open's copy", Way::assigned },
                           Case { "open's copy edited in place", Way::editedInPlace },
                           Case { "replacePreset", Way::replaced } })
    {
        SCOPED_TRACE (c.name);

        auto project = EmbeddedProject::open (c.way == Way::replaced ? EmbeddedProject::PresetCopy::skipped : EmbeddedProject::PresetCopy::made);

        if (c.way == Way::replaced)
            project.replacePreset (own);
        else if (c.way == Way::assigned)
            project.preset = own.createCopy();
        else
            project.preset.copyPropertiesAndChildrenFrom (own, nullptr);

        const std::unique_ptr<FrontendProcessor> p (FrontendProcessor::create (std::move (project)));
        const auto d = defaultOf (*p);
        EXPECT_EQ (describeModuleTree (*p), "Own: Sine Own");
        EXPECT_TRUE (d.isEquivalentTo (ownAsMade));
        EXPECT_NE (d, product);
        EXPECT_EQ (d == own, c.way == Way::replaced);
        EXPECT_TRUE (own.isEquivalentTo (ownAsMade));
    }

    // A library made current takes the instance's state as its default
    // (a tree of its own); the shared one is left as it was.
    const auto productAsMade = product.createCopy();
    auto* a = m.install ("A", packageWithPreset ("A", sinePreset ("Lib A", "Sine A")));
    ASSERT_NE (a, nullptr);
    m.handler().setCurrentExpansion (a, juce::sendNotificationSync);
    m.handler().setCurrentExpansion (nullptr, juce::sendNotificationSync);
    EXPECT_EQ (describeModuleTree (*m.processor), productTree);
    EXPECT_NE (defaultOf (*m.processor), product);
    EXPECT_TRUE (product.isEquivalentTo (productAsMade));
    EXPECT_EQ (defaultOf (*second), product);
}

} // namespace
} // namespace vantor
