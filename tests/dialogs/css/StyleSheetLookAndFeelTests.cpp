// JUCE's stock widgets drawn through StyleSheetLookAndFeel inside a test
// root, with JUCE's software renderer. Each render is compared with the
// stored PNG of tests/dialogs/css/images (8 per channel on all but 0.5 % of
// the pixels; CORVANE_UPDATE_IMAGES=1 rewrites them, to be looked at) and
// probed at the pixels that show the state it implies.

#include "dialogs/css/components/HeaderContentFooter.h"
#include "dialogs/css/components/StyleSheetLookAndFeel.h"
#include "tests/dialogs/css/StyleSheetSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <memory>

namespace vantor::simple_css
{
namespace
{

using test::buildSheets;

// Sits in an unnamed namespace, so it does not clash with types of the same name in other test
// sources.
struct Root : public juce::Component, public CSSRootComponent
{
};

// A root of 200 x 60 with the sheets and a look-and-feel of its own.
struct Fixture
{
    explicit Fixture (const juce::String& css = {})
    {
        // A fixed size keeps the percentages in the CSS and the pixel probes predictable.
        root.setBounds (0, 0, 200, 60);

        if (css.isNotEmpty())
            root.getCollection() = buildSheets (css);

        // Components without a look-and-feel of their own use their parent's, so setting it on the
        // root covers everything passed to add().
        root.setLookAndFeel (&laf);
    }

    // "laf" is declared after "root" and so is destroyed before it. Clearing the pointer first
    // keeps the root from referring to a look-and-feel that is already gone.
    ~Fixture() { root.setLookAndFeel (nullptr); }

    // The fixture does not own the component. Tests declare theirs after the fixture, so the
    // component is destroyed first and detaches from a root that still exists.
    void add (juce::Component& c, juce::Rectangle<int> bounds = { 0, 0, 200, 60 })
    {
        root.addAndMakeVisible (c);
        c.setBounds (bounds);
    }

    // The component painted on its own (its children too) into a blank image.
    static juce::Image paint (juce::Component& c)
    {
        // An image needs at least one pixel each way, hence the lower limit of 1 for an unsized
        // component. The software image type keeps the result independent of the platform's native
        // renderer.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true,
                           juce::SoftwareImageType());
        juce::Graphics g (image);
        // The second argument ignores the component's own alpha level, so the image shows what was
        // drawn at full strength.
        c.paintEntireComponent (g, true);
        return image;
    }

    // Compares the image with the stored reference of that name. An empty string means they agree;
    // otherwise the text becomes part of the failed expectation.
    static juce::String matches (const juce::Image& image, const juce::String& name)
    {
        return vantor::test::checkAgainstReference (image,
                                                    juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/dialogs/css/images"),
                                                    vantor::test::testHome().getChildFile ("styled-widgets"), name);
    }

    juce::String variable (juce::Component& c, const char* name)
    {
        auto sheet = root.getCollection().getForComponent (&c);
        return sheet != nullptr && sheet->getVariables() != nullptr ? sheet->getVariables()->getProperty (name).toString()
                                                                    : "<none>";
    }

