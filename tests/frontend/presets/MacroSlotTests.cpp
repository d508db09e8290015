// The root chain's macro slots: driving attributes and custom automation
// slots, assignment and removal of entries, the connection listeners'
// notification kinds, clearing, the stored values, and the slots carried
// by user presets while the interface offers them in the front end.

#include "core/tree/modulation/MacroControlBroadcaster.h"
#include "tests/frontend/presets/CustomAutomationTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

namespace vantor::test
{
namespace
{

using Broadcaster = MacroControlBroadcaster;
using Change = std::tuple<int, Processor*, int, bool>;

// Every connection change a listener hears.
struct HeardConnections : public Broadcaster::MacroConnectionListener
{
    explicit HeardConnections (Broadcaster& b) : broadcaster (&b) { b.addMacroConnectionListener (this); }

    ~HeardConnections() override
    {
        if (auto* b = broadcaster.get())
            b->removeMacroConnectionListener (this);
    }

    void macroConnectionChanged (int macroIndex, Processor* module, int parameterIndex, bool wasAdded) override
    {
        heard.emplace_back (macroIndex, module, parameterIndex, wasAdded);
    }

    juce::WeakReference<Broadcaster> broadcaster;
    std::vector<Change> heard;
};

// Notes its id in a shared log.
struct Ordered : public Broadcaster::MacroConnectionListener
{
    Ordered (std::vector<int>& l, int i) : log (l), id (i) {}
    void macroConnectionChanged (int, Processor*, int, bool) override { log.push_back (id); }
    std::vector<int>& log;
    const int id;
};

// The attribute changes a module's listener hears.
struct HeardAttributes : public Processor::AttributeListener
{
    HeardAttributes (MainController& mc, Processor& p, dispatch::DispatchType n) : AttributeListener (mc.getRootDispatcher())
    {
        const uint16_t both[] = { AutomatedModule::Gain, AutomatedModule::Pan };
        connectToProcessor (p, both, 2, n);
    }

    void onAttributeUpdate (Processor*, uint16_t index) override { heard.push_back (index); }
    std::vector<int> heard;
};

struct MacroFixture : public AutomationFixture
{
    explicit MacroFixture (bool useCustomDataModel = false) : AutomationFixture (useCustomDataModel)
    {
        for (const auto* id : { "A", "B", "C" })
        {
            auto* m = new AutomatedModule (&mc, id);
            mc.getRoot().getHandler()->add (m, nullptr);
            modules.add (m);
        }
    }

    Broadcaster& macros() { return mc.getRoot(); }
    Broadcaster::MacroControlData& slot (int i) { return *macros().getMacroControlData (i); }

    void add (int slotIndex, AutomatedModule* m, int parameter, bool readOnly = false,
              dispatch::DispatchType n = dispatch::dontSendNotification)
    {
        slot (slotIndex).addParameter (m, parameter, parameter == AutomatedModule::Gain ? "Gain" : "Pan", { 0.0, 1.0 },
                                       readOnly, {}, false, n);
    }

    // The (module id, parameter index) of every entry of the slot.
    std::vector<std::pair<juce::String, int>> entries (int slotIndex)
    {
        std::vector<std::pair<juce::String, int>> e;

        for (int i = 0; i < slot (slotIndex).getNumParameters(); ++i)
            e.emplace_back (slot (slotIndex).getParameter (i)->getModuleId(), slot (slotIndex).getParameter (i)->getParameterIndex());

        return e;
    }

