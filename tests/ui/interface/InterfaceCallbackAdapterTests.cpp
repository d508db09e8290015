// The callables of the scripted interface called after their object went:
// listener entries bound to wrappers and to the content component, the
// content component's delayed repaint and its rebuild notifier.

#include "tests/support/ListenerEntryChecks.h"
#include "tests/ui/interface/InterfaceTestSupport.h"
#include "ui/interface/displays/PanelWrapper.h"
#include "ui/interface/ScriptContentComponent.h"
#include "ui/interface/displays/ViewportWrapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vantor::test
{
namespace
{
using Panel = ScriptingApi::Content::ScriptPanel;
using ScriptCreatedComponentWrappers::PanelWrapper;
using ScriptCreatedComponentWrappers::ViewportWrapper;

// A panel, a viewport and a button shown with the real wrappers.
struct RealWrapperFixture : public CompiledContentFixture
{
    RealWrapperFixture()
        : CompiledContentFixture ("const var P = Content.addPanel(\"P\", 10, 10);\n"
                                  "const var V = Content.addViewport(\"V\", 150, 10);\n"
                                  "const var B = Content.addButton(\"B\", 10, 200);\n")
    {
        cc = std::make_unique<ScriptContentComponent> (module);
        cc->setSize (400, 300);
    }

    template <typename Wrapper = ScriptCreatedComponentWrapper>
    Wrapper& wrapper (const juce::String& name) const
    {
        for (int i = 0; i < cc->getNumWrappers(); ++i)
            if (auto* w = dynamic_cast<Wrapper*> (cc->getWrapper (i)); w != nullptr && w->getScriptComponent()->getName().toString() == name)
                return *w;

        ADD_FAILURE() << "no wrapper of " << name;
        return *dynamic_cast<Wrapper*> (cc->getWrapper (0));
    }

    // Deletes every wrapper; the next case builds them again.
    std::function<void()> deleteWrappers()
    {
        return [this] { cc->deleteAllScriptComponents(); };
    }

    void rebuild() { cc->setNewContent (&module.content()); }

    std::unique_ptr<ScriptContentComponent> cc;
};
} // namespace

//==============================================================================
// The entries the interface registers, by target and argument types: a
// deleted target's entries are skipped and dropped before the next
// delivery.
TEST (InterfaceCallbackAdapters, ListenerEntriesOfDeletedInterfaceTargetsAreDropped)
{
    RealWrapperFixture f;
    ASSERT_EQ (f.cc->getNumWrappers(), 3);

    {
        SCOPED_TRACE ("wrapper, bool, int");
        expectEntriesOfAGoneTargetDropped (f.wrapper ("B"), f.deleteWrappers(), true, 3);
    }

    f.rebuild();
    {
        SCOPED_TRACE ("wrapper, bool");
        expectEntriesOfAGoneTargetDropped (f.wrapper ("B"), f.deleteWrappers(), true);
    }

    f.rebuild();
    {
        SCOPED_TRACE ("panel wrapper, cursor");
        expectEntriesOfAGoneTargetDropped (f.wrapper<PanelWrapper> ("P"), f.deleteWrappers(), Panel::MouseCursorInfo (3));
    }

    f.rebuild();
    {
        SCOPED_TRACE ("viewport wrapper, double, double");
        expectEntriesOfAGoneTargetDropped (f.wrapper<ViewportWrapper> ("V"), f.deleteWrappers(), 0.5, 0.25);
    }

    f.rebuild();
    {
        SCOPED_TRACE ("viewport wrapper, int");
        expectEntriesOfAGoneTargetDropped (f.wrapper<ViewportWrapper> ("V"), f.deleteWrappers(), 2);
    }

    {
        SCOPED_TRACE ("content component, text input");
        auto other = std::make_unique<ScriptContentComponent> (f.module);
        expectEntriesOfAGoneTargetDropped (*other, [&] { other.reset(); }, ScriptingApi::Content::TextInputDataBase::Ptr());
    }
}

// The repaint 100 ms after a change of the rebuild state finds the
// component gone and does nothing (the sanitizer build checks that nothing
// freed is touched).
TEST (InterfaceCallbackAdapters, TheDelayedRepaintOfADeletedContentComponentDoesNothing)
{
    RealWrapperFixture f;
    f.cc->contentRebuildStateChanged (true);
    f.cc->contentRebuildStateChanged (false);
    f.cc.reset();
    pumpFor (250);

    // A component that lives gets its repaint and keeps working.
    auto live = std::make_unique<ScriptContentComponent> (f.module);
    live->setSize (400, 300);
    live->contentRebuildStateChanged (false);
    pumpFor (150);
    EXPECT_FALSE (live->isContentRebuilding());
}

//==============================================================================
// On the message thread the rebuild happens before notify returns; from
// another thread later, on the message thread; a content that went before
// the posted rebuild arrived rebuilds nothing.
TEST (ScriptContentRebuildThreads, TheNotifierRebuildsOnTheMessageThreadFromTheLatestLiveContent)
{
    CompiledContentFixture f ("TestContent.addButton(\"B1\", 0, 0);\nTestContent.addButton(\"B2\", 0, 50);\n");
    TestContentComponent cc (f.module);
    int built = 0;
    cc.onWrapperCreation = [&built] (int) { ++built; };
    auto& notifier = cc.getContentRebuildNotifier();

    notifier.notify (&f.module.content());
    EXPECT_EQ (built, 2) << "no rebuild before notify returned";

    std::thread scriptThread ([&] { notifier.notify (&f.module.content()); });
    scriptThread.join();
    EXPECT_EQ (built, 2) << "rebuilt on the notifying thread";
    ASSERT_TRUE (pumpUntil ([&] { return built == 4; })) << "the posted rebuild";
    EXPECT_EQ (cc.getNumWrappers(), 2);

    // A content without components, deleted with its module before the
    // posted rebuild arrives: the wrappers stay.
    auto other = std::make_unique<ContentTestModule> (&f.mc, "Other");
    std::thread otherThread ([&] { notifier.notify (&other->content()); });
    otherThread.join();
    other.reset();
    pumpFor (100);
    EXPECT_EQ (built, 4);
    EXPECT_EQ (cc.getNumWrappers(), 2);
}

// Notices from the script thread while the message thread still handles
// an earlier one: the script thread stores its content (here the content
// and none, by turns, so that every store changes the reference) while the
// message thread reads the one stored before (the ThreadSanitizer build
// checks that the two never touch the reference unguarded). The last
// notice names the content: the interface ends built from it.
TEST (ScriptContentRebuildThreads, NoticesFromTheScriptThreadDuringRebuildsShareNoUnguardedState)
{
    CompiledContentFixture f ("TestContent.addButton(\"B1\", 0, 0);\n");
    TestContentComponent cc (f.module);
    int built = 0;
    cc.onWrapperCreation = [&built] (int) { ++built; };
    auto& notifier = cc.getContentRebuildNotifier();

    std::atomic<bool> done { false };
    std::thread scriptThread ([&]
    {
        for (int i = 0; i <= 40; ++i)
        {
            notifier.notify (i % 2 == 0 ? &f.module.content() : nullptr);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        done.store (true);
    });

    const auto finished = pumpUntil ([&] { return done.load(); }, 30000);
    scriptThread.join();
    ASSERT_TRUE (finished) << "the script thread's notices";

    // The last notice's rebuild may still be posted.
    const auto before = built;
    pumpFor (50);
    EXPECT_GE (built, 1) << "no notice rebuilt the interface";
    EXPECT_LE (built - before, 1) << "more than one rebuild came after the last notice";
    EXPECT_EQ (cc.getNumWrappers(), 1);
}

} // namespace vantor::test