    // Must stay above "laf", whose initialiser takes a reference to it.
    Root root;
    StyleSheetLookAndFeel laf { root };
};

// Gives the pixel as 0xAARRGGBB for exact comparison. That suits opaque pixels; translucent ones
// are stored with their alpha multiplied in and may come back slightly rounded, so the tests use
// ranges for them.
juce::uint32 at (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

// Looks at alpha alone and stops at the first pixel that is not fully transparent.
bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

// Scroll bars -----------------------------------------------------------------

TEST (StyleSheetLookAndFeel, ScrollBarDrawsOnlyTheThumbInTheStateOfTheMouse)
{
    Fixture f ("scrollbar { background-color: #ff0000; } scrollbar:hover { background-color: #00ff00; }"
               "scrollbar:active { background-color: #0000ff; }");
    juce::ScrollBar bar (true);
    f.add (bar, { 0, 0, 10, 60 });
    bar.setRangeLimits (0.0, 100.0);
    // The visible range covers 25 to 75 of 100. On a bar 60 pixels high that is a thumb starting
    // at 15 and 30 long, the same numbers passed to drawScrollbar() below.
    bar.setCurrentRange (25.0, 50.0);

    EXPECT_EQ (f.laf.getDefaultScrollbarWidth(), 13);
    EXPECT_EQ (f.laf.getMinimumScrollbarThumbSize (bar), 20);

    juce::Image image (juce::Image::ARGB, 10, 60, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        // The last two arguments are mouse over and mouse down. Both are set, so the hover and the
        // active rule match together, and blue wins because its rule comes later.
        f.laf.drawScrollbar (g, bar, 0, 0, 10, 60, true, 15, 30, true, true);
    }

    EXPECT_EQ (Fixture::matches (image, "laf-scrollbar-down"), "");
    EXPECT_EQ (at (image, 5, 30), 0xff0000ffu);   // the thumb, hover and active (24)
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);    // nothing above it
    EXPECT_EQ (image.getPixelAt (5, 50).getAlpha(), 0);   // nor below
    // Drawing also records the state in the root's watcher, where both bits have to be present.
    EXPECT_EQ (f.root.getStateWatcher().getEntry (&bar)->state, PseudoClassHover | PseudoClassActive);

    // Without a "scrollbar" rule the fading bar draws (a translucent pill).
    Fixture plain (".other { color: red; }");
    juce::ScrollBar other (true);
    plain.add (other, { 0, 0, 10, 60 });
    juce::Image faded (juce::Image::ARGB, 10, 60, true, juce::SoftwareImageType());
    {
        juce::Graphics g (faded);
        plain.laf.drawScrollbar (g, other, 0, 0, 10, 60, true, 15, 30, false, false);
    }
    // The thumb is neither invisible nor opaque, which is how the fallback is told apart from a
    // thumb drawn by a sheet.
    const auto pill = faded.getPixelAt (5, 30);
    EXPECT_GT (pill.getAlpha(), 0);
    EXPECT_LT (pill.getAlpha(), 255);
    EXPECT_EQ (faded.getPixelAt (5, 2).getAlpha(), 0);
}

// Buttons ---------------------------------------------------------------------

TEST (StyleSheetLookAndFeel, TextButtonsDrawTheirBoxAndTextFromTheSheet)
{
    Fixture f ("button { background-color: #0000ff; border-radius: 4px; }");
    juce::TextButton button ("B");
    f.add (button, { 0, 0, 80, 30 });

    const auto image = Fixture::paint (button);
    EXPECT_EQ (Fixture::matches (image, "laf-button"), "");
    // Near the top edge and clear of the text, so it shows the background alone.
    EXPECT_EQ (at (image, 40, 5), 0xff0000ffu);
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 128);   // the rounded corner

    bool sawText = false;   // opaque black

    // Searches around the centre, where the label sits. The background's blue channel is 255, so a
    // value below 60 can only come from a dark glyph.
    for (int x = 30; x < 50; ++x)
        for (int y = 8; y < 22; ++y)
            sawText |= image.getPixelAt (x, y).getBlue() < 60;

    EXPECT_TRUE (sawText);

    // Without "background-color" the button's colour is the registered
    // default; a text colour of its own never reaches the text.
    Fixture g ("button { border-radius: 4px; }");
    juce::TextButton coloured ("B");
    g.add (coloured, { 0, 0, 80, 30 });
    // Both colours are set on the button itself, but only the first may show: the sheet takes it
    // as the default for its background, while the white text colour has to be ignored.
    coloured.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff00ff00));
    coloured.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
    const auto defaulted = Fixture::paint (coloured);
    EXPECT_EQ (at (defaulted, 40, 5), 0xff00ff00u);

    bool sawBlackText = false, sawWhiteText = false;

    for (int x = 30; x < 50; ++x)
        for (int y = 8; y < 22; ++y)
        {
            // On a pure green background black text shows as low green and white text as high red.
            // Half-covered edge pixels meet neither condition, so solid strokes decide.
            const auto c = defaulted.getPixelAt (x, y);
            sawBlackText |= c.getGreen() < 60;
            sawWhiteText |= c.getRed() > 200;
        }

    EXPECT_TRUE (sawBlackText);
    EXPECT_FALSE (sawWhiteText);
}

