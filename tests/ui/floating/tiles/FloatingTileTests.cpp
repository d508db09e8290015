// Floating tiles on the test display: the panel colours and their texts, the
// panel base's layout object, the Empty and Spacer panels, the panel
// registry with its icons, and the tile itself (layout data, title bar,
// buttons, content bounds, paint, click routing).

#include "tests/core/tree/TreeTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/support/PeerEvents.h"
#include "ui/floating/tiles/FloatingTileContainer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vantor::test
{
namespace
{

using ColourHolder = FloatingTileContent::ColourHolder;

// JUCE gives a void var for text it cannot parse instead of failing, so a typo in a literal below
// would quietly turn into "no data" and, for a tile, into an Empty panel.
juce::var json (const juce::String& text)
{
    return juce::JSON::parse (text);
}

// JUCE answers transparent black for a position outside the image, so a wrong coordinate shows up
// as a colour mismatch and not as a crash.
juce::Colour pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

// Paints the component with its children into an image of its own size, so pixel positions are
// local to the component. The component needs a size before this is called.
juce::Image render (juce::Component& c)
{
    // The image starts cleared, so whatever the component leaves unpainted stays transparent. The
    // software image type keeps the pixels in main memory, where they can be read back directly.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

// A tile that counts the presses that reach its own handling.
class RecordingTile : public FloatingTile
{
public:
    using FloatingTile::FloatingTile;

    // Counts first and then hands on to the base class, so the tile still reacts to the press as
    // it would without the counter.
    void mouseDown (const juce::MouseEvent& e) override
    {
        ++presses;
        FloatingTile::mouseDown (e);
    }

    int presses = 0;
};

// A window-sized component that records the presses that pass through the
// tile lying on it.
class Backdrop : public juce::Component
{
public:
    // JUCE gives a press to the component under the mouse and not to its parents as well. A count
    // here therefore means that the tile on top declined the hit.
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    int presses = 0;
};

// A container of tiles stacked top to bottom that may be edited and counts
// its layout refreshes.
class StackContainer : public juce::Component,
                       public FloatingTileContainer
{
public:
    // The parent is the tile that will hold this container; the tiles stacked inside get the
    // container itself as their parent instead.
    explicit StackContainer (FloatingTile* parent) : FloatingTileContainer (parent) {}
    // Clears while the object is still a StackContainer, so that virtual callbacks made during the
    // removal reach the overrides below. From a base class destructor they would no longer be
    // dispatched here.
    ~StackContainer() override { clear(); }

    // Borrows the id of a registered panel type. The tests rely on it: tiles inside are expected
    // to see a Horizontal parent, and the visit in the last test lists the stack under this name.
    juce::Identifier getTypeId() const override { return "HorizontalTile"; }

    // Builds a tile without a controller and gives it to the container, which then owns it. The
    // returned reference is the last component, so this relies on new tiles being appended, and it
    // is good only while the tile stays in the container.
    FloatingTile& add (const juce::var& data)
    {
        addFloatingTile (std::make_unique<FloatingTile> (nullptr, this, data));
        return *getComponent (getNumComponents() - 1);
    }

    juce::Rectangle<int> getContainerBounds() const override { return getLocalBounds(); }
    // Only counts and places nothing, so a test that needs tile bounds has to set them by hand
    // after adding.
    void refreshLayout() override { ++layouts; }
    // Makes the tile a visible child for painting and mouse handling. Ownership is separate: it
    // went into the container with the unique_ptr.
    void componentAdded (FloatingTile* tile) override { addAndMakeVisible (*tile); }
    // Detaches the child without deleting it, since the tile belongs to the container and not to
    // the component tree.
    void componentRemoved (FloatingTile* tile) override { removeChildComponent (tile); }

    int layouts = 0;
};

// A plain panel whose fixed height a stacking container takes.
class FixedPanel : public juce::Component,
                   public FloatingTileContent
{
public:
    explicit FixedPanel (FloatingTile* parent) : FloatingTileContent (parent) {}
    juce::Identifier getTypeId() const override { return "FixedPanel"; }
    // TilesInAnEditableStack expects this 40 to come back as the current size in the tile's layout
    // data.
    int getFixedHeight() const override { return 40; }
};

// A plain panel that takes its clicks and counts them.
class ClickPanel : public juce::Component,
                   public FloatingTileContent
{
public:
    explicit ClickPanel (FloatingTile* parent) : FloatingTileContent (parent) {}
    juce::Identifier getTypeId() const override { return "ClickPanel"; }
    // Keeps the press and does not pass it to the tile, so the count tells whether the mouse
    // reached the panel itself.
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    int presses = 0;
};

//==============================================================================

TEST (FloatingTileColours, TextsAreWrittenAsPlainLowerCaseHexadecimal)
{
    // Leading zeros are dropped and there is no "0x" prefix: 0x00ffffff becomes six digits, while
    // 0x80000000 keeps its eight.
    const std::pair<juce::uint32, const char*> cases[] = {
        { 0xff333333, "ff333333" }, { 0x00ffffff, "ffffff" }, { 0, "0" }, { 0x80000000, "80000000" }
    };

    for (const auto& [colour, text] : cases)
    {
        ColourHolder h;
        h.setColour (ColourHolder::textColour, juce::Colour (colour));
        const auto written = h.toDynamicObject();
        // A colour equal to its default is left out of the object. A new holder's defaults are
        // transparent black, which is 0, so that row finds no property and gets the fallback
        // "absent".
        EXPECT_EQ (written.getProperty ("textColour", "absent").toString(), colour == 0 ? "absent" : text) << text;
        // Asks the formatter directly, because the colour 0 is skipped by the holder above and its
        // text "0" would otherwise go untested.
        EXPECT_EQ (ColourHolder::toColourText (colour), text);
    }
}

TEST (FloatingTileColours, ReadingTakesTextsAndWideNumbersAndIgnoresOtherKinds)
{
    // The number of digits decides how a plain text is read: "80000000" with eight digits is
    // hexadecimal, "123456789" with nine is decimal. 4281545523 is 0xff333333 in decimal, so the
    // text and the wide number agree. After "0x" the lowest 32 bits count, which leaves 11223344
    // of the long text. The number 5 fits a plain int and is ignored, unlike the wide one.
    const std::pair<const char*, juce::uint32> cases[] = {
        { R"({"bgColour": "0xFF333333"})", 0xff333333 },
        { R"({"bgColour": "ff333333"})", 0xff333333 },
        { R"({"bgColour": "4281545523"})", 0xff333333 },
        { R"({"bgColour": 4281545523})", 0xff333333 },
        // What the writer gives for colours whose digits are all decimal
        // reads back as the same colour.
        { R"({"bgColour": "80000000"})", 0x80000000 },
        { R"({"bgColour": "66333333"})", 0x66333333 },
        { R"({"bgColour": "ffffff"})", 0x00ffffff },
        // A long text of digits is decimal; a text far beyond 64 bits gives 0
        // without overflowing.
        { R"({"bgColour": "123456789"})", 123456789u },
        { R"({"bgColour": "99999999999999999999999999"})", 0 },
        { R"({"bgColour": "0xffffffffffffffffffffffff11223344"})", 0x11223344 },
        // Kinds of no colour keep the colour as it is.
        { R"({"bgColour": 5})", 0xff010203 },
        { R"({"bgColour": 0.5})", 0xff010203 },
        { R"({"bgColour": true})", 0xff010203 },
        { R"({"bgColour": {}})", 0xff010203 },
    };

    for (const auto& [text, expected] : cases)
    {
        ColourHolder h;
        // The starting colour differs from the other expected values and from the transparent
        // default, so a kept colour can be told from one that was read and from one that was
        // reset.
        h.setColour (ColourHolder::bgColour, juce::Colour (0xff010203));
        h.fromDynamicObject (json (text));
        EXPECT_EQ (h.getColour (ColourHolder::bgColour).getARGB(), expected) << text;
    }

    // Sends colours through real JSON text and back. 0x80000000, 0x66333333 and 0x12345678 are the
    // delicate ones: their eight digits are all decimal, so reading them as decimal numbers would
    // change the colour.
    for (const juce::uint32 c : { 0x80000000u, 0x66333333u, 0x12345678u, 0x00ffffffu, 0xffffffffu, 1u })
    {
        // Two separate holders, so the value can reach the reader through the text alone and not
        // through state left in the writer.
        ColourHolder writer, reader;
        writer.setColour (ColourHolder::itemColour2, juce::Colour (c));
        reader.fromDynamicObject (json (juce::JSON::toString (writer.toDynamicObject())));
        EXPECT_EQ (reader.getColour (ColourHolder::itemColour2).getARGB(), c) << juce::String::toHexString ((juce::int64) c);
    }
}

TEST (FloatingTileColours, IndexesAndMissingSlots)
{
    ColourHolder h;

    for (int i = 0; i < ColourHolder::numColourIds; ++i)
    {
        EXPECT_EQ (h.getColour (i), juce::Colour());
        EXPECT_EQ (h.getDefaultColour (i), juce::Colour());
    }

    // The slots run from 0 to 4, so 5 is the first index past the end. Writes out there are
    // ignored, for colours and defaults alike, and reads beyond either end give the transparent
    // colour.
    h.setColour (5, juce::Colours::red);
    h.setDefaultColour (5, juce::Colours::red);
    h.setColour (7, juce::Colours::red);
    EXPECT_EQ (h.getColour (7), juce::Colour());
    EXPECT_EQ (h.getColour (-1), juce::Colour());
    // All slots still equal their defaults, so nothing is written; the writes past the end left no
    // trace.
    EXPECT_EQ (juce::JSON::toString (h.toDynamicObject(), true), "{}");

    // An object that only names the background restores the four others.
    for (int i = 0; i < ColourHolder::numColourIds; ++i)
        h.setColour (i, juce::Colour (0xff123456));

    // The default changes after the colours were set, which shows what a reset goes back to:
    // itemColour1 returns to this green, while the slots without a default of their own return to
    // transparent.
    h.setDefaultColour (ColourHolder::itemColour1, juce::Colour (0xff00ff00));
    h.fromDynamicObject (json (R"({"bgColour": "ff222222"})"));
    EXPECT_EQ (h.getColour (ColourHolder::bgColour).getARGB(), 0xff222222u);
    EXPECT_EQ (h.getColour (ColourHolder::textColour), juce::Colour());
    EXPECT_EQ (h.getColour (ColourHolder::itemColour1).getARGB(), 0xff00ff00u);
    EXPECT_EQ (h.getColour (ColourHolder::itemColour2), juce::Colour());
    EXPECT_EQ (h.getColour (ColourHolder::itemColour3), juce::Colour());
}

//==============================================================================

TEST (FloatingTilePanel, PanelWrittenWithoutReadingAnything)
{
    // No controller, no parent and void data: the tile is its own root and starts with an Empty
    // panel, which the next line replaces by type name.
    FloatingTile tile (nullptr, nullptr, {});
    tile.setNewContent ("Spacer");
    auto* panel = tile.getCurrentFloatingPanel();
    ASSERT_NE (panel, nullptr);

    // Written before anything has been read into the panel, so these are the values it was
    // constructed with. The font name is one that a read changes, as the second half of the test
    // shows.
    const auto written = panel->toDynamicObject();
    auto* obj = written.getDynamicObject();
    ASSERT_NE (obj, nullptr);
    EXPECT_EQ (obj->getProperty ("Type").toString(), "Spacer");
    EXPECT_FALSE (obj->hasProperty ("Title"));
    EXPECT_EQ (juce::JSON::toString (obj->getProperty ("StyleData"), true), "{}");
    EXPECT_TRUE (obj->getProperty ("Font").isString());
    EXPECT_EQ (obj->getProperty ("Font").toString(), "");
    EXPECT_EQ ((double) obj->getProperty ("FontSize"), 14.0);
    EXPECT_EQ (juce::JSON::toString (obj->getProperty ("ColourData"), true), "{}");
    // Compares the pointers and not the contents: the written object refers to the tile's own
    // layout object and holds no copy of it.
    EXPECT_EQ (obj->getProperty ("LayoutData").getDynamicObject(), tile.getLayoutData().toDynamicObject().getDynamicObject());

    // Reading an empty object names the default font; a custom title is
    // written once it is set.
    panel->fromDynamicObject (json ("{}"));
    panel->setCustomTitle ("Mixer");
    const auto again = panel->toDynamicObject();
    EXPECT_EQ (again.getProperty ("Font", {}).toString(), "Oxygen Bold");
    EXPECT_EQ (again.getProperty ("Title", {}).toString(), "Mixer");
    EXPECT_EQ (panel->getBestTitle(), "Mixer");
    // A dynamic title wins over the custom one, which stays "Mixer" underneath.
    panel->setDynamicTitle ("Osc 1");
    EXPECT_EQ (panel->getBestTitle(), "Osc 1");
}

TEST (FloatingTilePanel, DefaultPanelColoursAndAbsentColourData)
{
    FloatingTile tile (nullptr, nullptr, {});
    auto* panel = tile.getCurrentFloatingPanel();
    ASSERT_NE (panel, nullptr);

    // With no colour set, the panel shows its default at once. Index 9 on the next line lies
    // outside the slots and must do nothing.
    panel->setDefaultPanelColour (ColourHolder::bgColour, juce::Colour (0xff336699));
    panel->setDefaultPanelColour (9, juce::Colours::red);
    EXPECT_EQ (panel->getColour (ColourHolder::bgColour).getARGB(), 0xff336699u);
    // The shown colour still equals the default, so it is not written; it appears in the object
    // only after the holder gets a different colour below.
    EXPECT_FALSE (panel->toDynamicObject()["ColourData"].getDynamicObject()->hasProperty ("bgColour"));

    panel->getColourHolder().setColour (ColourHolder::bgColour, juce::Colour (0xff000080));
    EXPECT_EQ (panel->toDynamicObject()["ColourData"]["bgColour"].toString(), "ff000080");

    // An object without "ColourData" keeps the colours; one with it resets
    // what it does not name.
    panel->fromDynamicObject (json (R"({"Title": "x"})"));
    EXPECT_EQ (panel->getColour (ColourHolder::bgColour).getARGB(), 0xff000080u);
    panel->fromDynamicObject (json (R"({"ColourData": {"textColour": "ffffffff"}})"));
    // The object names the text colour alone, so the background drops from 0xff000080 to the
    // panel's default 0xff336699 and not to transparent.
    EXPECT_EQ (panel->getColour (ColourHolder::bgColour).getARGB(), 0xff336699u);
    EXPECT_EQ (panel->getColour (ColourHolder::textColour).getARGB(), 0xffffffffu);

    // A font size that is no number or beyond reason stays usable.
    panel->fromDynamicObject (json (R"({"FontSize": "huge"})"));
    EXPECT_EQ (panel->getFontSize(), 14.0f);
    panel->fromDynamicObject (json (R"({"FontSize": 1e300})"));
    // The size is capped at 1000, whereas the text above, which is no number, falls back to the
    // standard 14.
    EXPECT_EQ (panel->getFontSize(), 1000.0f);
}

TEST (FloatingTilePanel, FontThroughTheTilesController)
{
    // Declared before the tile so that it is destroyed after it; the tile holds a plain pointer to
    // the controller.
    TreeTestController mc;
    FloatingTile tile (&mc, nullptr, json (R"({"Type": "Spacer", "Font": "Lato Bold", "FontSize": 20})"));
    auto* panel = tile.getCurrentFloatingPanel();
    ASSERT_EQ (panel->getMainController(), &mc);
    EXPECT_EQ (panel->getFont(), mc.getFontFromString ("Lato Bold", 20.0f));

    panel->fromDynamicObject (json (R"({"Font": ""})"));
    // The object names no size, so the 20 read at construction is not kept and the size returns to
    // 14.
    EXPECT_EQ (panel->getFont(), juce::Font (14.0f));
}

TEST (FloatingTilePanel, WrittenLayoutDataIsTheTilesOwnObject)
{
    FloatingTile tile (nullptr, nullptr, json (R"({"Type": "Spacer", "LayoutData": {"ID": "keys", "Size": 120.0}})"));
    const auto written = tile.getCurrentFloatingPanel()->toDynamicObject();

    EXPECT_EQ (written["LayoutData"]["ID"].toString(), "keys");
    // Changes the tile after the panel was written. The object written earlier shows the new state
    // because both share one layout object, so a caller that needs a snapshot has to copy it or
    // turn it into text.
    tile.getLayoutData().setFoldState (1);
    EXPECT_EQ ((int) written["LayoutData"]["Folded"], 1);

    // The whole layout reads back as it was written.
    const auto text = juce::JSON::toString (written, true);
    // The text was taken after the fold, so the round trip covers a changed layout value as well
    // as those given at construction.
    FloatingTile copy (nullptr, nullptr, json (text));
    EXPECT_EQ (juce::JSON::toString (copy.getCurrentFloatingPanel()->toDynamicObject(), true), text);
}

//==============================================================================

TEST (FloatingTileBasicPanels, EmptyPanelTintTooltipAndPresses)
{
    // The lower 24 bits become the colour and the top byte is replaced by a fixed alpha:
    // 0x12345678 turns into 0x1a345678, and a top byte of 0xff makes no difference.
    EXPECT_EQ (EmptyComponent::tintFromBits (0x12345678u).getARGB(), 0x1a345678u);
    EXPECT_EQ (EmptyComponent::tintFromBits (0xffa0b0c0u).getARGB(), 0x1aa0b0c0u);

    RecordingTile tile (nullptr, nullptr, {});
    auto* empty = dynamic_cast<EmptyComponent*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (empty, nullptr);
    EXPECT_EQ (empty->getTint().getAlpha(), 0x1a);
    EXPECT_EQ (empty->getTooltip(), "Right click to create a Panel");
    EXPECT_EQ (empty->getTypeId(), juce::Identifier ("Empty"));
    EXPECT_TRUE (empty->wantsTitleBar());

    tile.setSize (100, 60);
    // A simulated click needs a native window to arrive through, and the tile has one only while
    // it is on the desktop.
    tile.addToDesktop (0);
    tile.setVisible (true);

    // A press on the panel's area is the tile's; a press the panel gets is
    // handed on to the tile.
    ASSERT_TRUE (clickAt (tile, { 50, 40 }));
    EXPECT_EQ (tile.presses, 1);

    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Built by hand and delivered straight to the panel, because a routed click lands on the tile,
    // as shown just above, and would not exercise the panel's own handler.
    const juce::MouseEvent e (source, { 10.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f,
                              0.0f, dynamic_cast<juce::Component*> (empty), dynamic_cast<juce::Component*> (empty),
                              juce::Time::getCurrentTime(), { 10.0f, 10.0f }, juce::Time::getCurrentTime(), 1, false);
    empty->mouseDown (e);
    // The count goes from 1 to 2 because the panel passes the press up to its tile.
    EXPECT_EQ (tile.presses, 2);

    tile.removeFromDesktop();
}

TEST (FloatingTileBasicPanels, SpacerFillsTheContentBoundsAndLetsClicksThrough)
{
    // Declared before the tile, so the tile is destroyed first and leaves a parent that still
    // exists.
    Backdrop backdrop;
    backdrop.setSize (140, 100);

    RecordingTile tile (nullptr, nullptr, json (R"({"Type": "Spacer", "ColourData": {"bgColour": "ff222222"}})"));
    auto* spacer = dynamic_cast<SpacerPanel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (spacer, nullptr);
    EXPECT_FALSE (spacer->wantsTitleBar());
    EXPECT_EQ (spacer->getColour (ColourHolder::bgColour).getARGB(), 0xff222222u);

    backdrop.addAndMakeVisible (tile);
    tile.setBounds (10, 10, 120, 80);

    auto image = render (tile);
    // Near one corner and on the very last pixel of the 120 by 80 tile: without a title bar the
    // fill reaches right to the edge.
    EXPECT_EQ (pixel (image, 5, 5).getARGB(), 0xff222222u);
    EXPECT_EQ (pixel (image, 119, 79).getARGB(), 0xff222222u);

    // Under a forced title bar the fill starts 18 pixels lower.
    tile.getLayoutData().setProperty (FloatingTile::LayoutData::ForceShowTitle, 2);
    // Called by hand so that the panel is placed again under the new setting before the image is
    // taken.
    tile.resized();
    image = render (tile);
    EXPECT_EQ (pixel (image, 60, 19).getARGB(), 0xff222222u);
    EXPECT_NE (pixel (image, 60, 8).getARGB(), 0xff222222u);
    EXPECT_EQ (checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/floating/images"),
                                      testHome().getChildFile ("floating-renders"), "spacer-titled"),
               juce::String());

    // With default colours it draws nothing over the tile's background.
    tile.getLayoutData().setProperty (FloatingTile::LayoutData::ForceShowTitle, 0);
    tile.resized();
    spacer->getColourHolder().setColour (ColourHolder::bgColour, {});
    image = render (tile);
    // This is the background of a root tile; a tile inside a container shows 0xff414141 instead,
    // as TilesInAnEditableStack checks.
    EXPECT_EQ (pixel (image, 60, 40).getARGB(), 0xff666666u);

    backdrop.addToDesktop (0);
    backdrop.setVisible (true);
    // The press has to fall through twice, past the spacer and past the tile around it, before the
    // backdrop can count it.
    ASSERT_TRUE (clickAt (tile, { 60, 40 }));
    EXPECT_EQ (backdrop.presses, 1);
    EXPECT_EQ (tile.presses, 0);
    backdrop.removeFromDesktop();
}

//==============================================================================

TEST (FloatingTileRegistry, CreationByTypeAndFromLayoutObjects)
{
    FloatingTile tile (nullptr, nullptr, {});
    const auto& factory = tile.getPanelFactory();

    // The layout types, the expansion bar, the pool tables, then the
    // front-end types, then the interface panel, the sample-map browser, the
    // global connector and the data editors.
    const std::pair<const char*, int> rows[] = { { "Spacer", 2 }, { "VisibilityToggleBar", 3 }, { "HorizontalTile", 5 },
                                                 { "VerticalTile", 6 }, { "Tabs", 7 }, { "Note", 8 }, { "RLottieDevPanel", 33 },
                                                 { "ExpansionEditBar", 42 }, { "Markdown Editor", 71 }, { "ImagePool", 46 },
                                                 { "MidiFilePool", 50 }, { "AudioFilePool", 47 }, { "SampleMapPool", 49 },
                                                 { "Empty", 1 }, { "PresetBrowser", 15 }, { "AboutPagePanel", 60 }, { "Keyboard", 12 },
                                                 { "PerformanceLabel", 51 }, { "MidiOverlayPanel", 13 },
                                                 { "ActivityLed", 52 }, { "CustomSettings", 56 },
                                                 { "MidiSources", 58 }, { "MidiChannelList", 59 }, { "TooltipPanel", 57 },
                                                 { "MidiLearnPanel", 11 },
                                                 { "FrontendMacroPanel", 14 }, { "Plotter", 29 }, { "AudioAnalyser", 30 },
                                                 { "Waveform", 62 }, { "FilterDisplay", 67 }, { "DraggableFilterPanel", 68 },
                                                 { "WavetableWaterfall", 69 }, { "MPEPanel", 70 },
                                                 { "AHDSRGraph", 63 }, { "MarkdownPanel", 66 }, { "MatrixPeakMeter", 53 },
                                                 { "InterfacePanel", 26 }, { "SampleMapBrowser", 61 },
                                                 { "GlobalConnectorStreamingSampler", 16 },
                                                 { "TableEditor", 27 }, { "SliderPackEditor", 28 } };
    // An assertion and not an expectation, because the loop below indexes the table by the
    // registry's count and would run past its end if the registry were longer.
    ASSERT_EQ (factory.getNumEntries(), (int) std::size (rows));

    for (int i = 0; i < factory.getNumEntries(); ++i)
    {
        // The order of registration is part of the check; it is independent of the menu numbers,
        // which jump about.
        EXPECT_EQ (factory.getIdAt (i), juce::Identifier (rows[i].first));
        EXPECT_EQ (factory.getMenuNumberAt (i), rows[i].second) << rows[i].first;
    }

    // An unknown name gives a Spacer and not a null pointer. The panels made here are temporaries
    // that die with the statement; the tile is passed as their parent but does not take them over.
    EXPECT_EQ (factory.createPanelOfType ("NoSuchType", &tile)->getTypeId(), juce::Identifier ("Spacer"));
    EXPECT_EQ (factory.createPanelOfType ("Empty", &tile)->getTypeId(), juce::Identifier ("Empty"));

    // There are two different fallbacks. Data that names no type, or is no object at all, gives
    // Empty; an object with an unknown type gives Spacer. That is why the bare text "Spacer" and
    // the array around it end up as Empty.
    const std::pair<juce::var, const char*> objects[] = {
        { json ("{}"), "Empty" },
        { json (R"({"Type": ""})"), "Empty" },
        { json (R"({"Type": "Spacer"})"), "Spacer" },
        { json (R"({"Type": "Unheard"})"), "Spacer" },
        { juce::var(), "Empty" },
        { juce::var (12), "Empty" },
        { juce::var ("Spacer"), "Empty" },
        { json (R"(["Spacer"])"), "Empty" },
    };

    for (const auto& [object, type] : objects)
    {
        auto panel = FloatingTileContent::createPanelFromJson (object, &tile);
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getTypeId(), juce::Identifier (type)) << juce::JSON::toString (object, true);
    }

    // A registry without the Empty entry shows that a non-object never asks
    // it.
    FloatingTileContent::Factory spacerOnly;
    // The layout types include Spacer but not Empty, so asking this registry for "Empty" takes the
    // path for unknown names.
    spacerOnly.addLayoutPanelTypes();
    EXPECT_EQ (spacerOnly.createPanelOfType ("Empty", &tile)->getTypeId(), juce::Identifier ("Spacer"));

    // Still the panel the tile started with, since the ones created above were not installed in
    // it.
    EXPECT_EQ (factory.getMenuNumberOfTile (tile), 1);
    tile.setNewContent ("Spacer");
    EXPECT_EQ (factory.getMenuNumberOfTile (tile), 2);
    tile.setContent (std::make_unique<FixedPanel> (&tile));
    // FixedPanel is not registered, and 0 stands for a panel without an entry.
    EXPECT_EQ (factory.getMenuNumberOfTile (tile), 0);
    // Setting a null panel does not leave the tile bare: it goes back to an Empty panel, number 1.
    tile.setContent (std::unique_ptr<FloatingTileContent>());
    EXPECT_EQ (factory.getMenuNumberOfTile (tile), 1);
}

TEST (FloatingTileRegistry, IconOutlines)
{
    using F = FloatingTileContent::Factory;

    // Number 1 has no outline, so there is no drawable either and callers have to expect null.
    EXPECT_EQ (F::getIconDrawable (1), nullptr);
    EXPECT_NE (F::getIconDrawable (5), nullptr);

    // The outlines are kept apart from the panel registry: numbers such as 9 and 17 have one
    // without being a registered panel's number, while registered panels such as 12 and 33 have
    // none.
    for (int n : { 2, 3, 5, 6, 7, 8, 9, 10, 15, 16, 17, 18, 19, 21, 22, 27, 28, 29, 35, 36, 37, 38, 64, 66, 78, 81, 82, 84, 10001 })
        EXPECT_FALSE (F::getIconPath (n).isEmpty()) << n;

    for (int n : { 0, 1, 4, 11, 12, 13, 14, 26, 30, 33, 42, 46, 47, 49, 50, 51, 52, 53, 56, 60, 63, 67, 70, 10000 })
        EXPECT_TRUE (F::getIconPath (n).isEmpty()) << n;

    // Compares the text form of two paths, so "same" means the same outline point for point.
    const auto same = [] (int a, int b) { return F::getIconPath (a).toString() == F::getIconPath (b).toString(); };
    EXPECT_TRUE (same (10, 82));
    EXPECT_TRUE (same (16, 21));
    EXPECT_TRUE (same (22, 64) && same (22, 78));
    EXPECT_TRUE (same (29, 81));
    EXPECT_TRUE (same (36, 37) && same (36, 38));
    // Guards the checks above: if the lookup gave one outline for everything, they would all pass
    // without proving anything.
    EXPECT_FALSE (same (5, 6));
    EXPECT_FALSE (same (10, 22));

    PoolTableHelpers::Factory pool;
    EXPECT_EQ (pool.getId(), "Pool Table Icons");
    EXPECT_FALSE (pool.createPath ("preview").isEmpty());
    EXPECT_FALSE (pool.createPath ("reload").isEmpty());
    EXPECT_FALSE (pool.createPath ("preview").toString() == pool.createPath ("reload").toString());

    // The name has to match as a whole; one that merely contains "preview", with other words or a
    // prefix around it, gives an empty path.
    for (const char* other : { "", "delete", "Preview Icon", "http://preview" })
        EXPECT_TRUE (pool.createPath (other).isEmpty()) << other;

    EXPECT_EQ (pool.getIdList(), juce::StringArray ({ "preview", "reload" }));
}

//==============================================================================

TEST (FloatingTileTile, LayoutDataDefaultsAndFreshObjects)
{
    // Layout data that is missing, and a value of the wrong kind such as 7, lead to the same
    // defaults.
    const char* objects[] = { R"({"Type": "Spacer"})", R"({"Type": "Spacer", "LayoutData": {"ID": ""}})",
                              R"({"Type": "Spacer", "LayoutData": 7})" };

    for (auto* text : objects)
    {
        FloatingTile tile (nullptr, nullptr, json (text));
        const auto& data = tile.getLayoutData();
        EXPECT_EQ (data.getID(), "anonymous") << text;
        EXPECT_EQ (data.getCurrentSize(), -0.5) << text;
        EXPECT_TRUE (data.isVisible()) << text;
        EXPECT_FALSE (data.isFolded()) << text;
        EXPECT_TRUE (data.canBeFolded()) << text;
    }

    // A tile whose object had no layout data folds into a fresh object of
    // its own, which its panel writes.
    FloatingTile tile (nullptr, nullptr, json (R"({"Type": "Spacer"})"));
    // Sized before folding, so the empty content bounds below come from the fold and not from a
    // tile that had no area to begin with.
    tile.setSize (100, 60);
    tile.getLayoutData().setFoldState (1);
    EXPECT_TRUE (tile.getContentBounds().isEmpty());
    const auto written = tile.getCurrentFloatingPanel()->toDynamicObject();
    EXPECT_EQ ((int) written["LayoutData"]["Folded"], 1);
    EXPECT_EQ (written["LayoutData"]["ID"].toString(), "anonymous");
    // The fresh object holds the full set of nine properties, not just the fold state that was
    // changed.
    EXPECT_EQ (written["LayoutData"].getDynamicObject()->getProperties().size(), 9);
}

TEST (FloatingTileTile, ContentFromVoidAndFromAnObject)
{
    FloatingTile empty (nullptr, nullptr, {});
    EXPECT_TRUE (empty.isEmpty());
    EXPECT_EQ (empty.getName(), "Empty");

    FloatingTile spacer (nullptr, nullptr, json (R"({"Type": "Spacer", "Title": "Gap", "ColourData": {"bgColour": "ff222222"}})"));
    ASSERT_NE (dynamic_cast<SpacerPanel*> (spacer.getCurrentFloatingPanel()), nullptr);
    EXPECT_EQ (spacer.getCurrentFloatingPanel()->getColour (ColourHolder::bgColour).getARGB(), 0xff222222u);
    EXPECT_EQ (spacer.getCurrentFloatingPanel()->getCustomTitle(), "Gap");

    // Tooltips name the best title; only the root wants the focus.
    EXPECT_EQ (spacer.getCloseButton().getTooltip(), "Delete Gap");
    EXPECT_EQ (spacer.getResizeButton().getTooltip(), "Toggle absolute size for Gap");
    EXPECT_EQ (empty.getCloseButton().getTooltip(), "Delete Empty");
    EXPECT_TRUE (spacer.getWantsKeyboardFocus());
    // The buttons decline the focus, so clicking one does not take it away from whatever holds it.
    EXPECT_FALSE (spacer.getFoldButton().getWantsKeyboardFocus());
}

TEST (FloatingTileTile, TitleBarButtonsAndContentBounds)
{
    // The right-hand buttons each take 18 pixels from the right.
    const auto places = FloatingTile::placeTitleButtons (120, true, true, true);
    // Each button is 16 pixels square in a slot of 18, counted from the right: 120 - 18 = 102,
    // then 84, then 66. The title may reach as far as the left edge of the last button placed.
    EXPECT_EQ (places.close, juce::Rectangle<int> (102, 0, 16, 16));
    EXPECT_EQ (places.move, juce::Rectangle<int> (84, 0, 16, 16));
    EXPECT_EQ (places.resize, juce::Rectangle<int> (66, 0, 16, 16));
    EXPECT_EQ (places.titleRightEdge, 66);
    // With one of the other two buttons left out, the resize button moves up from 66 to 84; no gap
    // is kept for a hidden button.
    EXPECT_EQ (FloatingTile::placeTitleButtons (120, true, false, true).resize, juce::Rectangle<int> (84, 0, 16, 16));

    FloatingTile tile (nullptr, nullptr, {});
    tile.setSize (120, 80);

    // The root with a panel that is no container has no title bar; the
    // layout can force it either way.
    EXPECT_FALSE (tile.isTitleBarDisplayed());
    EXPECT_EQ (tile.getContentBounds(), juce::Rectangle<int> (0, 0, 120, 80));

    tile.getLayoutData().setProperty (FloatingTile::LayoutData::ForceShowTitle, 2);
    EXPECT_TRUE (tile.isTitleBarDisplayed());
    // The bar takes 18 pixels off the top and off the height: 80 - 18 = 62.
    EXPECT_EQ (tile.getContentBounds(), juce::Rectangle<int> (0, 18, 120, 62));

    // 1 forces the bar off, as 2 forces it on.
    tile.getLayoutData().setProperty (FloatingTile::LayoutData::ForceShowTitle, 1);
    EXPECT_FALSE (tile.isTitleBarDisplayed());

    tile.getLayoutData().setFoldState (1);
    EXPECT_TRUE (tile.getContentBounds().isEmpty());
}

TEST (FloatingTileTile, TilesInAnEditableStack)
{
    FloatingTile root (nullptr, nullptr, {});
    // The root takes over the container, so the test fetches a plain pointer back through the cast
    // that follows.
    root.setContent (std::make_unique<StackContainer> (&root));
    auto* stack = dynamic_cast<StackContainer*> (root.getCurrentFloatingPanel());
    ASSERT_NE (stack, nullptr);
    // The fold state is more than on or off: 1 folds a tile elsewhere in these tests, and a root
    // that holds a container reports -1.
    EXPECT_EQ (root.getLayoutData().getFoldState(), -1);
    root.setSize (120, 120);

    auto& top = stack->add (json (R"({"Type": "Spacer", "Title": "Top", "LayoutData": {"ForceShowTitle": 2}})"));
    auto& fixed = stack->add ({});
    // The stack does not place its tiles, so the two halves of the 120 pixel root are laid out
    // here.
    top.setBounds (0, 0, 120, 60);
    fixed.setBounds (0, 60, 120, 60);

    EXPECT_EQ (top.getParentType(), FloatingTile::Horizontal);
    EXPECT_EQ (top.getRootFloatingTile(), &root);
    EXPECT_FALSE (top.getWantsKeyboardFocus());
    EXPECT_TRUE (top.canBeEdited());

    // Setting a panel tells the container; a stacked panel's fixed height
    // becomes the tile's absolute size.
    const auto layoutsBefore = stack->layouts;
    fixed.setContent (std::make_unique<FixedPanel> (&fixed));
    EXPECT_GT (stack->layouts, layoutsBefore);
    EXPECT_EQ (fixed.getLayoutData().getCurrentSize(), 40.0);

    // In the layout mode all three buttons show on an editable tile.
    root.setLayoutModeEnabled (true);
    // Places the buttons for the new mode. The positions expected below are those of
    // placeTitleButtons for a width of 120 with all three buttons.
    top.resized();
    EXPECT_TRUE (top.isCloseButtonShown());
    EXPECT_TRUE (top.isMoveButtonShown());
    EXPECT_TRUE (top.isResizeButtonShown());
    EXPECT_EQ (top.getCloseButton().getX(), 102);
    EXPECT_EQ (top.getMoveButton().getX(), 84);
    EXPECT_EQ (top.getResizeButton().getX(), 66);
    EXPECT_EQ (top.getRightTitleEdge(), 66);
    EXPECT_EQ (top.getLeftTitleEdge(), 16);

    auto image = render (top);
    // The veil of the layout mode lies over the title bar's gradient.
    EXPECT_EQ (checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/floating/images"),
                                      testHome().getChildFile ("floating-renders"), "tile-layout-mode"),
               juce::String());

    root.setLayoutModeEnabled (false);
    top.resized();

    // A dynamic title repaints and lays out the container.
    const auto layoutsBeforeTitle = stack->layouts;
    top.getCurrentFloatingPanel()->setDynamicTitle ("Upper");
    EXPECT_GT (stack->layouts, layoutsBeforeTitle);
    EXPECT_EQ (top.getCurrentFloatingPanel()->getBestTitle(), "Upper");
    // Takes the dynamic title away again, so "Upper" does not end up in the reference image
    // compared at the end.
    top.getCurrentFloatingPanel()->setDynamicTitle ({});
    // Outside the layout mode the move button goes, while the close button stays on a tile that
    // may be edited.
    EXPECT_FALSE (top.isMoveButtonShown());
    EXPECT_TRUE (top.isCloseButtonShown());

    // Paint: the title gradient over a non-root tile's background.
    top.getCurrentFloatingPanel()->getColourHolder().setColour (ColourHolder::bgColour, {});
    image = render (top);
    EXPECT_EQ (pixel (image, 60, 40).getARGB(), 0xff414141u);
    // (The gradient is sampled at the pixel centres: within one step.)
    EXPECT_LE (std::abs ((int) pixel (image, 60, 0).getRed() - 0x22), 1);
    // The last row of the 18 pixel title bar, where the gradient has reached its dark end.
    EXPECT_EQ (pixel (image, 60, 17).getARGB(), 0xff151515u);
    EXPECT_EQ (checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/floating/images"),
                                      testHome().getChildFile ("floating-renders"), "tile-titled"),
               juce::String());
}

