// The wavetable waterfall: which tables become paths and where (every
// step-th, reversed from the last, silent ones left out, stereo channels
// side by side), the highlighted path, the drawing of the default
// look-and-feel, the "WavetableWaterfall" panel (sound names, the
// "Displacement" property, colours, a deleted synthesiser) and its renders
// of the test preset's bank compared with tests/ui/views/images (per channel
// within 8, at most 0.5 % of the pixels outside).

#include "ui/views/displays/WaterfallComponent.h"

#include "modules/generators/BasicGenerators.h"
#include "modules/generators/ModulatorSynthGroup.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/modules/generators/WavetableTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "ui/floating/tiles/FloatingTile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace vantor::test
{
namespace
{

// amount tables of size samples; table t holds t / amount in its first
// sample (its marker) and 1 elsewhere (peak 1), or 0 everywhere where silent
// says so. A stereo sound's right channel holds minus the marker first.
juce::ValueTree markedSound (int amount, int size, bool reversed = false, bool stereo = false,
                             const std::function<bool (int)>& silent = {})
{
    std::vector<float> left ((size_t) (amount * size)), right ((size_t) (amount * size));

    for (int t = 0; t < amount; ++t)
    {
        const auto quiet = silent && silent (t);

        for (int i = 0; i < size; ++i)
        {
            left[(size_t) (t * size + i)] = quiet ? 0.0f : (i == 0 ? (float) t / (float) amount : 1.0f);
            right[(size_t) (t * size + i)] = quiet ? 0.0f : (i == 0 ? -(float) t / (float) amount : 1.0f);
        }
    }

    auto v = soundTree (left, amount, 60);

    if (stereo)
        v.setProperty ("data1", rawTableData (right), nullptr);

    if (reversed)
        v.setProperty ("reversed", 1, nullptr);

    return v;
}

std::vector<juce::Point<float>> lineToPoints (const juce::Path& p)
{
    std::vector<juce::Point<float>> points;

    for (juce::Path::Iterator it (p); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });

    return points;
}

// The value a path draws at its first column, from its slot (the path's
// bounds span the whole slot).
float firstValue (const juce::Path& p)
{
    const auto b = p.getBounds();
    const auto points = lineToPoints (p);
    return points.empty() ? std::numeric_limits<float>::quiet_NaN() : 1.0f - 2.0f * (points.front().y - b.getY()) / b.getHeight();
}

// The table a path of markedSound draws.
int tableOf (const juce::Path& p, int amount)
{
    return juce::roundToInt (firstValue (p) * (float) amount);
}

struct Waterfall
{
    explicit Waterfall (const juce::ValueTree& soundTree, int width = 400, int height = 200, float position = 0.0f)
        : sound (new WavetableSound (soundTree)), component (&mc, sound)
    {
        component.getDisplayData = [this]
        {
            WaterfallComponent::DisplayData d;
            d.sound = shownSound;
            d.tablePosition = this->position;
            return d;
        };

        shownSound = sound;
        this->position = position;
        component.setSize (width, height);
    }

    TreeTestController mc;
    WavetableSound::Ptr sound, shownSound;
    float position = 0.0f;
    WaterfallComponent component;
};

TEST (WaterfallComponent, TheTablesDrawnAndTheirPlaces)
{
    struct Case
    {
        const char* what;
        int amount;
        bool reversed;
        std::function<bool (int)> silent;
        std::vector<int> expectedTables; // the tables of the first paths
        int expectedPaths;
    };

    const Case cases[] = {
        { "256 tables: every fourth", 256, false, {}, { 0, 4, 8, 12 }, 64 },
        { "256 tables reversed: from the last", 256, true, {}, { 255, 251, 247, 243 }, 64 },
        { "40 tables: all of them", 40, false, {}, { 0, 1, 2, 3 }, 40 },
        { "100 tables: a real-numbered step", 100, false, {}, { 0, 1, 3, 4 }, 64 },
        { "silent tables give no path", 8, false, [] (int t) { return t % 2 == 1; }, { 0, 2, 4, 6 }, 4 },
        { "all silent: no paths", 8, false, [] (int) { return true; }, {}, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Waterfall wf (markedSound (c.amount, 64, c.reversed, false, c.silent));
        const auto& paths = wf.component.getPaths();
        ASSERT_EQ (paths.size(), c.expectedPaths);

        for (size_t k = 0; k < c.expectedTables.size(); ++k)
            EXPECT_EQ (tableOf (paths[(int) k], c.amount), c.expectedTables[k]) << "path " << k;

        // Each path k lies k times the displacement right of and above the
        // first, in a slot 190 - 64 (or the count) pixels high.
        const auto count = juce::jmin (c.amount, 64);

        for (int k = 0; k < (c.silent ? 0 : paths.size()); ++k)
        {
            const auto b = paths[k].getBounds();
            EXPECT_NEAR (b.getX(), 5.0f + 0.25f * (float) k, 1.0e-3f);
            EXPECT_NEAR (b.getY(), (float) count + 5.0f - (float) k, 1.0e-3f);
            EXPECT_NEAR (b.getHeight(), 190.0f - (float) count, 1.0e-3f);
            EXPECT_NEAR (b.getWidth(), 390.0f - 0.25f * (float) count, 1.0e-3f);
        }
    }
}

TEST (WaterfallComponent, SmallComponentsStereoSoundsAndTheHighlightedPath)
{
    // Under 11 pixels either way every path is flat in that direction.
    for (const auto& size : { juce::Point<int> (10, 200), juce::Point<int> (400, 10), juce::Point<int> (3, 3) })
    {
        Waterfall wf (markedSound (16, 64), size.x, size.y);
        ASSERT_EQ (wf.component.getPaths().size(), 16) << size.toString();

        for (const auto& p : wf.component.getPaths())
        {
            if (size.x < 11)
            {
                EXPECT_EQ (p.getBounds().getWidth(), 0.0f) << size.toString();
            }

            if (size.y < 11)
            {
                EXPECT_EQ (p.getBounds().getHeight(), 0.0f) << size.toString();
            }
        }
    }

    // A stereo sound: the left channel over the first half of the width,
    // the right over the second (table 3's markers 3/16 and -3/16).
    {
        Waterfall wf (markedSound (16, 64, false, true), 402);
        EXPECT_TRUE (wf.component.isStereoSound());
        const auto& p = wf.component.getPaths()[3];
        const auto b = p.getBounds();
        const auto points = lineToPoints (p);
        const auto valueAt = [&] (float x)
        {
            for (const auto& pt : points)
                if (std::abs (pt.x - x) < 0.01f)
                    return 1.0f - 2.0f * (pt.y - b.getY()) / b.getHeight();

            return std::numeric_limits<float>::quiet_NaN();
        };

        const auto w = 392.0f - 0.25f * 16.0f;
        EXPECT_NEAR (valueAt (b.getX()), 3.0f / 16.0f, 1.0e-4f);
        EXPECT_NEAR (valueAt (b.getX() + w / 2.0f), -3.0f / 16.0f, 1.0e-4f) << "the right channel starts halfway";
        EXPECT_NEAR (b.getWidth(), w, 1.0e-3f);
    }

    // The highlighted index: none before the first tick, then the position
    // over the paths; a tick that changes only the position keeps the paths.
    {
        Waterfall wf (markedSound (40, 64));
        EXPECT_EQ (wf.component.getCurrentTableIndex(), -1);

        for (const auto& [position, index] : { std::pair { 1.0f, 39 }, std::pair { 0.0f, 0 }, std::pair { 0.5f, 20 },
                                               std::pair { 2.0f, 39 }, std::pair { std::numeric_limits<float>::quiet_NaN(), 0 } })
        {
            wf.position = position;
            const auto* before = wf.component.getPaths().begin();
            wf.component.timerCallback();
            EXPECT_EQ (wf.component.getCurrentTableIndex(), index) << position;
            EXPECT_EQ (wf.component.getPaths().begin(), before);
        }

        // Another sound rebuilds; none clears the paths.
        wf.shownSound = new WavetableSound (markedSound (8, 64));
        wf.component.timerCallback();
        EXPECT_EQ (wf.component.getPaths().size(), 8);
        wf.shownSound = nullptr;
        wf.component.timerCallback();
        EXPECT_TRUE (wf.component.getPaths().isEmpty());
    }

    // A new displacement waits for the next rebuild.
    {
        Waterfall wf (markedSound (4, 64));
        const auto before = wf.component.getPaths()[1].getBounds();
        wf.component.setDisplacement ({ 2.0f, 3.0f });
        EXPECT_EQ (wf.component.getPaths()[1].getBounds(), before);
        wf.component.setSize (400, 201);
        EXPECT_NEAR (wf.component.getPaths()[1].getBounds().getX(), 7.0f, 1.0e-4f);
    }
}

// What the default look-and-feel draws: odd paths only when current, the
// text without paths.
TEST (WaterfallComponent, TheDefaultDrawingLeavesOutOddPathsUnlessCurrent)
{
    Waterfall wf (markedSound (40, 64), 200, 100);
    WaterfallComponent::DefaultLookAndFeel laf;
    const auto& p = wf.component.getPaths()[3];

    const auto drawn = [&] (int current)
    {
        juce::Image image (juce::Image::ARGB, 200, 100, true);
        juce::Graphics g (image);
        laf.drawWavetablePath (g, wf.component, p, 3, false, current, 40);

        int n = 0;

        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

        return n;
    };

    EXPECT_EQ (drawn (2), 0) << "an odd path that is not current";
    EXPECT_GT (drawn (3), 100) << "the current odd path";

    // Empty: the background, the outline and the text.
    Waterfall silent (markedSound (4, 64, false, false, [] (int) { return true; }), 200, 100);
    ASSERT_TRUE (silent.component.getPaths().isEmpty());
    const auto image = silent.component.createComponentSnapshot (silent.component.getLocalBounds(), true, 1.0f);
    int differing = 0;

    for (int y = 40; y < 60; ++y)
        for (int x = 40; x < 160; ++x)
            differing += image.getPixelAt (x, y) != juce::Colour (0xFF222222) ? 1 : 0;

    EXPECT_GT (differing, 20) << "\"No preview available\" in the middle";
}

//==============================================================================
// The processor with a sine and a wavetable synthesiser "Wavetable" holding
// three sounds (roots 60, 61 and 48; 8, 4 and 2 tables).
struct PanelRig
{
    PanelRig()
    {
        processor = createProcessorWithoutInterface();
        auto* root = processor->getRootChain();
        root->getHandler()->add (new SineSynth (processor.get(), "Sine", 2), nullptr);
        synth = new WavetableSynth (processor.get(), "Wavetable", 2);
        root->getHandler()->add (synth, nullptr);

        auto a = markedSound (8, 64), b = markedSound (4, 64), c = markedSound (2, 64);
        b.setProperty ("Root", 61, nullptr);
        c.setProperty ("Root", 48, nullptr);
        synth->loadSoundsFromTree (bankOf ({ a, b, c }));
    }

    std::unique_ptr<FloatingTile> tile (const juce::String& json)
    {
        auto t = std::make_unique<FloatingTile> (processor.get(), nullptr, juce::JSON::parse (json));
        t->setSize (400, 200);
        return t;
    }

    static WaterfallComponent::Panel* panelOf (FloatingTile& t) { return dynamic_cast<WaterfallComponent::Panel*> (t.getCurrentFloatingPanel()); }

    std::unique_ptr<FrontendProcessor> processor;
    WavetableSynth* synth = nullptr;
};

TEST (WaterfallComponent, ThePanelNamesTheSoundsAndShowsTheChosenOne)
{
    PanelRig rig;
    auto t = rig.tile (R"({"Type": "WavetableWaterfall", "ProcessorId": "Wavetable", "Index": 1})");
    auto* panel = PanelRig::panelOf (*t);
    ASSERT_NE (panel, nullptr);

    juce::StringArray modules, sounds;
    panel->listModules (modules);
    panel->listIndexes (sounds);
    EXPECT_EQ (modules, juce::StringArray ({ "Wavetable" }));
    EXPECT_EQ (sounds, juce::StringArray ({ "C1", "C#1", "C0" }));

    for (const auto& [note, name] : { std::pair { 0, "C-4" }, std::pair { 127, "G6" }, std::pair { 71, "B1" } })
        EXPECT_EQ (WaterfallComponent::Panel::getRootNoteName (note), name);

    auto* wf = panel->getWaterfall();
    ASSERT_NE (wf, nullptr);
    EXPECT_EQ (wf->getCurrentSound(), rig.synth->getWavetableSound (1).get());
    EXPECT_EQ (wf->getPaths().size(), 4);

    // The synthesiser's position and sound reach the waterfall at a tick.
    rig.synth->setAttribute (WavetableSynth::TableIndexValue, 1.0f, dispatch::dontSendNotification);
    wf->timerCallback();
    EXPECT_EQ (wf->getCurrentTableIndex(), 3);

    // No content for an index without a sound or a module of another kind.
    for (const auto* json : { R"({"Type": "WavetableWaterfall", "ProcessorId": "Wavetable", "Index": 7})",
                              R"({"Type": "WavetableWaterfall", "ProcessorId": "Wavetable"})",
                              R"({"Type": "WavetableWaterfall", "ProcessorId": "Sine", "Index": 0})" })
    {
        auto other = rig.tile (json);
        ASSERT_NE (PanelRig::panelOf (*other), nullptr) << json;
        EXPECT_EQ (PanelRig::panelOf (*other)->getWaterfall(), nullptr) << json;
    }
}

TEST (WaterfallComponent, ThePanelsDisplacementAndColours)
{
    PanelRig rig;
    const auto stored = [] (FloatingTile& t) { return PanelRig::panelOf (t)->toDynamicObject(); };

    // Read, applied and written back; the default is not written.
    {
        auto t = rig.tile (R"({"Type": "WavetableWaterfall", "ProcessorId": "Wavetable", "Index": 0, "Displacement": [0.5, 2.0]})");
        auto* panel = PanelRig::panelOf (*t);
        ASSERT_NE (panel->getWaterfall(), nullptr);
        EXPECT_EQ (panel->getWaterfall()->getDisplacement(), juce::Point<float> (0.5f, 2.0f));
        EXPECT_EQ (panel->getNumDefaultableProperties(), 11);
        EXPECT_EQ (panel->getDefaultablePropertyId (10), juce::Identifier ("Displacement"));

        const auto object = stored (*t);
        EXPECT_EQ (juce::JSON::toString (object["Displacement"], true), "[0.5, 2.0]");

        auto again = rig.tile (juce::JSON::toString (object));
        EXPECT_EQ (PanelRig::panelOf (*again)->getWaterfall()->getDisplacement(), juce::Point<float> (0.5f, 2.0f));

        auto plain = rig.tile (R"({"Type": "WavetableWaterfall", "ProcessorId": "Wavetable", "Index": 0})");
        EXPECT_FALSE (stored (*plain).getDynamicObject()->hasProperty ("Displacement"));
    }

    // Values that are no finite pair keep the default (and write nothing).
    juce::var nanPair (juce::Array<juce::var> { std::numeric_limits<double>::quiet_NaN(), 1.0 });
    juce::var infPair (juce::Array<juce::var> { 1.0, std::numeric_limits<double>::infinity() });

    for (const auto& bad : { nanPair, infPair, juce::var ("abc"), juce::var (juce::Array<juce::var> { 1.0 }),
                             juce::var (juce::Array<juce::var> { "1", "2" }) })
    {
        auto object = juce::JSON::parse (R"({"Type": "WavetableWaterfall", "ProcessorId": "Wavetable", "Index": 0})");
        object.getDynamicObject()->setProperty ("Displacement", bad);
        FloatingTile t (rig.processor.get(), nullptr, object);
        auto* panel = PanelRig::panelOf (t);
        ASSERT_NE (panel->getWaterfall(), nullptr);
        EXPECT_EQ (panel->getWaterfall()->getDisplacement(), juce::Point<float> (0.25f, 1.0f)) << juce::JSON::toString (bad);
        EXPECT_FALSE (panel->toDynamicObject().getDynamicObject()->hasProperty ("Displacement"));
    }

    // The colours, and opaque only with a fully opaque background.
    for (const auto& [colours, opaque] : { std::pair { R"({})", true },
                                          std::pair { R"({"bgColour": "80222222", "textColour": "ff00ff00", "itemColour1": "ff0000ff", "itemColour2": "ffff0000"})", false } })
    {
        auto object = juce::JSON::parse (R"({"Type": "WavetableWaterfall", "ProcessorId": "Wavetable", "Index": 0})");
        object.getDynamicObject()->setProperty ("ColourData", juce::JSON::parse (colours));
        FloatingTile t (rig.processor.get(), nullptr, object);
        auto* panel = PanelRig::panelOf (t);
        auto* wf = panel->getWaterfall();
        ASSERT_NE (wf, nullptr);
        using CH = FloatingTileContent::ColourHolder;
        EXPECT_EQ (wf->findColour (WaterfallComponent::bgColour), panel->getColour (CH::bgColour));
        EXPECT_EQ (wf->findColour (WaterfallComponent::lineColour), panel->getColour (CH::itemColour1));
        EXPECT_EQ (wf->findColour (WaterfallComponent::outlineColour), panel->getColour (CH::itemColour2));
        EXPECT_EQ (wf->findColour (WaterfallComponent::textColour), panel->getColour (CH::textColour));
        EXPECT_EQ (wf->isOpaque(), opaque) << colours;
    }

    auto t = rig.tile (R"({"Type": "WavetableWaterfall"})");
    const auto& holder = PanelRig::panelOf (*t)->getColourHolder();
    using CH = FloatingTileContent::ColourHolder;
    EXPECT_EQ (holder.getDefaultColour (CH::bgColour), juce::Colour (0xFF222222));
    EXPECT_EQ (holder.getDefaultColour (CH::textColour), juce::Colour (0x80FFFFFF));
    EXPECT_EQ (holder.getDefaultColour (CH::itemColour1), juce::Colour (0xFFFFFFFF));
    EXPECT_EQ (holder.getDefaultColour (CH::itemColour2), juce::Colour (0x0DFFFFFF));
}

// A waterfall whose synthesiser is deleted (or loading a bank) shows no
// sound at its next tick.
TEST (WaterfallComponent, ADeletedSynthesiserClearsThePathsAtTheNextTick)
{
    PanelRig rig;
    auto t = rig.tile (R"({"Type": "WavetableWaterfall", "ProcessorId": "Wavetable", "Index": 0})");
    auto* panel = PanelRig::panelOf (*t);
    ASSERT_NE (panel->getWaterfall(), nullptr);

    // A waterfall on the panel's display data, kept past the panel's
    // emptying.
    auto getData = panel->getWaterfall()->getDisplayData;
    WaterfallComponent kept (rig.processor.get(), rig.synth->getWavetableSound (0));
    kept.getDisplayData = getData;
    kept.setSize (400, 200);
    kept.timerCallback();
    EXPECT_EQ (kept.getPaths().size(), 8);

    juce::WeakReference<Processor> alive (rig.synth);
    rig.processor->getRootChain()->getHandler()->remove (rig.synth);
    ASSERT_TRUE (pumpUntil ([&] { return alive.get() == nullptr; }, 10000)) << "the synthesiser's deletion";
    kept.timerCallback();
    EXPECT_TRUE (kept.getPaths().isEmpty());
    EXPECT_EQ (kept.getCurrentSound(), nullptr);

    // The panel itself let go of its waterfall when it was told.
    EXPECT_EQ (panel->getConnectedProcessor(), nullptr);
    EXPECT_EQ (panel->getContentComponent(), nullptr);
}

// Both panels empty when the generator they show is deleted by its chain,
// in the root chain or in a synthesiser group.
TEST (WaterfallComponent, ThePanelsOfADeletedSynthesiserEmpty)
{
    for (const auto inGroup : { false, true })
    {
        SCOPED_TRACE (inGroup ? "in a group" : "in the root chain");
        auto processor = createProcessorWithoutInterface();
        Chain::Handler* handler = processor->getRootChain()->getHandler();

        if (inGroup)
        {
            auto* group = new ModulatorSynthGroup (processor.get(), "Group", 2);
            handler->add (group, nullptr);
            handler = group->getHandler();
        }

        auto* synth = new WavetableSynth (processor.get(), "Wavetable", 2);
        handler->add (synth, nullptr);
        synth->loadSoundsFromTree (bankOf ({ markedSound (8, 64) }));

        std::vector<std::unique_ptr<FloatingTile>> tiles;

        for (const auto* json : { R"({"Type": "WavetableWaterfall", "ProcessorId": "Wavetable", "Index": 0})",
                                  R"({"Type": "Waveform", "ProcessorId": "Wavetable"})" })
        {
            tiles.push_back (std::make_unique<FloatingTile> (processor.get(), nullptr, juce::JSON::parse (json)));
            tiles.back()->setSize (400, 200);
            auto* panel = dynamic_cast<PanelWithProcessorConnection*> (tiles.back()->getCurrentFloatingPanel());
            ASSERT_NE (panel, nullptr) << json;
            ASSERT_NE (panel->getContentComponent(), nullptr) << json;
        }

        juce::WeakReference<Processor> alive (synth);
        handler->remove (synth);
        ASSERT_TRUE (pumpUntil ([&] { return alive.get() == nullptr; }, 10000)) << "the synthesiser's deletion";

        for (auto& t : tiles)
        {
            auto* panel = dynamic_cast<PanelWithProcessorConnection*> (t->getCurrentFloatingPanel());
            EXPECT_EQ (panel->getConnectedProcessor(), nullptr) << panel->getTypeId().toString();
            EXPECT_EQ (panel->getContentComponent(), nullptr) << panel->getTypeId().toString();
        }
    }
}

//==============================================================================
// The bank of tools/data/test-wavetable.json (a sine and a square table),
// mono and with the square as its right channel, at 400 x 200 with the
// position at 0.5.
TEST (WaterfallComponentSnapshots, TheTestPresetsBankMonoAndStereo)
{
    const auto tables = HarnessWavetable::tables();

    for (const auto stereo : { false, true })
    {
        auto sound = soundTree (tables, 2, 60);

        if (stereo)
        {
            // Right: the square first, then the sine.
            std::vector<float> right (tables.begin() + HarnessWavetable::tableSize, tables.end());
            right.insert (right.end(), tables.begin(), tables.begin() + HarnessWavetable::tableSize);
            sound.setProperty ("data1", rawTableData (right), nullptr);
        }

        Waterfall wf (sound, 400, 200, 0.5f);
        wf.component.timerCallback();
        ASSERT_EQ (wf.component.getPaths().size(), 2);
        EXPECT_EQ (wf.component.getCurrentTableIndex(), 1);

        const auto image = wf.component.createComponentSnapshot (wf.component.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
        EXPECT_EQ (checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/views/images"),
                                          testHome().getChildFile ("waterfall-renders"),
                                          stereo ? "waterfall-test-bank-stereo" : "waterfall-test-bank-mono"),
                   "");
    }
}

} // namespace
} // namespace vantor::test

