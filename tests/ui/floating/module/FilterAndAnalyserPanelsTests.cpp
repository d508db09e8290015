// The filter display, draggable filter and analyser panels: the filter
// display follows a polyphonic filter by polling (repainting only for a
// change) and an equaliser by its change messages (a new band rebuilds, a
// moved band only recomputes); their layout properties, written only when
// not at their defaults; the draggable panel's clamped gain range, spectrum
// modes and undo manager; the analyser panel's index list and its content on
// an analyser and on a module with display buffers; the analyser displays'
// sample rate, colours and ticks, and their drawing once the module is gone.

#include "core/tree/ProcessorWithExternalData.h"
#include "modules/effects/AnalyserEffect.h"
#include "modules/effects/filters/CurveEq.h"
#include "modules/effects/filters/PolyFilterEffect.h"
#include "modules/generators/BasicGenerators.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/core/tree/midi/MidiTestSupport.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/floating/module/DraggableFilterPanel.h"
#include "ui/floating/module/FilterDisplayPanel.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/views/displays/AudioAnalyserComponent.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor::test
{
namespace
{

// A MIDI processor with two display buffers.
class TwoDisplayBuffers : public TestMidiProcessor,
                          public ProcessorWithSingleStaticExternalData
{
public:
    // Two buffers make indexes 0 and 1 valid and 2 the first one out of range, which the analyser
    // panel test relies on.
    TwoDisplayBuffers (MainController* mc, const juce::String& id)
        : TestMidiProcessor (mc, id),
          ProcessorWithSingleStaticExternalData (mc, ostrin::ExternalData::DataType::DisplayBuffer, 2)
    {
    }
};

// The tree has a tone with the polyphonic filter in its own effect chain, an equaliser and an
// analyser in the root's effect chain, and the two-buffer module among the root's MIDI processors.
// Each test builds its panels on these by module name.
class FilterPanelsTest : public ::testing::Test
{
protected:
    FilterPanelsTest()
    {
        processor = createProcessorWithoutInterface();
        sine = &addTestTone (*processor);

        filter = new PolyFilterEffect (processor.get(), "Filter", 8);
        sine->getEffectChain()->getHandler()->add (filter, nullptr);

        auto* fx = processor->getRootChain()->getEffectChain()->getHandler();
        fx->add (eq = new CurveEq (processor.get(), "EQ"), nullptr);
        fx->add (analyser = new AnalyserEffect (processor.get(), "Analyser"), nullptr);

        buffers = new TwoDisplayBuffers (processor.get(), "Buffers");
        processor->getRootChain()->getMidiProcessorChain()->getHandler()->add (buffers, nullptr);

        // Called once the tree is complete, so every module is prepared. The 48000 comes back as
        // the spectrum's sample rate, and the 512 matches the block processed in the filter test.
        processor->prepareToPlay (48000.0, 512);
    }

    ~FilterPanelsTest() override { tiles.clear(); }

    // The caller names the panel class it expects, and the cast checks that the layout really made
    // one. Every tile is 300 by 200, so positions used in the tests refer to that area.
    template <class T>
    T& panel (const juce::String& json)
    {
        tiles.push_back (std::make_unique<FloatingTile> (processor.get(), nullptr, juce::JSON::parse (json)));
        tiles.back()->setSize (300, 200);
        auto* p = dynamic_cast<T*> (tiles.back()->getCurrentFloatingPanel());
        EXPECT_NE (p, nullptr) << json;
        return *p;
    }

    std::unique_ptr<FrontendProcessor> processor;
    // These pointers do not own their modules; the chains they were added to do. A test that
    // removes a module sets its pointer to null.
    SineSynth* sine = nullptr;
    PolyFilterEffect* filter = nullptr;
    CurveEq* eq = nullptr;
    AnalyserEffect* analyser = nullptr;
    TwoDisplayBuffers* buffers = nullptr;
    std::vector<std::unique_ptr<FloatingTile>> tiles;
};

TEST_F (FilterPanelsTest, TheFilterDisplayRepaintsAPolyFilterOnlyForAChange)
{
    auto& p = panel<FilterGraph::Panel> (R"({"Type": "FilterDisplay", "ProcessorId": "Filter"})");
    auto* graph = p.getGraph();
    ASSERT_NE (graph, nullptr);
    EXPECT_EQ (graph->getNumBands(), 1);
    EXPECT_TRUE (p.isTimerRunning());

    // Ticks are made by hand, so the test does not depend on timing. The first one fetches the
    // coefficients, and the repaint count is read only after it, as the baseline.
    p.timerCallback();
    EXPECT_FALSE (graph->getBand (0).coefficients.isEmpty());
    const auto settled = graph->getNumRepaintRequests();

    for (int i = 0; i < 10; ++i)
        p.timerCallback();

    EXPECT_EQ (graph->getNumRepaintRequests(), settled) << "ten unchanged ticks";

    // The filter takes the new frequency over in its next block.
    filter->setAttribute (PolyFilterEffect::Frequency, 500.0f, dispatch::sendNotificationSync);
    HostBlock block (512, 0.0f);
    processor->processBlock (block.audio, block.midi);
    p.timerCallback();
    // Exactly one more request: the tick after the block sees new coefficients and asks for a
    // single repaint.
    EXPECT_EQ (graph->getNumRepaintRequests(), settled + 1);

    filter->setBypassed (true, dispatch::sendNotificationSync);
    // No block is processed this time. The bypass state is picked up by the tick alone and costs
    // one further repaint, giving two above the baseline.
    p.timerCallback();
    EXPECT_TRUE (graph->isBypassed());
    EXPECT_EQ (graph->getNumRepaintRequests(), settled + 2);
}

TEST_F (FilterPanelsTest, TheFilterDisplayRebuildsForANewBandAndRecomputesForAMove)
{
    eq->addFilterBand (1000.0, 2.0);
    auto& p = panel<FilterGraph::Panel> (R"({"Type": "FilterDisplay", "ProcessorId": "EQ"})");
    auto* graph = p.getGraph();
    ASSERT_NE (graph, nullptr);
    // An equaliser reports its own changes, so the panel does not poll it.
    EXPECT_FALSE (p.isTimerRunning());
    ASSERT_EQ (graph->getNumBands(), 1);
    const auto rebuilds = p.getNumBandRebuilds();

    eq->addFilterBand (3000.0, 0.5);
    // The rebuild arrives through the message loop, so the new band shows only after pumping.
    EXPECT_TRUE (pumpUntil ([&] { return graph->getNumBands() == 2; })) << "waited for the rebuild";
    EXPECT_EQ (p.getNumBandRebuilds(), rebuilds + 1);

    // A copy, not a reference, so it keeps the old values while the graph recomputes the band.
    const auto before = graph->getBand (1).coefficients;
    // Parameters are numbered band by band: band times BandOffset plus the parameter. This is the
    // frequency of the second band; the bare CurveEq::Enabled further down is that of the first.
    eq->setAttribute (1 * CurveEq::BandOffset + CurveEq::Freq, 6000.0f, dispatch::sendNotificationAsync);
    EXPECT_TRUE (pumpUntil ([&] { return graph->getBand (1).coefficients.coefficients[0] != before.coefficients[0]; }))
        << "waited for the recomputed band";
    // The count has not moved since the new band, which shows that the curve was recomputed in
    // place and the bands were not built again.
    EXPECT_EQ (p.getNumBandRebuilds(), rebuilds + 1);

    eq->setAttribute (CurveEq::Enabled, 0.0f, dispatch::sendNotificationAsync);
    EXPECT_TRUE (pumpUntil ([&] { return ! graph->getBand (0).enabled; })) << "waited for the disabled band";
}

TEST_F (FilterPanelsTest, TheFilterDisplayPropertiesAndColours)
{
    auto& plain = panel<FilterGraph::Panel> (R"({"Type": "FilterDisplay", "ProcessorId": "Filter"})");
    auto stored = plain.toDynamicObject();
    EXPECT_FALSE (stored.hasProperty ("GainRange"));
    EXPECT_FALSE (stored.hasProperty ("ShowLines"));
    EXPECT_FALSE (plain.getGraph()->isShowingLines());

    auto& p = panel<FilterGraph::Panel> (R"({"Type": "FilterDisplay", "ProcessorId": "Filter", "ShowLines": true,
        "GainRange": 30, "ColourData": {"bgColour": "ff102030", "itemColour1": "ff00ff00", "itemColour2": "ff0000ff",
        "itemColour3": "ffff0000", "textColour": "ffffff00"}})");
    auto* graph = p.getGraph();
    EXPECT_TRUE (graph->isShowingLines());
    stored = p.toDynamicObject();
    // Both values differ from the defaults, so they are written, unlike in the plain panel above.
    EXPECT_EQ ((double) stored["GainRange"], 30.0);
    EXPECT_TRUE ((bool) stored["ShowLines"]);

    EXPECT_EQ (graph->findColour (0x400).getARGB(), 0xff102030u);
    EXPECT_EQ (graph->findColour (0x401).getARGB(), 0xff00ff00u);
    EXPECT_EQ (graph->findColour (0x402).getARGB(), 0xff0000ffu);
    EXPECT_EQ (graph->findColour (0x403).getARGB(), 0xffff0000u);
    EXPECT_EQ (graph->findColour (0x404).getARGB(), 0xffffff00u);
    EXPECT_TRUE (graph->isOpaque());

    juce::StringArray ids;
    p.listModules (ids);
    // Only the two modules with a filter curve are offered; the analyser, the tone and the buffer
    // module are left out.
    EXPECT_EQ (ids.joinIntoString (","), "EQ,Filter");
}

// A filter display read from a layout without a module, then connected
// through its selector: its graph starts without lines, and the layout it
// saves reads back to the same graph.
TEST_F (FilterPanelsTest, AFilterDisplayConnectedLaterSavesWhatItShows)
{
    auto& p = panel<FilterGraph::Panel> (R"({"Type": "FilterDisplay"})");
    // Connects without any layout data having named a module, so the graph's settings have to come
    // from the panel's defaults.
    p.connectPanelTo (eq, 0);
    ASSERT_NE (p.getGraph(), nullptr);
    EXPECT_FALSE (p.getGraph()->isShowingLines());

    const auto stored = p.toDynamicObject();
    EXPECT_FALSE (stored.hasProperty ("ShowLines")) << juce::JSON::toString (stored);

    // Feeds the saved layout into a second panel. Comparing the two graphs catches a property that
    // is left out on saving but read back with a different default.
    auto& q = panel<FilterGraph::Panel> (juce::JSON::toString (stored));
    ASSERT_NE (q.getGraph(), nullptr);
    EXPECT_EQ (q.getGraph()->isShowingLines(), p.getGraph()->isShowingLines()) << "read back as saved";
    EXPECT_EQ (q.getGraph()->getGainRange(), p.getGraph()->getGainRange());
}

TEST_F (FilterPanelsTest, TheDraggablePanelHandsItsSwitchesToTheOverlay)
{
    auto& p = panel<FilterDragOverlay::Panel> (R"({"Type": "DraggableFilterPanel", "ProcessorId": "EQ", "GainRange": 48,
        "AllowDynamicSpectrumAnalyser": 2, "UseUndoManager": true, "AllowFilterResizing": false})");
    auto* o = p.getOverlay();
    ASSERT_NE (o, nullptr);

    // The overlay limits the 48 from the layout to 36, and the limited value is also the one saved
    // below.
    EXPECT_EQ (o->getGainRange(), 36.0);
    // The graph is handed 48 unclamped (it keeps 6 dB of headroom: 42).
    EXPECT_EQ (o->getFilterGraph().getGainRange(), 42.0f);
    // Mode 2 hides the spectrum; the loop further down shows that 0 and 1 leave it visible.
    EXPECT_FALSE (o->getFFTDisplay().isVisible());
    EXPECT_EQ (o->getUndoManager(), processor->getControlUndoManager());
    EXPECT_FALSE (o->isFilterResizingAllowed());

    auto stored = p.toDynamicObject();
    EXPECT_EQ ((double) stored["GainRange"], 36.0);
    EXPECT_EQ ((int) stored["AllowDynamicSpectrumAnalyser"], 2);
    EXPECT_TRUE ((bool) stored["UseUndoManager"]);
    EXPECT_FALSE ((bool) stored["AllowFilterResizing"]);
    // Properties the layout did not set stay at their defaults and are not written, even though
    // others of the same panel are.
    EXPECT_FALSE (stored.hasProperty ("ResetOnDoubleClick"));
    EXPECT_FALSE (stored.hasProperty ("AllowContextMenu"));

    for (int mode : { 0, 1 })
    {
        auto& q = panel<FilterDragOverlay::Panel> (R"({"Type": "DraggableFilterPanel", "ProcessorId": "EQ", "AllowDynamicSpectrumAnalyser": )"
                                                   + juce::String (mode) + "}");
        EXPECT_TRUE (q.getOverlay()->getFFTDisplay().isVisible()) << mode;
        // Without "UseUndoManager" the overlay gets no undo manager at all.
        EXPECT_EQ (q.getOverlay()->getUndoManager(), nullptr);
    }

    auto& plain = panel<FilterDragOverlay::Panel> (R"({"Type": "DraggableFilterPanel", "ProcessorId": "EQ"})");
    auto object = plain.toDynamicObject();

    for (auto* key : { "AllowFilterResizing", "AllowDynamicSpectrumAnalyser", "UseUndoManager", "ResetOnDoubleClick",
                       "GainRange", "AllowContextMenu" })
        EXPECT_FALSE (object.hasProperty (key)) << key;
}