TEST (FloatingTileTile, LayoutModeOfTheRootReachesTheTilesBelow)
{
    FloatingTile root (nullptr, nullptr, {});
    root.setContent (std::make_unique<StackContainer> (&root));
    auto* stack = dynamic_cast<StackContainer*> (root.getCurrentFloatingPanel());
    ASSERT_NE (stack, nullptr);
    root.setSize (120, 120);

    auto& tile = stack->add ({});
    tile.setBounds (0, 0, 120, 120);
    auto owned = std::make_unique<ClickPanel> (&tile);
    // Taken before the move: the tile owns the panel afterwards, and this pointer is good for as
    // long as the tile keeps that content.
    auto* panel = owned.get();
    tile.setContent (std::move (owned));

    root.addToDesktop (0);
    root.setVisible (true);
    ASSERT_TRUE (clickAt (tile, { 60, 60 }));
    // Establishes that clicks reach the panel in the first place; without this, the unchanged
    // count in the layout mode would prove nothing.
    EXPECT_EQ (panel->presses, 1);

    // Switched on the root alone, the mode shows the tile's buttons and
    // keeps presses from its panel; switched off, both come back.
    root.setLayoutModeEnabled (true);
    // No resized() call comes before this, so switching the root has to update the tiles below by
    // itself.
    EXPECT_TRUE (tile.getMoveButton().isVisible());
    EXPECT_TRUE (tile.getResizeButton().isVisible());
    ASSERT_TRUE (clickAt (tile, { 60, 60 }));
    // The count is still 1, so the press did land on the tile's area but was kept from the panel.
    EXPECT_EQ (panel->presses, 1);

    root.setLayoutModeEnabled (false);
    EXPECT_FALSE (tile.getMoveButton().isVisible());
    ASSERT_TRUE (clickAt (tile, { 60, 60 }));
    EXPECT_EQ (panel->presses, 2);
    root.removeFromDesktop();
}

