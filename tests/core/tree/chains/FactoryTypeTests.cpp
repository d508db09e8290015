/*
 * Checks the module factories against hand-written tables of type ids, display names and
 * positions. allFactories() pairs a maker function with the rows its factory should list; the
 * table-driven tests build a fresh factory from each pair, compare its list with the rows and
 * create modules by position. Later tests cover lookup by id, constrainers that narrow what a
 * factory allows, and popup menus, which are numbered by position among the allowed types. A row's
 * index serves as list position, as the expected getTypeIndex() result and as the
 * createProcessor() argument, so inserting a row in the middle of a table shifts those after it.
 */
#include "core/tree/effects/MasterEffectProcessor.h"
#include "core/tree/effects/MonophonicEffectProcessor.h"
#include "core/tree/midi/MidiProcessor.h"
#include "core/tree/chains/ModuleFactoryTypes.h"
#include "core/tree/effects/VoiceEffectProcessor.h"
#include "tests/core/tree/TreeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vantor::test
{
namespace
{

// One expected entry of a factory's type list. Id and name are compared separately because they
// can differ by no more than spaces and case, as in "Hardcoded Timevariant Modulator" and
// "HardcodedTimeVariantModulator".
struct Row
{
    // Counted from 0 without gaps within one table. It is used directly as a position in the
    // factory's list, so it must stay below the list's size.
    int index;
    const char* typeId;
    const char* name;
};

using Rows = std::vector<Row>;

// These nine rows come first in the combined modulator list and so keep their indexes there.
const Rows voiceStartRows = {
    { 0, "Constant", "Constant" },
    { 1, "Velocity", "Velocity Modulator" },
    { 2, "KeyNumber", "Notenumber Modulator" },
    { 3, "Random", "Random Modulator" },
    { 4, "GlobalVoiceStartModulator", "Global Voice Start Modulator" },
    { 5, "GlobalStaticTimeVariantModulator", "Global Static Time Variant Modulator" },
    { 6, "ArrayModulator", "Array Modulator" },
    { 7, "ScriptVoiceStartModulator", "Script Voice Start Modulator" },
    { 8, "EventDataModulator", "Event Data Modulator" },
};

// In the combined modulator list these seven rows follow the nine voice start rows, so "LFO" moves
// from 0 to 9 and the last row from 6 to 15.
const Rows timeVariantRows = {
    { 0, "LFO", "LFO Modulator" },
    { 1, "MidiController", "Midi Controller" },
    { 2, "PitchWheel", "Pitch Wheel Modulator" },
    { 3, "MacroModulator", "Macro Control Modulator" },
    { 4, "GlobalTimeVariantModulator", "Global Time Variant Modulator" },
    { 5, "ScriptTimeVariantModulator", "Script Time Variant Modulator" },
    { 6, "Hardcoded Timevariant Modulator", "HardcodedTimeVariantModulator" },
};

// In the combined modulator list these rows start at 9 + 7 = 16, which puts "AHDSR" at 17 and
// "ScriptEnvelopeModulator" at 19.
const Rows envelopeRows = {
    { 0, "SimpleEnvelope", "Simple Envelope" },
    { 1, "AHDSR", "AHDSR Envelope" },
    { 2, "TableEnvelope", "Table Envelope" },
    { 3, "ScriptEnvelopeModulator", "Script Envelope Modulator" },
    { 4, "MPEModulator", "MPE Modulator" },
    { 5, "NodalisVoiceKiller", "Nodalis Voice Killer" },
    { 6, "GlobalEnvelopeModulator", "Global Envelope Modulator" },
    { 7, "EventDataEnvelope", "EventData Envelope" },
};

// Rows 0 to 3 are the MIDI factory's own types; rows 4 to 11 come from the built-in script
// factory. A script's index here is 4 plus its position there: "CC2Note" is at 3 in that list and
// at 7 in this one.
const Rows midiRows = {
    { 0, "ScriptProcessor", "Script Processor" },
    { 1, "Transposer", "Transposer" },
    { 2, "MidiPlayer", "MIDI Player" },
    { 3, "ChokeGroupProcessor", "Choke Group Processor" },
    { 4, "LegatoWithRetrigger", "Legato with Retrigger" },
    { 5, "CCSwapper", "CC Swapper" },
    { 6, "ReleaseTrigger", "Release Trigger" },
    { 7, "CC2Note", "MIDI CC to Note Generator" },
    { 8, "ChannelFilter", "MIDI Channel Filter" },
    { 9, "ChannelSetter", "MIDI Channel Setter" },
    { 10, "MidiMuter", "MidiMuter" },
    { 11, "Arpeggiator", "Arpeggiator" },
};

const Rows soundGeneratorRows = {
    { 0, "StreamingSampler", "Sampler" },
    { 1, "SineSynth", "Sine Wave Generator" },
    { 2, "SynthChain", "Container" },
    { 3, "GlobalModulatorContainer", "Global Modulator Container" },
    { 4, "WaveSynth", "Waveform Generator" },
    { 5, "Noise", "Noise Generator" },
    { 6, "WavetableSynth", "Wavetable Synthesiser" },
    { 7, "AudioLooper", "Audio Loop Player" },
    { 8, "SynthGroup", "Synthesiser Group" },
    { 9, "ScriptSynth", "Nodalis Synthesiser" },
    { 10, "MacroModulationSource", "Macro Modulation Source" },
    { 11, "SendContainer", "Send Container" },
    { 12, "SilentSynth", "Silent Synth" },
};

// Rows 22 and 23 have their spaces on opposite sides: 22 has them in the type id, 23 in the
// display name. The lookup test relies on row 22 being written this way round.
const Rows effectRows = {
    { 0, "PolyphonicFilter", "Filter" },
    { 1, "HarmonicFilter", "Harmonic Filter" },
    { 2, "HarmonicFilterMono", "Harmonic Filter Monophonic" },
    { 3, "CurveEq", "Zezozodezu EQ" },
    { 4, "StereoFX", "Stereo FX" },
    { 5, "SimpleReverb", "Simple Reverb" },
    { 6, "SimpleGain", "Simple Gain" },
    { 7, "Convolution", "Convolution Reverb" },
    { 8, "Delay", "Delay" },
    { 9, "Chorus", "Chorus" },
    { 10, "PhaseFX", "Phase FX" },
    { 11, "RouteFX", "Routing Matrix" },
    { 12, "SendFX", "Send Effect" },
    { 13, "Saturator", "Saturator" },
    { 14, "ScriptFX", "Script FX" },
    { 15, "PolyScriptFX", "Polyphonic Script FX" },
    { 16, "SlotFX", "Effect Slot" },
    { 17, "EmptyFX", "Empty" },
    { 18, "Dynamics", "Dynamics" },
    { 19, "Analyser", "Analyser" },
    { 20, "ShapeFX", "Shape FX" },
    { 21, "PolyshapeFX", "Polyshape FX" },
    { 22, "Hardcoded Master FX", "HardcodedMasterFX" },
    { 23, "HardcodedPolyphonicFX", "Hardcoded Polyphonic FX" },
    { 24, "MidiMetronome", "MidiMetronome" },
};

// Joins the tables in the order given and renumbers the rows, because each source table starts at
// 0 again while the combined factory has one continuous list.
Rows concat (std::initializer_list<const Rows*> lists)
{
    Rows r;

    // r.size() is read before the row is appended, so it is the new row's position: the first
    // envelope row is added when r holds 16 rows and gets index 16. Copying the two pointers is
    // enough, since they point to string literals.
    for (auto* l : lists)
        for (const auto& row : *l)
            r.push_back ({ (int) r.size(), row.typeId, row.name });

    return r;
}

// Ties a factory to the rows it must list. The name appears in failure messages and also selects
// the expected voice count in the creation test, so renaming "sound generator" changes what that
// test expects.
struct FactoryCase
{
    const char* name;
    // Builds a new factory for the given owner on each call, so a constrainer or a creation result
    // cannot carry over from one test to the next.
    std::function<std::unique_ptr<FactoryType> (Processor*)> make;
    Rows rows;
};

// The numeric arguments matter to the creation test: it expects 8 voices for polyphonic modulators
// and 256 for sound generators and voice effects. The concat() order must match the order in which
// the modulator chain factory lists its three parts.
std::vector<FactoryCase> allFactories()
{
    return {
        { "voice start", [] (Processor* o) { return std::make_unique<VoiceStartModulatorFactoryType> (8, 0, o); }, voiceStartRows },
        { "time variant", [] (Processor* o) { return std::make_unique<TimeVariantModulatorFactoryType> (0, o); }, timeVariantRows },
        { "envelope", [] (Processor* o) { return std::make_unique<EnvelopeModulatorFactoryType> (8, 0, o); }, envelopeRows },
        { "modulator chain", [] (Processor* o) { return std::make_unique<ModulatorChainFactoryType> (8, 1, o); },
          concat ({ &voiceStartRows, &timeVariantRows, &envelopeRows }) },
        { "MIDI", [] (Processor* o) { return std::make_unique<MidiProcessorFactoryType> (o); }, midiRows },
        { "sound generator", [] (Processor* o) { return std::make_unique<ModulatorSynthChainFactoryType> (256, o); }, soundGeneratorRows },
        { "effect", [] (Processor* o) { return std::make_unique<EffectProcessorChainFactoryType> (256, o); }, effectRows },
    };
}

struct Factories : public ::testing::Test
{
    // Declared before the owner, which is built with a pointer to it. Members are destroyed in
    // reverse order, so the owner goes first and the controller is still there when it does.
    TreeTestController mc;
    TestModule owner { &mc, "Owner" };
};

//==============================================================================
TEST_F (Factories, EveryListedTypeHasItsIdNameIndexAndDescription)
{
    for (const auto& f : allFactories())
    {
        auto factory = f.make (&owner);
        const auto& list = factory->getTypeList();

        // This has to be fatal: the loop below takes references by row index, and a shorter list
        // would be read past its end.
        ASSERT_EQ (list.size(), (int) f.rows.size()) << f.name;
        EXPECT_EQ (factory->getNumAllowedTypes(), (int) f.rows.size()) << f.name;

        for (const auto& row : f.rows)
        {
            const auto& entry = list.getReference (row.index);
            EXPECT_EQ (entry.type.toString(), row.typeId) << f.name << " " << row.index;
            EXPECT_EQ (entry.name, row.name) << f.name << " " << row.index;
            // The entries of the full list carry no index of their own. A type's number is its
            // place in the list, which getTypeIndex() reports.
            EXPECT_EQ (entry.index, -1) << row.typeId;
            EXPECT_EQ (factory->getTypeIndex (juce::Identifier (row.typeId)), row.index) << row.typeId;
            EXPECT_TRUE (factory->isTypeAllowed (juce::Identifier (row.typeId))) << row.typeId;

            // One vocabulary: the same row, with a description, in the lists.
            const auto* info = ModuleTypeLists::findType (row.typeId);
            ASSERT_NE (info, nullptr) << row.typeId;
            EXPECT_STREQ (info->displayName, row.name);
            EXPECT_GT (juce::String (info->description).length(), 4) << row.typeId;
        }
    }
}

// The module types this build has: their rows create them.
const juce::StringArray builtTypes { "SynthChain", "Constant", "Velocity", "ArrayModulator", "KeyNumber", "Random",
                                     "LFO", "SimpleEnvelope", "TableEnvelope", "AHDSR", "SineSynth", "WaveSynth",
                                     "Noise", "SilentSynth", "PolyphonicFilter", "SimpleGain", "Delay", "SimpleReverb",
                                     "RouteFX", "EmptyFX", "MidiMetronome", "Analyser", "StreamingSampler",
                                     "ScriptProcessor", "Dynamics", "Saturator", "Chorus", "PhaseFX", "StereoFX", "CurveEq",
                                     "HarmonicFilter", "HarmonicFilterMono", "SynthGroup", "Convolution",
                                     "MidiController", "PitchWheel", "MacroModulator", "MPEModulator", "MacroModulationSource",
                                     "SendContainer", "SendFX", "SlotFX", "ChokeGroupProcessor", "Transposer", "MidiPlayer",
                                     "GlobalModulatorContainer", "GlobalVoiceStartModulator", "GlobalStaticTimeVariantModulator",
                                     "GlobalTimeVariantModulator", "GlobalEnvelopeModulator", "EventDataModulator", "EventDataEnvelope",
                                     "WavetableSynth", "ShapeFX", "PolyshapeFX",
                                     "AudioLooper", "ScriptFX", "ScriptSynth", "PolyScriptFX", "NodalisVoiceKiller",
                                     "ScriptVoiceStartModulator", "ScriptTimeVariantModulator", "ScriptEnvelopeModulator",
                                     "Hardcoded Master FX", "HardcodedPolyphonicFX", "Hardcoded Timevariant Modulator",
                                     "LegatoWithRetrigger", "CCSwapper", "ReleaseTrigger", "CC2Note", "ChannelFilter", "ChannelSetter",
                                     "MidiMuter", "Arpeggiator" };

// Creates a module for each row of each factory. A type named in builtTypes must produce a module
// with the right id, name, controller and voice count; a type not named there must yield null and
// an error message that quotes its type id. A newly added module type therefore needs an entry in
// builtTypes as well as a row.
TEST_F (Factories, EveryRowCreatesItsModuleWhereTheModuleExistsAndSaysWhyWhereNot)
{
    for (const auto& f : allFactories())
    {
        auto factory = f.make (&owner);

        for (const auto& row : f.rows)
        {
            // createProcessor() returns a raw pointer that the caller owns. The unique_ptr deletes
            // the module at the end of each pass, while its controller and owner still exist.
            std::unique_ptr<Processor> p (factory->createProcessor (row.index, "New"));

            if (builtTypes.contains (row.typeId))
            {
                ASSERT_NE (p, nullptr) << f.name << " " << row.typeId;
                EXPECT_EQ (p->getType().toString(), row.typeId);
                EXPECT_EQ (p->getId(), "New");
                EXPECT_EQ (p->getMainController(), &mc);
                // The factory's voice count: 256 for generators and voice effects, 8 for the modulator
                // factories here, 1 for a monophonic (time-variant) modulator, a master or monophonic effect and a MIDI
                // processor.
                const auto monophonic = dynamic_cast<TimeVariantModulator*> (p.get()) != nullptr || dynamic_cast<MasterEffectProcessor*> (p.get()) != nullptr
                                        || dynamic_cast<MonophonicEffectProcessor*> (p.get()) != nullptr
                                        || dynamic_cast<MidiProcessor*> (p.get()) != nullptr;
                // The name is wrapped in a juce::String so that the text is compared; two const
                // char pointers would be compared by address. The order of the tests matters too:
                // whatever the sound generator factory makes is expected to have 256 voices before
                // the monophonic check is considered.
                const auto voices = juce::String (f.name) == "sound generator" || dynamic_cast<VoiceEffectProcessor*> (p.get()) != nullptr
                                        ? 256
                                        : (monophonic ? 1 : 8);
                EXPECT_EQ (p->getVoiceAmount(), voices) << row.typeId;
                // The result belongs to the latest createProcessor() call, so it is read before
                // the next row is created.
                EXPECT_TRUE (factory->getLastCreationResult().wasOk());
                continue;
            }

            EXPECT_EQ (p, nullptr) << row.typeId;
            EXPECT_TRUE (factory->getLastCreationResult().failed());
            EXPECT_TRUE (factory->getLastCreationResult().getErrorMessage().contains ("\"" + juce::String (row.typeId) + "\""))
                << factory->getLastCreationResult().getErrorMessage();
        }

        // Indexes outside the list create nothing either.
        for (int index : { -1, (int) f.rows.size(), 1000 })
        {
            // The list size is the first index past the end, 24 for the modulator chain with its 9
            // + 7 + 8 rows. A combined factory has to reject it as well, although it passes
            // indexes on to its parts.
            EXPECT_EQ (factory->createProcessor (index, "New"), nullptr) << f.name << " " << index;
            EXPECT_TRUE (factory->getLastCreationResult().failed());
        }
    }
}

// Checks that an index into a combined list is translated to the factory that really makes the
// type. Comparing the created type is what proves it: a wrong offset could still return some
// module.
TEST_F (Factories, CombinedFactoriesCreateThroughTheFactoryThatKnowsTheType)
{
    // "AHDSR" is index 17 of the modulator chain's list; its envelope factory
    // creates it (as index 1 of its own list). "ScriptEnvelopeModulator" (19)
    // goes there as well.
    ModulatorChainFactoryType modulators (8, 0, &owner);
    EXPECT_EQ (modulators.getTypeIndex (juce::Identifier ("AHDSR")), 17);
    std::unique_ptr<Processor> env (modulators.createProcessor (17, "Env"));
    ASSERT_NE (env, nullptr);
    EXPECT_EQ (env->getType().toString(), "AHDSR");
    std::unique_ptr<Processor> scripted (modulators.createProcessor (19, "Env"));
    ASSERT_NE (scripted, nullptr);
    EXPECT_EQ (scripted->getType().toString(), "ScriptEnvelopeModulator");

    // MIDI indexes 7 and 11 go to the built-in script factory: "CC2Note" and
    // the arpeggiator.
    MidiProcessorFactoryType midi (&owner);
    std::unique_ptr<Processor> ccToNote (midi.createProcessor (7, "CC"));
    ASSERT_NE (ccToNote, nullptr);
    EXPECT_EQ (ccToNote->getType().toString(), "CC2Note");
    std::unique_ptr<Processor> arp (midi.createProcessor (11, "Arp"));
    ASSERT_NE (arp, nullptr);
    EXPECT_EQ (arp->getType().toString(), "Arpeggiator");

    // The built-in script factory numbers its types from 4.
    HardcodedScriptFactoryType scripts (&owner);
    // Two numberings meet here. getTypeIndex() gives the position in the script factory's own
    // list, 3 for "CC2Note", while createProcessor() expects numbers that start at 4, so the same
    // type is created with 4 + 3 = 7.
    EXPECT_EQ (scripts.getTypeIndex (juce::Identifier ("CC2Note")), 3);
    EXPECT_EQ (scripts.createProcessor (3, "CC"), nullptr);
    // The error must not name "CC2Note", which shows that 3 was not taken as a position in the
    // script list.
    EXPECT_FALSE (scripts.getLastCreationResult().getErrorMessage().contains ("CC2Note"));
}

// Lookup compares the whole type id: a display name, a trailing space or a different case does not
// match. Text that matches nothing gives -1, and passing that on to createProcessor() gives null,
// so callers can chain the two calls.
TEST_F (Factories, OnlyExactTypeIdsResolve)
{
    struct Case
    {
        const char* text;
        // The position in effectRows, or -1 where the text must not resolve.
        int effectIndex;
    };

    EffectProcessorChainFactoryType effects (2, &owner);
    TimeVariantModulatorFactoryType timeVariant (0, &owner);

    for (auto c : { Case { "Hardcoded Master FX", 22 },
                    Case { "HardcodedMasterFX", -1 }, // the display name
                    Case { "SendFX", 12 },
                    Case { "Send Effect", -1 },
                    Case { "SimpleReverb ", -1 },
                    Case { "simplereverb", -1 },
                    Case { "Simple Reverb", -1 },
                    Case { "", -1 } })
    {
        EXPECT_EQ (effects.findTypeIndex (c.text), c.effectIndex) << c.text;

        if (c.effectIndex == -1)
        {
            EXPECT_EQ (effects.createProcessor (effects.findTypeIndex (c.text), "X"), nullptr);

            // juce::Identifier must not be built from an empty string, so isTypeAllowed() is asked
            // only when there is text.
            if (juce::String (c.text).isNotEmpty())
            {
                EXPECT_FALSE (effects.isTypeAllowed (juce::Identifier (c.text))) << c.text;
            }
        }
    }

    // Id and display name of this type differ only in spaces and one capital letter, which makes
    // it a good check that the name is not accepted as an id.
    EXPECT_EQ (timeVariant.findTypeIndex ("Hardcoded Timevariant Modulator"), 6);
    EXPECT_EQ (timeVariant.findTypeIndex ("HardcodedTimeVariantModulator"), -1);
    EXPECT_EQ (ModuleTypeLists::findType ("HardcodedTimeVariantModulator"), nullptr);
    EXPECT_EQ (ModuleTypeLists::findType ("Send Effect"), nullptr);
}

// Compares the addresses of the characters, not just the text. Identifiers made from equal text
// share one pooled string, which is what lets juce compare them by pointer.
TEST_F (Factories, TypeIdentifiersArePooled)
{
    const auto* info = ModuleTypeLists::findType ("Hardcoded Master FX");
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->getTypeId(), info->getTypeId());
    EXPECT_EQ (info->getTypeId().getCharPointer().getAddress(), juce::Identifier ("Hardcoded Master FX").getCharPointer().getAddress());
}

//==============================================================================
// Refuses the types in its list; counts its deletions.
struct ListConstrainer : public FactoryType::Constrainer
{
    // The counter is optional. When one is given it is written to in the destructor, so it must
    // outlive the constrainer and whatever factory owns it.
    ListConstrainer (juce::StringArray refused_, int* deletions_ = nullptr) : refused (std::move (refused_)), deletions (deletions_) {}
    ~ListConstrainer() override
    {
        if (deletions != nullptr)
            ++*deletions;
    }

    bool isAllowed (const juce::Identifier& id) const override { return ! refused.contains (id.toString()); }
    juce::String getDescription() const override { return "refuses a list"; }

    juce::StringArray refused;
    int* deletions;
};

// The counterpart of ListConstrainer: only the listed ids pass, so an empty list refuses each
// type.
struct AllowOnly : public FactoryType::Constrainer
{
    explicit AllowOnly (juce::StringArray allowed_) : allowed (std::move (allowed_)) {}
    bool isAllowed (const juce::Identifier& id) const override { return allowed.contains (id.toString()); }
    juce::String getDescription() const override { return "allows a list"; }
    juce::StringArray allowed;
};

// A constrainer changes which types are allowed and their positions in getAllowedTypes(), while
// getTypeIndex() keeps counting in the full list. The two kinds of position must not be mixed.
TEST_F (Factories, AConstrainerLimitsTheAllowedTypesButNotTheIndexes)
{
    EffectProcessorChainFactoryType effects (2, &owner);
    effects.setConstrainer (new ListConstrainer ({ "StereoFX", "HarmonicFilter" }));

    EXPECT_FALSE (effects.isTypeAllowed (juce::Identifier ("StereoFX")));
    EXPECT_TRUE (effects.isTypeAllowed (juce::Identifier ("Delay")));
    EXPECT_EQ (effects.getTypeIndex (juce::Identifier ("StereoFX")), 4);
    // 25 effect types less the two refused ones.
    EXPECT_EQ (effects.getNumAllowedTypes(), 23);

    const auto allowed = effects.getAllowedTypes();
    // "HarmonicFilter" (1) and "StereoFX" (4) drop out and the rest close up: "HarmonicFilterMono"
    // moves from 2 to 1 and "SimpleReverb" from 5 to 3.
    EXPECT_EQ (allowed[0].type.toString(), "PolyphonicFilter");
    EXPECT_EQ (allowed[1].type.toString(), "HarmonicFilterMono");
    EXPECT_EQ (allowed[3].type.toString(), "SimpleReverb");

    // The modulator chain passes its constrainer to its three factories.
    ModulatorChainFactoryType modulators (8, 0, &owner);
    modulators.setConstrainer (new AllowOnly ({ "LFO", "AHDSR" }));
    EXPECT_EQ (modulators.getNumAllowedTypes(), 2);

    juce::PopupMenu menu;
    // The return value is the next free number: two allowed types, counted from 10, end at 12.
    EXPECT_EQ (modulators.fillTypeMenu (menu, 10), 12);
}

// Follows one deletion counter through the ways a constrainer can be replaced. The counter is
// declared before the factory because the constrainer still owned at the end of the test
// increments it when the factory is destroyed.
TEST_F (Factories, ConstrainerOwnership)
{
    int deletions = 0;
    VoiceStartModulatorFactoryType factory (4, 0, &owner);

    auto* first = new ListConstrainer ({ "Random" }, &deletions);
    factory.setConstrainer (first);
    EXPECT_EQ (factory.getConstrainer(), first);

    // Setting the owned one again changes nothing.
    factory.setConstrainer (first);
    EXPECT_EQ (deletions, 0);

    // Not owned: the owned one stays alive but inactive.
    ListConstrainer borrowed ({ "Velocity" });
    // Passing false leaves ownership with the caller. That is essential for an object on the
    // stack, which the factory must not delete.
    factory.setConstrainer (&borrowed, false);
    EXPECT_EQ (deletions, 0);
    // "Random" is allowed again because the first constrainer, though still alive, is no longer
    // asked; "Velocity" is refused by the borrowed one.
    EXPECT_TRUE (factory.isTypeAllowed (juce::Identifier ("Random")));
    EXPECT_FALSE (factory.isTypeAllowed (juce::Identifier ("Velocity")));

    // Owned: the one owned before goes.
    factory.setConstrainer (new ListConstrainer ({}, &deletions));
    // The one deletion is that of the first constrainer. The borrowed one has no counter and
    // belongs to this scope.
    EXPECT_EQ (deletions, 1);

    {
        // A factory deletes the constrainer it owns when it is destroyed itself, here at the
        // closing brace.
        VoiceStartModulatorFactoryType other (4, 0, &owner);
        other.setConstrainer (new ListConstrainer ({}, &deletions));
    }

    // One deletion by replacement and one by the inner factory's end. The constrainer held by the
    // outer factory is still alive and not counted yet.
    EXPECT_EQ (deletions, 2);
}

//==============================================================================
struct MenuItem
{
    // The number a selection would return, or 0 for a sub-menu, whose title itemsOf() puts in
    // square brackets.
    int id;
    juce::String text;
};

// Lists one level of a menu in display order. Sub-menus are not entered; a test that needs their
// items calls this again on the sub-menu. The checks inside are non-fatal, so a disabled or ticked
// item fails the calling test but the list is still returned.
std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.subMenu == nullptr)
        {
            EXPECT_TRUE (item.isEnabled);
            EXPECT_FALSE (item.isTicked);
            items.push_back ({ item.itemID, item.text });
        }
        else
        {
            items.push_back ({ 0, "[" + item.text + "]" });
        }
    }

    return items;
}

