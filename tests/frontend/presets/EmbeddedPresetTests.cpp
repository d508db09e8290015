// Processors built as the plug-in builds them, from an embedded preset that
// holds more than the product's: MIDI learn and MPE state restored at
// creation, and a nested container.

#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

using test::HostBlock;

juce::ValueTree controllerMapping (int controller, const juce::String& moduleId, const juce::String& attribute)
{
    juce::ValueTree mapping ("Controller");
    mapping.setProperty ("Controller", controller, nullptr);
    mapping.setProperty ("Processor", moduleId, nullptr);
    mapping.setProperty ("MacroIndex", -1, nullptr);
    mapping.setProperty ("Start", 0.0, nullptr);
    mapping.setProperty ("End", 1.0, nullptr);
    mapping.setProperty ("Attribute", attribute, nullptr);
    return mapping;
}

// The preset's learned controller drives its parameter from the first block
// on, and its MPE switch holds, without any user preset or host state.
TEST (EmbeddedPreset, ItsMidiLearnAndMpeStateHoldRightAfterCreation)
{
    struct Case
    {
        const char* name;
        bool withMapping, mpeOn;
    };

    for (auto c : { Case { "mapping and MPE on", true, true },
                    Case { "mapping, MPE off", true, false },
                    Case { "neither", false, false } })
    {
        auto p = test::createProcessorWithPreset ([&] (juce::ValueTree& preset)
        {
            auto automation = preset.getOrCreateChildWithName ("MidiAutomation", nullptr);

            if (c.withMapping)
                automation.appendChild (controllerMapping (7, preset["ID"].toString(), "Gain"), nullptr);

            preset.getOrCreateChildWithName ("MPEData", nullptr).setProperty ("Enabled", c.mpeOn, nullptr);
        });

        auto& automation = p->getMidiControlAutomationHandler();
        EXPECT_EQ (automation.getNumMappings(), c.withMapping ? 1 : 0) << c.name;
        EXPECT_EQ (automation.getMPEData().isEnabled(), c.mpeOn) << c.name;

        // Switching MPE at creation leaves no all-notes-off behind: it would
        // empty the host's first block.
        EXPECT_FALSE (p->isAllNotesOffPending()) << c.name;

        p->prepareToPlay (44100.0, 512);

        HostBlock first (512, 0.0f);
        first.midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), 0);
        p->processBlock (first.audio, first.midi);

        const auto gain = p->getRootChain()->getAttribute (ModulatorSynth::Gain);
        EXPECT_FLOAT_EQ (gain, c.withMapping ? 0.0f : 1.0f) << c.name;
    }
}

// A preset whose root holds a nested container ("SynthChain") restores it;
// a generator in it is heard through the root.
TEST (EmbeddedPreset, ANestedContainerRestoresAndRendersThroughItsChild)
{
    auto p = test::createProcessorWithPreset ([] (juce::ValueTree& preset)
    {
        // A container's tree is the root's without the controller-wide parts.
        auto inner = preset.createCopy();
        inner.setProperty ("ID", "Inner", nullptr);

        for (const auto* rootOnly : { "macro_controls", "MidiAutomation", "MPEData" })
            inner.removeChild (inner.getChildWithName (rootOnly), nullptr);

        preset.getChildWithName ("ChildProcessors").appendChild (inner, nullptr);
    });

    EXPECT_TRUE (p->getCurrentOverlayMessage().isEmpty()) << p->getCurrentOverlayMessage();

    auto* root = p->getRootChain();
    ASSERT_EQ (root->getNumChildSynths(), 1);
    auto* inner = dynamic_cast<ModulatorSynthChain*> (root->getChildSynth (0));
    ASSERT_NE (inner, nullptr);
    EXPECT_EQ (inner->getId(), "Inner");
    EXPECT_FALSE (inner->isRootChain());

    // It is stored again as it came.
    const auto exported = root->exportAsValueTree().getChildWithName ("ChildProcessors");
    ASSERT_EQ (exported.getNumChildren(), 5);
    EXPECT_EQ (exported.getChild (4)["Type"].toString(), "SynthChain");
    EXPECT_FALSE (exported.getChild (4).getChildWithName ("MidiAutomation").isValid());

    auto* tone = new test::SineSynth (p.get(), "Sine", 8);
    tone->addHoldEnvelope();
    inner->getHandler()->add (tone, nullptr);

    p->prepareToPlay (44100.0, 512);

    float peak = 0.0f;

    for (int b = 0; b < 8; ++b)
    {
        HostBlock block (512, 0.0f);

        if (b == 0)
            block.noteOn (0, 69);

        p->processBlock (block.audio, block.midi);
        peak = juce::jmax (peak, block.audio.getMagnitude (0, 0, 512));
    }

    EXPECT_GT (peak, 0.1f);
    EXPECT_EQ (inner->getNumActiveVoices(), 1);
    EXPECT_EQ (root->getNumActiveVoices(), 1);
}

} // namespace
} // namespace vantor
