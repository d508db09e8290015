// The product's own look ("LAF.js" and "Paths.js") in the plug-in editor,
// with the processor made as the plug-in makes it: which look-and-feel each
// button, slider and combo box of the stored interface got by its type and
// text, the labels' grey and sizes, the drawing checked in the pixels of the
// widgets' snapshots, the combo boxes' menu items, and the 37 icons.

#include "tests/project/ProductEditorSupport.h"

#include "scripting/graphics/PathObject.h"
#include "scripting/objects/ApiHelpers.h"

namespace vantor::test
{
namespace
{

class ProductLook : public ProductEditor
{
protected:
    // The widget's pixels once the script's drawing shows (`ready`).
    juce::Image drawn (const char* name, std::function<bool (const juce::Image&)> ready)
    {
        auto* w = widget (name);
        EXPECT_NE (w, nullptr) << name;

        if (w == nullptr)
            return {};

        EXPECT_TRUE (pumpUntil ([w] { return w->isShowing(); })) << name << " to show";
        auto image = settledSnapshot (*w, ready);
        EXPECT_TRUE (image.isValid()) << name << " drawn by its look-and-feel";
        return image;
    }

    static int alphaAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha(); }
};

const juce::Colour grey (0xFFA0A0A0);

} // namespace

TEST_F (ProductLook, EachButtonSliderAndComboBoxGetsItsLookByTypeAndText)
{
    EXPECT_EQ (console(), juce::String()) << "the product scripts ran without an error";

    struct Case
    {
        const char* id;
        const char* look; // the look-and-feel object, "" for none
    };

    const Case cases[] = {
        { "LibrarySearchButton", "LAF.iconLook" },             // "ICON:SEARCH"
        { "KeySwitchSettingsPanelDismiss", "LAF.crossLook" },  // "X:"
        { "SampleFolderBrowseButton", "LAF.browseLook" },      // "BROWSE"
        { "BrowseForLinkDirectoryButton", "LAF.browseLook" },  // "FLAT:BROWSE"
        { "BrowseForExpFileButton", "LAF.browseLook" },
        { "ResetSettingsButton", "LAF.buttonLook" },
        { "ApplySettingsButton", "LAF.buttonLook" },
        { "AcceptExpFileButton", "LAF.buttonLook" },
        { "UpdateNoticeButton1", "LAF.buttonLook" },
        { "PauseDownloadBtn", "LAF.buttonLook" },
        { "KeySwitchSettingsButton", "" },                     // keeps its filmstrip
        { "AddLibraryButton", "" },
        { "PreloadSlider", "LAF.sliderLook" },                 // "PreloadSlider" holds "Slider"
        { "KeySwitchModeSelector", "LAF.comboLook" },
        { "KeySwitchStartMidiChannelSelector", "LAF.comboLook" },
        { "VSDialogOK", "VSDialog.buttonLook" },               // restyled by the pop-up
        { "VSDialogNo", "VSDialog.buttonLook" },
    };

    for (const auto& c : cases)
    {
        auto* sc = component (c.id);
        ASSERT_NE (sc, nullptr) << c.id;
        const auto look = sc->getLocalLookAndFeel();

        if (juce::String (c.look).isEmpty())
        {
            EXPECT_EQ (look.getObject(), nullptr) << c.id;
            continue;
        }

        const auto expected = eval (c.look);
        ASSERT_NE (expected.getObject(), nullptr) << c.look;
        EXPECT_EQ (look.getObject(), expected.getObject()) << c.id << " should have " << c.look;
    }

    // Every combo box has the combo-box look.
    const auto comboLook = eval ("LAF.comboLook").getObject();

    for (int i = 0; i < front->getScriptingContent()->getNumComponents(); ++i)
    {
        auto* sc = front->getScriptingContent()->getComponent (i);

        if (sc->getObjectName() == juce::Identifier ("ScriptComboBox"))
            EXPECT_EQ (sc->getLocalLookAndFeel().getObject(), comboLook) << sc->getName().toString();
    }
}

