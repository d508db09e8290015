// The MIDI control nodes: "midi" (a modulation node whose mode turns note
// events into values) and "midi_cc" (a cable node following a controller,
// the pitch wheel, aftertouch or note velocities), as plain objects fed
// with engine events and inside networks.

#include "nodes/control/MidiNodes.h"
#include "tests/nodes/control/ControlTestSupport.h"

#include <gtest/gtest.h>

using namespace nodalis;
using namespace nodalis::test;
using Type = vantor::VantorEvent::Type;

namespace
{
using MidiNode = control::midi<midi_logic::dynamic>;
using MidiCC = control::midi_cc<holder>;

struct Ev
{
    Type type;
    int number, value;
};

vantor::VantorEvent make (const Ev& e)
{
    if (e.type == Type::PitchBend)
    {
        vantor::VantorEvent p (Type::PitchBend, 0, 0, 1);
        p.setPitchWheelValue (e.value);
        return p;
    }

    return vantor::VantorEvent (e.type, (std::uint8_t) e.number, (std::uint8_t) e.value, 1);
}

// What "midi" sends for the events, one modulation query after each.
std::vector<double> feed (MidiNode& n, std::initializer_list<Ev> events)
{
    std::vector<double> sent;

    for (const auto& e : events)
    {
        auto ev = make (e);
        n.handleEvent (ev);
        double v = -1.0;

        if (n.handleModulation (v) > 0)
            sent.push_back (v);
    }

    return sent;
}

void expectNear (const std::vector<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-6) << "value " << i;
}
} // namespace

