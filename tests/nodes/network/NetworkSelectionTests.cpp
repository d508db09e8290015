// The click rules of a network's node selection, its listeners, and the
// compile-request manager.

#include "tests/nodes/network/ProjectNodeTestSupport.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/ThreadTestHelpers.h"
#include "nodes/network/FaustManager.h"
#include "nodes/network/NetworkSelection.h"
#include "frontend/threads/SampleManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodalis::test
{
namespace
{

// Dispatches for a fixed time whether or not a message arrives, so a test can also use it to show
// that nothing further comes. It has to run on the message thread.
void pumpMessages (int ms = 5) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// Runs the message loop until the condition holds (at most timeoutMs).
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    // The condition is asked before the first dispatch, so one that already holds returns true
    // without running the loop at all.
    const vantor::test::Deadline deadline (timeoutMs);

    while (! condition())
    {
        // Asking once more at the deadline counts a result that arrived during the last 2 ms slice
        // as a success.
        if (deadline.hasPassed())
            return condition();

        pumpMessages (2);
    }

    return true;
}

// root > { container > { child }, a, b, c, d }
struct SelectionFixture
{
    SelectionFixture()
    {
        network = holder.build (networkTree ("root", node ("root", "container.chain", {
            node ("container", "container.chain", { node ("child", "math.mul") }),
            node ("a", "math.mul"), node ("b", "math.mul"), node ("c", "math.mul"), node ("d", "math.mul") })));
    }

    NodeBase* operator[] (const char* id) const { return network->getNodeForId (id); }

    // The ids are sorted so that comparisons don't depend on the order of selection; entries whose
    // node is gone are skipped.
    juce::StringArray selectedIds() const
    {
        juce::StringArray ids;

        for (const auto& n : network->getSelection().getItemArray())
            if (n != nullptr)
                ids.add (n->getId());

        ids.sort (false);
        return ids;
    }

    ProjectHolder holder;
    DspNetwork* network = nullptr;
};

// Several listeners can write to one log, which makes the order of calls between them visible. The
// log is held by reference and must outlive the listener.
struct RecordingListener : public DspNetwork::SelectionListener
{
    RecordingListener (juce::StringArray& log, juce::String name) : calls (log), id (std::move (name)) {}

    void selectionChanged (const juce::Array<NodeBase::WeakPtr>& list) override
    {
        juce::StringArray ids;

        for (const auto& n : list)
            if (n != nullptr)
                ids.add (n->getId());

        // Unlike selectedIds(), the ids keep the order of the list handed over, for example
        // "second:a,b".
        calls.add (id + ":" + ids.joinIntoString (","));
    }

    juce::StringArray& calls;
    juce::String id;
};

} // namespace