TEST_F (FilterPanelsTest, BandEditsOfTheDraggablePanelGoIntoTheControlUndoManager)
{
    auto& p = panel<FilterDragOverlay::Panel> (R"({"Type": "DraggableFilterPanel", "ProcessorId": "EQ", "UseUndoManager": true})");
    auto* o = p.getOverlay();
    auto& undo = *processor->getControlUndoManager();
    // Starts from an empty history, so the two undo calls below can only take back the edits made
    // here.
    undo.clearUndoHistory();

    // The point is the middle of the 300 by 200 tile.
    ASSERT_TRUE (o->addBandAt ({ 150.0f, 100.0f }));
    EXPECT_EQ (eq->getNumFilterBands(), 1);
    o->setEqAttribute (CurveEq::Gain, 0, 6.0f);
    EXPECT_NEAR (eq->getAttribute (CurveEq::Gain), 6.0f, 1.0e-3f);

    // Undone in reverse order and as separate steps: the first undo returns the gain from 6 to 0
    // and keeps the band, the second removes the band.
    EXPECT_TRUE (undo.undo());
    EXPECT_NEAR (eq->getAttribute (CurveEq::Gain), 0.0f, 1.0e-3f);
    EXPECT_TRUE (undo.undo());
    EXPECT_EQ (eq->getNumFilterBands(), 0);
}