TEST (StyleSheetLookAndFeel, ToggleButtonsDrawBackgroundAndText)
{
    Fixture f ("button { background-color: #ff0000; color: #ffffff; } button:checked { background-color: #00ff00; }");
    juce::ToggleButton toggle ("On");
    f.add (toggle, { 0, 0, 80, 30 });

    // Painted before and after the toggle state changes, so the same component has to pick up
    // ":checked" on its next paint with nothing reset in between.
    auto off = Fixture::paint (toggle);
    EXPECT_EQ (at (off, 5, 5), 0xffff0000u);

    toggle.setToggleState (true, juce::dontSendNotification);
    auto on = Fixture::paint (toggle);
    EXPECT_EQ (Fixture::matches (on, "laf-toggle-on"), "");
    EXPECT_EQ (at (on, 5, 5), 0xff00ff00u);

    bool sawText = false;

    // White text is found by its red channel, which is 0 in the green background. The earlier
    // image would not do, as its background is red already.
    for (int x = 25; x < 55; ++x)
        for (int y = 8; y < 22; ++y)
            sawText |= on.getPixelAt (x, y).getRed() > 200;

    EXPECT_TRUE (sawText);
}

// Covers the two ways in which no text can be drawn from a sheet. Both return false and leave the
// picture untouched, so the caller can tell that it still has to draw the text.
TEST (StyleSheetLookAndFeel, ButtonTextNeedsARootAndASheet)
{
    // The look-and-feel knows this root and its matching rule, but the button is never added to
    // it. What counts is the root above the component.
    Root unrelated;
    StyleSheetLookAndFeel laf (unrelated);
    unrelated.getCollection() = buildSheets ("button { color: #ff0000; }");
    juce::TextButton outside ("B");
    outside.setBounds (0, 0, 80, 30);

    juce::Image image (juce::Image::ARGB, 80, 30, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    EXPECT_FALSE (laf.drawButtonTextFromSheet (g, outside));
    EXPECT_TRUE (isBlank (image));

    Fixture f (".other { color: red; }");
    juce::TextButton unstyled ("B");
    f.add (unstyled, { 0, 0, 80, 30 });
    // Here a root exists but no rule matches the button. Drawing goes into the same image as
    // before, so the final check covers both calls.
    EXPECT_FALSE (f.laf.drawButtonTextFromSheet (g, unstyled));
    EXPECT_TRUE (isBlank (image));
}

// Text editors, combo boxes, labels -------------------------------------------

TEST (StyleSheetLookAndFeel, TextEditorBackgroundDependsOnTheRootAndTheSheet)
{
    juce::Image image (juce::Image::ARGB, 80, 30, true, juce::SoftwareImageType());

    // Outside any root: nothing at all.
    {
        // The editor has no parent at all, although the look-and-feel was built with a root.
        // Nothing may be painted then, not even JUCE's own background.
        Root unrelated;
        StyleSheetLookAndFeel laf (unrelated);
        juce::TextEditor editor;
        editor.setBounds (0, 0, 80, 30);
        juce::Graphics g (image);
        laf.fillTextEditorBackground (g, 80, 30, editor);
        EXPECT_TRUE (isBlank (image));
    }

    // In a root with a sheet: only the sheet's background, the editor's
    // colour as the default of "background-color".
    {
        // The rule matches the editor without naming a background. That is enough for a sheet to
        // exist, and the editor's own colour then fills in.
        Fixture f ("input { border-radius: 0px; }");
        juce::TextEditor editor;
        f.add (editor, { 0, 0, 80, 30 });
        editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff123456));
        editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xffff0000));
        juce::Image drawn (juce::Image::ARGB, 80, 30, true, juce::SoftwareImageType());
        juce::Graphics g (drawn);
        f.laf.fillTextEditorBackground (g, 80, 30, editor);
        EXPECT_EQ (Fixture::matches (drawn, "laf-texteditor"), "");
        EXPECT_EQ (at (drawn, 40, 15), 0xff123456u);
        EXPECT_EQ (at (drawn, 0, 0), 0xff123456u);   // no outline
    }

    // In a root without a matching sheet: JUCE's fill and outline.
    {
        Fixture f (".other { color: red; }");
        juce::TextEditor editor;
        f.add (editor, { 0, 0, 80, 30 });
        editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff123456));
        editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xffff0000));
        juce::Image drawn (juce::Image::ARGB, 80, 30, true, juce::SoftwareImageType());
        juce::Graphics g (drawn);
        f.laf.fillTextEditorBackground (g, 80, 30, editor);
        EXPECT_EQ (at (drawn, 40, 15), 0xff123456u);
        // The fill has a red part of only 0x12, so a value above 0x20 at the left edge must come
        // from the red outline.
        EXPECT_GT (drawn.getPixelAt (0, 15).getRed(), 0x20);   // the outline
    }
}

