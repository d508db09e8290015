// The waveform display: the line it draws of a module's table (cyclic
// interpolation, steps, the scale and normalisation), what an empty table,
// an index beyond the module's displays and a deleted module leave, when a
// connected table's change redraws it, the "Waveform" panel, and its
// render of the LFO's sine compared with tests/ui/views/images (per channel
// within 8, at most 0.5 % of the pixels outside).

#include "ui/views/displays/WaveformComponent.h"
#include "ui/views/displays/WaveformPanel.h"

#include "modules/generators/BasicGenerators.h"
#include "modules/generators/WavetableSynth.h"
#include "modules/modulators/LfoModulator.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/core/tree/midi/MidiTestSupport.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "ui/data/Table.h"
#include "ui/floating/tiles/FloatingTile.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vantor::test
{
namespace
{

// A module with two displays: any index gets `values` (the module decides
// what an index beyond its displays gets; the broadcaster asks only up to
// its count).
struct TableSource : public WaveformComponent::Broadcaster
{
    explicit TableSource (PooledUIUpdater* u, std::vector<float> v = {}) : Broadcaster (u), values (std::move (v)) {}

    void getWaveformTableValues (int, const float** tableValues, int& numValues, float& normalizeValue) override
    {
        *tableValues = values.empty() ? nullptr : values.data();
        numValues = (int) values.size();
        normalizeValue = normalize;
    }

    int getNumWaveformDisplays() const override { return 2; }

    std::vector<float> values;
    float normalize = 1.0f;
};

// A processor that is a broadcaster, so that the display can be made for it.
struct SourceModule : public TestMidiProcessor,
                      public TableSource
{
    SourceModule (MainController* mc, std::vector<float> v) : TestMidiProcessor (mc, "Source"), TableSource (nullptr, std::move (v)) {}
};

std::vector<juce::Point<float>> lineToPoints (const juce::Path& p)
{
    std::vector<juce::Point<float>> points;

    for (juce::Path::Iterator it (p); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });

    return points;
}

// A display 8 wide and 102 high (so that a value of 1 lies 50 pixels above
// the middle at 51) over a table of four values.
TEST (WaveformComponent, DrawsTheTableCyclicallyInterpolatedOrInSteps)
{
    TreeTestController mc;
    SourceModule module (&mc, { 0.2f, 0.4f, 0.6f, 0.8f });

    struct Case
    {
        const char* what;
        int mode;
        float normalize;
        std::function<float (float)> scale;
        std::vector<float> expected; // the value drawn per column
    };

    const auto identity = [] (float v) { return v; };
    const Case cases[] = {
        { "interpolated, the last column towards the first value", 1, 1.0f, identity,
          { 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.5f } },
        { "steps take the lower value", 0, 1.0f, identity, { 0.2f, 0.2f, 0.4f, 0.4f, 0.6f, 0.6f, 0.8f, 0.8f } },
        { "scaled, then normalised", 0, 0.5f, [] (float v) { return -v; },
          { -0.1f, -0.1f, -0.2f, -0.2f, -0.3f, -0.3f, -0.4f, -0.4f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        module.interpolationMode = c.mode;
        module.normalize = c.normalize;
        module.scaleFunction = c.scale;

        WaveformComponent display (&module, 0);
        display.setSize (8, 102);

        const auto points = lineToPoints (display.getPath());
        ASSERT_EQ (points.size(), 9u);

        for (size_t x = 0; x < 8; ++x)
        {
            EXPECT_FLOAT_EQ (points[x].x, (float) x);
            EXPECT_NEAR (points[x].y, 51.0f - c.expected[x] * 50.0f, 1.0e-4f) << "column " << x;
        }

        EXPECT_EQ (points[8], juce::Point<float> (8.0f, 51.0f));
    }

    EXPECT_EQ (module.getNumWaveformListeners(), 0) << "every display left the broadcaster";
}

TEST (WaveformComponent, AnEmptyTableAnIndexBeyondTheDisplaysAndADeletedModule)
{
    TreeTestController mc;

    // An empty table gives an empty, repainted display.
    {
        SourceModule module (&mc, {});
        WaveformComponent display (&module, 0);
        display.setSize (100, 50);
        const auto before = display.getNumRebuilds();
        module.updateData();
        EXPECT_EQ (display.getNumRebuilds(), before + 1);
        EXPECT_TRUE (display.getPath().isEmpty());
        EXPECT_EQ (display.getNumTableValues(), 0);
    }

    // Index 5 of a module with two displays keeps the table it was made
    // with; index 1 follows.
    {
        SourceModule module (&mc, { 0.1f, 0.2f });
        WaveformComponent beyond (&module, 5), second (&module, 1);
        const auto* first = module.values.data();
        EXPECT_EQ (beyond.getTableValues(), first);

        module.values = { 0.5f, 0.5f, 0.5f };
        module.updateData();
        EXPECT_EQ (beyond.getTableValues(), first);
        EXPECT_EQ (beyond.getNumTableValues(), 2);
        EXPECT_EQ (second.getTableValues(), module.values.data());
        EXPECT_EQ (second.getNumTableValues(), 3);

        // Registered once each.
        EXPECT_EQ (module.getNumWaveformListeners(), 2);
    }

    // The LFO's table, then the LFO deleted: the display draws nothing more
    // and leaves no registration behind (the sanitizer build watches the
    // destructor).
    {
        auto lfo = std::make_unique<LfoModulator> (&mc, "LFO", Modulation::GainMode);
        auto display = std::make_unique<WaveformComponent> (lfo.get(), 0);
        display->setSize (200, 80);
        EXPECT_GT (display->getNumTableValues(), 0);
        EXPECT_FALSE (display->getPath().isEmpty());
        EXPECT_EQ (display->getProcessor(), lfo.get());
        EXPECT_EQ (lfo->getNumWaveformListeners(), 1);

        lfo.reset();
        EXPECT_EQ (display->getBroadcaster(), nullptr);
        EXPECT_EQ (display->getProcessor(), nullptr);
        display->setSize (300, 80);
        EXPECT_TRUE (display->getPath().isEmpty());
        display.reset();
    }

    // A module that is no broadcaster shows nothing.
    {
        TestMidiProcessor plain (&mc, "Plain");
        WaveformComponent display (&plain, 0);
        display.setSize (100, 50);
        EXPECT_EQ (display.getBroadcaster(), nullptr);
        EXPECT_TRUE (display.getPath().isEmpty());
    }
}

// A content change of a connected table redraws at the next 30 ms tick; a
// display-index event does not.
TEST (WaveformComponentThreads, AConnectedTablesChangeRedrawsAtTheNextTick)
{
    TreeTestController mc;
    auto lfo = std::make_unique<LfoModulator> (&mc, "LFO", Modulation::GainMode);
    WaveformComponent display (lfo.get(), 0);
    display.setSize (200, 80);

    juce::ReferenceCountedObjectPtr<SampleLookupTable> table (new SampleLookupTable());
    lfo->connectWaveformUpdaterToComplexUI (table.get(), true);
    ASSERT_TRUE (pumpUntil ([&] { return ! lfo->isWaveformChangePending(); }, 10000)) << "the first tick";
    const auto before = display.getNumRebuilds();

    table->getUpdater().sendDisplayIndexMessage (0.5f, juce::sendNotificationSync, true);
    pumpFor (150);
    EXPECT_EQ (display.getNumRebuilds(), before) << "a display-index event redrew the display";

    table->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 0);
    EXPECT_TRUE (pumpUntil ([&] { return display.getNumRebuilds() > before; }, 10000)) << "the tick after the change";

    lfo->connectWaveformUpdaterToComplexUI (table.get(), false);
}

// The "Waveform" panel lists the wavetable synthesisers only and shows table
// 0 for index -1, in the panel's colours.
TEST (WaveformComponent, ThePanelListsWavetableSynthesisersAndShowsTableZeroForNoIndex)
{
    auto processor = createProcessorWithoutInterface();
    auto* root = processor->getRootChain();
    root->getHandler()->add (new SineSynth (processor.get(), "Sine", 2), nullptr);
    root->getHandler()->add (new WavetableSynth (processor.get(), "Wavetable A", 2), nullptr);
    root->getHandler()->add (new WavetableSynth (processor.get(), "Wavetable B", 2), nullptr);

    struct Case { const char* json; bool opaque; };

    for (const auto& c : { Case { R"({"Type": "Waveform", "ProcessorId": "Wavetable B", "Index": -1})", false },
                           Case { R"({"Type": "Waveform", "ProcessorId": "Wavetable B", "ColourData": {"bgColour": "ff102030"}})", true } })
    {
        FloatingTile tile (processor.get(), nullptr, juce::JSON::parse (c.json));
        tile.setSize (300, 120);
        auto* panel = dynamic_cast<WaveformComponent::Panel*> (tile.getCurrentFloatingPanel());
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getModuleTypeId(), juce::Identifier ("WavetableSynth"));

        juce::StringArray ids;
        panel->listModules (ids);
        EXPECT_EQ (ids, juce::StringArray ({ "Wavetable A", "Wavetable B" }));

        auto* display = dynamic_cast<WaveformComponent*> (panel->getContentComponent());
        ASSERT_NE (display, nullptr);
        EXPECT_EQ (display->getWaveformDisplayIndex(), 0);
        EXPECT_EQ (display->getProcessor(), Processor::findProcessorWithId (root, "Wavetable B"));
        EXPECT_EQ (display->findColour (RingBufferComponentBase::bgColour), panel->getColour (FloatingTileContent::ColourHolder::bgColour));
        EXPECT_EQ (display->findColour (RingBufferComponentBase::fillColour), juce::Colours::white);
        EXPECT_EQ (display->findColour (RingBufferComponentBase::lineColour), juce::Colour (0x80FFFFFF));
        EXPECT_EQ (display->isOpaque(), c.opaque);
    }
}

TEST (WaveformComponentSnapshots, TheLfosSineTable)
{
    TreeTestController mc;
    LfoModulator lfo (&mc, "LFO", Modulation::GainMode);

    WaveformComponent display (&lfo, 0);
    display.setColour (RingBufferComponentBase::bgColour, juce::Colour (0xFF202020));
    display.setSize (256, 100);

    const auto image = display.createComponentSnapshot (display.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
    EXPECT_EQ (checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/views/images"),
                                      testHome().getChildFile ("waveform-renders"), "waveform-lfo-sine"),
               "");
}

} // namespace
} // namespace vantor::test