// A factory over any list of names.
struct NamedFactory : public FactoryType
{
    // The type id is the name without its spaces, so "Item 2" gets the id "Item2", which is the
    // form a constrainer is asked about.
    NamedFactory (juce::StringArray names) : FactoryType (nullptr)
    {
        for (const auto& n : names)
            types.add ({ juce::Identifier (n.removeCharacters (" ")), n });
    }

    // Creates nothing: this factory exists to be listed and put in menus.
    Processor* createProcessor (int, const juce::String&) override { return nullptr; }
    const juce::Array<TypeEntry>& getTypeList() const override { return types; }

    // Filled in the constructor and not changed afterwards; getTypeList() hands out a reference to
    // it.
    juce::Array<TypeEntry> types;
};

// Sorting affects only where an item appears. Its number remains the start index plus its position
// in the allowed types, so a chosen item can be mapped back without knowing the display order.
TEST_F (Factories, MenusAreSortedByNameAndNumberedByAllowedPosition)
{
    NamedFactory f ({ "Item 10", "harmonic Filter", "Item 2", "Filter" });
    juce::PopupMenu menu;

    // Four types counted from 100 use 100 to 103, and 104 is returned for whatever is added next.
    EXPECT_EQ (f.fillTypeMenu (menu, 100), 104);

    const auto items = itemsOf (menu);
    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items[0].text, "Filter");
    // "Filter" is last in the factory's list, at position 3, but first in the menu. The order
    // ignores case, which puts "harmonic Filter" before "Item", and compares digits as numbers,
    // which puts "Item 2" before "Item 10".
    EXPECT_EQ (items[0].id, 103);
    EXPECT_EQ (items[1].text, "harmonic Filter");
    EXPECT_EQ (items[1].id, 101);
    EXPECT_EQ (items[2].text, "Item 2");
    EXPECT_EQ (items[2].id, 102);
    EXPECT_EQ (items[3].text, "Item 10");
    EXPECT_EQ (items[3].id, 100);

    // One allowed type: one item with the start index; none: nothing.
    f.setConstrainer (new AllowOnly ({ "Item2" }));
    juce::PopupMenu one;
    EXPECT_EQ (f.fillTypeMenu (one, 7), 8);
    ASSERT_EQ (itemsOf (one).size(), 1u);
    // "Item 2" is at position 2 in the full list but 0 among the allowed types, hence 7 + 0 and
    // not 9.
    EXPECT_EQ (itemsOf (one)[0].id, 7);

    f.setConstrainer (new AllowOnly ({}));
    juce::PopupMenu none;
    // With nothing allowed the start index comes back unchanged, so a following menu section
    // leaves no gap.
    EXPECT_EQ (f.fillTypeMenu (none, 7), 7);
    EXPECT_EQ (none.getNumItems(), 0);
}