// An effect removed and deleted (here, and from another thread through the
// controller) takes its panels' content with it.
TEST_F (FilterPanelsTest, PanelsOfARemovedEffectEmpty)
{
    auto& shown = panel<AudioAnalyserComponent::Panel> (R"({"Type": "AudioAnalyser", "ProcessorId": "Analyser", "Index": 2})");
    auto& curve = panel<FilterGraph::Panel> (R"({"Type": "FilterDisplay", "ProcessorId": "EQ", "Index": 0})");
    ASSERT_NE (shown.getContentComponent(), nullptr);
    ASSERT_NE (curve.getContentComponent(), nullptr);

    auto* fx = processor->getRootChain()->getEffectChain()->getHandler();
    // Removed on the message thread, so the panel must be empty as soon as the call returns;
    // nothing is pumped before the checks.
    fx->remove (analyser, true);
    analyser = nullptr;
    EXPECT_EQ (shown.getConnectedProcessor(), nullptr);
    EXPECT_EQ (shown.getContentComponent(), nullptr);

    juce::WeakReference<Processor> gone (eq);
    // The pointer is copied into the lambda, so the thread does not read the fixture's member.
    std::thread remover ([fx, e = eq] { fx->remove (e, true); });
    remover.join();
    eq = nullptr;
    // Checked before any pumping: the removal has finished on its thread, but the deletion must
    // still be waiting for this one.
    EXPECT_NE (gone.get(), nullptr) << "the removing thread deleted the equaliser";
    ASSERT_TRUE (pumpUntil ([&] { return gone.get() == nullptr; }, 5000)) << "waited for the equaliser's deletion on the message thread";
    EXPECT_EQ (curve.getConnectedProcessor(), nullptr);
    EXPECT_EQ (curve.getContentComponent(), nullptr);
}