TEST (StyleSheetLookAndFeel, ComboBoxShowsItsTextOnlyThroughTheSheet)
{
    Fixture f ("select { background-color: #0000ff; color: #ffffff; }");
    juce::ComboBox box;
    f.add (box, { 0, 0, 120, 30 });
    box.addItemList ({ "One", "Two" }, 1);
    box.setSelectedId (1, juce::dontSendNotification);
    // ComboBox::resized() lets the look-and-feel position the inner label, and that is when the
    // label is hidden.
    box.resized();

    // The combo box keeps its text in a child label. If that stayed visible, the text would be
    // painted a second time over the one drawn from the sheet.
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            EXPECT_FALSE (label->isVisible());

    const auto image = Fixture::paint (box);
    EXPECT_EQ (Fixture::matches (image, "laf-combobox"), "");
    EXPECT_EQ (at (image, 3, 3), 0xff0000ffu);

    bool sawText = false;

    // White text on blue is recognised by its red channel, which the background does not have.
    for (int x = 40; x < 80; ++x)
        for (int y = 8; y < 22; ++y)
            sawText |= image.getPixelAt (x, y).getRed() > 200;

    EXPECT_TRUE (sawText);
    EXPECT_EQ (f.laf.getComboBoxFont (box).getHeight(), f.laf.getPopupMenuFont().getHeight());
}

TEST (StyleSheetLookAndFeel, ALabelBeingEditedDrawsItsBackgroundInFocus)
{
    Fixture f (".lbl { background-color: #ff0000; color: #ffffff; } .lbl:focus { background-color: #00ff00; }");
    juce::Label label ("L", "Text");
    label.getProperties().set ("class", "lbl");
    f.add (label, { 0, 0, 80, 30 });
    label.setEditable (true);

    const auto idle = Fixture::paint (label);
    EXPECT_EQ (at (idle, 2, 2), 0xffff0000u);

    bool sawText = false;

    // The idle label is white on red, so a high green channel can only come from the text.
    for (int x = 20; x < 60; ++x)
        for (int y = 8; y < 22; ++y)
            sawText |= idle.getPixelAt (x, y).getGreen() > 200;

    EXPECT_TRUE (sawText);

    label.showEditor();
    ASSERT_TRUE (label.isBeingEdited());

    juce::Image editing (juce::Image::ARGB, 80, 30, true, juce::SoftwareImageType());
    {
        juce::Graphics g (editing);
        // Calls drawLabel() directly instead of painting the component, because the open editor is
        // a child and would otherwise be painted over the background under test.
        f.laf.drawLabel (g, label);
    }

    EXPECT_EQ (Fixture::matches (editing, "laf-label-editing"), "");

    // Focus background and no text.
    for (int x = 20; x < 60; ++x)
        for (int y = 8; y < 22; ++y)
            ASSERT_EQ (at (editing, x, y), 0xff00ff00u) << x << ", " << y;

    // Closes the editor and discards its contents before the label goes out of scope.
    label.hideEditor (true);
}

// Sliders, progress bars --------------------------------------------------------

TEST (StyleSheetLookAndFeel, SlidersWriteTheirPositionAsTheVariableValue)
{
    // The "::before" bar turns the variable into something measurable: at a value of 0.5 it covers
    // half of the slider's width.
    Fixture f ("div { background-color: #202020; }"
               "div::before { content: ''; position: absolute; left: 0px; top: 0px; height: 100%;"
               " width: calc(var(--value) * 100%); background-color: #00ff00; }");

    struct Case
    {
        juce::Slider::SliderStyle style;
        // The skew is an exponent on the position: 0.25 raised to 0.5 gives 0.5, so that linear
        // slider reads "0.5000" while the rotary one stays at "0.2500".
        double value, skew;
        const char* expected;
    };

    // A rotary slider ignores the skew; a linear one applies it.
    const Case cases[] = {
        { juce::Slider::LinearHorizontal, 0.5, 1.0, "0.5000" },
        { juce::Slider::LinearHorizontal, 0.25, 0.5, "0.5000" },
        { juce::Slider::RotaryHorizontalVerticalDrag, 0.25, 1.0, "0.2500" },
        { juce::Slider::RotaryHorizontalVerticalDrag, 0.25, 0.5, "0.2500" },
    };

    for (const auto& c : cases)
    {
        // A new slider for each case; at the end of the round it is destroyed and leaves the root,
        // so only one is ever in the tree.
        juce::Slider slider (c.style, juce::Slider::NoTextBox);
        f.add (slider, { 0, 0, 200, 40 });
        slider.setRange (0.0, 1.0);
        slider.setSkewFactor (c.skew);
        slider.setValue (c.value, juce::dontSendNotification);

        // Painting is what writes the variable, so it has to come before the variable is read.
        const auto image = Fixture::paint (slider);
        EXPECT_EQ (f.variable (slider, "value"), c.expected) << (int) c.style << " " << c.value;

        // The bar ends where the value says.
        const auto end = juce::String (c.expected).getDoubleValue() * 200.0;
        // For 0.5 the bar ends at 100 of 200 pixels, and the probes are at 98 and 102. The two
        // pixels on either side leave room for a softened edge.
        EXPECT_EQ (at (image, (int) end - 2, 2), 0xff00ff00u) << c.expected;
        EXPECT_EQ (at (image, (int) end + 2, 2), 0xff202020u) << c.expected;

        // One stored picture, the linear slider at half with no skew, stands for the whole group;
        // the other cases rely on the probes.
        if (c.style == juce::Slider::LinearHorizontal && c.skew == 1.0)
            EXPECT_EQ (Fixture::matches (image, "laf-slider-half"), "");
    }
}