//==============================================================================
TEST (MidiNode, ModesTurnNoteEventsIntoValues)
{
    struct Case
    {
        const char* mode;
        std::vector<Ev> events;
        std::vector<double> sent;
    };

    const std::vector<Case> cases {
        // A second note-on while the first is held still gives 1: nothing.
        { "Gate", { { Type::NoteOn, 60, 100 }, { Type::NoteOn, 64, 90 }, { Type::NoteOff, 60, 0 }, { Type::Controller, 1, 64 } }, { 1.0, 0.0 } },
        { "Velocity", { { Type::NoteOn, 60, 127 }, { Type::NoteOn, 60, 64 }, { Type::NoteOff, 60, 10 } }, { 1.0, 0.503937 } },
        { "NoteNumber", { { Type::NoteOn, 60, 100 }, { Type::NoteOff, 72, 0 }, { Type::NoteOn, 60, 1 } }, { 0.472441 } },
        { "Frequency", { { Type::NoteOn, 69, 100 } }, { 0.022 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        NodeTypeRegistry::Holder registry;
        MidiNode n;
        n.mType.setMode ("Value", juce::String (c.mode));
        std::vector<double> sent;

        for (const auto& e : c.events)
            for (auto v : feed (n, { e }))
                sent.push_back (v);

        expectNear (sent, c.sent);
    }

    // An unknown text keeps the mode; reset drops a pending value.
    NodeTypeRegistry::Holder registry;
    MidiNode n;
    n.mType.setMode ("Value", juce::String ("NoteNumber"));
    n.mType.setMode ("Value", juce::String ("NoSuchMode"));
    EXPECT_EQ (n.mType.getModeIndex(), midi_logic::dynamic::NoteNumber);

    auto ev = make ({ Type::NoteOn, 127, 100 });
    n.handleEvent (ev);
    n.reset();
    double v = -1.0;
    EXPECT_EQ (n.handleModulation (v), 0);
    EXPECT_EQ (n.mType.getLastValue(), 1.0f);
    EXPECT_TRUE (n.mType.takeChanged());

    // The first event after the reset is sent, also with the value the
    // dropped one had (a new voice starts from it); the next equal one not.
    expectNear (feed (n, { { Type::NoteOn, 127, 100 }, { Type::NoteOn, 127, 90 } }), { 1.0 });

    // So is the first event of a new node, even a 0.
    {
        MidiNode fresh;
        fresh.mType.setMode ("Value", juce::String ("Gate"));
        expectNear (feed (fresh, { { Type::NoteOff, 60, 0 } }), { 0.0 });
    }

    // Random: note-ons give values in [0, 1).
    n.mType.setMode ("Value", juce::String ("Random"));
    std::vector<double> randoms;

    for (int i = 0; i < 20; ++i)
        for (auto r : feed (n, { { Type::NoteOn, 60, 100 }, { Type::NoteOff, 60, 0 } }))
            randoms.push_back (r);

    EXPECT_GE (randoms.size(), 19u);

    for (auto r : randoms)
    {
        EXPECT_GE (r, 0.0);
        EXPECT_LT (r, 1.0);
    }
}

TEST (MidiCCNode, FollowsTheChosenEventKind)
{
    struct Case
    {
        double ccNumber;
        std::vector<Ev> events;
        std::vector<double> sent;
    };

    const std::vector<Case> cases {
        { 64, { { Type::Controller, 64, 127 }, { Type::Controller, 1, 64 }, { Type::NoteOn, 64, 100 }, { Type::Controller, 64, 127 } }, { 1.0, 1.0 } },
        { 128, { { Type::PitchBend, 0, 8192 }, { Type::Controller, 1, 64 }, { Type::PitchBend, 0, 0 } }, { 0.5, 0.0 } },
        { 129, { { Type::Aftertouch, 127, 0 }, { Type::Controller, 129, 10 } }, { 1.0 } },
        { 130, { { Type::NoteOn, 60, 127 }, { Type::NoteOff, 60, 64 } }, { 1.0 } },
        { 131, { { Type::NoteOn, 60, 127 }, { Type::NoteOff, 60, 64 } }, { 64.0 / 127.0 } },
        // Rounded halves to even: 7.5 follows 8, 6.5 follows 6.
        { 7.5, { { Type::Controller, 7, 127 }, { Type::Controller, 8, 127 } }, { 1.0 } },
        { 6.5, { { Type::Controller, 7, 127 }, { Type::Controller, 6, 127 } }, { 1.0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ccNumber);
        ControlProbe<MidiCC> p;
        p.set ("CCNumber", c.ccNumber);

        for (const auto& e : c.events)
        {
            auto ev = make (e);
            p.node->handleEvent (ev);
        }

        expectNear (p.take(), c.sent);
    }

    // "DefaultValue" is sent at once; "EnableMPE" changes nothing.
    ControlProbe<MidiCC> p;
    p.set ("CCNumber", 1.0);
    p.set ("DefaultValue", 0.25);
    expectNear (p.take(), { 0.25 });
    p.set ("EnableMPE", 1.0);
    EXPECT_TRUE (p.node->isMpeEnabled());
    auto ev = make ({ Type::Controller, 1, 127 });
    p.node->handleEvent (ev);
    expectNear (p.take(), { 1.0 });
    p.set ("CCNumber", std::numeric_limits<double>::quiet_NaN());
    p.set ("CCNumber", 1000.0);
    EXPECT_EQ (p.node->getControllerNumber(), 131) << "kept in its range";

    // The value names stored networks expect.
    ParameterDataList declared;
    p.node->createParameters (declared);
    ASSERT_EQ (declared.size(), 3);
    const auto names = declared[0].valueNames;
    ASSERT_EQ (names.size(), 132);
    EXPECT_EQ (names[0], "CC 0");
    EXPECT_EQ (names[1], "Modwheel");
    EXPECT_EQ (names[64], "Sustain");
    EXPECT_EQ (names[127], "CC 127");
    EXPECT_EQ (names[131], "Release");
    EXPECT_EQ (declared[1].valueNames, juce::StringArray ({ "On", "Off" }));
    EXPECT_EQ (declared[0].defaultValue, 1.0f);
}

//==============================================================================
TEST (MidiNode, NetworksCreateTheNodesAndRefuseMidiWhereNoEventsArrive)
{
    for (const auto* type : { "midi", "midi_cc" })
    {
        SCOPED_TRACE (type);
        EnvelopeNetwork net ({ node ("m", juce::String ("control.") + type) }, true);
        ASSERT_NE (net["m"], nullptr);
        EXPECT_FALSE (net["m"]->isPolyphonic());

        if (juce::String (type) == "midi_cc")
            EXPECT_TRUE (NodeTypeRegistry::hasProperty ("midi_cc", "IsControlNode"));
    }

    EnvelopeNetwork net ({ node ("m", "control.midi") }, true);
    EXPECT_NE (dynamic_cast<InterpretedModNode*> (net["m"]), nullptr);
    EXPECT_TRUE (net["m"]->isProcessingEvents());
    EXPECT_EQ (net["m"]->getNodeDescription(), juce::String ("Create a modulation signal from MIDI input"));
    EXPECT_FALSE (net->getErrorList().hasErrors()) << "a polyphonic network processes events";

    for (auto* property : { "HasModeTemplateArgument", "IsProcessingVantorEvent", "TemplateArgumentIsPolyphonic" })
        EXPECT_TRUE (NodeTypeRegistry::hasProperty ("midi", property)) << property;

    // Outside a MIDI chain of a monophonic network: error 1 at prepare.
    EnvelopeNetwork mono ({ node ("m", "control.midi") }, false);
    const auto errors = mono->getErrorList().getErrorsFor (mono["m"]);
    ASSERT_EQ (errors.size(), 1);
    EXPECT_EQ (errors[0].code, 1);
    EXPECT_TRUE (mono->getErrorList().getErrorMessageForNode (mono["m"]).contains ("Can't find suitable parent node"));

    EnvelopeNetwork chain ({ node ("c", "container.midichain", { node ("m", "control.midi") }) }, false);
    ASSERT_NE (chain["m"], nullptr);
    EXPECT_TRUE (chain->getErrorList().getErrorsFor (chain["m"]).isEmpty());

    // The stored "Mode" reaches the logic.
    auto& logic = chain.object<MidiNode> ("m").mType;
    logic.mode.storeValue ("Velocity", nullptr);
    EXPECT_EQ (logic.getModeIndex(), midi_logic::dynamic::Velocity);
}