// Numbers run on across sub-menus, so each item has a number that is unique within the whole menu
// although the parts are filled by different factories.
TEST_F (Factories, CombinedFactoriesFillSubMenus)
{
    ModulatorChainFactoryType modulators (8, 0, &owner);
    juce::PopupMenu menu;
    // 9 + 7 + 8 = 24 types counted from 1, so 25 is the next free number.
    EXPECT_EQ (modulators.fillTypeMenu (menu, 1), 25);

    const auto top = itemsOf (menu);
    ASSERT_EQ (top.size(), 3u);
    EXPECT_EQ (top[0].text, "[VoiceStart]");
    EXPECT_EQ (top[1].text, "[TimeVariant]");
    EXPECT_EQ (top[2].text, "[Envelopes]");

    MidiProcessorFactoryType midi (&owner);
    juce::PopupMenu midiMenu;
    EXPECT_EQ (midi.fillTypeMenu (midiMenu, 1), 13);

    // Four types of the factory's own and one sub-menu for the eight scripts. The top level keeps
    // the list order: "Script Processor" comes before "Choke Group Processor", which sorting by
    // name would reverse.
    const auto midiItems = itemsOf (midiMenu);
    ASSERT_EQ (midiItems.size(), 5u);
    EXPECT_EQ (midiItems[0].text, "Script Processor");
    EXPECT_EQ (midiItems[0].id, 1);
    EXPECT_EQ (midiItems[3].text, "Choke Group Processor");
    EXPECT_EQ (midiItems[3].id, 4);
    EXPECT_EQ (midiItems[4].text, "[Hardcoded Scripts]");

    // "Arpeggiator" is the last built-in script but sorts first; it keeps its
    // number (start + 4 + its position 7).
    juce::PopupMenu::MenuItemIterator it (midiMenu);
    // The iterator has no current item until next() is called, so five calls land on the fifth
    // item, the script sub-menu.
    for (int i = 0; i < 5; ++i)
        it.next();

    const auto scripts = itemsOf (*it.getItem().subMenu);
    ASSERT_EQ (scripts.size(), 8u);
    EXPECT_EQ (scripts[0].text, "Arpeggiator");
    // This is 12, the highest number in the menu and one below the 13 that fillTypeMenu()
    // returned.
    EXPECT_EQ (scripts[0].id, 1 + 4 + 7);
}

} // namespace
} // namespace vantor::test