// A styled slider draws its value text itself: its text box, wherever it
// sits, adds nothing to the picture. (Bar sliders are left out: JUCE itself
// outlines a bar that has no text box.)
TEST (StyleSheetLookAndFeel, AStyledSlidersTextBoxDrawsNothingOverIt)
{
    Fixture f ("div { background-color: #202020; color: #ffffff; }"
               "div::before { content: ''; position: absolute; left: 0px; top: 0px; height: 100%;"
               " width: calc(var(--value) * 100%); background-color: #00ff00; }");

    const auto paintWith = [&] (juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition box)
    {
        juce::Slider slider (style, box);
        // The text box asks for the full 200 by 40 of the slider, so whatever it painted would
        // overlap the styled picture.
        slider.setTextBoxStyle (box, false, 200, 40);
        f.add (slider, { 0, 0, 200, 40 });
        slider.setRange (0.0, 1.0);
        slider.setValue (0.75, juce::dontSendNotification);
        Fixture::paint (slider); // the first paint of a component may start a transition
        // The second picture is the one compared, as it shows the settled look.
        return Fixture::paint (slider);
    };

    for (const auto style : { juce::Slider::LinearHorizontal, juce::Slider::RotaryHorizontalVerticalDrag })
    {
        // The slider without a text box is the reference for its style. Every box position has to
        // give the same picture, pixel for pixel.
        const auto alone = paintWith (style, juce::Slider::NoTextBox);

        for (const auto box : { juce::Slider::TextBoxAbove, juce::Slider::TextBoxBelow, juce::Slider::TextBoxLeft })
        {
            const auto withBox = paintWith (style, box);
            int differing = 0;

            for (int y = 0; y < alone.getHeight(); ++y)
                for (int x = 0; x < alone.getWidth(); ++x)
                    differing += at (alone, x, y) != at (withBox, x, y) ? 1 : 0;

            EXPECT_EQ (differing, 0) << (int) style << " " << (int) box;
        }
    }
}

TEST (StyleSheetLookAndFeel, ProgressBarsWriteTheProgressAsJuceWritesIt)
{
    Fixture f ("progress { background-color: #202020; }"
               "progress::before { content: ''; position: absolute; left: 0px; top: 0px; height: 100%;"
               " width: var(--progress); background-color: #00ff00; }");
    // The progress bar keeps a reference to this variable, so it must be declared before the bar
    // and outlive it.
    double progress = 0.5;
    juce::ProgressBar bar (progress);
    f.add (bar, { 0, 0, 200, 20 });

    juce::Image image (juce::Image::ARGB, 200, 20, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        // Called directly with the fraction 0.5, so the picture does not depend on the bar's own
        // timer or on its current value.
        f.laf.drawProgressBar (g, bar, 200, 20, 0.5, "half");
    }

    // The variable already carries a percent sign, unlike the slider's plain fraction, so the CSS
    // can use it as a width without calc().
    EXPECT_EQ (f.variable (bar, "progress"), "50.0%");
    EXPECT_EQ (Fixture::matches (image, "laf-progress"), "");
    EXPECT_EQ (at (image, 98, 2), 0xff00ff00u);
    EXPECT_EQ (at (image, 102, 2), 0xff202020u);
}

// Table headers, list rows --------------------------------------------------------