TEST (FloatingTileTile, WalksOverlayAndFolding)
{
    FloatingTile root (nullptr, nullptr, {});
    root.setContent (std::make_unique<StackContainer> (&root));
    auto* stack = dynamic_cast<StackContainer*> (root.getCurrentFloatingPanel());
    ASSERT_NE (stack, nullptr);

    auto& top = stack->add (json (R"({"Type": "Spacer"})"));
    stack->add ({});
    top.setSize (100, 60);

    // The walk leaves out the start tile's own panel; the visit does not.
    FloatingTile::Iterator<FloatingTileContent> all (&root);
    EXPECT_EQ (all.getNextPanel(), top.getCurrentFloatingPanel());
    EXPECT_NE (dynamic_cast<EmptyComponent*> (all.getNextPanel()), nullptr);
    EXPECT_EQ (all.getNextPanel(), nullptr);

    // The template type filters the walk, so the Empty panel of the second tile is skipped.
    FloatingTile::Iterator<SpacerPanel> spacers (&root);
    EXPECT_EQ (spacers.getNextPanel(), top.getCurrentFloatingPanel());
    EXPECT_EQ (spacers.getNextPanel(), nullptr);

    juce::StringArray visited;
    // Returning false lets the visit go on, so the list receives all three panels, the stack
    // included, and the call as a whole returns false.
    EXPECT_FALSE (FloatingTile::forEach<FloatingTileContent> (&root, [&visited] (FloatingTileContent* p)
    {
        visited.add (p->getTypeId().toString());
        return false;
    }));
    EXPECT_EQ (visited, juce::StringArray ({ "HorizontalTile", "Spacer", "Empty" }));
    // The callback's true becomes the result, which tells a caller that a matching panel was
    // found.
    EXPECT_TRUE (FloatingTile::forEach<SpacerPanel> (&root, [] (SpacerPanel*) { return true; }));

    // The overlay covers the content area; folding hides the panel and the
    // overlay and empties the content bounds.
    top.setOverlayComponent (std::make_unique<juce::Component>());
    top.getLayoutData().setProperty (FloatingTile::LayoutData::ForceShowTitle, 2);
    top.resized();
    EXPECT_EQ (top.getOverlayComponent()->getBounds(), juce::Rectangle<int> (0, 18, 100, 42));
    EXPECT_TRUE (top.getCloseButton().isVisible());

    top.getLayoutData().setFoldState (1);
    top.resized();
    EXPECT_TRUE (top.getContentBounds().isEmpty());
    EXPECT_TRUE (top.getOverlayComponent()->getBounds().isEmpty());
    // Hiding matters as well as the empty bounds, since the panel would otherwise still count as
    // visible within the folded tile.
    EXPECT_FALSE (top.getContentComponent()->isVisible());
    // Without an override the number is that of the tile's panel, here a Spacer.
    EXPECT_EQ (top.getIconMenuNumber(), 2);
    top.setIconOverride (7);
    EXPECT_EQ (top.getIconMenuNumber(), 7);
    // No override was set on the root, and the stack's own type has number 5, so this 7 is picked
    // up from the tile below.
    EXPECT_EQ (root.getIconMenuNumber(), 7);
}

} // namespace
} // namespace vantor::test
