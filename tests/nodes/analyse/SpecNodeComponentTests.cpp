// The "specs" node's component: its text from the specifications, the MIDI
// and polyphony state and the last values, and its areas.

#include "nodes/analyse/SpecNodeComponent.h"
#include "nodes/envelope/EnvelopeEditors.h"
#include "tests/nodes/graph/EditorNetworkFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace nodalis::test
{
namespace
{

using Comp = analyse::SpecNode::Comp;

// Answers a fixed three active voices, so a count of 3 in a text can only have come through the
// handler's resetter.
struct StubResetter : public ostrin::Types::VoiceResetter
{
    void handleVoiceReset (bool, int) override {}
    int countActiveVoices() const override { return 3; }
    bool getStateFlag() const override { return true; }
};

// Builds the tree of one node: the ID is the key by which net[...] finds it later, and the path
// picks the node's type, so the last test reuses this for its voice manager.
juce::ValueTree specsNode (const juce::String& id, const juce::String& path = "analyse.specs")
{
    juce::ValueTree t (ids::Node);
    t.setProperty (ids::ID, id, nullptr);
    t.setProperty (ids::FactoryPath, path, nullptr);
    return t;
}

} // namespace

TEST (SpecNodeComponent, TheTextOfTheSpecificationsFlagsAndValues)
{
    VoiceHandler mono (false), poly (true);
    StubResetter resetter;
    // Declared after the resetter it points to, so it is destroyed first and its pointer stays
    // valid throughout the test.
    VoiceHandler polyWithKiller (true);
    polyWithKiller.voiceResetter = &resetter;

    const auto specs = [] (int channels, double rate, int block, VoiceHandler* h)
    {
        PrepareSpecs s;
        s.numChannels = channels;
        s.sampleRate = rate;
        s.blockSize = block;
        s.voiceHandler = h;
        return s;
    };

    struct Case
    {
        PrepareSpecs specs;
        bool midi;
        std::vector<float> values;
        const char* text;
    };

    // The comparison is exact, down to spaces and the final newline. The rows cover rounding
    // (48000.4 prints as 48000, 0.123456 as 0.123), a negative zero printed as 0, a handler with
    // and without a resetter, no handler, and an empty value list, which leaves two spaces between
    // the brackets.
    const Case cases[] = {
        { specs (2, 44100.0, 512, &mono), true, { 0.25f, -0.5f },
          "Channel Amount: 2\nSamplerate: 44100 | Block Size: 512\nMIDI: true | Polyphony: false\nValues: [ 0.25, -0.5 ]\n" },
        { specs (1, 48000.4, 64, nullptr), false, { 0.123456f },
          "Channel Amount: 1\nSamplerate: 48000 | Block Size: 64\nMIDI: false |Polyphony: false\nValues: [ 0.123 ]\n" },
        { specs (2, 44100.0, 512, &poly), true, { 0.0f, 1.0f },
          "Channel Amount: 2\nSamplerate: 44100 | Block Size: 512\nMIDI: true | Polyphony: true\nValues: [ 0, 1 ]\n" },
        { specs (1, 44100.0, 512, &polyWithKiller), true, { -0.0f },
          "Channel Amount: 1\nSamplerate: 44100 | Block Size: 512\nMIDI: true | Polyphony: true\nNumActiveVoices: 3\nValues: [ 0 ]\n" },
        { specs (0, 0.0, 0, nullptr), false, {},
          "Channel Amount: 0\nSamplerate: 0 | Block Size: 0\nMIDI: false |Polyphony: false\nValues: [  ]\n" },
    };

    for (const auto& c : cases)
    {
        // The input is filled by hand, so createText is tested without a node. A null handler
        // gives false, false and 0; the fourth row gives true, true and 3, which adds the
        // NumActiveVoices line.
        Comp::Input in;
        in.specs = c.specs;
        in.midi = c.midi;
        in.polyphonic = c.specs.voiceHandler != nullptr && c.specs.voiceHandler->enabled != 0;
        in.hasResetter = c.specs.voiceHandler != nullptr && c.specs.voiceHandler->voiceResetter.get() != nullptr;
        in.numActiveVoices = in.hasResetter ? c.specs.voiceHandler->voiceResetter->countActiveVoices() : 0;
        in.values = c.values;
        EXPECT_EQ (Comp::createText (in).getText(), c.text);
    }

    // Labels and values in their alphas.
    Comp::Input in;
    in.specs = specs (2, 44100.0, 512, &mono);
    const auto text = Comp::createText (in);
    // Stops the test before the attributes are indexed: 0 is the first label, 1 the value after
    // it.
    ASSERT_GE (text.getNumAttributes(), 2);
    EXPECT_EQ (text.getAttribute (0).colour, juce::Colours::white.withAlpha (0.6f));
    EXPECT_EQ (text.getAttribute (1).colour, juce::Colours::white.withAlpha (0.9f));
    EXPECT_FLOAT_EQ (text.getAttribute (0).font.getHeight(), 14.0f);
}

TEST (SpecNodeComponent, TheNodesStateReachesTheTextAndAreasStayPositive)
{
    // A stereo network: the node's own specifications and values.
    {
        RoutingNetwork net ({ specsNode ("specs") });
        auto* node = dynamic_cast<analyse::SpecNode*> (net["specs"]);
        ASSERT_NE (node, nullptr);
        // The test owns the component through c; comp is a borrowed view of the same object.
        std::unique_ptr<juce::Component> c (node->createComponent());
        auto* comp = dynamic_cast<Comp*> (c.get());
        ASSERT_NE (comp, nullptr);
        EXPECT_EQ (comp->getHeaderHeight(), 24);

        auto b = net.block (0.25f, -0.75f);
        // Must run before readInput, as the values expected below come from the processed block.
        net.process (b);
        const auto text = Comp::createText (comp->readInput()).getText();
        EXPECT_TRUE (text.startsWith ("Channel Amount: 2\nSamplerate: 44100 | Block Size: 64\n")) << text;
        // The start and the end are matched separately, which leaves the MIDI flag between them
        // unchecked.
        EXPECT_TRUE (text.endsWith ("Polyphony: false\nValues: [ 0.25, -0.5 ]\n")) << text;

        // Areas at the default size and never negative at 20 x 20.
        comp->setSize (256, 150);
        // Below the 24 px header the box is inset by 10 on each side: y is 24 + 10 = 34, the width
        // 256 - 20 = 236, the height 150 - 24 - 20 = 106. The text area is inset by 10 again.
        EXPECT_EQ (comp->getBoxArea(), juce::Rectangle<int> (10, 34, 236, 106));
        EXPECT_EQ (comp->getTextArea(), juce::Rectangle<int> (20, 44, 216, 86));
        comp->setSize (20, 20);
        // The header can take only the 20 px there are, so y is 20 + 10 = 30 rather than 34, and
        // the sizes stop at 0.
        EXPECT_EQ (comp->getBoxArea(), juce::Rectangle<int> (10, 30, 0, 0));
        EXPECT_EQ (comp->getTextArea(), juce::Rectangle<int> (20, 40, 0, 0));
        juce::Image image (juce::Image::ARGB, 20, 20, true);
        juce::Graphics g (image);
        // Paints with both areas empty; there is no expectation on the pixels, the call only has
        // to return.
        comp->paintEntireComponent (g, false);
    }

    // A polyphonic network with a resetter: the count; 16 channels and more:
    // the values the node keeps.
    {
        RoutingSettings s;
        s.polyphonic = true;
        s.numChannels = 16;
        RoutingNetwork net ({ specsNode ("specs") }, s);
        StubResetter resetter;
        net->getVoiceHandler().voiceResetter = &resetter;
        auto* node = dynamic_cast<analyse::SpecNode*> (net["specs"]);
        const Comp comp (node, nullptr);
        auto in = comp.readInput();
        EXPECT_TRUE (in.polyphonic);
        EXPECT_EQ (in.numActiveVoices, 3);
        EXPECT_EQ (in.values.size(), (size_t) 16);
        EXPECT_TRUE (Comp::createText (in).getText().contains ("Polyphony: true\nNumActiveVoices: 3\n"));

        // A network of more channels than the node keeps prints only those.
        in.specs.numChannels = 20;
        // Reuses the specs just read with only the channel count changed, so the handler stays the
        // same. The text then reports 20 channels while the value list ends at MaxChannels.
        node->prepare (in.specs);
        in = comp.readInput();
        EXPECT_EQ (in.values.size(), (size_t) analyse::SpecNode::MaxChannels);
        EXPECT_TRUE (Comp::createText (in).getText().contains ("Channel Amount: 20\n"));
    }
}

TEST (SpecNodeComponentThreads, ThePanelsReadWhileAnotherThreadPreparesTheNodes)
{
    // A host may prepare on a thread of its own while the message thread
    // paints the specs text and ticks the voice-manager panel: the specs
    // they read are those of one prepare or the other, never a mix.
    RoutingSettings settings;
    settings.polyphonic = true;
    RoutingNetwork net ({ specsNode ("specs"), specsNode ("voices", "envelope.voice_manager") }, settings);
    auto* specs = dynamic_cast<analyse::SpecNode*> (net["specs"]);
    auto* voices = dynamic_cast<WrapperNode*> (net["voices"]);
    ASSERT_NE (specs, nullptr);
    ASSERT_NE (voices, nullptr);
    std::unique_ptr<juce::Component> panel (voices->createExtraComponent());
    auto* manager = dynamic_cast<envelope::voice_manager_base::editor*> (panel.get());
    // The ASSERTs all come before the thread starts: one that returned early with the thread still
    // joinable would end the whole program.
    ASSERT_NE (manager, nullptr);
    const Comp comp (specs, nullptr);

    auto* handler = &net->getVoiceHandler();
    // The two differ in rate and block size but share the handler, so each prepare changes what
    // the panels read, while the only valid handler pointers are this one and null.
    const PrepareSpecs first { 44100.0, 512, 2, handler }, second { 48000.0, 64, 2, handler };
    std::atomic<bool> stop { false };
    std::atomic<int> prepares { 0 };

    std::thread host ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            const auto& s = i % 2 == 0 ? first : second;
            specs->prepare (s);
            voices->prepare (s);
            prepares.fetch_add (1);
        }
    });

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    int reads = 0;
    bool consistent = true;

    // Runs until both sides have done 200 rounds, so that they overlap; the deadline makes a
    // stalled thread fail the count below instead of hanging the test.
    while ((reads < 200 || prepares.load() < 200) && juce::Time::getMillisecondCounter() < deadline)
    {
        const auto in = comp.readInput();
        // A rate of 0.0 is accepted as well as the two prepared ones. Once false, the flag stays
        // false, so one bad read is enough to fail the test.
        consistent = consistent && (in.specs.sampleRate == 0.0 || in.specs.sampleRate == 44100.0 || in.specs.sampleRate == 48000.0);
        consistent = consistent && (in.specs.voiceHandler == nullptr || in.specs.voiceHandler == handler);
        // Called directly, so the panel reads on this thread without a running message loop.
        manager->timerCallback();
        ++reads;
    }

    // Has to precede the join, as the thread's loop ends only on this flag. After the join the
    // count of prepares is final.
    stop.store (true);
    host.join();

    EXPECT_GE (prepares.load(), 200) << "the host thread prepared 200 times within 10 s";
    EXPECT_TRUE (consistent);
    EXPECT_FALSE (manager->hasResetter()) << "the network has no resetter";
}

} // namespace nodalis::test
