// The per-note value nodes of two networks on one routing manager, their
// refusals, and the public modulation slot.

#include "nodes/routing/EventDataNodes.h"
#include "nodes/generators/VantorModNodes.h"
#include "nodes/graph/DataWrapper.h"
#include "scripting/processors/JavascriptSynthesiser.h"
#include "tests/nodes/routing/RoutingNodeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nodalis::test
{

using routing::event_data_reader;
using routing::event_data_writer;

namespace
{
using vantor::VantorEvent;

// Only the event id differs between the notes of these tests. It is the key under which the writer
// stores a value and the reader looks for it.
VantorEvent noteOn (std::uint16_t id)
{
    VantorEvent e (VantorEvent::Type::NoteOn, 60, 100, 1);
    e.setEventId (id);
    return e;
}

// A writer in one polyphonic network and a reader in another, both on
// slot 3 of one controller's manager.
struct WriterAndReader
{
    // Both ends must stand on one slot before the first note-on, or the reader would look in a
    // slot the writer doesn't fill.
    WriterAndReader()
    {
        writerNet.setValue ("w", "SlotIndex", 3.0);
        readerNet.setValue ("r", "SlotIndex", 3.0);
    }

    // The 256-voice type matches the polyphonic setting of the network below. The two have to
    // change together.
    event_data_writer<256>& writer() { return writerNet.object<event_data_writer<256>> ("w"); }
    event_data_reader<256>& reader() { return readerNet.object<event_data_reader<256>> ("r"); }

    // The writer's note-on for a voice.
    void write (int voice, std::uint16_t id)
    {
        // The voice index is set by hand for the length of the call, since no synthesiser renders
        // here. Putting it back to -1 matters: later parameter changes are then made outside a
        // voice and not for the last one used.
        writerNet->getVoiceHandler().voiceIndex = voice;
        auto e = noteOn (id);
        writer().handleEvent (e);
        writerNet->getVoiceHandler().voiceIndex = -1;
    }

    // The reader's output for a voice (after an optional note-on).
    std::optional<double> read (int voice, std::uint16_t noteId = 0)
    {
        readerNet->getVoiceHandler().voiceIndex = voice;

        if (noteId != 0)
        {
            auto e = noteOn (noteId);
            reader().handleEvent (e);
        }

        // Whether something was sent is told by the return value and not by v, so a value of 0
        // that was sent stays distinct from nothing sent, which gives nullopt.
        double v = -1.0;
        const auto sent = reader().handleModulation (v);
        readerNet->getVoiceHandler().voiceIndex = -1;
        return sent > 0 ? std::optional<double> (v) : std::nullopt;
    }

    // Declared before the networks, so it is destroyed after them: both hold its address. Sharing
    // this controller is also what puts them on the same routing manager.
    vantor::test::TestMainController mc;
    RoutingNetwork writerNet { { routingNode ("w", "event_data_writer") }, { true, 2, 44100.0, 64, &mc, "a" } };
    RoutingNetwork readerNet { { routingNode ("r", "event_data_reader") }, { true, 2, 44100.0, 64, &mc, "b" } };
};
} // namespace

// The value travels from the writer's parameter into an entry for the note's event id, and the
// reader finds it through the id its own voice got at note-on. The voice numbers differ on purpose
// (0 writes, 2 reads), as the id and not the voice links the two.
TEST (EventDataNodes, AReaderSendsTheValueTheWriterStoredForItsVoicesNote)
{
    WriterAndReader f;
    // A node that refused to prepare would make the nullopt checks pass for the wrong reason, so
    // both error texts are ruled out first.
    ASSERT_TRUE (f.writerNet->getErrorList().getErrorMessageForNode (f.writerNet["w"]).isEmpty());
    ASSERT_TRUE (f.readerNet->getErrorList().getErrorMessageForNode (f.readerNet["r"]).isEmpty());

    f.writerNet.setValue ("w", "Value", 0.7);
    // 1030 lies 1024 above the note 6 used further down, and both ids land on the same entry.
    f.write (0, 1030);

    EXPECT_EQ (f.read (2), std::nullopt) << "a voice without a note-on";
    EXPECT_EQ (f.read (2, 1030), 0.7);
    EXPECT_EQ (f.read (2), 0.7) << "not static: on every block";

    // "Value" while the voice renders rewrites its note's entry.
    f.writerNet->getVoiceHandler().voiceIndex = 0;
    // No new note-on is sent: the writer remembers that voice 0 plays note 1030 and updates that
    // entry, which voice 2 then reads as 0.4.
    f.writer().setValue (0.4);
    f.writerNet->getVoiceHandler().voiceIndex = -1;
    EXPECT_EQ (f.read (2), 0.4);

    // Note 6 shares the entry of 1030: voices of 1030 read nothing then.
    f.writerNet.setValue ("w", "Value", 0.2);
    f.write (1, 6);
    // An entry keeps its note's id beside the value. Voice 2 still asks for 1030, finds 6 and
    // sends nothing, where a check by position alone would send 0.2.
    EXPECT_EQ (f.read (2), std::nullopt);
    EXPECT_EQ (f.read (3, 6), 0.2);

    // Another slot holds nothing for the note.
    f.readerNet.setValue ("r", "SlotIndex", 4.0);
    // Voice 3 still plays note 6, whose value stands in slot 3. Looking in slot 4 must not find
    // it.
    EXPECT_EQ (f.read (3), std::nullopt);
}

// In static mode a note-on arms one transfer: the first handleModulation afterwards sends and
// later ones stay silent until the next note-on.
TEST (EventDataNodes, AStaticReaderSendsOncePerNoteOn)
{
    WriterAndReader f;
    f.readerNet.setValue ("r", "Static", 1.0);
    f.writerNet.setValue ("w", "Value", 0.5);
    f.write (0, 77);

    EXPECT_EQ (f.read (1, 77), 0.5) << "sent as a float";
    EXPECT_EQ (f.read (1), std::nullopt);

    // A later write is heard at the next note-on only.
    f.writerNet.setValue ("w", "Value", 0.9);
    // The change to 0.9 was made outside a voice and no further note-on was written, yet the entry
    // of note 77 has it, as the next read shows. A static voice already started isn't told.
    EXPECT_EQ (f.read (1), std::nullopt);
    // Static values pass through a float, so the expectation is 0.9f widened to double, which
    // differs from 0.9. The 0.5 above is exact in both types and would not show this.
    EXPECT_EQ (f.read (1, 77), (double) 0.9f);
    EXPECT_EQ (f.read (4, 78), std::nullopt) << "a note nobody wrote";
}

// Fractions are cut off, so 3.9 gives slot 3. 16 goes to 0, but so does 20, which a plain
// remainder would put on 4, and -2 also ends on 0. The highest slot is 15.
TEST (EventDataNodes, SlotIndexesWrapAtSixteenAndTruncate)
{
    struct Case { double value; int slot; };
    const Case cases[] = { { 16.0, 0 }, { 3.9, 3 }, { 15.0, 15 }, { 20.0, 0 }, { -2.0, 0 } };

    for (const auto& c : cases)
    {
        // A fresh pair for each case, so a value left in a slot by an earlier case can't satisfy
        // the read.
        WriterAndReader f;
        f.writerNet.setValue ("w", "SlotIndex", c.value);
        EXPECT_EQ (f.writer().getSlotIndex(), c.slot) << c.value;

        f.writerNet.setValue ("w", "Value", 0.25);
        f.write (0, 500);
        // The reader is set to the expected slot directly. Getting 0.25 back shows that the writer
        // stores under that slot and doesn't merely report it.
        f.readerNet.setValue ("r", "SlotIndex", (double) c.slot);
        EXPECT_EQ (f.read (0, 500), 0.25) << c.value;
    }
}

// There are two separate refusals: code 1 when the node sits where no note events arrive, and code
// 26 when events would arrive but there is no manager to hold the slots. A refused node stays in
// the network and carries the error.
TEST (EventDataNodes, PrepareRefusesAPlaceWithoutEventsOrAManager)
{
    // A monophonic network: only a midichain lets events through.
    {
        RoutingNetwork net ({ routingNode ("w", "event_data_writer"), routingNode ("r", "event_data_reader") });

        for (auto* id : { "w", "r" })
        {
            EXPECT_EQ (net->getErrorList().getErrorsFor (net[id]).getFirst().code, 1) << id;
            EXPECT_EQ (net->getErrorList().getErrorMessageForNode (net[id]), juce::String (id) + " - Can't find suitable parent node");
        }

        // The same monophonic settings as above, but the writer is now inside a midichain. The
        // parent alone lifts the error.
        auto midi = node ("mc", "container.midichain", { routingNode ("w2", "event_data_writer") });
        RoutingNetwork inMidi ({ midi });
        EXPECT_TRUE (inMidi->getErrorList().getErrorsFor (inMidi["w2"]).isEmpty());
        EXPECT_NE (dynamic_cast<InterpretedNode*> (inMidi["w2"]), nullptr);
    }

    // No controller, no manager.
    TestOwner owner;
    auto root = node ("net", "container.chain", { routingNode ("r", "event_data_reader") });
    // Polyphonic, so the check for a suitable place passes and the missing manager is what gets
    // reported. The network takes the owner's address, so the owner is declared first and outlives
    // it.
    DspNetwork::Ptr n (new DspNetwork (&owner, networkTree ("net", root), true));
    n->setNumChannels (1);
    // The refusal belongs to preparation, so without this call there would be no error to read.
    n->prepareToPlay (44100.0, 64);
    auto* r = n->getNodeForId ("r");
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (n->getErrorList().getErrorsFor (r).getFirst().code, 26);
    EXPECT_EQ (n->getErrorList().getErrorMessageForNode (r), "r - No global routing manager present.");
}

// The flag works as a mailbox: a new value sets it, whoever reads it sets it back, and a repeated
// value must leave it alone so that the reader isn't woken for nothing.
TEST (PublicModNode, AChangedValueFlagsTheNetworksSlotOnce)
{
    RoutingNetwork net ({ routingNode ("p", "public_mod") });
    auto& slot = net->getPublicModulation();
    // Building the node may already have raised the flag. Starting from false makes the next true
    // belong to the parameter change.
    slot.changed = false;

    net.setValue ("p", "Value", 0.3);
    // exchange reads and resets in one step, so the check after the repeated 0.3 starts from false
    // again.
    EXPECT_TRUE (slot.changed.exchange (false));
    EXPECT_FLOAT_EQ (slot.value, 0.3f);

    net.setValue ("p", "Value", 0.3);
    EXPECT_FALSE (slot.changed.load()) << "the same value again";

    net.setValue ("p", "Value", 0.8);
    EXPECT_TRUE (slot.changed.load());
    EXPECT_FLOAT_EQ (slot.value, 0.8f);
}

} // namespace nodalis::test

