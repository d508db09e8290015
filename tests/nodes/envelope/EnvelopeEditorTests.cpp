// The envelope nodes' editors (the AHDSR display, the attack/release display
// and the voice-manager panel), made through their nodes' installed
// factories from the nodes of tools/data/test-network-editors.json.

#include "nodes/envelope/EnvelopeEditors.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/network/NodeParameter.h"
#include "tests/nodes/graph/EditorNetworkFixture.h"

#include <gtest/gtest.h>

namespace nodalis::test
{
namespace
{

using list = parameter::dynamic_list;
using display = data::dynamic::displaybuffer;
using AhdsrObject = wrap::data<envelope::ahdsr<1, list>, display>;
using ArObject = wrap::data<envelope::simple_ar<1, list>, display>;

// A resetter whose count the test sets; it records the resets asked for.
struct CountingResetter : public ostrin::Types::VoiceResetter
{
    void handleVoiceReset (bool allVoices, int voiceIndex) override { calls.push_back ({ allVoices, voiceIndex }); }
    int countActiveVoices() const override { return count; }
    bool getStateFlag() const override { return true; }

    int count = 0;
    std::vector<std::pair<bool, int>> calls;
};

int numElements (const juce::Path& p, int& numSubPaths)
{
    int n = 0;
    numSubPaths = 0;

    for (juce::Path::Iterator it (p); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            ++numSubPaths;

        ++n;
    }

    return n;
}

} // namespace

//==============================================================================
TEST (EnvelopeEditors, TheAhdsrDisplayHostsTheGraphWithItsHandlesAndSlotLabel)
{
    EditorNetwork net;
    auto e = net.editorAs<envelope::dynamic::ahdsr_display> ("ahdsr");
    ASSERT_NE (e, nullptr);

    EXPECT_EQ (e->getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
    auto& graphEditor = e->getGraphEditor();
    EXPECT_EQ (graphEditor.getBounds(), juce::Rectangle<int> (0, 0, 90, 90));
    EXPECT_EQ (graphEditor.getLinkButton().getBounds(), juce::Rectangle<int> (65, 65, 22, 22));
    ASSERT_NE (dynamic_cast<vantor::AhdsrGraph*> (graphEditor.getHostedEditor()), nullptr) << "the AHDSR graph on the display buffer";
    EXPECT_EQ (graphEditor.getHostedEditor()->getBounds(), juce::Rectangle<int> (0, 0, 62, 90));
    EXPECT_EQ (graphEditor.getCurrentData(), net.net.object<AhdsrObject> ("ahdsr").slot.getCurrentData());

    EXPECT_EQ (e->getHandle (0).getBounds(), juce::Rectangle<int> (100, 0, 100, 32));
    EXPECT_EQ (e->getHandle (1).getBounds(), juce::Rectangle<int> (100, 58, 100, 32));
    EXPECT_EQ (e->getHandle (0).getLabel(), "CV");
    EXPECT_EQ (e->getHandle (1).getLabel(), "GT");
    EXPECT_EQ (e->getHandle (1).getSourceNode(), net["ahdsr"]);

    // The embedded slot shows no label, external slot 0 "#1" in the graph's
    // top right corner.
    EXPECT_EQ (graphEditor.getLabel(), "");
    net.net.object<AhdsrObject> ("ahdsr").slot.getSlotTree().setProperty (data::ids::Index, 0, nullptr);
    EXPECT_EQ (graphEditor.getLabel(), "#1");
    EXPECT_EQ (graphEditor.getLabelArea(), juce::Rectangle<int> (5, 5, 52, 80));

    // No area below 0 at a small size.
    e->setSize (5, 5);
    EXPECT_GE (graphEditor.getWidth(), 0);
    EXPECT_GE (e->getHandle (1).getHeight(), 0);
    graphEditor.setSize (4, 3);
    EXPECT_EQ (graphEditor.getLinkButton().getBounds(), juce::Rectangle<int> (3, 3, 0, 0));
    EXPECT_EQ (graphEditor.getLabelArea().getWidth(), 0);
}

TEST (EnvelopeEditors, TheAttackReleaseDisplayDrawsThePreviewWithItsPositionMarker)
{
    EditorNetwork net;
    auto e = net.editorAs<envelope::dynamic::env_display> ("simple_ar");
    ASSERT_NE (e, nullptr);

    EXPECT_EQ (e->getBounds(), juce::Rectangle<int> (0, 0, 300, 84));
    EXPECT_EQ (e->getVisualiser().getBounds(), juce::Rectangle<int> (0, 0, 200, 74));
    EXPECT_EQ (e->getHandle (0).getBounds(), juce::Rectangle<int> (210, 0, 90, 32));
    EXPECT_EQ (e->getHandle (1).getBounds(), juce::Rectangle<int> (210, 42, 90, 32));

    // The preview the property object renders, then the path through it.
    net.net.setValue ("simple_ar", "Attack", 50.0);
    runMessageLoopTurn();
    e->getVisualiser().refresh();
    int subPaths = 0;
    EXPECT_EQ (numElements (e->getVisualiser().getMainPath(), subPaths), 1025) << "the start and the 1024 preview points";
    EXPECT_EQ (subPaths, 1) << "an output of 0 draws no marker";

    // The marker: the first index of the value while the gate is up, the
    // last one after it.
    std::vector<float> preview (1024);

    for (int i = 0; i < 1024; ++i)
        preview[(size_t) i] = i < 512 ? i / 511.0f : (1023 - i) / 511.0f;

    const auto markerX = [&] (double v, double gate)
    {
        juce::Path p;
        envelope::dynamic::env_display::visualiser::buildPath (p, preview.data(), 1024, v, gate);
        juce::Path::Iterator it (p);
        float x = -1.0f;
        int starts = 0;

        while (it.next())
            if (it.elementType == juce::Path::Iterator::startNewSubPath && ++starts == 2)
                x = it.x1;

        return x;
    };

    EXPECT_EQ (markerX (0.5, 1.0), 251.0f);
    EXPECT_EQ (markerX (0.5, 0.0), 772.0f);
    EXPECT_EQ (markerX (0.0, 1.0), -1.0f) << "no marker at 0";
    // At the top: the last rising sample while the gate is up, the last one
    // within reach of 1 after it.
    EXPECT_EQ (markerX (1.0, 1.0), 511.0f);
    EXPECT_EQ (markerX (1.0, 0.0), 517.0f);

    // The node's value and gate reach the visualiser's marker.
    auto& object = net.net.object<ArObject> ("simple_ar");
    object.sendValue (0, 0.5);
    net.net.setValue ("simple_ar", "Gate", 1.0);

    // The value and the gate arrive through the message loop, which a loaded
    // machine may need more than one turn for.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    do
    {
        runMessageLoopTurn();
        e->getVisualiser().refresh();
        numElements (e->getVisualiser().getMainPath(), subPaths);
    } while (subPaths != 2 && juce::Time::getMillisecondCounter() < deadline);

    EXPECT_EQ (subPaths, 2) << "a marker at the value within 5 s";
}

TEST (EnvelopeEditors, TheVoiceManagerPanelCountsTheResettersVoicesAndSendsPanic)
{
    EditorNetwork net;

    for (const auto* id : { "voices", "killer" })
    {
        SCOPED_TRACE (id);
        auto e = net.editorAs<envelope::voice_manager_base::editor> (id);
        ASSERT_NE (e, nullptr);
        EXPECT_EQ (e->getBounds(), juce::Rectangle<int> (0, 0, 256, 42));
        EXPECT_EQ (e->getPanicButton().getBounds(), juce::Rectangle<int> (4, 4, 24, 24));
        EXPECT_EQ (e->getPanicButton().getTooltip(), "Send a reset message for all active voices");

        // Without a resetter: the hint, and panic does nothing.
        e->timerCallback();
        EXPECT_EQ (e->getText(), "    Add a NodalisVoiceKillerEnvelope.");
        EXPECT_FLOAT_EQ (e->getTextAlpha(), 0.4f);
        e->getPanicButton().triggerClick();
        runMessageLoopTurn();

        // With one: the count, as a table.
        CountingResetter resetter;
        net.net->getVoiceHandler().voiceResetter = &resetter;
        const auto repaintsBefore = e->getNumTickRepaints();

        for (const auto& [count, text] : { std::pair<int, const char*> { 0, "0 active voices" }, { 1, "1 active voice" },
                                           { 2, "2 active voices" }, { 2, "2 active voices" } })
        {
            resetter.count = count;
            e->timerCallback();
            EXPECT_EQ (e->getText(), text);
            EXPECT_FLOAT_EQ (e->getTextAlpha(), count > 0 ? 0.6f : 0.4f);
        }

        EXPECT_EQ (e->getNumTickRepaints() - repaintsBefore, 3) << "the resetter's arrival, 1 and 2: the repeated 2 repaints nothing";

        e->getPanicButton().triggerClick();
        runMessageLoopTurn();
        EXPECT_EQ (resetter.calls, (std::vector<std::pair<bool, int>> { { true, -1 } }));

        net.net->getVoiceHandler().voiceResetter = nullptr;
        e->timerCallback();
        EXPECT_EQ (e->getText(), "    Add a NodalisVoiceKillerEnvelope.");
    }

    for (const auto& [n, text] : { std::pair<int, const char*> { 0, "0 active voices" }, { 1, "1 active voice" }, { 7, "7 active voices" } })
        EXPECT_EQ (envelope::voice_manager_base::editor::getText (true, n), text);
}

} // namespace nodalis::test