TEST_F (FilterPanelsTest, TheAnalyserPanelShowsTheChosenDisplay)
{
    auto& p = panel<AudioAnalyserComponent::Panel> (R"({"Type": "AudioAnalyser", "ProcessorId": "Analyser", "Index": 2})");

    juce::StringArray indexes;
    p.listIndexes (indexes);
    EXPECT_EQ (indexes.joinIntoString (","), "Goniometer,Oscilloscope,Spectral Analyser");

    auto* spectrum = dynamic_cast<FFTDisplay*> (p.getContentComponent());
    ASSERT_NE (spectrum, nullptr);
    // The rate given to prepareToPlay, passed on by the analyser, not the display's fallback of
    // 44100.
    EXPECT_EQ (spectrum->getSamplerate(), 48000.0);
    EXPECT_EQ (spectrum->getRingBuffer(), analyser->getDisplayBuffer (0));
    EXPECT_TRUE (spectrum->isOpaque());
    EXPECT_TRUE (spectrum->isTimerRunning());
    EXPECT_EQ (spectrum->getTimerInterval(), 30);

    // Connecting the same module with another index replaces the content, so one panel goes
    // through all the displays. Index 3 is one past the last of the three and leaves it empty.
    p.connectPanelTo (analyser, 0);
    EXPECT_NE (dynamic_cast<Goniometer*> (p.getContentComponent()), nullptr);
    p.connectPanelTo (analyser, 1);
    EXPECT_NE (dynamic_cast<Oscilloscope*> (p.getContentComponent()), nullptr);
    p.connectPanelTo (analyser, 3);
    EXPECT_EQ (p.getContentComponent(), nullptr);

    // Another module: the index picks its display buffer.
    p.connectPanelTo (buffers, 1);
    auto* display = dynamic_cast<RingBufferComponentBase*> (p.getContentComponent());
    ASSERT_NE (display, nullptr);
    // On a module that is no analyser, the index picks a buffer instead of a kind of display, so 1
    // must give the second buffer and 2 nothing.
    EXPECT_EQ (display->getRingBuffer(), buffers->getDisplayBuffer (1));
    EXPECT_EQ (p.getContentComponent()->findColour (1).getARGB(), 0xFF888888u);

    p.connectPanelTo (buffers, 2);
    EXPECT_EQ (p.getContentComponent(), nullptr);

    for (int i = 0; i < 3; ++i)
    {
        p.connectPanelTo (sine, i);
        EXPECT_EQ (p.getContentComponent(), nullptr) << "a module without display buffers, index " << i;
    }
}

