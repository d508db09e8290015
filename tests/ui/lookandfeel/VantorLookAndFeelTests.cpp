// The engine look-and-feel chain: colour tables, fonts, sizes and layout
// rectangles exactly; the drawings of knobs, combo box, menu items, toggle,
// progress bars and tooltip against stored PNGs (per channel within 8, at
// most 0.5 % of the pixels outside); the popup shown through the dialog
// seam.

#include "ui/lookandfeel/VantorLookAndFeel.h"

#include "tests/support/display/RecordingDialogs.h"
#include "tests/ui/lookandfeel/LookAndFeelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace vantor
{
namespace
{

using test::matchesReference;
using test::renderComponent;
using test::renderImage;

// The three classes use the same colour ids with different values: a menu background is 0xff333333
// in the popup look but 0xff252525 in the other two. Whole ARGB values are compared, so a change
// of alpha alone fails as well.
TEST (VantorLookAndFeel, ColourTablesOfTheChain)
{
    using PM = juce::PopupMenu;

    struct Row
    {
        // One row is a JUCE colour id and the ARGB value that each of the three look-and-feels
        // must return for it.
        int id;
        juce::uint32 popup, alert, global;
    };

    const Row rows[] = {
        { PM::backgroundColourId, 0xff333333, 0xff252525, 0xff252525 },
        { PM::textColourId, 0xffaaaaaa, 0xffaaaaaa, 0xff999999 },
        { PM::highlightedBackgroundColourId, 0xffaaaaaa, 0xffaaaaaa, 0xff999999 },
        { PM::highlightedTextColourId, 0xff333333, 0xff252525, 0xff252525 },
        { PM::headerTextColourId, 0xffaaaaaa, 0xff252525, 0xff252525 },
    };

    PopupLookAndFeel popup;
    AlertWindowLookAndFeel alert;
    GlobalVantorLookAndFeel global;

    for (const auto& row : rows)
    {
        // Colour ids are plain integers, so the hex id is traced to tell which row of the table
        // failed.
        SCOPED_TRACE (juce::String::toHexString (row.id).toStdString());
        EXPECT_EQ (popup.findColour (row.id).getARGB(), row.popup);
        EXPECT_EQ (alert.findColour (row.id).getARGB(), row.alert);
        EXPECT_EQ (global.findColour (row.id).getARGB(), row.global);
    }

    // The casts give the list one element type; pointers to two different classes would not deduce
    // one.
    for (auto* laf : { (juce::LookAndFeel*) &alert, (juce::LookAndFeel*) &global })
    {
        // Highlight and focus outline share the colour 90ffb1; the highlight has alpha 0x80, about
        // half, so selected text stays visible through it.
        EXPECT_EQ (laf->findColour (juce::TextEditor::highlightColourId).getARGB(), 0x8090ffb1u);
        EXPECT_EQ (laf->findColour (juce::TextEditor::focusedOutlineColourId).getARGB(), 0xff90ffb1u);
    }

    EXPECT_EQ (alert.dark.getARGB(), 0xff252525u);
    EXPECT_EQ (alert.bright.getARGB(), 0xffaaaaaau);

    // The defaults are stored on the component itself and not in a look-and-feel, so a bare
    // component without one is enough to read them back.
    juce::Component c;
    GlobalVantorLookAndFeel::setDefaultColours (c);
    EXPECT_EQ (c.findColour (componentBackgroundColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (c.findColour (componentFillTopColourId).getARGB(), 0x66333333u);
    EXPECT_EQ (c.findColour (componentFillBottomColourId).getARGB(), 0xfb111111u);
    EXPECT_EQ (c.findColour (componentOutlineColourId).getARGB(), 0x4cffffffu);
    EXPECT_EQ (c.findColour (componentTextColourId).getARGB(), 0xffffffffu);
}

// The recursive form sets the five ids on the component and then on every
// descendant, each child before its own children, in child order; without
// recursion only on the component.
TEST (VantorLookAndFeel, DefaultColoursOnAComponentAndItsDescendants)
{
    // Setting a colour on a component calls its colourChanged() when the stored value changes.
    // Five ids mean up to five calls for one component, so the log keeps a name once, at its first
    // call, and thus shows the order of the visits.
    struct Recorder : public juce::Component
    {
        Recorder (const juce::String& n, juce::StringArray& l) : log (l) { setName (n); }
        void colourChanged() override { log.addIfNotAlreadyThere (getName()); }
        juce::StringArray& log;
    };

    for (const bool recursive : { true, false })
    {
        juce::StringArray log;
        // The log is declared before the recorders because they hold a reference to it and must
        // not outlive it.
        Recorder top ("top", log), a ("a", log), a1 ("a1", log), b ("b", log);
        // The children are added without being made visible, so the walk has to reach hidden
        // components too. Going depth first gives "top a a1 b"; going level by level would give
        // "top a b a1".
        top.addChildComponent (a);
        a.addChildComponent (a1);
        top.addChildComponent (b);

        GlobalVantorLookAndFeel::setDefaultColours (top, recursive);

        EXPECT_EQ (log.joinIntoString (" "), recursive ? "top a a1 b" : "top");

        for (auto* c : { &top, &a, &a1, &b })
        {
            // isColourSpecified() looks at the component's own settings, so a colour found through
            // a fallback cannot pass for one that was set here.
            const bool expected = recursive || c == &top;

            for (const auto id : { componentBackgroundColourId, componentFillTopColourId, componentFillBottomColourId,
                                   componentOutlineColourId, componentTextColourId })
                EXPECT_EQ (c->isColourSpecified (id), expected) << c->getName() << " " << juce::String::toHexString ((int) id);
        }

        if (recursive)
        {
            EXPECT_EQ (a1.findColour (componentFillBottomColourId).getARGB(), 0xfb111111u);
        }
    }
}

TEST (VantorLookAndFeel, FontsAreTheEmbeddedLatoAtTheirHeights)
{
    // A SharedResourcePointer leads to one instance shared by its holders in the process. The
    // typefaces are compared by pointer below, which holds only if the look-and-feels take their
    // Lato from this same instance.
    const juce::SharedResourcePointer<EmbeddedTypefaces> typefaces;
    PopupLookAndFeel popup;
    AlertWindowLookAndFeel alert;
    GlobalVantorLookAndFeel global;
    juce::ComboBox box;
    juce::TextButton button;

    const auto is = [] (const juce::Font& f, const juce::Typeface::Ptr& t, float height)
    {
        // Same typeface object, not just the same name; the height is a float and gets a small
        // tolerance.
        return f.getTypefacePtr() == t && std::abs (f.getHeight() - height) < 1.0e-4f;
    };

    EXPECT_TRUE (is (popup.getComboBoxFont (box), typefaces->latoBold, 14.0f));
    EXPECT_TRUE (is (popup.getPopupMenuFont(), typefaces->latoBold, 14.0f));
    EXPECT_TRUE (is (alert.getAlertWindowTitleFont(), typefaces->latoBold, 17.0f));
    EXPECT_TRUE (is (alert.getAlertWindowMessageFont(), typefaces->latoBold, 14.0f));
    EXPECT_TRUE (is (alert.getTextButtonFont (button, 20), typefaces->latoBold, 14.0f));
    EXPECT_TRUE (is (alert.getComboBoxFont (box), typefaces->latoRegular, 13.0f));
    EXPECT_TRUE (is (global.getComboBoxFont (box), typefaces->latoRegular, 13.0f));

    // The popup font grows to 16 only for a typeface named exactly "Oxygen".
    struct Case
    {
        const char* name;
        float expected;
    };

    for (const auto& c : { Case { "Oxygen", 16.0f }, Case { "Oxygen Bold", 13.0f }, Case { "oxygen", 13.0f },
                           Case { "Lato", 13.0f } })
    {
        SCOPED_TRACE (c.name);
        // The font set for combo boxes is also the source of the popup menu font, so the latter is
        // read back to see the effect.
        popup.setComboBoxFont (juce::Font (c.name, 13.0f, juce::Font::plain));
        EXPECT_FLOAT_EQ (popup.getPopupMenuFont().getHeight(), c.expected);
        EXPECT_EQ (popup.getPopupMenuFont().getTypefaceName(), juce::String (c.name));
    }
}

TEST (VantorLookAndFeel, IdealPopupMenuItemSizesOnTheDesktop)
{
    PopupLookAndFeel laf;
    int w = 0, h = 0;

    // The second argument marks a separator; width and height come back through the references.
    // Without a standard height a separator is 10 high, otherwise half the standard height: 24
    // gives 12.
    laf.getIdealPopupMenuItemSize ({}, true, 0, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 10);

    laf.getIdealPopupMenuItemSize ({}, true, 24, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 12);

    const juce::String text ("Open Sample Map");
    const auto textWidth = [&laf, &text] (float height)
    {
        // The expected width is measured with the look-and-feel's own font and rounded up, so the
        // test does not depend on fixed glyph widths.
        return (int) std::ceil (laf.getPopupMenuFont().withHeight (height).getStringWidthFloat (text));
    };

    // Height 0: round (14 * 1.3) = 18; a small standard height still gives
    // 18; a larger one is kept, with the font no taller than height / 1.3.
    laf.getIdealPopupMenuItemSize (text, false, 0, w, h);
    EXPECT_EQ (h, 18);
    // The padding is twice the resulting item height: 2 * 18 = 36 here, and 2 * 30 = 60 in the
    // last case.
    EXPECT_EQ (w, textWidth (14.0f) + 36);

    laf.getIdealPopupMenuItemSize (text, false, 10, w, h);
    EXPECT_EQ (h, 18);
    // The font is limited by the standard height passed in, 10 / 1.3 = about 7.7, although the
    // item itself still becomes 18 high. The padding follows the 18.
    EXPECT_EQ (w, textWidth (10.0f / 1.3f) + 36);

    laf.getIdealPopupMenuItemSize (text, false, 30, w, h);
    EXPECT_EQ (h, 30);
    // 30 / 1.3 is about 23, more than the font's 14, so the font keeps its height and just the
    // padding grows.
    EXPECT_EQ (w, textWidth (14.0f) + 60);
}

TEST (VantorLookAndFeel, ComboBoxTextAreaAndPopupAlignment)
{
    GlobalVantorLookAndFeel laf;
    juce::Label label;

    // The text area stays centred vertically: 5 + 20 + 5 = 30 and 2 + 12 + 2 = 16. It ends at x =
    // 100, which leaves the last 20 pixels of the box free of text.
    for (const auto& [height, expected] : { std::pair { 30, juce::Rectangle<int> (5, 5, 95, 20) },
                                            std::pair { 16, juce::Rectangle<int> (5, 2, 95, 12) } })
    {
        juce::ComboBox box;
        box.setSize (120, height);
        laf.positionComboBoxText (box, label);
        EXPECT_EQ (label.getBounds(), expected);
        EXPECT_TRUE (label.getFont().getTypefacePtr() == laf.getComboBoxFont (box).getTypefacePtr());
    }

    // A box 100 x 20 at (10, 10) in a parent scaled by 2: on screen at
    // (20, 20), 200 x 40.
    juce::Component parent;
    parent.setBounds (0, 0, 400, 300);
    parent.setTransform (juce::AffineTransform::scale (2.0f));
    juce::ComboBox box;
    box.setBounds (10, 10, 100, 20);
    parent.addAndMakeVisible (box);

    // Without the property the target is the box's own screen area. This is asserted because the
    // positions below are offsets from it.
    const auto plain = laf.getOptionsForComboBoxPopupMenu (box, label).getTargetScreenArea();
    ASSERT_EQ (plain, juce::Rectangle<int> (20, 20, 200, 40));

    struct Case
    {
        // The value of the box's "popupAlignment" property, and where the top left corner of the
        // target area must then be.
        const char* alignment;
        juce::Point<int> expected;
    };

    // The area moves by its own scaled size. "bottomRight" adds the width, 20 + 200 = 220; "top"
    // subtracts the height, 20 - 40 = -20; "topRight" does both. An unknown word leaves the area
    // where the box is.
    for (const auto& c : { Case { "bottomRight", { 220, 20 } }, Case { "topRight", { 220, -20 } },
                           Case { "top", { 20, -20 } }, Case { "somewhere", { 20, 20 } } })
    {
        SCOPED_TRACE (c.alignment);
        box.getProperties().set ("popupAlignment", c.alignment);
        const auto area = laf.getOptionsForComboBoxPopupMenu (box, label).getTargetScreenArea();
        EXPECT_EQ (area.getPosition(), c.expected);
        EXPECT_EQ (area.getWidth(), 200);
        EXPECT_EQ (area.getHeight(), 40);
    }
}

TEST (VantorLookAndFeel, SliderTextBoxPropertyRowsAndButtons)
{
    GlobalVantorLookAndFeel laf;

    // Every rotary paint gives the slider an editable text box on its
    // right, 80 x 28.
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    // The slider starts with its text box below, so the position read after the paint can come
    // only from the paint itself.
    knob.setLookAndFeel (&laf);
    knob.setBounds (0, 0, 140, 48);
    renderComponent (knob);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_EQ (knob.getTextBoxWidth(), 80);
    EXPECT_EQ (knob.getTextBoxHeight(), 28);
    EXPECT_TRUE (knob.isTextBoxEditable());
    // A component does not own its look-and-feel, so it is detached before `laf` goes out of
    // scope.
    knob.setLookAndFeel (nullptr);

    EXPECT_EQ (laf.getSliderThumbRadius (knob), 0);

    // refresh() is pure virtual in JUCE's PropertyComponent, so the smallest concrete row needs an
    // empty one.
    struct Row : public juce::PropertyComponent
    {
        Row() : juce::PropertyComponent ("Row") {}
        void refresh() override {}
    };

    // The numbers fit a name column of a third of the width, at most 200: 300 / 3 = 100, while 900
    // / 3 = 300 is cut to 200. On the right the row height plus 2 stays free: 900 - 200 - 27 = 673
    // and 300 - 100 - 22 = 178.
    for (const auto& [width, height, expected] : { std::tuple { 900, 25, juce::Rectangle<int> (200, 1, 673, 22) },
                                                   std::tuple { 300, 20, juce::Rectangle<int> (100, 1, 178, 17) } })
    {
        Row row;
        row.setSize (width, height);
        EXPECT_EQ (laf.getPropertyComponentContentPosition (row), expected);
    }

    // A text button's own background colour id counts; the colour JUCE
    // hands in (the button colour) does not: without the id, `bright`.
    juce::TextButton button ("");
    button.setBounds (0, 0, 80, 24);
    button.setLookAndFeel (&laf);
    // Red is a colour that the expected grey cannot be mistaken for: if it were used, the green
    // channel would drop far below 0xaa.
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);

    const auto centreOf = [&button]
    {
        // The button has no text, so its centre pixel shows the background and no glyph.
        return renderComponent (button).getPixelAt (40, 12);
    };

    auto c = centreOf();
    // 0xe6 is 230 of 255, about 90 % opaque. Colours read back from a translucent pixel carry
    // rounding errors, hence the tolerance of 2 below.
    EXPECT_EQ (c.getAlpha(), 0xe6);
    EXPECT_NEAR (c.getRed(), 0xaa, 2);
    EXPECT_NEAR (c.getGreen(), 0xaa, 2);

    button.setColour (componentBackgroundColourId, juce::Colour (0xff2040c0));
    c = centreOf();
    // Blue 0xc0 lies 160 above red 0x20; asking for half of that leaves room for shading and
    // transparency.
    EXPECT_GT (c.getBlue(), c.getRed() + 80);
    button.setLookAndFeel (nullptr);
}

// A knob's first paint, while its text box is still where a script slider's
// wrapper put it (above, the widget's size), draws what every later paint
// draws: the whole dial. Its name stands beside the dial (48 px wide), never
// on the ring.
TEST (VantorLookAndFeel, AKnobsFirstPaintDrawsTheWholeDialWithTheNameBesideIt)
{
    GlobalVantorLookAndFeel laf;

    // The first and the second paint of a knob of that name.
    const auto paints = [&laf] (const juce::String& name)
    {
        juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxAbove);
        knob.setName (name);
        knob.setLookAndFeel (&laf);
        knob.setBounds (0, 0, 128, 48);
        // Puts the text box back above the dial at the full 128 x 48, the layout that the first
        // paint meets. A paint moves the box to the right, so the second one starts from the
        // settled layout.
        knob.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 128, 48);
        const auto first = renderComponent (knob);
        const auto second = renderComponent (knob);
        knob.setLookAndFeel (nullptr);
        return std::pair { first, second };
    };

    // The same slider is painted twice without any change in between, so a difference can come
    // only from what the first paint altered.
    const auto [first, second] = paints ("Knob");
    EXPECT_TRUE (test::sameImage (first, second)) << "the first paint differs from the next";

    // The pixels in which a long name changes the picture.
    const auto named = paints ("WWWWWWWWWWWW").second;
    // The same knob without a name is the baseline: a pixel that differs from it belongs to the
    // name.
    const auto nameless = paints ("").second;
    // Starts at the full width so that the first differing pixel becomes the minimum.
    int nameLeft = named.getWidth(), namePixels = 0;

    for (int y = 0; y < named.getHeight(); ++y)
        for (int x = 0; x < named.getWidth(); ++x)
            if (named.getPixelAt (x, y) != nameless.getPixelAt (x, y))
            {
                nameLeft = juce::jmin (nameLeft, x);
                ++namePixels;
            }

    // Guards the next check: if no name were drawn, `nameLeft` would stay at 128 and pass the test
    // for 48 without proving anything.
    EXPECT_GT (namePixels, 20);
    EXPECT_GE (nameLeft, 48) << "the name reaches into the dial";
}

TEST (VantorLookAndFeel, RenderedWidgetsMatchTheirReferences)
{
    GlobalVantorLookAndFeel laf;
    const auto knob = [&laf] (double value, bool bipolar)
    {
        return renderImage (48, 48, [&] (juce::Graphics& g)
        {
            // The value goes in twice, as the double and as the float at the end; apart from it
            // just the bipolar flag varies between the pictures.
            laf.drawVectorRotaryKnob (g, { 0.0f, 0.0f, 48.0f, 48.0f }, value, bipolar, false, false, true, (float) value);
        });
    };

    // matchesReference() returns a text that is empty on a match, so a failure prints its content.
    EXPECT_EQ (matchesReference (knob (0.0, false), "knob-0"), "");
    EXPECT_EQ (matchesReference (knob (0.5, false), "knob-half"), "");
    EXPECT_EQ (matchesReference (knob (1.0, false), "knob-1"), "");
    EXPECT_EQ (matchesReference (knob (0.5, true), "knob-bipolar-centre"), "");

    // The bipolar centre shows a short mark at the top: the track above the
    // centre is brighter than the same spot on the left edge.
    const auto centre = knob (0.5, true);
    // Both points lie 3 pixels inside the 48 x 48 square, one at the top centre and one at the
    // left centre, so they compare like places on the ring. This check does not depend on the
    // stored PNG.
    EXPECT_GT (centre.getPixelAt (24, 3).getBrightness(), centre.getPixelAt (3, 24).getBrightness() + 0.1f);

    juce::ComboBox box;
    // The ids count up from 1, so the id 2 selected next is "Saw".
    box.addItemList ({ "Sine", "Saw", "Square" }, 1);
    box.setSelectedId (2, juce::dontSendNotification);
    box.setLookAndFeel (&laf);
    GlobalVantorLookAndFeel::setDefaultColours (box);
    box.setBounds (0, 0, 140, 30);
    EXPECT_EQ (matchesReference (renderComponent (box), "combo-box"), "");
    box.setLookAndFeel (nullptr);

    const auto item = renderImage (160, 24, [&laf] (juce::Graphics& g)
    {
        // The item is drawn over the menu background, as in a real menu. It combines inactive,
        // highlighted, a submenu arrow and a shortcut text in one picture.
        laf.drawPopupMenuBackground (g, 160, 24);
        laf.drawPopupMenuItem (g, { 0, 0, 160, 24 }, false, false, true, false, true, "Inactive item", "Ctrl+I",
                               nullptr, nullptr);
    });
    EXPECT_EQ (matchesReference (item, "menu-item-highlighted-inactive"), "");

    juce::ToggleButton toggle ("Legato");
    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.setLookAndFeel (&laf);
    GlobalVantorLookAndFeel::setDefaultColours (toggle);
    toggle.setBounds (0, 0, 128, 28);
    EXPECT_EQ (matchesReference (renderComponent (toggle), "toggle-on"), "");
    toggle.setLookAndFeel (nullptr);

    const auto progress = [&laf] (double p, const juce::String& text)
    {
        // JUCE's ProgressBar keeps a reference to this double, so it is declared before the bar
        // and outlives it.
        double value = p;
        juce::ProgressBar bar (value);
        return renderImage (120, 20, [&] (juce::Graphics& g) { laf.drawProgressBar (g, bar, 120, 20, p, text); });
    };

    EXPECT_EQ (matchesReference (progress (0.5, "50%"), "progress-half"), "");

    // Finished or indeterminate: the background alone.
    for (const auto p : { -1.0, 1.0 })
    {
        // Values outside 0 ... 1 mean indeterminate to JUCE, here -1; 1.0 counts as finished. Both
        // must leave every pixel exactly at `dark`.
        const auto image = progress (p, {});
        auto onlyDark = true;

        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 120; ++x)
                onlyDark = onlyDark && image.getPixelAt (x, y).getARGB() == laf.dark.getARGB();

        EXPECT_TRUE (onlyDark) << p;
    }

    const auto tooltip = renderImage (120, 24, [&laf] (juce::Graphics& g) { laf.drawTooltip (g, "Attack time", 120, 24); });
    EXPECT_EQ (matchesReference (tooltip, "tooltip"), "");
    EXPECT_EQ (tooltip.getPixelAt (2, 2).getARGB(), 0xff444444u);
    const auto corner = tooltip.getPixelAt (0, 0);
    // White at alpha 0xcc, 80 %, over 0x44: 68 + 0.8 * (255 - 68) is about 218 per channel. The
    // corner must also be fully opaque, so the tooltip is a plain rectangle without rounded
    // corners.
    const auto outline = juce::Colour (0xff444444).overlaidWith (juce::Colour (0xccffffff));
    EXPECT_EQ (corner.getAlpha(), 0xff);
    EXPECT_NEAR (corner.getRed(), outline.getRed(), 1);
    EXPECT_NEAR (corner.getBlue(), outline.getBlue(), 1);
}