TEST_F (ProductLook, LabelsAreGreyAndTheListedOnesTakeTheirSizesHere)
{
    // Later scripts give these their own colours again.
    const juce::StringArray restyledLater { "LibrarySearchText", "ObjectOpeningText", "ObjectClosingText" };
    auto& content = *front->getScriptingContent();
    int labels = 0;

    for (int i = 0; i < content.getNumComponents(); ++i)
    {
        auto* sc = content.getComponent (i);

        if (sc->getObjectName() != juce::Identifier ("ScriptLabel") || restyledLater.contains (sc->getName().toString()))
            continue;

        ++labels;
        EXPECT_EQ (ApiHelpers::getColourFromVar (sc->getPropertyByName ("textColour")), 0xFFA0A0A0u) << sc->getName().toString();
    }

    EXPECT_GT (labels, 20);

    // Not on Windows: the fixed sizes of the list; the library-file and
    // download windows keep theirs. The library-folder label's 14 is set
    // again by the migration script's layout of the settings page, which
    // runs later (Barlow 22).
    struct Size
    {
        const char* id;
        double size;
    };

    for (const auto& s : { Size { "LibrarySearchText", 14 }, Size { "FilePathValue", 22 }, Size { "ObjectOpeningText", 32 },
                           Size { "ObjectClosingText", 32 }, Size { "KeySwitchLabel1", 22 }, Size { "KeySwitchLabel6", 22 },
                           Size { "PreLoadSizeLabel", 22 }, Size { "SettingsKBLabel", 22 }, Size { "PreLoadLabel2", 22 },
                           Size { "PreLoadLabel3", 22 }, Size { "GetExpFileLabel1", 24 }, Size { "SetupLabel1", 30 },
                           Size { "ExpFileResult", 22 } })
        EXPECT_EQ ((double) component (s.id)->getPropertyByName ("fontSize"), s.size) << s.id;

    // As painted: the label's fully covered text pixels are the grey.
    show ("KeySwitchSettingsPanel", true);
    const auto image = drawn ("KeySwitchLabel1", [] (const juce::Image& i)
    {
        for (int y = 0; y < i.getHeight(); ++y)
            for (int x = 0; x < i.getWidth(); ++x)
                if (i.getPixelAt (x, y).getAlpha() == 255)
                    return true;

        return false;
    });

    ASSERT_TRUE (image.isValid());

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() == 255)
                ASSERT_LE (colourDistance (image.getPixelAt (x, y), grey), 2) << x << ", " << y;
}

TEST_F (ProductLook, ComboBoxesDrawTheSeparatorAndTheChevronFromTheRight)
{
    show ("KeySwitchSettingsPanel", true);

    // The mode selector (210 wide) and a note selector (73 wide), 28 high.
    for (const auto* id : { "KeySwitchModeSelector", "KeySwitchStartOctaveSelector" })
    {
        SCOPED_TRACE (id);
        const auto w = (int) component (id)->getPropertyByName ("width");
        const auto image = drawn (id, [w] (const juce::Image& i) { return i.getPixelAt (w - 30, 14).getAlpha() == 255; });
        ASSERT_TRUE (image.isValid());
        ASSERT_EQ (image.getWidth(), w);

        // The separator: one pixel at width - 30, the full height.
        for (int y = 0; y < image.getHeight(); ++y)
        {
            EXPECT_LE (colourDistance (image.getPixelAt (w - 30, y), grey), 2) << y;
            EXPECT_EQ (alphaAt (image, w - 31, y), 0) << y;
            EXPECT_EQ (alphaAt (image, w - 29, y), 0) << y;
        }

        // The chevron from (w - 24, 8) down to (w - 15, 20) and up to
        // (w - 6, 8): its arms halfway and its ends are drawn, the inside of
        // the V and the space below it are not.
        for (const auto p : { juce::Point<int> (w - 20, 14), juce::Point<int> (w - 11, 14), juce::Point<int> (w - 15, 19),
                              juce::Point<int> (w - 23, 9), juce::Point<int> (w - 7, 9) })
            EXPECT_GT (alphaAt (image, p.x, p.y), 60) << p.toString();

        for (const auto p : { juce::Point<int> (w - 15, 10), juce::Point<int> (w - 15, 24), juce::Point<int> (w - 22, 18),
                              juce::Point<int> (w - 8, 18), juce::Point<int> (w - 26, 14) })
            EXPECT_EQ (alphaAt (image, p.x, p.y), 0) << p.toString();
    }
}