TEST (NetworkSelection, ClicksChangeTheSelectionByTheirModifiers)
{
    using M = juce::ModifierKeys;

    struct Case
    {
        const char* name;
        juce::StringArray before;
        const char* clicked;
        // Raw modifier flags, turned into ModifierKeys at the click; 0 is a plain click.
        int modifiers;
        // Must be written in alphabetical order, because it is compared with the sorted ids.
        juce::StringArray after;
    };

    // Clicking the only selected node empties the selection whatever the modifier. A child is
    // never added beside its selected container: shift and control leave the container selected,
    // while a plain click moves the selection to the child.
    const Case cases[] = {
        { "click the only selected node", { "a" }, "a", 0, {} },
        { "shift-click the only selected node", { "a" }, "a", M::shiftModifier, {} },
        { "control-click the only selected node", { "a" }, "a", M::ctrlModifier, {} },
        { "alt-click the only selected node", { "a" }, "a", M::altModifier, {} },
        { "shift-click a child of a selected container", { "container" }, "child", M::shiftModifier, { "container" } },
        { "control-click a child of a selected container", { "container" }, "child", M::ctrlModifier, { "container" } },
        { "control-click a selected node of two", { "a", "b" }, "a", M::ctrlModifier, { "b" } },
        { "control-click an unselected node", { "a" }, "b", M::ctrlModifier, { "a", "b" } },
        { "shift-click an unselected node", { "a" }, "b", M::shiftModifier, { "a", "b" } },
        { "plain click while three are selected", { "a", "b", "c" }, "d", 0, { "d" } },
        { "plain click on a child of a selected container", { "container" }, "child", 0, { "child" } },
        { "alt-click another node", { "a" }, "b", M::altModifier, { "b" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new network for each case keeps one case's selection out of the next.
        SelectionFixture f;

        // The starting selection is put into the set directly, past the click rules. Plain clicks
        // on a, b and c would leave only c selected.
        for (const auto& id : c.before)
            f.network->getSelection().addToSelection (f[id.toRawUTF8()]);

        f.network->addToSelection (f[c.clicked], M (c.modifiers));
        EXPECT_EQ (f.selectedIds(), c.after);
    }

    // Deselecting needs no modifier and leaves the other nodes alone: of a and b, only b remains.
    SelectionFixture f;
    f.network->getSelection().addToSelection (f["a"]);
    f.network->getSelection().addToSelection (f["b"]);
    f.network->deselect (f["a"]);
    EXPECT_EQ (f.selectedIds(), juce::StringArray ("b"));
}

TEST (NetworkSelection, ListenersHearTheNewListInOrderOnceTheUpdaterRegistered)
{
    SelectionFixture f;
    juce::StringArray calls;
    // Held by pointer so that it can be deleted midway while the updater still has it registered.
    auto first = std::make_unique<RecordingListener> (calls, "first");
    RecordingListener second (calls, "second");
    auto& updater = f.network->getSelectionUpdater();
    updater.addListener (first.get());
    updater.addListener (&second);

    // The registration comes through the message loop.
    EXPECT_FALSE (updater.isRegistered());
    ASSERT_TRUE (pumpUntil ([&] { return updater.isRegistered(); })) << "waiting for the updater's registration";

    // Empty modifiers make this a plain click, so the list is just a.
    f.network->addToSelection (f["a"], {});
    ASSERT_TRUE (pumpUntil ([&] { return calls.size() >= 2; })) << "waiting for the listeners' calls";
    EXPECT_EQ (calls, juce::StringArray ({ "first:a", "second:a" }));

    // A deleted listener is skipped.
    calls.clear();
    // There is no removal from the updater first; it has to cope with the listener's disappearance
    // by itself.
    first = nullptr;
    // Shift keeps a selected, so the remaining listener hears of two nodes.
    f.network->addToSelection (f["b"], juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    ASSERT_TRUE (pumpUntil ([&] { return calls.size() >= 1; })) << "waiting for the remaining listener";
    // Gives a surplus call time to arrive before the count is checked; the wait above ends at the
    // first one.
    pumpMessages (20);
    ASSERT_EQ (calls.size(), 1);
    // The order of ids within one call is left open, since the listener records them unsorted.
    EXPECT_TRUE (calls[0] == "second:a,b" || calls[0] == "second:b,a") << calls[0];
}

TEST (NetworkSelection, AnUpdaterOfANetworkBuiltOnAnotherThreadRegistersWhenTheLoopRuns)
{
    ProjectHolder holder;
    DspNetwork::Ptr network;

    // The constructor runs off the message thread while this thread blocks in join() and
    // dispatches nothing, so a constructor that waited for the message loop would hang here.
    std::thread builder ([&] { network = new DspNetwork (&holder.owner, networkTree ("n", node ("n", "container.chain")), false); });
    builder.join();
    ASSERT_NE (network, nullptr);

    // No message has been dispatched since the construction, so the registration is still pending.
    EXPECT_FALSE (network->getSelectionUpdater().isRegistered());
    EXPECT_TRUE (pumpUntil ([&] { return network->getSelectionUpdater().isRegistered(); }))
        << "waiting for the posted registration";
}

//==============================================================================
namespace
{
// Plays a compiler with a fixed answer and records separately what it was asked to compile and
// what it was notified of. An empty answer lets the manager go on to the next listener.
struct TestFaustListener : public DspNetwork::FaustManager::FaustListener
{
    explicit TestFaustListener (juce::String result) : answer (std::move (result)) {}

    juce::String compileFaustCode (const juce::String& file) override
    {
        compiled.add (file);
        return answer;
    }

    void faustCodeCompiled (const juce::String& file, const juce::String& result) override
    {
        notified.add (file + "|" + result);
        notifiedOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    }

    juce::String answer;
    juce::StringArray compiled, notified;
    bool notifiedOnMessageThread = false;
};

struct FaustFixture
{
    FaustFixture() : holder (&mc) { network = holder.build (networkTree ("n", node ("n", "container.chain"))); }

    DspNetwork::FaustManager& manager() { return network->getFaustManager(); }
    juce::String taskMessage() { return mc.getSampleManager().getStatusText(); }

    // Declared before the holder, which takes its address on construction, so that it is also
    // destroyed after it.
    vantor::test::TestMainController mc;
    ProjectHolder holder;
    DspNetwork* network = nullptr;
};
} // namespace

TEST (FaustManager, ARequestWithoutListenersSetsTheTaskMessageForEitherSeparator)
{
    for (const auto* path : { "C:\\dsp\\osc.dsp", "/dsp/osc.dsp" })
    {
        SCOPED_TRACE (path);
        FaustFixture f;
        EXPECT_EQ (f.manager().sendCompileMessage (path, false), DspNetwork::FaustManager::Status::Done);
        EXPECT_EQ (f.taskMessage(), "Compile Faust file osc");
        // With nobody to answer, the last message stays empty.
        EXPECT_EQ (f.manager().getLastMessage(), "");
    }

    // A name without folder or extension comes back unchanged. Only the part after the last dot is
    // cut, so "osc.x.dsp" gives "osc.x", and the dot in the folder "b.c" plays no part.
    EXPECT_EQ (DspNetwork::FaustManager::getFileNameWithoutFolder ("osc"), "osc");
    EXPECT_EQ (DspNetwork::FaustManager::getFileNameWithoutFolder ("a/b.c/osc.x.dsp"), "osc.x");
}

TEST (FaustManager, TheFirstNonEmptyAnswerIsKeptAndEveryLiveListenerIsNotified)
{
    FaustFixture f;
    // Registration order decides who is asked: silent answers with nothing, failing ends the
    // search with its text, and later is not asked but is still notified.
    TestFaustListener silent ({}), failing ("line 3: error"), later ("never asked");
    auto gone = std::make_unique<TestFaustListener> ("gone");

    f.manager().addFaustListener (&silent);
    f.manager().addFaustListener (gone.get());
    f.manager().addFaustListener (&failing);
    f.manager().addFaustListener (&later);
    gone = nullptr;

    // The status is Done even though a listener answered with an error; the error text is found
    // through getLastMessage().
    EXPECT_EQ (f.manager().sendCompileMessage ("/dsp/osc.dsp", true), DspNetwork::FaustManager::Status::Done);
    EXPECT_EQ (silent.compiled, juce::StringArray ("/dsp/osc.dsp"));
    EXPECT_EQ (failing.compiled.size(), 1);
    EXPECT_TRUE (later.compiled.isEmpty());
    EXPECT_EQ (f.manager().getLastMessage(), "line 3: error");

    // The notification comes on the message thread, to every live listener.
    EXPECT_TRUE (silent.notified.isEmpty());
    ASSERT_TRUE (pumpUntil ([&] { return later.notified.size() == 1; })) << "waiting for the notification";

    for (auto* l : { &silent, &failing, &later })
    {
        EXPECT_EQ (l->notified, juce::StringArray ("/dsp/osc.dsp|line 3: error"));
        EXPECT_TRUE (l->notifiedOnMessageThread);
    }

    // Without notification nothing is posted.
    f.manager().sendCompileMessage ("/dsp/osc.dsp", false);
    // Leaves time for an unwanted notification to show up; the count must stay at the 1 from the
    // first request.
    pumpMessages (20);
    EXPECT_EQ (later.notified.size(), 1);
}

TEST (FaustManager, ARequestForAManagerThatIsGoneReportsTheVanishedTarget)
{
    // Declared outside the block so that it outlives the fixture and is empty when the request
    // runs.
    juce::WeakReference<DspNetwork::FaustManager> weak;

    {
        FaustFixture f;
        weak = &f.manager();
    }

    // The request is a static function taking the weak reference, so it can run without a manager
    // and report Aborted.
    EXPECT_EQ (DspNetwork::FaustManager::runCompileRequest (weak, true), DspNetwork::FaustManager::Status::Aborted);
}

} // namespace nodalis::test