TEST (StyleSheetLookAndFeel, TableHeaderColumnsKnowTheirPlace)
{
    Fixture f ("th { background-color: #808080; } th:first-child { background-color: #ff0000; }"
               "th:last-child { background-color: #0000ff; }");
    juce::TableHeaderComponent header;
    f.add (header, { 0, 0, 150, 20 });
    header.addColumn ("A", 1, 50);
    header.addColumn ("hidden", 2, 50);
    header.addColumn ("B", 3, 50);
    header.addColumn ("C", 4, 50);
    // With column 2 hidden, "first" and "last" have to be worked out from the visible columns 1, 3
    // and 4.
    header.setColumnVisible (2, false);

    const int ids[] = { 1, 3, 4 };
    const juce::uint32 expected[] = { 0xffff0000u, 0xff808080u, 0xff0000ffu };
    juce::Image strip (juce::Image::ARGB, 150, 20, true, juce::SoftwareImageType());

    for (int i = 0; i < 3; ++i)
    {
        // Each column is drawn at the origin of its own 50-pixel image and then copied side by
        // side into the strip that is compared with the reference.
        juce::Image column (juce::Image::ARGB, 50, 20, true, juce::SoftwareImageType());
        {
            juce::Graphics g (column);
            f.laf.drawTableHeaderColumn (g, header, "X", ids[i], 50, 20, false, false, 0);
        }
        EXPECT_EQ (at (column, 2, 2), expected[i]) << ids[i];
        juce::Graphics g (strip);
        g.drawImageAt (column, i * 50, 0);
    }

    EXPECT_EQ (Fixture::matches (strip, "laf-table-header"), "");

    // The header background draws nothing.
    juce::Image background (juce::Image::ARGB, 150, 20, true, juce::SoftwareImageType());
    // Column cells paint their own backgrounds, so this call has to leave the image fully
    // transparent.
    juce::Graphics g (background);
    f.laf.drawTableHeaderBackground (g, header);
    EXPECT_TRUE (isBlank (background));
}

TEST (StyleSheetLookAndFeel, ListRowsDrawFromTheRowSheetOrAnswerFalse)
{
    Fixture f ("tr { background-color: #202020; color: #ffffff; } tr:checked { background-color: #0000ff; }");
    juce::Component row;
    f.add (row, { 0, 0, 100, 20 });

    juce::Image image (juce::Image::ARGB, 100, 20, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        // The first flag becomes ":checked" in the sheet, giving blue instead of grey, and the
        // second is off, so no other bit appears in the state read below. The result says that the
        // row was drawn.
        EXPECT_TRUE (f.laf.drawListRow (g, "Row", row, 100, 20, true, false));
    }
    EXPECT_EQ (Fixture::matches (image, "laf-list-row"), "");
    EXPECT_EQ (at (image, 2, 2), 0xff0000ffu);
    EXPECT_EQ (f.root.getStateWatcher().getEntry (&row)->state, PseudoClassChecked);

    Fixture plain (".other { color: red; }");
    juce::Component other;
    plain.add (other, { 0, 0, 100, 20 });
    juce::Image blank (juce::Image::ARGB, 100, 20, true, juce::SoftwareImageType());
    juce::Graphics g (blank);
    // With no rule for the row the answer is false and nothing is painted, which leaves the
    // drawing to the caller.
    EXPECT_FALSE (plain.laf.drawListRow (g, "Row", other, 100, 20, true, false));
    EXPECT_TRUE (isBlank (blank));
}

// Popup menus -------------------------------------------------------------------

// Records the state each popup item was drawn with (through the "::before"
// text, which names the state's bits).
struct PopupFixture : public Fixture
{
    explicit PopupFixture (const juce::String& css) : Fixture (css) {}

    // Draws a single item into its own image, without opening a menu. The empty options give no
    // target component, so the popup sheets have to be found through the look-and-feel's own root.
    juce::Image item (const juce::PopupMenu::Item& i, bool highlighted, int width = 100, int height = 24)
    {
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        laf.drawPopupMenuItemWithOptions (g, { 0, 0, width, height }, highlighted, i, {});
        return image;
    }
};

juce::PopupMenu::Item makeItem (const juce::String& text)
{
    juce::PopupMenu::Item i;
    i.text = text;
    // JUCE reports 0 when a menu is dismissed without a choice, so real items carry another id.
    i.itemID = 1;
    return i;
}