namespace nodalis::test
{

// The six ids as trees build them, in both kinds of network, with their
// stored parameter values.
TEST (ModulationNodeCreation, TheSixIdsBuildFromTreesWithTheirStoredValues)
{
    NodeTypeRegistry::Holder registry;

    // One row per id with what its build should look like. The loop runs a row twice, in a
    // polyphonic and in a monophonic network.
    struct Case
    {
        const char* path;
        const char* description;
        // True where the id is wrapped as InterpretedModNode, which has a modulation output, and
        // false where a plain InterpretedNode is expected.
        bool modWrapper;
        // True for ids with a build for each kind of network, 256 voices or one, so that
        // isPolyphonic follows the network.
        bool pairedPolyphonic;
        std::vector<std::pair<const char*, double>> stored;
        std::vector<const char*> registryEntries;
    };

    const Case cases[] = {
        { "core.extra_mod", "", true, false, { { "Index", 1.0 } }, { "UncompileableNode" } },
        { "core.pitch_mod", "", true, false, {}, { "UncompileableNode" } },
        { "core.global_mod", "", true, false, { { "Index", 3.0 } }, { "UncompileableNode" } },
        { "routing.event_data_writer", "writes data to the event ID storage of the global routing manager", false, true,
          { { "SlotIndex", 5.0 }, { "Value", 0.25 } }, { "IsPolyphonic", "IsProcessingVantorEvent" } },
        { "routing.event_data_reader", "reads data that was written to the event ID storage of the global routing manager", true,
          true, { { "SlotIndex", 7.0 }, { "Static", 1.0 } }, { "IsPolyphonic", "IsProcessingVantorEvent" } },
        { "routing.public_mod", "Creates a modulation signal slot in the compiled node / nested network", false, false,
          { { "Value", 0.5 } }, { "IsPublicMod" } },
    };

    for (const auto& c : cases)
    {
        for (auto polyphonic : { true, false })
        {
            SCOPED_TRACE (juce::String (c.path) + (polyphonic ? " poly" : " mono"));

            auto t = node ("n", c.path);
            juce::ValueTree parameters (ids::Parameters);

            // The parameters are written into the tree before the network exists, so the values
            // have to arrive through node creation and not through a later change.
            for (const auto& [id, value] : c.stored)
            {
                juce::ValueTree p (ids::Parameter);
                p.setProperty (ids::ID, id, nullptr);
                p.setProperty ("Value", value, nullptr);
                parameters.appendChild (p, nullptr);
            }

            if (parameters.getNumChildren() > 0)
                t.appendChild (parameters, nullptr);

            // One controller per run: it gives the event nodes a routing manager and starts with
            // empty slots.
            vantor::test::TestMainController mc;
            RoutingNetwork net ({ t }, { polyphonic, 1, 44100.0, 64, &mc });
            auto* n = net["n"];
            ASSERT_NE (n, nullptr);

            // The two wrapper classes are separate, so one cast is expected to give null. The
            // opaque node is then taken from the other.
            auto* mod = dynamic_cast<InterpretedModNode*> (n);
            auto* plain = dynamic_cast<InterpretedNode*> (n);
            ASSERT_TRUE (mod != nullptr || plain != nullptr);
            auto& o = mod != nullptr ? mod->getOpaqueNode() : plain->getOpaqueNode();
            EXPECT_EQ (o.description, juce::String (c.description));
            EXPECT_EQ (dynamic_cast<InterpretedModNode*> (n) != nullptr, c.modWrapper);
            EXPECT_EQ (dynamic_cast<InterpretedNode*> (n) != nullptr, ! c.modWrapper);

            // The core ids have a single build that counts as polyphonic in both kinds of network.
            // The event nodes do so in the polyphonic one only, and public_mod in neither.
            const auto oneBuild = juce::String (c.path).startsWith ("core.");
            EXPECT_EQ (o.isPolyphonic(), oneBuild || (c.pairedPolyphonic && polyphonic));

            for (const auto& [id, value] : c.stored)
                EXPECT_DOUBLE_EQ (n->getParameterFromName (id)->getValue(), value) << id;

            // The stored values reached the objects, too.
            const juce::String path (c.path);

            using ExtraMod = wrap::data<core::extra_mod, data::dynamic::displaybuffer>;

            if (path == "core.extra_mod")
            {
                EXPECT_EQ (objectOf<ExtraMod> (n).getChainIndex(), (int) vantor::JavascriptSynthesiser::Extra2Chain);
            }
            else if (path == "routing.event_data_writer")
            {
                // The object's type differs with the network, 256 voices or one, so the request
                // has to name the build that was really made.
                EXPECT_EQ (polyphonic ? objectOf<event_data_writer<256>> (n).getSlotIndex() : objectOf<event_data_writer<1>> (n).getSlotIndex(), 5);
            }
            else if (path == "routing.event_data_reader")
            {
                if (polyphonic)
                    EXPECT_TRUE (objectOf<event_data_reader<256>> (n).staticMode && objectOf<event_data_reader<256>> (n).slotIndex == 7);
                else
                    EXPECT_TRUE (objectOf<event_data_reader<1>> (n).staticMode && objectOf<event_data_reader<1>> (n).slotIndex == 7);
            }
            else if (path == "routing.public_mod")
            {
                EXPECT_EQ (net->getPublicModulation().value.load(), 0.5f);
            }

            for (auto* property : c.registryEntries)
            {
                // The registry is keyed by the part after the dot, "extra_mod" for
                // "core.extra_mod".
                const auto nodeId = juce::String (c.path).fromFirstOccurrenceOf (".", false, false);
                const auto listed = NodeTypeRegistry::getNodeIds (property);
                // The ids are built over and over in this test, so a count of 1 shows that
                // repeated registration adds no second entry.
                EXPECT_EQ (std::count (listed.begin(), listed.end(), nodeId), 1) << property << " recorded once";
                EXPECT_TRUE (NodeTypeRegistry::hasProperty (nodeId, property)) << property;
            }
        }
    }

    // The stored values reached the objects.
    vantor::test::TestMainController mc;
    auto reader = routingNode ("r", "event_data_reader");
    RoutingNetwork net ({ reader }, { true, 1, 44100.0, 64, &mc });
    // Here the values are set on a finished node, the other way into the object besides the stored
    // tree.
    net.setValue ("r", "Static", 1.0);
    net.setValue ("r", "SlotIndex", 9.0);
    auto& r = net.object<event_data_reader<256>> ("r");
    EXPECT_TRUE (r.staticMode);
    EXPECT_EQ ((int) r.slotIndex, 9);
}

} // namespace nodalis::test