TEST_F (ProductLook, ComboBoxMenusAreBlackWithALightHighlight)
{
    auto* box = widget ("KeySwitchModeSelector");
    ASSERT_NE (box, nullptr);

    struct Case
    {
        bool highlighted;
        juce::uint32 fill;
    };

    for (const auto& c : { Case { true, 0xFFEEEEEE }, Case { false, 0xFF000000 } })
    {
        juce::Image item (juce::Image::ARGB, 200, 30, true);

        // The script's drawing is skipped while its thread is busy: drawn
        // again until it shows.
        EXPECT_TRUE (pumpUntil ([&]
        {
            item.clear (item.getBounds());
            juce::Graphics g (item);
            box->getLookAndFeel().drawPopupMenuItem (g, item.getBounds(), false, true, c.highlighted, false, false, "MIDI CC", {},
                                                     nullptr, nullptr);
            return item.getPixelAt (195, 2).getARGB() == c.fill;
        })) << c.highlighted;

        // The text from x + 10: nothing of it before, some of it after.
        int textPixels = 0;
        for (int y = 0; y < 30; ++y)
        {
            EXPECT_EQ (item.getPixelAt (8, y).getARGB(), c.fill) << y;

            for (int x = 10; x < 120; ++x)
                textPixels += item.getPixelAt (x, y).getARGB() != c.fill ? 1 : 0;
        }

        EXPECT_GT (textPixels, 30) << c.highlighted;
    }
}

TEST_F (ProductLook, ThePreloadSliderDrawsItsWedgeAndTheCursorAtTheValue)
{
    show ("KeySwitchSettingsPanel", true);
    auto* slider = component ("PreloadSlider");

    for (const auto value : { 0.5, 0.0, 1.0 })
    {
        SCOPED_TRACE (value);
        slider->setValue (value);

        // The cursor: 20 pixels wide from (411 - 20) x value, the full height.
        const auto left = 391.0 * value;
        const auto inside = juce::roundToInt (left + 10);
        const auto image = drawn ("PreloadSlider", [inside] (const juce::Image& i)
        {
            return std::abs (i.getPixelAt (inside, 10).getAlpha() - 0x66) <= 2;
        });
        ASSERT_TRUE (image.isValid());
        ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 411, 53));

        EXPECT_GT (image.getPixelAt (inside, 10).getBrightness(), 0.95f);
        EXPECT_NEAR (alphaAt (image, inside, 30), 0x66, 40) << "over the full height (the wedge below it)";

        if (left > 3)
            EXPECT_EQ (alphaAt (image, juce::roundToInt (left) - 2, 5), 0);
        if (left + 23 < 411)
            EXPECT_EQ (alphaAt (image, juce::roundToInt (left) + 22, 5), 0);

        // The wedge: the bottom edge, the right edge and the diagonal.
        EXPECT_GT (alphaAt (image, 60, 52), 200);
        EXPECT_GT (alphaAt (image, 410, 5), 200);
        EXPECT_GT (alphaAt (image, 300, juce::roundToInt (53.0 - 53.0 * 300 / 411)), 100);
        EXPECT_EQ (alphaAt (image, 300, 5), 0);
    }
}