    juce::Array<AutomatedModule*> modules;
};

juce::ValueTree entryTree (const juce::String& id, int parameter, const juce::String& name, double low, double high,
                           bool inverted, bool readOnly)
{
    juce::ValueTree v ("controlled_parameter");
    v.setProperty ("id", id, nullptr);
    v.setProperty ("parameter", parameter, nullptr);
    v.setProperty ("parameter_name", name, nullptr);
    v.setProperty ("low", low, nullptr);
    v.setProperty ("high", high, nullptr);
    v.setProperty ("inverted", inverted, nullptr);
    v.setProperty ("readonly", readOnly, nullptr);
    return v;
}

//==============================================================================
// One slot with four entries: A's gain over 0.2 ... 0.8, B's gain the same
// inverted, C's gain read-only over the whole range and an entry whose
// module no longer exists. The slot stores what it drives, limited to
// 0 ... 127.
TEST (MacroSlots, DriveTheirEntriesThroughTheirRanges)
{
    MacroFixture f;
    auto [a, b, c] = std::make_tuple (f.modules[0], f.modules[1], f.modules[2]);

    juce::ValueTree stored ("macro");
    stored.addChild (entryTree ("A", AutomatedModule::Gain, "Gain", 0.2, 0.8, false, false), -1, nullptr);
    stored.addChild (entryTree ("B", AutomatedModule::Gain, "Gain", 0.2, 0.8, true, false), -1, nullptr);
    stored.addChild (entryTree ("C", AutomatedModule::Gain, "Gain", 0.0, 1.0, false, true), -1, nullptr);
    stored.addChild (entryTree ("Gone", AutomatedModule::Gain, "Gain", 0.0, 1.0, false, false), -1, nullptr);

    auto& slot = f.slot (0);
    slot.restoreFromValueTree (stored);
    ASSERT_EQ (slot.getNumParameters(), 4);
    EXPECT_EQ (slot.getParameter (3)->getProcessor(), nullptr);

    HeardAttributes writableHeard (f.mc, *a, dispatch::sendNotificationSync);
    HeardAttributes readOnlyHeard (f.mc, *c, dispatch::sendNotificationSync);

    struct Case
    {
        float value, stored, a, b, c;
    };

    const Case cases[] = {
        { 0.0f, 0.0f, 0.2f, 0.8f, 0.0f },
        { 63.5f, 63.5f, 0.5f, 0.5f, 0.5f },
        { 127.0f, 127.0f, 0.8f, 0.2f, 1.0f },
        { 300.0f, 127.0f, 0.8f, 0.2f, 1.0f },
        { -5.0f, 0.0f, 0.2f, 0.8f, 0.0f },
    };

    for (const auto& k : cases)
    {
        const auto heardBefore = readOnlyHeard.heard.size();
        slot.setValue (k.value);

        EXPECT_EQ (slot.getCurrentValue(), k.stored) << k.value;
        EXPECT_NEAR (a->getAttribute (AutomatedModule::Gain), k.a, 1.0e-6f) << k.value;
        EXPECT_NEAR (b->getAttribute (AutomatedModule::Gain), k.b, 1.0e-6f) << k.value;
        EXPECT_NEAR (c->getAttribute (AutomatedModule::Gain), k.c, 1.0e-6f) << k.value;

        // Heard before setValue returned: the read-only entry's module at
        // once, the writable one's not at all.
        EXPECT_EQ (readOnlyHeard.heard.size(), heardBefore + 1) << k.value;
        EXPECT_TRUE (writableHeard.heard.empty()) << k.value;
    }

    // The gone module's entry stays in the slot, and is not written.
    EXPECT_EQ (slot.getNumParameters(), 4);
    EXPECT_EQ (slot.exportAsValueTree().getNumChildren(), 3);
}

//==============================================================================
// Entries that name a custom automation slot call it; the lookups tell them
// from attribute entries.
TEST (MacroSlots, CustomAutomationEntriesCallTheirSlots)
{
    MacroFixture f (true);
    ASSERT_TRUE (f.presets().setCustomAutomationList (f.makeSlots (R"([
        {"ID": "Drive", "min": 0, "max": 1, "connections": [{"processorId": "Sine", "parameterId": "Gain"}]},
        {"ID": "Level", "min": 0, "max": 10, "connections": [{"processorId": "Sine", "parameterId": "Pan"}]}])")));

    auto& slot = f.slot (3);
    slot.addParameter (f.sine, 1, "Level", { 0.0, 10.0 }, false, {}, true, dispatch::dontSendNotification);
    slot.addParameter (f.sine, 5, "Beyond", { 0.0, 1.0 }, false, {}, true, dispatch::dontSendNotification);
    slot.getParameter (0)->setMacroRangeEnd (8.0);

    const auto gainCalls = f.sine->getCalls (AutomatedModule::Gain);
    slot.setValue (127.0f);
    EXPECT_EQ (f.presets().findCustomAutomation (1)->getLastValue(), 8.0f);
    EXPECT_EQ (f.sine->getAttribute (AutomatedModule::Pan), 8.0f) << "through the slot's connection";
    EXPECT_EQ (f.sine->getCalls (AutomatedModule::Gain), gainCalls) << "index 5 names no slot; slot 0 is not called";

    slot.setValue (63.5f);
    EXPECT_EQ (f.sine->getAttribute (AutomatedModule::Pan), 4.0f);

    // The attribute lookup ignores the entry of the same module and index.
    EXPECT_EQ (f.macros().getMacroIndexForControl (f.sine, 1), -1);
    f.add (5, f.sine, AutomatedModule::Pan);
    f.add (2, f.sine, AutomatedModule::Pan);
    EXPECT_EQ (f.macros().getMacroIndexForControl (f.sine, 1), 2);

    EXPECT_EQ (f.macros().getMacroControlIndexForCustomAutomation ("Level"), 3);
    EXPECT_EQ (f.macros().getMacroControlIndexForCustomAutomation ("Drive"), -1) << "no slot holds it";
    EXPECT_EQ (f.macros().getMacroControlIndexForCustomAutomation ("Beyond"), -1) << "its index is beyond the list";

    // Removal by the slot id takes the custom-automation entry of that
    // slot; an attribute entry of the same module is left.
    EXPECT_FALSE (slot.removeParameter ("Drive", nullptr, dispatch::dontSendNotification));
    EXPECT_TRUE (slot.removeParameter ("Level", nullptr, dispatch::dontSendNotification));
    ASSERT_EQ (slot.getNumParameters(), 1);
    EXPECT_EQ (slot.getParameter (0)->getParameterName(), "Beyond");
    EXPECT_EQ (f.macros().getMacroControlIndexForCustomAutomation ("Level"), -1);
}

// A stored entry whose index no longer names its attribute is repaired by
// name: the custom automation slot of that name while there are such slots,
// else the first attribute of that name, else the index stays.
TEST (MacroSlots, StoredEntriesAreRepairedByName)
{
    struct Case
    {
        bool withSlots;
        const char* name;
        int index;
        bool customAutomation;
    };

    for (const auto& k : { Case { true, "Level", 1, true }, Case { true, "Pan", 1, false }, Case { false, "Level", 0, false },
                           Case { false, "Pan", 1, false }, Case { true, "Nothing", 0, false } })
    {
        MacroFixture f (true);

        if (k.withSlots)
            ASSERT_TRUE (f.presets().setCustomAutomationList (f.makeSlots (R"([{"ID": "Drive"}, {"ID": "Level"}])")));

        juce::ValueTree stored ("macro");
        stored.addChild (entryTree ("Sine", 0, k.name, 0.0, 1.0, false, false), -1, nullptr);
        f.slot (0).restoreFromValueTree (stored);

        ASSERT_EQ (f.slot (0).getNumParameters(), 1);
        EXPECT_EQ (f.slot (0).getParameter (0)->getParameterIndex(), k.index) << k.name << " " << k.withSlots;
        EXPECT_EQ (f.slot (0).getParameter (0)->isCustomAutomation(), k.customAutomation) << k.name << " " << k.withSlots;
    }
}

//==============================================================================
TEST (MacroSlots, AnAssignedAttributeIsHeldByOneSlot)
{
    MacroFixture f;
    auto* a = f.modules[0];
    auto* b = f.modules[1];
    HeardConnections heard (f.macros());

    f.add (2, b, AutomatedModule::Gain);
    f.add (2, a, AutomatedModule::Gain);
    ASSERT_TRUE (f.slot (2).hasParameter (a, AutomatedModule::Gain));
    EXPECT_FALSE (f.slot (2).hasParameter (a, AutomatedModule::Pan));
    EXPECT_FALSE (f.slot (2).hasParameter (f.modules[2], AutomatedModule::Gain));

    // Slot 2 to slot 5: it leaves slot 2 (another module's attribute of the
    // same name stays) and is read-only in slot 5; announced at once.
    f.macros().addControlledParameter (5, "A", AutomatedModule::Gain, "Gain", {}, { 0.0, 1.0 });
    EXPECT_EQ (f.entries (2), (std::vector<std::pair<juce::String, int>> { { "B", 0 } }));
    EXPECT_EQ (f.entries (5), (std::vector<std::pair<juce::String, int>> { { "A", 0 } }));
    EXPECT_TRUE (f.slot (5).getParameter (0)->isReadOnly());
    EXPECT_EQ (heard.heard, (std::vector<Change> { { 2, a, 0, false }, { 5, a, 0, true } }));

    // Into the slot that holds it: removed and added again.
    heard.heard.clear();
    f.macros().addControlledParameter (5, "A", AutomatedModule::Gain, "Gain", {}, { 0.0, 1.0 });
    EXPECT_EQ (f.slot (5).getNumParameters(), 1);
    EXPECT_EQ (heard.heard, (std::vector<Change> { { 5, a, 0, false }, { 5, a, 0, true } }));

    // An unknown module changes nothing.
    f.macros().addControlledParameter (1, "Nobody", AutomatedModule::Gain, "Gain", {}, { 0.0, 1.0 });
    EXPECT_EQ (f.slot (1).getNumParameters(), 0);
    EXPECT_EQ (f.entries (5).size(), 1u);
}

// Assigning an attribute takes out the attribute entries of that module and
// index only: a custom-automation entry whose slot index equals the
// attribute's index, or whose slot id is the attribute's name, stays.
TEST (MacroSlots, AnAssignedAttributeLeavesTheCustomAutomationEntries)
{
    MacroFixture f (true);
    ASSERT_TRUE (f.presets().setCustomAutomationList (f.makeSlots (R"([{"ID": "Drive"}, {"ID": "Pan"}])")));

    f.slot (3).addParameter (f.sine, 1, "Pan", { 0.0, 1.0 }, false, {}, true, dispatch::dontSendNotification);
    f.add (3, f.sine, AutomatedModule::Pan);

    f.macros().addControlledParameter (5, "Sine", AutomatedModule::Pan, "Pan", {}, { 0.0, 1.0 });

    ASSERT_EQ (f.slot (3).getNumParameters(), 1) << "the attribute entry alone leaves slot 3";
    EXPECT_TRUE (f.slot (3).getParameter (0)->isCustomAutomation());
    EXPECT_EQ (f.macros().getMacroControlIndexForCustomAutomation ("Pan"), 3);
    ASSERT_EQ (f.slot (5).getNumParameters(), 1);
    EXPECT_FALSE (f.slot (5).getParameter (0)->isCustomAutomation());
    EXPECT_EQ (f.macros().getMacroIndexForControl (f.sine, AutomatedModule::Pan), 5);
}

// With the macro exclusive mode a slot keeps its first entry beside the
// one it gains; the others leave, announced later on the message thread.
TEST (MacroSlots, TheExclusiveModeKeepsTheFirstEntryAndTheNewOne)
{
    MacroFixture f;
    f.add (0, f.modules[0], AutomatedModule::Gain);
    f.add (0, f.modules[1], AutomatedModule::Gain);
    f.add (0, f.modules[2], AutomatedModule::Gain);

    HeardConnections heard (f.macros());
    f.mc.setMacroExclusiveMode (true);
    f.add (0, f.modules[0], AutomatedModule::Pan, false, dispatch::sendNotificationSync);

    EXPECT_EQ (f.entries (0), (std::vector<std::pair<juce::String, int>> { { "A", 0 }, { "A", 1 } }));
    EXPECT_EQ (heard.heard, (std::vector<Change> { { 0, f.modules[0], 1, true } })) << "the removals are posted";

    EXPECT_TRUE (pumpUntil ([&] { return heard.heard.size() == 3; }));
    EXPECT_EQ (heard.heard[1], (Change { 0, f.modules[1], 0, false }));
    EXPECT_EQ (heard.heard[2], (Change { 0, f.modules[2], 0, false }));
}

TEST (MacroSlots, EntriesAreRemovedByNamePositionAndModule)
{
    MacroFixture f;
    auto* a = f.modules[0];
    auto* b = f.modules[1];

    // By exact name and, when given, module.
    f.add (1, a, AutomatedModule::Gain);
    f.add (1, b, AutomatedModule::Gain);
    EXPECT_FALSE (f.slot (1).removeParameter ("gain", nullptr, dispatch::dontSendNotification));
    EXPECT_FALSE (f.slot (1).removeParameter ("Gain", f.modules[2], dispatch::dontSendNotification));
    EXPECT_TRUE (f.slot (1).removeParameter ("Gain", b, dispatch::dontSendNotification));
    EXPECT_TRUE (f.slot (1).removeParameter ("Gain", nullptr, dispatch::dontSendNotification));
    EXPECT_EQ (f.slot (1).getNumParameters(), 0);

    // By position: entries 0 and 2 of four entries of one module.
    struct Others : public Processor::OtherListener
    {
        using OtherListener::OtherListener;
        void otherChange (Processor*) override { ++calls; }
        int calls = 0;
    } others (a, 1);

    for (int i = 0; i < 4; ++i)
        f.slot (2).addParameter (a, i % 2, "E" + juce::String (i), { 0.0, 1.0 }, false, {}, false, dispatch::dontSendNotification);

    HeardConnections heard (f.macros());
    f.slot (2).removeParametersByIndex ({ 0, 2 }, dispatch::sendNotificationSync);

    ASSERT_EQ (f.slot (2).getNumParameters(), 2);
    EXPECT_EQ (f.slot (2).getParameter (0)->getParameterName(), "E1");
    EXPECT_EQ (f.slot (2).getParameter (1)->getParameterName(), "E3");
    EXPECT_EQ (heard.heard, (std::vector<Change> { { 2, a, 0, false }, { 2, a, 0, false } }));
    EXPECT_TRUE (pumpUntil ([&] { return others.calls > 0; })) << "the module's \"other\" slot 1";

    // A position outside the list removes nothing.
    EXPECT_FALSE (f.slot (2).removeParameterAt (9, dispatch::sendNotificationSync));
    EXPECT_TRUE (f.slot (2).removeParameterAt (1, dispatch::sendNotificationSync));
    EXPECT_EQ (f.slot (2).getParameter (0)->getParameterName(), "E1");
    EXPECT_EQ (heard.heard.size(), 3u);
}

//==============================================================================
// The kinds of connection message: none sends nothing, synchronous reaches
// every live listener in registration order before the call returns,
// asynchronous arrives on the message thread and is dropped when the
// broadcaster or the module is gone by then.
TEST (MacroSlots, ConnectionMessagesFollowTheirKind)
{
    auto f = std::make_unique<MacroFixture>();
    auto* a = f->modules[0];

    std::vector<int> order;
    HeardConnections first (f->macros()), second (f->macros());

    // A listener deleted without leaving the list is skipped.
    auto dying = std::make_unique<Ordered> (order, 0);
    f->macros().addMacroConnectionListener (dying.get());
    dying.reset();

    f->macros().sendMacroConnectionChangeMessage (1, a, 0, true, dispatch::dontSendNotification);
    f->macros().sendMacroConnectionChangeMessage (1, a, 0, true, dispatch::sendNotificationSync);
    EXPECT_EQ (first.heard, (std::vector<Change> { { 1, a, 0, true } }));
    EXPECT_EQ (second.heard, first.heard);

    EXPECT_TRUE (order.empty());

    // Registration order: the first listener hears before the second.
    Ordered one (order, 1), two (order, 2);

    f->macros().addMacroConnectionListener (&one);
    f->macros().addMacroConnectionListener (&two);
    f->macros().sendMacroConnectionChangeMessage (2, a, 1, false, dispatch::sendNotification);
    EXPECT_EQ (order, (std::vector<int> { 1, 2 }));
    f->macros().removeMacroConnectionListener (&one);
    f->macros().removeMacroConnectionListener (&two);

    // Asynchronous: later, on the message thread.
    first.heard.clear();
    f->macros().sendMacroConnectionChangeMessage (3, a, 1, true, dispatch::sendNotificationAsync);
    EXPECT_TRUE (first.heard.empty());
    EXPECT_TRUE (pumpUntil ([&] { return first.heard.size() == 1; }));
    EXPECT_EQ (first.heard[0], (Change { 3, a, 1, true }));

    // A module that is gone by then: dropped.
    auto* doomed = f->modules[2];
    f->macros().sendMacroConnectionChangeMessage (4, doomed, 0, true, dispatch::sendNotificationAsync);
    f->mc.getRoot().getHandler()->remove (doomed, true);
    pumpFor (50);
    EXPECT_EQ (first.heard.size(), 1u);

    // All connections at once: nothing to post without entries, else one
    // call that tells each listener every entry.
    first.heard.clear();
    second.heard.clear();
    f->macros().sendMacroConnectionChangeMessageForAll (true);
    pumpFor (50);
    EXPECT_TRUE (first.heard.empty());

    f->add (0, a, AutomatedModule::Gain);
    f->add (6, f->modules[1], AutomatedModule::Pan);
    f->macros().sendMacroConnectionChangeMessageForAll (false);
    EXPECT_TRUE (first.heard.empty());
    EXPECT_TRUE (pumpUntil ([&] { return first.heard.size() == 2 && second.heard.size() == 2; }));
    EXPECT_EQ (first.heard, (std::vector<Change> { { 0, a, 0, false }, { 6, f->modules[1], 1, false } }));
    EXPECT_EQ (second.heard, first.heard);

    // A broadcaster that is gone by then: dropped (the posted call finds
    // no broadcaster, and the listeners still alive hear nothing).
    f->macros().sendMacroConnectionChangeMessage (1, a, 0, true, dispatch::sendNotificationAsync);
    const auto stillHeard = first.heard.size();
    f.reset();
    pumpFor (50);
    EXPECT_EQ (first.heard.size(), stillHeard);
}

//==============================================================================
TEST (MacroSlots, ClearingGivesTheSlotsTheirFreshState)
{
    for (const bool frontEnd : { false, true })
    {
        MacroFixture f;
        f.mc.setMacroControlsInFrontEnd (frontEnd);

        for (int i = 0; i < Broadcaster::numMacroControls; ++i)
        {
            f.slot (i).setMacroName ("Named " + juce::String (i));
            f.slot (i).setMidiController (20 + i);
            f.add (i, f.modules[0], AutomatedModule::Gain);
            f.slot (i).setValue (100.0f);
        }

        HeardConnections heard (f.macros());
        f.macros().clearData (3);

        auto& three = f.slot (3);
        EXPECT_EQ (three.getMacroName(), frontEnd ? "Named 3" : "Macro 4");
        EXPECT_EQ (three.getCurrentValue(), 0.0f);
        EXPECT_EQ (three.getMidiController(), -1);
        EXPECT_EQ (three.getNumParameters(), 0);
        EXPECT_EQ (f.slot (2).getNumParameters(), 1);
        EXPECT_TRUE (pumpUntil ([&] { return heard.heard.size() == 1; }));
        EXPECT_EQ (heard.heard[0], (Change { 3, f.modules[0], 0, false }));

        f.macros().clearAllMacroControls();

        for (int i = 0; i < Broadcaster::numMacroControls; ++i)
        {
            EXPECT_EQ (f.slot (i).getMacroName(), frontEnd ? "Named " + juce::String (i) : "Macro " + juce::String (i + 1));
            EXPECT_EQ (f.slot (i).getNumParameters(), 0) << i;
            EXPECT_EQ (f.slot (i).getMidiController(), -1) << i;
        }
    }
}

// Stored values: ten "macro" children set the eight slots and their
// entries; a value that is no number, or beyond the range, gives 0 or 127.
TEST (MacroSlots, StoredValuesAreAppliedWithinTheRange)
{
    MacroFixture f;
    auto* a = f.modules[0];

    for (int i = 0; i < Broadcaster::numMacroControls; ++i)
        f.slot (i).addParameter (a, i % 2, "E", { 0.0, 127.0 }, false, {}, false, dispatch::dontSendNotification);

    juce::ValueTree preset ("Preset"), macros ("macro_controls");

    for (int i = 0; i < 10; ++i)
    {
        juce::ValueTree m ("macro");
        m.setProperty ("value", 10 * (i + 1), nullptr);
        macros.addChild (m, -1, nullptr);
    }

    preset.addChild (macros, -1, nullptr);
    f.macros().loadMacroValuesFromValueTree (preset);

    for (int i = 0; i < Broadcaster::numMacroControls; ++i)
        EXPECT_EQ (f.slot (i).getCurrentValue(), 10.0f * (float) (i + 1)) << i;

    EXPECT_EQ (a->getAttribute (0), 70.0f) << "the last slot on Gain";
    EXPECT_EQ (a->getAttribute (1), 80.0f) << "the last slot on Pan";

    struct Case
    {
        juce::var value;
        float expected;
    };

    for (const auto& k : { Case { "abc", 0.0f }, Case { std::numeric_limits<double>::quiet_NaN(), 0.0f }, Case { 1.0e300, 127.0f },
                           Case { -1.0e300, 0.0f }, Case { "64.5", 64.5f } })
    {
        macros.getChild (0).setProperty ("value", k.value, nullptr);

        // Through the values alone and through a whole restore.
        f.macros().loadMacroValuesFromValueTree (preset);
        EXPECT_EQ (f.slot (0).getCurrentValue(), k.expected) << k.value.toString();

        auto restored = preset.createCopy();
        restored.getChild (0).getChild (0).addChild (entryTree ("A", 0, "Gain", 0.0, 1.0, false, false), -1, nullptr);
        f.macros().loadMacrosFromValueTree (restored);
        EXPECT_EQ (f.slot (0).getCurrentValue(), k.expected) << k.value.toString();
        EXPECT_TRUE (std::isfinite (a->getAttribute (0)));
        EXPECT_EQ (a->getAttribute (0), k.expected / 127.0f) << k.value.toString();
    }
}

// A whole restore announces the old connections as removed and the new ones
// as added, and applies every slot's value to its new entries; fewer
// children leave the other slots as they were.
TEST (MacroSlots, ARestoreAnnouncesTheOldAndTheNewConnections)
{
    MacroFixture f;
    auto* a = f.modules[0];
    auto* b = f.modules[1];

    f.add (0, a, AutomatedModule::Gain);
    f.add (4, b, AutomatedModule::Pan);
    f.slot (4).setValue (127.0f);

    juce::ValueTree preset ("Preset"), macros ("macro_controls");
    juce::ValueTree m ("macro");
    m.setProperty ("value", 63.5, nullptr);
    m.addChild (entryTree ("B", 0, "Gain", 0.0, 1.0, false, false), -1, nullptr);
    macros.addChild (m, -1, nullptr);
    preset.addChild (macros, -1, nullptr);

    HeardConnections heard (f.macros());
    f.macros().loadMacrosFromValueTree (preset);

    EXPECT_EQ (f.entries (0), (std::vector<std::pair<juce::String, int>> { { "B", 0 } }));
    EXPECT_EQ (f.entries (4), (std::vector<std::pair<juce::String, int>> { { "B", 1 } })) << "not restored: kept";
    EXPECT_EQ (b->getAttribute (AutomatedModule::Gain), 0.5f);
    EXPECT_EQ (b->getAttribute (AutomatedModule::Pan), 1.0f);

    EXPECT_TRUE (pumpUntil ([&] { return heard.heard.size() == 4; }));
    EXPECT_EQ (heard.heard, (std::vector<Change> { { 0, a, 0, false }, { 4, b, 1, false }, { 0, b, 0, true }, { 4, b, 1, true } }));
}

} // namespace
} // namespace vantor::test