TEST (StyleSheetLookAndFeel, PopupItemsTakeTheirStateFromTheItem)
{
    // Each state its own colour: hover red, active+disabled (80) green,
    // root (4) blue, focus (32) yellow; the plain item grey.
    PopupFixture f (".popup { background-color: #101010; }"
                    ".popup-item { background-color: #808080; color: #000000; }"
                    ".popup-item:hover { background-color: #ff0000; }"
                    ".popup-item:active:disabled { background-color: #00ff00; }"
                    ".popup-item:root { background-color: #0000ff; }"
                    ".popup-item:focus { background-color: #ffff00; }");

    juce::Image background (juce::Image::ARGB, 100, 40, true, juce::SoftwareImageType());
    {
        juce::Graphics g (background);
        f.laf.drawPopupMenuBackgroundWithOptions (g, 100, 40, {});
    }
    EXPECT_EQ (at (background, 50, 20), 0xff101010u);

    auto plain = makeItem ("Plain");
    EXPECT_EQ (at (f.item (plain, false), 2, 2), 0xff808080u);
    // Only the highlight flag differs from the previous call, and it alone switches the item to
    // ":hover".
    EXPECT_EQ (at (f.item (plain, true), 2, 2), 0xffff0000u);

    auto separator = makeItem ({});
    separator.isSeparator = true;
    // The highlight flag is passed as true on purpose, to show that a separator disregards it.
    EXPECT_EQ (at (f.item (separator, true), 2, 2), 0xff808080u);   // never hover

    auto disabledTicked = makeItem ("Off");
    disabledTicked.isEnabled = false;
    disabledTicked.isTicked = true;
    // The rule needs both states at once, so green shows that a tick gives ":active" and a
    // switched-off item gives ":disabled".
    EXPECT_EQ (at (f.item (disabledTicked, false), 2, 2), 0xff00ff00u);

    auto withSubMenu = makeItem ("More");
    // Even an empty submenu turns the item into ":root"; what it contains does not matter here.
    withSubMenu.subMenu = std::make_unique<juce::PopupMenu>();
    EXPECT_EQ (at (f.item (withSubMenu, false), 2, 2), 0xff0000ffu);

    juce::Image header (juce::Image::ARGB, 100, 24, true, juce::SoftwareImageType());
    {
        juce::Graphics g (header);
        f.laf.drawPopupMenuSectionHeaderWithOptions (g, { 0, 0, 100, 24 }, "Section", {});
    }
    // A section header uses the same ".popup-item" rules as the items and is told apart by its
    // ":focus" state.
    EXPECT_EQ (at (header, 2, 2), 0xffffff00u);

    // A strip of the states for a look.
    juce::Image strip (juce::Image::ARGB, 100, 24 * 5, true, juce::SoftwareImageType());
    {
        juce::Graphics g (strip);
        g.drawImageAt (f.item (plain, false), 0, 0);
        g.drawImageAt (f.item (plain, true), 0, 24);
        g.drawImageAt (f.item (disabledTicked, false), 0, 48);
        g.drawImageAt (f.item (withSubMenu, false), 0, 72);
        g.drawImageAt (header, 0, 96);
    }
    EXPECT_EQ (Fixture::matches (strip, "laf-popup-items"), "");

    // Without any popup sheet the section header draws nothing.
    PopupFixture none (".other { color: red; }");
    juce::Image nothing (juce::Image::ARGB, 100, 24, true, juce::SoftwareImageType());
    juce::Graphics g (nothing);
    none.laf.drawPopupMenuSectionHeaderWithOptions (g, { 0, 0, 100, 24 }, "Section", {});
    EXPECT_TRUE (isBlank (nothing));
}