TEST_F (ProductLook, TheButtonLooksDrawTheIconTheCrossTheDotsAndTheOutline)
{
    show ("KeySwitchSettingsPanel", true);

    // The magnifier in white.
    const auto icon = drawn ("LibrarySearchButton", [] (const juce::Image& i) { return i.getPixelAt (8, 3).getAlpha() > 0; });
    ASSERT_TRUE (icon.isValid());
    int white = 0;
    for (int y = 0; y < icon.getHeight(); ++y)
        for (int x = 0; x < icon.getWidth(); ++x)
            white += icon.getPixelAt (x, y) == juce::Colours::white ? 1 : 0;
    EXPECT_GT (white, 30);

    // The cross from (4, 4) to the opposite corners less 4.
    const auto cross = drawn ("KeySwitchSettingsPanelDismiss", [] (const juce::Image& i) { return i.getPixelAt (14, 14).getAlpha() == 255; });
    ASSERT_TRUE (cross.isValid());
    EXPECT_LE (colourDistance (cross.getPixelAt (14, 14), juce::Colour (0xFFEEEEEE)), 2);
    EXPECT_GT (alphaAt (cross, 6, 6), 150);
    EXPECT_GT (alphaAt (cross, cross.getWidth() - 7, 6), 150);
    EXPECT_EQ (alphaAt (cross, 14, 3), 0);
    EXPECT_EQ (alphaAt (cross, 1, 1), 0);

    // The browse button's line down its left edge.
    const auto browse = drawn ("SampleFolderBrowseButton", [] (const juce::Image& i) { return i.getPixelAt (0, 15).getAlpha() == 255; });
    ASSERT_TRUE (browse.isValid());
    for (int y = 0; y < browse.getHeight(); ++y)
        EXPECT_LE (colourDistance (browse.getPixelAt (0, y), grey), 2) << y;

    // The standard look: a grey outline, nothing filled while not pressed.
    const auto reset = drawn ("ResetSettingsButton", [] (const juce::Image& i) { return i.getPixelAt (100, 0).getAlpha() > 100; });
    ASSERT_TRUE (reset.isValid());
    EXPECT_LE (colourDistance (reset.getPixelAt (100, 0).withAlpha ((juce::uint8) 255), grey), 2);
    EXPECT_EQ (alphaAt (reset, 10, 17), 0);
}

TEST_F (ProductLook, TheThirtySevenIconsExistInOrderAndDrawWithinTheirBounds)
{
    const juce::StringArray names { "floppy", "lock", "dice", "centre", "settings", "arrowForwards", "fwdsBackwards",
                                    "recordButton", "playButton", "power", "keys", "spyglass", "newDoc", "deleteDoc",
                                    "ForwardCircle", "BackwardCircle", "DownCircle", "UpCircle", "Expand", "Level",
                                    "PointLeft", "PointRight", "Velo", "triangleWAVE", "sawWAVE", "sineWAVE", "squareWAVE",
                                    "randomWAVE", "eqGraph", "folderPlus", "folderMinus", "warningMark", "stopHand",
                                    "infoMark", "questionMark", "allNotesOff", "downArrow" };

    const auto icons = eval ("paths.icons");
    auto* object = icons.getDynamicObject();
    ASSERT_NE (object, nullptr);

    juce::StringArray found;
    for (const auto& p : object->getProperties())
        found.add (p.name.toString());
    EXPECT_EQ (found, names);

    const juce::Rectangle<float> area (8.0f, 8.0f, 32.0f, 32.0f);

    for (const auto& p : object->getProperties())
    {
        auto* path = dynamic_cast<ScriptingObjects::PathObject*> (p.value.getObject());
        ASSERT_NE (path, nullptr) << p.name.toString();
        EXPECT_EQ (path->getPath().getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 24.0f, 24.0f)) << p.name.toString();

        // Filled into the area as the graphics object stretches a path.
        juce::Image image (juce::Image::ARGB, 48, 48, true);
        {
            juce::Graphics g (image);
            auto shape = path->getPath();
            shape.applyTransform (juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit).getTransformToFit (shape.getBounds(), area));
            g.setColour (juce::Colours::white);
            g.fillPath (shape);
        }

        int inside = 0, outside = 0;

        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                (area.contains ((float) x + 0.5f, (float) y + 0.5f) ? inside : outside) += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

        EXPECT_EQ (outside, 0) << p.name.toString();
        EXPECT_GT (inside, 32 * 32 / 10) << p.name.toString() << " draws too little";
        EXPECT_LT (inside, 32 * 32) << p.name.toString() << " fills its whole area";
    }
}

} // namespace vantor::test
