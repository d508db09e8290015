// The plug-in and its libraries: the expansion folder is scanned when the
// plug-in starts, and the host state remembers the current expansion by
// name ("CurrentExpansion").

#include "core/files/ExpansionHandler.h"
#include "frontend/controller/CodeHandler.h"
#include "frontend/processor/FrontendProcessor.h"
#include "tests/core/files/ExpansionTestSupport.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vantor
{
namespace
{

juce::ValueTree stateOf (FrontendProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return juce::ValueTree::readFromData (block.getData(), block.getSize());
}

void restore (FrontendProcessor& p, const juce::ValueTree& state)
{
    juce::MemoryOutputStream out;
    state.writeToStream (out);
    p.setStateInformation (out.getData(), (int) out.getDataSize());
}

struct CurrentListener : public ExpansionHandler::Listener
{
    void currentExpansionChanged (Expansion* e) override { heard.push_back (e); }
    std::vector<Expansion*> heard;
};

// Two instances on a machine with the library "Lib" installed before they
// start.
class ExpansionHostStateTest : public ::testing::Test
{
protected:
    ExpansionHostStateTest()
    {
        test::writeFileBasedExpansion (test::expansionFolderOf (machine), "Lib", "Lib");
        a = test::createProcessor();
        b = test::createProcessor();
    }

    juce::String consoleText (FrontendProcessor& p)
    {
        auto& console = p.getConsoleHandler();
        test::pumpUntil ([&] { return console.getNumQueuedMessages() == 0; }, 10000);
        console.handleAsyncUpdate();
        return console.getConsoleData().getAllContent();
    }

    test::FreshMachine machine;
    std::unique_ptr<FrontendProcessor> a, b;
};

} // namespace

TEST_F (ExpansionHostStateTest, ThePlugInFindsItsLibrariesWhenItStarts)
{
    auto& expansions = a->getExpansionHandler();
    ASSERT_EQ (expansions.getNumExpansions(), 1);
    EXPECT_EQ (expansions.getExpansion (0)->getName(), "Lib");
    EXPECT_EQ (expansions.getCurrentExpansion(), nullptr);

    // Found already: a later scan adds nothing.
    EXPECT_FALSE (expansions.scanExpansionFolder());
}

// A library that fails is created and reported again on every scan, so the
// failed list tells how often the plug-in scanned while it started.
TEST (ExpansionStartUp, ThePlugInScansOnce)
{
    test::FreshMachine machine;
    const auto broken = test::expansionFolderOf (machine).getChildFile ("Broken");
    ASSERT_TRUE (broken.createDirectory());
    broken.getChildFile ("info.vxi").replaceWithText ("\x05garbage");

    const auto p = test::createProcessor();
    EXPECT_EQ (p->getExpansionHandler().getNumExpansions(), 0);
    EXPECT_EQ (p->getExpansionHandler().getNumPendingExpansions(), 1);
}

TEST_F (ExpansionHostStateTest, TheCurrentExpansionTravelsByName)
{
    auto& inA = a->getExpansionHandler();
    auto& inB = b->getExpansionHandler();

    // Nothing current: no "CurrentExpansion", as in states saved before
    // libraries were remembered.
    const auto withoutExpansion = stateOf (*a);
    EXPECT_FALSE (withoutExpansion.hasProperty ("CurrentExpansion"));

    ASSERT_TRUE (inA.setCurrentExpansionByName ("Lib"));
    const auto withExpansion = stateOf (*a);
    EXPECT_EQ (withExpansion.getPropertyName (0).toString(), "CurrentExpansion");
    EXPECT_EQ (withExpansion["CurrentExpansion"].toString(), "Lib");

    // Restoring selects it at once, and the listeners hear of it before the
    // restore returns.
    CurrentListener listener;
    inB.addListener (&listener);

    restore (*b, withExpansion);
    EXPECT_EQ (inB.getCurrentExpansion(), inB.getExpansionFromName ("Lib"));
    EXPECT_EQ (listener.heard, (std::vector<Expansion*> { inB.getExpansionFromName ("Lib") }));
    EXPECT_EQ (stateOf (*b)["CurrentExpansion"].toString(), "Lib");

    // A state without one leaves none current.
    restore (*b, withoutExpansion);
    EXPECT_EQ (inB.getCurrentExpansion(), nullptr);
    EXPECT_FALSE (stateOf (*b).hasProperty ("CurrentExpansion"));

    inB.removeListener (&listener);
}

TEST_F (ExpansionHostStateTest, AStateNamingALibraryThatIsNotInstalledLeavesNoneCurrent)
{
    auto& expansions = b->getExpansionHandler();
    expansions.setCurrentExpansion (expansions.getExpansionFromName ("Lib"), juce::sendNotificationSync);

    auto state = stateOf (*a);
    state.setProperty ("CurrentExpansion", "Missing", nullptr);
    restore (*b, state);

    EXPECT_EQ (expansions.getCurrentExpansion(), nullptr);
    EXPECT_TRUE (consoleText (*b).contains ("The expansion \"Missing\" of the restored state is not installed"));

    // An empty or absent name selects none, also when a library's Name is
    // empty.
    test::writeFileBasedExpansion (test::expansionFolderOf (machine), "Nameless", "");
    ASSERT_TRUE (expansions.scanExpansionFolder());
    ASSERT_NE (expansions.getExpansionFromName (""), nullptr);

    state.setProperty ("CurrentExpansion", "", nullptr);
    restore (*b, state);
    EXPECT_EQ (expansions.getCurrentExpansion(), nullptr);

    state.removeProperty ("CurrentExpansion", nullptr);
    restore (*b, state);
    EXPECT_EQ (expansions.getCurrentExpansion(), nullptr);
}

} // namespace vantor