TEST (StyleSheetLookAndFeel, PopupFontAndIdealSizes)
{
    {
        PopupFixture none (".other { color: red; }");
        // Without any popup rule the font falls back to bold Lato at a height of 14.
        const auto font = none.laf.getPopupMenuFont();
        EXPECT_EQ (font.getTypefaceName(), getLatoBold (14.0f).getTypefaceName());
        EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
    }

    // The three rule sets share the font size and differ in one thing each, so every difference in
    // size can be traced to the box or to the pseudo elements.
    PopupFixture bare (".popup-item { font-size: 20px; }");
    PopupFixture grown (".popup-item { font-size: 20px; padding: 4px; margin: 2px; }");
    PopupFixture pseudo (".popup-item { font-size: 20px; }"
                         ".popup-item::before { content: ''; width: 10px; }"
                         ".popup-item::after { content: ''; width: 6px; }");

    int w0 = 0, h0 = 0, w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    bare.laf.getIdealPopupMenuItemSizeWithOptions ("Item", false, 24, w0, h0, {});
    grown.laf.getIdealPopupMenuItemSizeWithOptions ("Item", false, 24, w1, h1, {});
    pseudo.laf.getIdealPopupMenuItemSizeWithOptions ("Item", false, 24, w2, h2, {});

    // The height follows the 20-pixel font and not the standard height of 24 passed in.
    EXPECT_EQ (h0, 20);
    // Padding 4 and margin 2 make 6 on each side, so 12 in each direction.
    EXPECT_EQ (w1, w0 + 12);   // padding and margin on both sides
    EXPECT_EQ (h1, h0 + 12);
    // The "::before" element adds 10 and "::after" adds 6. Both sit beside the text, so the height
    // does not change.
    EXPECT_EQ (w2, w0 + 16);   // the "::before" and "::after" widths
    EXPECT_EQ (h2, h0);
}

TEST (StyleSheetLookAndFeel, SeparatorsAreALineOrTheRulersBar)
{
    // Without "hr": a 1-pixel line in the item's colour, centred in the
    // padded area.
    PopupFixture line (".popup-item { color: #ff0000; padding: 0px 10px; }");
    auto separator = makeItem ({});
    separator.isSeparator = true;

    // An odd height of 11 gives the line an exact middle row, 5, with the rows above and below it
    // empty.
    const auto thin = line.item (separator, false, 100, 11);
    EXPECT_EQ (at (thin, 50, 5), 0xffff0000u);
    EXPECT_EQ (thin.getPixelAt (50, 4).getAlpha(), 0);
    EXPECT_EQ (thin.getPixelAt (50, 6).getAlpha(), 0);
    EXPECT_EQ (thin.getPixelAt (5, 5).getAlpha(), 0);    // inside the padding
    EXPECT_EQ (Fixture::matches (thin, "laf-separator-line"), "");

    // With "hr": a 2-pixel rounded bar shrunk by the margin.
    PopupFixture bar (".popup-item { color: #ff0000; }"
                      "hr { border-width: 2px; border-radius: 1px; margin: 2px; border-color: #0000ff; }");
    // An even height of 12 lets the 2-pixel bar fill rows 5 and 6 exactly, with no blended edge
    // rows. Blue instead of the item's red shows that the "hr" rule supplies the colour.
    const auto thick = bar.item (separator, false, 100, 12);
    EXPECT_EQ (Fixture::matches (thick, "laf-separator-hr"), "");
    EXPECT_EQ (at (thick, 50, 5), 0xff0000ffu);
    EXPECT_EQ (at (thick, 50, 6), 0xff0000ffu);
    EXPECT_EQ (thick.getPixelAt (50, 3).getAlpha(), 0);
    EXPECT_EQ (thick.getPixelAt (50, 8).getAlpha(), 0);
    EXPECT_EQ (thick.getPixelAt (1, 5).getAlpha(), 0);   // the margin
    // The margin ends at x = 2, so this is the first column of the bar, where the 1-pixel radius
    // leaves the corner only partly covered.
    EXPECT_LT (thick.getPixelAt (2, 5).getAlpha(), 255);  // the rounded end
}

// The root installs a look-and-feel --------------------------------------------

TEST (StyleSheetLookAndFeel, AHeaderContentFooterRootInstallsOneForEachNewCollection)
{
    HeaderContentFooter root (false);
    // There is no look-and-feel until a collection has been applied, so callers have to expect
    // null before that.
    EXPECT_EQ (root.getStyleSheetLookAndFeel(), nullptr);

    root.applyCollection (buildSheets ("button { color: red; }"));
    auto* first = root.getStyleSheetLookAndFeel();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (&root.getLookAndFeel(), first);
    // The body has to resolve to the same object as the root, so that children placed in it are
    // drawn with the new sheets.
    EXPECT_EQ (&root.getBody().getLookAndFeel(), first);

    root.applyCollection (buildSheets ("button { color: blue; }"));
    // "first" is not used any more from here on. Its address would prove little, since a new
    // object may take the place of a deleted one; what counts is that one exists and the body uses
    // it.
    EXPECT_NE (root.getStyleSheetLookAndFeel(), nullptr);
    EXPECT_EQ (&root.getBody().getLookAndFeel(), root.getStyleSheetLookAndFeel());
}

} // namespace
} // namespace vantor::simple_css