// A display that counts the paints it gets on screen.
template <typename Display>
struct CountingPaints : public Display
{
    using Display::Display;

    void paint (juce::Graphics& g) override
    {
        // Counts before drawing and then leaves the painting to the real display, so its look does
        // not change.
        ++paints;
        Display::paint (g);
    }

    int paints = 0;
};

// Finds the counter behind the common base class. A display of another type gives -1, which can
// never pass the "greater than 0" wait below.
template <typename Display>
int paintsOf (AudioAnalyserComponent& d)
{
    auto* c = dynamic_cast<CountingPaints<Display>*> (&d);
    return c != nullptr ? c->paints : -1;
}

TEST (AnalyserDisplays, ColoursTicksAndAGoneModule)
{
    TreeTestController mc;
    auto analyser = std::make_unique<AnalyserEffect> (&mc, "Analyser");
    // The buffer is switched on by hand, as there is no panel here to do any setting up.
    analyser->getDisplayBuffer (0)->setActive (true);

    std::vector<std::unique_ptr<AudioAnalyserComponent>> displays;
    displays.push_back (std::make_unique<CountingPaints<FFTDisplay>> (analyser.get()));
    displays.push_back (std::make_unique<CountingPaints<Oscilloscope>> (analyser.get()));
    displays.push_back (std::make_unique<CountingPaints<Goniometer>> (analyser.get()));

    // Read with the same index as the displays, so both lists have to keep the same order.
    const std::function<int (AudioAnalyserComponent&)> paints[] = { paintsOf<FFTDisplay>, paintsOf<Oscilloscope>,
                                                                     paintsOf<Goniometer> };

    for (size_t i = 0; i < displays.size(); ++i)
    {
        auto& d = displays[i];
        auto* base = dynamic_cast<RingBufferComponentBase*> (d.get());
        ASSERT_NE (base, nullptr);
        base->setComplexDataUIBase (analyser->getDisplayBuffer (0));

        EXPECT_EQ (d->findColour (AudioAnalyserComponent::bgColour).getARGB(), GlobalPanelBackgroundColour);
        // Asks through the buffer component's own colour id, which has to lead to the display's
        // standalone item colour.
        EXPECT_EQ (base->getColourForAnalyserBase (RingBufferComponentBase::fillColour).getARGB(),
                   AudioAnalyserComponent::standaloneItemColour)
            << "through the analyser lookup";

        // Nothing but the 30 ms tick asks an unchanging display to paint
        // again: on screen, it keeps painting.
        d->setSize (64, 64);
        // A component is painted by the system only inside a window, so the display becomes one of
        // its own for this part.
        d->addToDesktop (0);
        d->setVisible (true);
        const auto& count = paints[i];
        // Waits for the first paint, which showing the window causes by itself. Only paints after
        // this one count as coming from the ticks.
        pumpUntil ([&] { return count (*d) > 0; }, 2000);
        const auto painted = count (*d);
        // At least three more paints are needed: with one so far, the count has to reach four. A
        // single late repaint from showing the window is therefore not enough.
        EXPECT_TRUE (pumpUntil ([&] { return count (*d) > painted + 2; }, 3000)) << "waited for repaints from the ticks";
        d->removeFromDesktop();
    }

    // The displays outlive their module on purpose; each has to notice that it is gone when it
    // paints.
    analyser.reset();

    for (auto& d : displays)
    {
        d->setSize (64, 64);
        // The image starts fully transparent, so any pixel with some alpha must have been drawn by
        // the display, its background included.
        juce::Image image (juce::Image::ARGB, 64, 64, true);
        juce::Graphics g (image);
        d->paintEntireComponent (g, true);

        bool anyPixel = false;

        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                anyPixel = anyPixel || image.getPixelAt (x, y).getAlpha() != 0;

        EXPECT_FALSE (anyPixel) << "a display whose module is gone draws nothing";
    }

    auto* spectrum = dynamic_cast<FFTDisplay*> (displays[0].get());
    // With the module gone there is no rate to ask for, and the spectrum falls back to 44100.
    EXPECT_EQ (spectrum->getSamplerate(), 44100.0);
}

} // namespace
} // namespace vantor::test