TEST (VantorLookAndFeel, LinearSliders)
{
    GlobalVantorLookAndFeel laf;

    const auto paint = [&laf] (juce::Slider& s)
    {
        return renderImage (s.getWidth(), s.getHeight(), [&] (juce::Graphics& g)
        {
            // The slider position is passed as 0, whatever the slider's value. A bar filled by
            // that argument would be empty, so the red pixel below shows that the length comes
            // from elsewhere.
            laf.drawLinearSlider (g, 0, 0, s.getWidth(), s.getHeight(), 0.0f, 20.0f, 60.0f, s.getSliderStyle(), s);
        });
    };

    // A bar shows its value; plain horizontal and vertical styles only the
    // background and the outline.
    juce::Slider bar (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    bar.setRange (0.0, 1.0);
    bar.setValue (0.5, juce::dontSendNotification);
    bar.setColour (juce::Slider::backgroundColourId, juce::Colours::black);
    bar.setColour (juce::Slider::thumbColourId, juce::Colours::red);
    bar.setSize (100, 20);
    auto image = paint (bar);
    // A value of 0.5 fills the 100 pixels up to about x = 50, so 25 lies in the filled part and 75
    // in the background.
    EXPECT_EQ (image.getPixelAt (25, 10).getARGB(), 0xffff0000u);
    EXPECT_EQ (image.getPixelAt (75, 10).getARGB(), 0xff000000u);

    // The value and the colours stay as they were; the missing red at x = 25 is therefore due to
    // the style alone.
    bar.setSliderStyle (juce::Slider::LinearHorizontal);
    image = paint (bar);
    EXPECT_EQ (image.getPixelAt (25, 10).getARGB(), 0xff000000u);

    // A continuous two-value slider (interval 0) shows its values with the
    // slider's own decimals (the interval gives none).
    juce::Slider range (juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox);
    range.setRange (0.0, 1.0, 0.0);
    range.setMinAndMaxValues (0.25, 0.75, juce::dontSendNotification);
    range.setSize (100, 20);
    // Checks that the drawing completes and leaves something in the image; the digits themselves
    // are not compared.
    EXPECT_FALSE (test::isEmptyImage (paint (range)));

    range.setRange (0.0, 10.0, 0.01);
    EXPECT_FALSE (test::isEmptyImage (paint (range)));

    // A script's step of any size or none gives a number of decimals in
    // 0 ... 15 (an infinite step once reached an int cast of -infinity).
    for (const auto interval : { std::numeric_limits<double>::infinity(), 1.0e300, 1.0e-300 })
    {
        SCOPED_TRACE (interval);
        // The decimals that a step needs grow with its negative decimal logarithm: 1e300 would
        // give -300 and ends at 0, 1e-300 would give 300 and ends at 15.
        range.setRange (0.0, 10.0, interval);
        EXPECT_FALSE (test::isEmptyImage (paint (range)));
    }
}

TEST (VantorLookAndFeel, SeparatorIsOneRowAtTheMiddle)
{
    PopupLookAndFeel laf;

    for (const auto height : { 10, 11, 7 })
    {
        SCOPED_TRACE (height);
        // The item starts at y = 2 in an image 4 rows taller than itself, so drawing above or
        // below its area would show up.
        const auto image = renderImage (50, height + 4, [&] (juce::Graphics& g)
        {
            laf.drawPopupMenuItem (g, { 0, 2, 50, height }, true, true, false, false, false, {}, {}, nullptr, nullptr);
        });

        // Integer division: height 10 and 11 both give row 6, height 7 gives 2 + 3 - 1 = 4.
        const auto row = 2 + height / 2 - 1;

        // Every pixel is compared exactly, also the transparent ones. The line's grey survives
        // storage with premultiplied alpha: 0x99 * 0x55 / 255 is 51, and 51 * 255 / 85 is 153,
        // again 0x99. The assertion stops at the first wrong pixel instead of reporting thousands.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < 50; ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getARGB(), y == row ? 0x55999999u : 0u) << x << ", " << y;
    }
}

TEST (VantorLookAndFeel, DefaultPathStyleDrawsNothingForBoundsThatAreNoNumbers)
{
    juce::Path bad;
    // One coordinate that is no number is enough; the second point is an ordinary one inside the
    // image.
    bad.startNewSubPath (std::numeric_limits<float>::quiet_NaN(), 2.0f);
    bad.lineTo (20.0f, 20.0f);

    juce::Path good;
    // The counterpart: an ordinary path must leave pixels, otherwise the empty image above would
    // prove nothing.
    good.addTriangle (4.0f, 28.0f, 16.0f, 4.0f, 28.0f, 28.0f);

    const auto draw = [] (const juce::Path& p)
    {
        return renderImage (32, 32, [&p] (juce::Graphics& g) { GlobalVantorLookAndFeel::drawPathWithDefaultStyle (g, p); });
    };

    EXPECT_TRUE (test::isEmptyImage (draw (bad)));
    EXPECT_FALSE (test::isEmptyImage (draw (good)));
}

TEST (VantorLookAndFeel, PopupMenuShowsLightGreyTextOnDarkGreyAndAnInvertedHighlight)
{
    PopupLookAndFeel laf;

    // A three-row menu: "Sine", "Saw" highlighted, "Square".
    const auto menu = renderImage (140, 72, [&laf] (juce::Graphics& g)
    {
        laf.drawPopupMenuBackground (g, 140, 72);
        const char* names[] = { "Sine", "Saw", "Square" };

        // Three rows of 24 fill the 72 pixels exactly; the flags say no separator, active, and
        // highlighted for the middle row.
        for (int i = 0; i < 3; ++i)
            laf.drawPopupMenuItem (g, { 0, i * 24, 140, 24 }, false, true, i == 1, false, false, names[i], {}, nullptr,
                                   nullptr);
    });
    EXPECT_EQ (matchesReference (menu, "popup-menu-three-rows"), "");

    // The brightest and the darkest grey of a row's text area, by red
    // channel (the menu is grey: all three channels agree).
    const auto extremes = [&menu] (int row)
    {
        // Starts with the range inverted, so the first pixel sets both ends.
        auto lo = 255, hi = 0;

        // Leaves out 4 pixels at the top and bottom of the row, so its edges do not count: row 1
        // is scanned from y = 28 to 43.
        for (int y = row * 24 + 4; y < row * 24 + 20; ++y)
        {
            for (int x = 30; x < 100; ++x)
            {
                const auto c = menu.getPixelAt (x, y);
                EXPECT_EQ (c.getRed(), c.getGreen());
                EXPECT_EQ (c.getRed(), c.getBlue());
                lo = juce::jmin (lo, (int) c.getRed());
                hi = juce::jmax (hi, (int) c.getRed());
            }
        }

        return std::pair<int, int> (lo, hi);
    };

    // Plain rows: 0xaaaaaa text on 0x333333 (the background's gradient runs
    // from x 1.1 to x 0.9 of its brightness).
    for (const auto row : { 0, 2 })
    {
        SCOPED_TRACE (row);
        const auto [lo, hi] = extremes (row);
        EXPECT_NEAR (hi, 0xaa, 2);
        // 0x33 is 51, and a gradient from 1.1 to 0.9 of it runs from about 56 to 46, which is
        // where the tolerance of 5 comes from.
        EXPECT_NEAR (lo, 0x33, 5);
    }

    // The highlighted row inverted: 0x333333 text on the light grey.
    const auto [lo, hi] = extremes (1);
    EXPECT_NEAR (lo, 0x33, 2);
    // A lower bound and no exact value, since parts of the highlight may be brighter than 0xaa.
    EXPECT_GE (hi, 0xaa);
    // y = 36 is the middle of the highlighted row and x = 120 lies to the right of the scanned
    // text area, so this pixel shows the highlight itself.
    EXPECT_EQ (menu.getPixelAt (120, 36).getAlpha(), 255);
    EXPECT_GE (menu.getPixelAt (120, 36).getRed(), 0xaa);
}

TEST (VantorLookAndFeel, PopupMenuAtComponentGoesThroughTheDialogSeam)
{
    test::RecordingDialogs dialogs;
    // While `scope` lives, menus go to `dialogs` instead of the screen. It is declared second so
    // that it is gone before the recorder it refers to.
    const platform::ScopedDialogHandler scope (dialogs);

    juce::PopupMenu menu;
    menu.addItem (1, "Copy");
    menu.addItem (2, "Paste");
    menu.addItem (3, "Reset");

    juce::Component target;
    target.setBounds (30, 40, 100, 20);

    // One answer for two menus: the first call takes the 3, the second finds none and returns 0,
    // which is JUCE's result for a dismissed menu.
    dialogs.menuAnswers = { 3 };
    EXPECT_EQ (PopupLookAndFeel::showPopupMenuAtComponent (menu, &target, true), 3);
    EXPECT_EQ (PopupLookAndFeel::showPopupMenuAtComponent (menu, &target, false), 0);

    // Asserted, since the checks below index both recorded menus.
    ASSERT_EQ (dialogs.menus.size(), 2u);
    EXPECT_EQ (dialogs.menus[0].itemTexts, juce::StringArray ({ "Copy", "Paste", "Reset" }));
    EXPECT_EQ (dialogs.menus[0].targetComponent, &target);
    EXPECT_EQ (dialogs.menus[0].targetScreenArea, target.getScreenBounds());

    // Not aligned: at the mouse, zero size, the target kept.
    EXPECT_EQ (dialogs.menus[1].targetComponent, &target);
    EXPECT_TRUE (dialogs.menus[1].targetScreenArea.isEmpty());
    EXPECT_EQ (dialogs.menus[1].targetScreenArea.getPosition(), juce::Desktop::getMousePosition());
}

} // namespace
} // namespace vantor
