// The "SampleMapBrowser" panel: its two settings after the panel base's
// (read back from a layout only when they have their kinds, written only
// where they differ from the defaults), its colours, the script processor of
// the interface its tile lies in (also when a script's floating tile makes
// it), and the layout of its columns; with a render of three test columns in
// a scripted interface, compared with the PNG in tests/ui/floating/images at
// the harness's snapshot tolerance (per channel within 16, at most 0.2 % of
// the pixels outside).

#include "ui/floating/tables/SampleMapBrowser.h"

#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/interface/displays/FloatingTileWrapper.h"
#include "ui/interface/ScriptContentComponent.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor::test
{
namespace
{

juce::var json (const juce::String& text)
{
    return juce::JSON::parse (text);
}

// A tile showing the browser read from the layout object's properties.
struct BrowserFixture
{
    explicit BrowserFixture (const juce::String& properties = {}, MainController* mc = nullptr) : tile (mc, nullptr, {})
    {
        load (properties);
    }

    void load (const juce::String& properties)
    {
        tile.setContent (json (R"({"Type": "SampleMapBrowser")" + juce::String (properties.isEmpty() ? "" : ", ") + properties + "}"));
        browser = dynamic_cast<SampleMapBrowser*> (tile.getCurrentFloatingPanel());
    }

    FloatingTile tile;
    SampleMapBrowser* browser = nullptr;
};

// A column that fills itself with one colour.
struct TestColumn : public juce::Component
{
    explicit TestColumn (juce::Colour c) : colour (c) {}
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    juce::Colour colour;
};

TEST (SampleMapBrowser, PropertiesDefaultsAndColours)
{
    BrowserFixture f;
    ASSERT_NE (f.browser, nullptr);
    auto& b = *f.browser;

    EXPECT_EQ (b.getTypeId(), juce::Identifier ("SampleMapBrowser"));
    EXPECT_EQ (b.getNumDefaultableProperties(), 9);

    // The base answers below 7.
    EXPECT_EQ (b.getDefaultablePropertyId (0), juce::Identifier ("Type"));
    EXPECT_EQ (b.getDefaultablePropertyId (6), juce::Identifier ("FontSize"));
    EXPECT_EQ (b.getDefaultProperty (6), juce::var (14.0));

    EXPECT_EQ (b.getDefaultablePropertyId (7), juce::Identifier ("SamplerId"));
    EXPECT_TRUE (b.getDefaultProperty (7).isString());
    EXPECT_EQ (b.getDefaultProperty (7).toString(), "");

    EXPECT_EQ (b.getDefaultablePropertyId (8), juce::Identifier ("SampleList"));
    ASSERT_TRUE (b.getDefaultProperty (8).isArray());
    EXPECT_EQ (b.getDefaultProperty (8).size(), 0);

    for (const auto index : { 9, 10, -1 })
    {
        EXPECT_FALSE (b.getDefaultablePropertyId (index).isValid()) << index;
        EXPECT_TRUE (b.getDefaultProperty (index).isVoid()) << index;
    }

    EXPECT_EQ (b.getSamplerId(), "");
    EXPECT_TRUE (b.getSampleList().isEmpty());

    using CH = FloatingTileContent::ColourHolder;
    const auto& colours = b.getColourHolder();
    EXPECT_EQ (colours.getColour (CH::bgColour).getARGB(), 0xF7000000u);
    EXPECT_EQ (colours.getDefaultColour (CH::bgColour).getARGB(), 0xF7000000u);
    EXPECT_EQ (colours.getColour (CH::itemColour1).getARGB(), 0xFF90FFB1u);
    EXPECT_EQ (colours.getDefaultColour (CH::itemColour1).getARGB(), 0xFF90FFB1u);

    // Colours at their defaults are not written either.
    const auto written = b.toDynamicObject();
    EXPECT_EQ (juce::JSON::toString (written["ColourData"], true), "{}");
}

TEST (SampleMapBrowser, ALayoutKeepsItsSettingsThroughALoadAndASave)
{
    const juce::String list = R"([{"Name": "Strings", "ID": "strings"}, "Piano", 3])";

    const struct
    {
        const char* name;
        juce::String properties;
        juce::String samplerId;
        int listSize;
    } cases[] = {
        { "both set", R"("SamplerId": "Sampler1", "SampleList": )" + list, "Sampler1", 3 },
        { "none", "", "", 0 },
        { "number and object", R"("SamplerId": 12, "SampleList": {"Name": "x"})", "", 0 },
        { "flag and text", R"("SamplerId": true, "SampleList": "Piano")", "", 0 },
        { "array and null", R"("SamplerId": ["Sampler1"], "SampleList": null)", "", 0 },
        { "empty values", R"("SamplerId": "", "SampleList": [])", "", 0 },
    };

    for (const auto& c : cases)
    {
        BrowserFixture f (c.properties);
        ASSERT_NE (f.browser, nullptr) << c.name;
        EXPECT_EQ (f.browser->getSamplerId(), c.samplerId) << c.name;
        EXPECT_EQ (f.browser->getSampleList().size(), c.listSize) << c.name;

        const auto saved = f.browser->toDynamicObject();
        auto* object = saved.getDynamicObject();
        ASSERT_NE (object, nullptr) << c.name;

        if (c.samplerId.isEmpty())
        {
            // Defaults are not written.
            EXPECT_FALSE (object->hasProperty ("SamplerId")) << c.name;
            EXPECT_FALSE (object->hasProperty ("SampleList")) << c.name;
            continue;
        }

        EXPECT_EQ (saved["SamplerId"], juce::var (c.samplerId)) << c.name;
        EXPECT_EQ (juce::JSON::toString (saved["SampleList"], true), juce::JSON::toString (json (list), true)) << c.name;

        // What was saved loads again to the same settings.
        BrowserFixture again;
        again.tile.setContent (saved);
        auto* reloaded = dynamic_cast<SampleMapBrowser*> (again.tile.getCurrentFloatingPanel());
        ASSERT_NE (reloaded, nullptr);
        EXPECT_EQ (reloaded->getSamplerId(), c.samplerId);
        EXPECT_EQ (juce::JSON::toString (reloaded->toDynamicObject(), true), juce::JSON::toString (saved, true));
    }

    // A layout without the settings, read into the same panel, gives the
    // defaults back.
    BrowserFixture f (R"("SamplerId": "Sampler1", "SampleList": )" + list);
    f.browser->fromDynamicObject (json (R"({"Type": "SampleMapBrowser"})"));
    EXPECT_EQ (f.browser->getSamplerId(), "");
    EXPECT_TRUE (f.browser->getSampleList().isEmpty());
}

TEST (SampleMapBrowser, ColumnsSideBySideInsideAMargin)
{
    const struct
    {
        int width, height, columns;
        int columnWidth, x1, height1;
    } cases[] = {
        { 600, 300, 4, 144, 153, 294 },
        { 601, 300, 3, 194, 203, 294 },
        { 20, 5, 4, 0, 8, 0 },
        { 0, 0, 2, 0, 3, 0 },
    };

    for (const auto& c : cases)
    {
        BrowserFixture f;
        f.browser->setSize (c.width, c.height);

        for (int i = 0; i < c.columns; ++i)
            f.browser->addColumn (std::make_unique<TestColumn> (juce::Colours::white));

        ASSERT_EQ (f.browser->getNumColumns(), c.columns);
        const auto step = c.width / c.columns;

        for (int i = 0; i < c.columns; ++i)
        {
            const auto bounds = f.browser->getColumn (i)->getBounds();
            EXPECT_EQ (bounds, juce::Rectangle<int> (3 + i * step, 3, c.columnWidth, c.height1)) << c.width << " x " << c.height << " #" << i;
            EXPECT_GE (bounds.getWidth(), 0);
            EXPECT_GE (bounds.getHeight(), 0);
            EXPECT_TRUE (f.browser->getColumn (i)->isVisible());
        }

        EXPECT_EQ (f.browser->getColumn (1)->getX(), c.x1);
    }

    // Without columns a resize lays out nothing.
    BrowserFixture f;
    f.browser->setSize (600, 300);
    EXPECT_EQ (f.browser->getNumColumns(), 0);
    EXPECT_EQ (f.browser->getColumn (0), nullptr);
    f.browser->addColumn (nullptr);
    EXPECT_EQ (f.browser->getNumColumns(), 0);

    // A column follows the panel's later sizes.
    f.browser->addColumn (std::make_unique<TestColumn> (juce::Colours::white));
    f.browser->setSize (100, 50);
    EXPECT_EQ (f.browser->getColumn (0)->getBounds(), juce::Rectangle<int> (3, 3, 94, 44));
}

TEST (SampleMapBrowser, HoldsTheScriptProcessorOfTheInterfaceItLiesIn)
{
    ScriptTestController mc;
    auto module = std::make_unique<ContentTestModule> (&mc);
    ASSERT_TRUE (compileAndWait (*module).r.wasOk());

    ScriptContentComponent cc (*module);
    cc.setSize (400, 300);

    // Outside a scripted interface: none.
    BrowserFixture outside ({}, &mc);
    ASSERT_NE (outside.browser, nullptr);
    EXPECT_EQ (outside.browser->getScriptProcessor(), nullptr);

    // Two levels down in the content: its processor.
    juce::Component holder;
    cc.addAndMakeVisible (holder);
    FloatingTile tile (&mc, nullptr, {});
    holder.addAndMakeVisible (tile);
    tile.setContent (json (R"({"Type": "SampleMapBrowser"})"));
    auto* inside = dynamic_cast<SampleMapBrowser*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (inside, nullptr);
    EXPECT_EQ (inside->getScriptProcessor(), static_cast<JavascriptProcessor*> (module.get()));

    // The processor is looked for when the panel is made: moving the tile
    // out later keeps it, and the processor's deletion clears it.
    holder.removeChildComponent (&tile);
    EXPECT_EQ (inside->getScriptProcessor(), static_cast<JavascriptProcessor*> (module.get()));

    module.reset();
    EXPECT_EQ (inside->getScriptProcessor(), nullptr);
}

// A script floating tile of the given size showing the browser with its
// settings, in a content component of that size.
struct ScriptedBrowserFixture : public CompiledContentFixture
{
    ScriptedBrowserFixture()
        : CompiledContentFixture ("const var T = Content.addFloatingTile(\"T\", 0, 0);\n"
                                  "T.set(\"width\", 600);\n"
                                  "T.set(\"height\", 300);\n"
                                  "T.set(\"ContentType\", \"SampleMapBrowser\");\n"
                                  "T.set(\"Data\", \"{\\\"SamplerId\\\": \\\"Sampler1\\\", \\\"SampleList\\\": [\\\"a\\\", \\\"b\\\"]}\");\n")
    {
        cc = std::make_unique<ScriptContentComponent> (module);
        cc->setSize (600, 300);
    }

    SampleMapBrowser* browser() const
    {
        auto* wrapper = dynamic_cast<ScriptCreatedComponentWrappers::FloatingTileWrapper*> (cc->getWrapper (0));
        auto* tile = wrapper != nullptr ? wrapper->getFloatingTile() : nullptr;
        return tile != nullptr ? dynamic_cast<SampleMapBrowser*> (tile->getCurrentFloatingPanel()) : nullptr;
    }

    std::unique_ptr<ScriptContentComponent> cc;
};

TEST (SampleMapBrowser, AScriptFloatingTileMakesItForItsInterface)
{
    ScriptedBrowserFixture f;
    auto* b = f.browser();
    ASSERT_NE (b, nullptr);

    EXPECT_EQ (b->getScriptProcessor(), static_cast<JavascriptProcessor*> (&f.module));
    EXPECT_EQ (b->getSamplerId(), "Sampler1");
    EXPECT_EQ (b->getSampleList().size(), 2);
    EXPECT_EQ (b->getParentShell()->getBounds(), juce::Rectangle<int> (0, 0, 600, 300));
    EXPECT_EQ (dynamic_cast<juce::Component*> (b)->getBounds(), juce::Rectangle<int> (0, 0, 600, 300));

    // A reload after a property change finds the interface as well.
    f.run ("T.set(\"ContentType\", \"Spacer\"); T.set(\"ContentType\", \"SampleMapBrowser\");");
    f.module.tickUpdates();
    pumpFor (20);
    ASSERT_NE (f.browser(), nullptr);
    EXPECT_EQ (f.browser()->getScriptProcessor(), static_cast<JavascriptProcessor*> (&f.module));
}

TEST (SampleMapBrowserSnapshots, ThreeColumnsInAScriptedInterface)
{
    ScriptedBrowserFixture f;
    auto* b = f.browser();
    ASSERT_NE (b, nullptr);

    for (const auto c : { 0xffc04040u, 0xff40c040u, 0xff4040c0u })
        b->addColumn (std::make_unique<TestColumn> (juce::Colour (c)));

    const auto image = f.cc->createComponentSnapshot (f.cc->getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);

    // The background between the columns and the columns' own fills.
    EXPECT_GE (image.getPixelAt (1, 150).getAlpha(), 0xf7);
    EXPECT_LT (image.getPixelAt (1, 150).getBrightness(), 0.1f);
    EXPECT_EQ (image.getPixelAt (100, 150), juce::Colour (0xffc04040));
    EXPECT_EQ (image.getPixelAt (300, 150), juce::Colour (0xff40c040));
    EXPECT_EQ (image.getPixelAt (500, 150), juce::Colour (0xff4040c0));

    const ImageTolerance tolerance { snapshotTolerance.channel, snapshotTolerance.maxOutsideFraction };
    EXPECT_EQ (checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/floating/images"),
                                      testHome().getChildFile ("browser-renders"), "sample-map-browser-columns", tolerance),
               "");
}

} // namespace
} // namespace vantor::test
