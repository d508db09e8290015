/*
 * Renders a text editor into images without needing a window for the greater part of the tests,
 * and checks the pixels. Each painting step can be rendered alone, so the text layer is compared
 * with the full paint and the difference is what brackets, placeholders, highlights, errors or
 * shadows added. That difference is reduced to its bounds, its pixel count and how far it moved
 * towards an expected colour, which stands for the alpha it was drawn with. The last tests compare
 * whole pictures with stored references and are skipped without a display.
 */
#include "editor/mcl/editor/TextEditor.h"

#include "tests/editor/mcl/editor/EditorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/display/ImageComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace mcl
{
namespace
{

using test::EditorFixture;

TextEditor::ParameterList listOf (Autocomplete::ParameterSelection* a, Autocomplete::ParameterSelection* b)
{
    TextEditor::ParameterList list;
    list.add (a);
    list.add (b);
    return list;
}

// Blue is one step above red and green, so even plain grey text on it is not exactly grey; the
// plain text check below allows for that step.
constexpr juce::uint32 background = 0xff282829;

juce::Image render (int w, int h, const std::function<void (juce::Graphics&)>& paint)
{
    // The image starts fully transparent, so a pixel with alpha 0 is one that nothing was painted
    // on.
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

// Takes the painting method as a member pointer, so one layer can be rendered without the others.
// Children are not drawn this way.
juce::Image renderOf (TextEditor& e, void (TextEditor::*paint) (juce::Graphics&))
{
    return render (e.getWidth(), e.getHeight(), [&e, paint] (juce::Graphics& g) { (e.*paint) (g); });
}

// How far a pixel went from `before` towards `colour` (0 nothing, 1 all),
// read on the channel where they differ most.
float fractionTowards (juce::Colour before, juce::Colour after, juce::Colour colour)
{
    const int channels[3][3] = { { before.getRed(), after.getRed(), colour.getRed() },
                                 { before.getGreen(), after.getGreen(), colour.getGreen() },
                                 { before.getBlue(), after.getBlue(), colour.getBlue() } };
    int best = 0;

    for (int k = 1; k < 3; ++k)
        if (std::abs (channels[k][2] - channels[k][0]) > std::abs (channels[best][2] - channels[best][0]))
            best = k;

    const auto span = channels[best][2] - channels[best][0];
    // The widest span is 0 only when `before` already has the colour's red, green and blue, so
    // there is nothing to divide by.
    return span == 0 ? 0.0f : (float) (channels[best][1] - channels[best][0]) / (float) span;
}

// With no changed pixel the count is 0, the bounds are empty and allTowards stays true, so check
// the count before trusting the other fields.
struct Changes
{
    juce::Rectangle<int> bounds;
    int count = 0;
    float largestFraction = 0.0f;
    // Every changed pixel moved towards the colour on all three channels.
    bool allTowards = true;
};

// Compares pixel by pixel over the size of `before`; both images have to be of the same size.
// `colour` affects only largestFraction and allTowards, not the count or the bounds.
Changes changesBetween (const juce::Image& before, const juce::Image& after, juce::Colour colour)
{
    Changes c;

    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
        {
            const auto a = before.getPixelAt (x, y), b = after.getPixelAt (x, y);

            if (a == b)
                continue;

            ++c.count;
            // The first changed pixel starts the rectangle, later ones widen it.
            c.bounds = c.count == 1 ? juce::Rectangle<int> (x, y, 1, 1) : c.bounds.getUnion ({ x, y, 1, 1 });
            c.largestFraction = juce::jmax (c.largestFraction, fractionTowards (a, b, colour));

            // The product is positive when the channel moved in the direction of its target. Steps
            // of up to 2 pass in either direction, as rounding while blending can shift a channel
            // that hardly has to move: from 40 to 39 with a target of 41 is accepted.
            const auto towards = [] (int from, int to, int target)
            { return to == from || (target - from) * (to - from) > 0 || std::abs (to - from) <= 2; };

            c.allTowards = c.allTowards && towards (a.getRed(), b.getRed(), colour.getRed())
                           && towards (a.getGreen(), b.getGreen(), colour.getGreen())
                           && towards (a.getBlue(), b.getBlue(), colour.getBlue());
        }

    return c;
}

// Ignores what it is told; it exists to be registered and so make the document count as used by
// others.
struct SilentListener : public juce::CodeDocument::Listener
{
    void codeDocumentTextInserted (const juce::String&, int) override {}
    void codeDocumentTextDeleted (int, int) override {}
};

TEST (TextEditorPaint, ALargeSharedDocumentShowsOnlyANoticeWhileHidden)
{
    EditorFixture f (test::numberedLines (2001));
    // Declared after the fixture, so these are destroyed before the document they listen to and
    // have to be unregistered first.
    SilentListener others[10];

    for (auto& l : others)
        addCountedListener (f.code(), &l);

    auto& e = *f.editor;
    // The notice is for an editor that is not on screen, so the test means nothing if the fixture
    // already shows it.
    ASSERT_FALSE (e.isShowing());

    const auto hidden = renderOf (e, &TextEditor::paint);
    juce::Rectangle<int> drawn;
    int drawnPixels = 0;

    for (int y = 0; y < hidden.getHeight(); ++y)
        for (int x = 0; x < hidden.getWidth(); ++x)
        {
            // Colours in an ARGB image are stored multiplied by their alpha, so faint white can
            // read back slightly below 0xff; hence the limits of 0xf0 and 0x67.
            const auto p = hidden.getPixelAt (x, y);

            if (p.getAlpha() == 0)
                continue;

            // Only white text, at most at alpha 0x66.
            EXPECT_TRUE (p.getRed() >= 0xf0 && p.getGreen() >= 0xf0 && p.getBlue() >= 0xf0 && p.getAlpha() <= 0x67)
                << x << ", " << y << ": " << p.toDisplayString (true);
            drawn = drawnPixels++ == 0 ? juce::Rectangle<int> (x, y, 1, 1) : drawn.getUnion ({ x, y, 1, 1 });
        }

    // Without this the loop above would also pass for an image with nothing on it.
    ASSERT_GT (drawnPixels, 100) << "the notice is drawn";
    EXPECT_NEAR (drawn.getCentreX(), e.getWidth() / 2, 4);
    EXPECT_NEAR (drawn.getCentreY(), e.getHeight() / 2, 4);
    // Less than 20 pixels high, so the notice takes one row and not a page of text.
    EXPECT_LT (drawn.getHeight(), 20);

    // Nothing over the children either.
    const auto over = renderOf (e, &TextEditor::paintOverChildren);

    // A grid of every seventh pixel is enough to find a strip or a shadow, and keeps the loop
    // short.
    for (int y = 0; y < over.getHeight(); y += 7)
        for (int x = 0; x < over.getWidth(); x += 7)
            ASSERT_EQ (over.getPixelAt (x, y).getAlpha(), 0);

    // Shown, the same editor paints its text on the background.
    if (vantor::test::hasDisplay())
    {
        // A component is showing only when it is visible and on the desktop, so both calls are
        // needed before the assertion.
        e.addToDesktop (0);
        e.setVisible (true);
        ASSERT_TRUE (e.isShowing());

        const auto shown = renderOf (e, &TextEditor::paint);
        // Near the lower right corner, where the short numbered lines do not reach.
        EXPECT_EQ (shown.getPixelAt (e.getWidth() - 30, e.getHeight() - 5), juce::Colour (background));
        // Compared with an image of plain background, so the count is the pixels of text and
        // whatever else is painted; white matters only for the fields not read here.
        EXPECT_GT (changesBetween (render (e.getWidth(), e.getHeight(), [] (juce::Graphics& g) { g.fillAll (juce::Colour (background)); }),
                                   shown, juce::Colours::white)
                       .count,
                   1000);
        e.removeFromDesktop();
    }

    // The listeners are about to go out of scope, and the document must not keep pointers to them.
    for (auto& l : others)
        removeCountedListener (f.code(), &l);
}

TEST (TextEditorPaint, TextColours)
{
    const auto text = "int x = 1; // a comment\nreturn \"text\" + (2 * x);";

    // Returns false at the first coloured pixel, so `bright` covers the whole image only when the
    // result is true. `bright` proves that text was drawn at all, since an empty background would
    // pass as plain.
    const auto plainOnly = [] (const juce::Image& image, int& bright)
    {
        bright = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                bright += p.getRed() > 0xb0 ? 1 : 0;

                // Every pixel between the background and 0xffcecece.
                if (p.getRed() != p.getGreen() || p.getBlue() < p.getRed() || p.getBlue() > p.getRed() + 1)
                    return false;
            }

        return true;
    };

    int bright = 0;

    {
        SCOPED_TRACE ("coloured");
        EditorFixture f (text);
        // The text holds a keyword, a number, a comment and a string, so that some token has a
        // colour other than grey.
        EXPECT_FALSE (plainOnly (renderOf (*f.editor, &TextEditor::drawTextLayer), bright));
    }

    {
        SCOPED_TRACE ("token colouring off");
        EditorFixture f (text);
        f.editor->tokenColouringEnabled = false;
        EXPECT_TRUE (plainOnly (renderOf (*f.editor, &TextEditor::drawTextLayer), bright));
        EXPECT_GT (bright, 50);
    }

    {
        SCOPED_TRACE ("while the tokens are rebuilt");
        EditorFixture f (text);
        // Tokens are not reliable during a rebuild, so the text is expected in the one plain
        // colour although colouring is still enabled.
        f.editor->rebuildStateChanged (true);
        EXPECT_TRUE (plainOnly (renderOf (*f.editor, &TextEditor::drawTextLayer), bright));
        EXPECT_GT (bright, 50);
    }

    {
        SCOPED_TRACE ("an empty colour scheme draws no text");
        EditorFixture f (text);
        f.editor->colourScheme.types.clear();
        const auto image = renderOf (*f.editor, &TextEditor::drawTextLayer);

        // The whole image is compared, which also shows that this layer fills the background
        // itself and draws no gutter.
        for (int y = 0; y < image.getHeight(); y += 1)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y), juce::Colour (background)) << x << ", " << y;
    }
}

TEST (TextEditorPaint, BracketBoxes)
{
    struct Case
    {
        const char* what;
        const char* text;
        Point caret;
        bool matched;
        bool ownColour;
    };

    // The carets stand right behind a closing bracket, at the end of each text: column 4 in
    // "f(x)", 7 in "g(a, b)" and 2 in "x)".
    const Case cases[] = {
        { "a matched ')' outlines both", "f(x)", { 0, 4 }, true, false },
        { "in the editor's own text colour", "g(a, b)", { 0, 7 }, true, true },
        { "an unmatched ')' only itself, in red", "x)", { 0, 2 }, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorFixture f (c.text);
        auto& e = *f.editor;

        if (c.ownColour)
            e.setColour (juce::CodeEditorComponent::defaultTextColourId, juce::Colours::yellow);

        f.caretAt (c.caret.x, c.caret.y);
        ASSERT_TRUE (e.isBracketMatchValid());
        // A default Selection is the answer for "no partner found", while isBracketMatchValid()
        // above says that the search has been done.
        EXPECT_EQ (e.getBracketMatch() != Selection(), c.matched);

        const auto colour = c.matched ? e.findColour (juce::CodeEditorComponent::defaultTextColourId) : juce::Colours::red;
        const auto alpha = c.matched ? 0x4c : 0x80;

        // The text layer has no boxes and the full paint has them, so the difference is the
        // outlines alone.
        const auto changes = changesBetween (renderOf (e, &TextEditor::drawTextLayer), renderOf (e, &TextEditor::paint), colour);
        ASSERT_GT (changes.count, 10);
        EXPECT_TRUE (changes.allTowards);
        // A matched box is drawn with alpha 0x4c, so no pixel may move further than 76 / 255 =
        // 0.30 plus a little for rounding.
        EXPECT_LE (changes.largestFraction, (float) alpha / 255.0f + 0.03f);
        // The lower limit is loose, as a thin line that falls between two pixels is spread over
        // both: 0.4 of 0.30 is 0.12.
        EXPECT_GT (changes.largestFraction, (float) alpha / 255.0f * 0.4f);

        auto expected = e.getBracketBox (e.getBracketCaret());

        if (c.matched)
            expected = expected.getUnion (e.getBracketBox (e.getBracketMatch()));

        // Containment is checked in both directions with 1.5 pixels of slack, so the boxes can be
        // neither too large nor too small, and a missing box of a pair is noticed.
        EXPECT_TRUE (expected.expanded (1.5f).contains (changes.bounds.toFloat())) << changes.bounds.toString();
        EXPECT_TRUE (changes.bounds.toFloat().expanded (1.5f).contains (expected)) << expected.toString();
    }
}

TEST (TextEditorPaint, PlaceholdersAreFilledAndTheCurrentOneOutlined)
{
    // Ten spaces lie between the letters, and the placeholders at 1 to 5 and 6 to 10 cover only
    // spaces, so no glyph disturbs the colour read at their centres.
    EditorFixture f ("a          b\n");
    auto& e = *f.editor;
    Autocomplete::ParameterSelection::Ptr other = new Autocomplete::ParameterSelection (f.document(), 1, 5);
    Autocomplete::ParameterSelection::Ptr current = new Autocomplete::ParameterSelection (f.document(), 6, 10);
    e.setParameterSelection (listOf (other.get(), current.get()), current, false);

    const auto before = renderOf (e, &TextEditor::drawTextLayer);
    const auto after = renderOf (e, &TextEditor::paint);
    // The fill is translucent (alpha 0x11), so the expected pixel is its blend with the
    // background, not the fill colour itself.
    const auto fill = juce::Colour (background).overlaidWith (juce::Colour (0x1100bcff));

    const auto areaOf = [&] (const Autocomplete::ParameterSelection& p)
    { return f.document().selectionArea (p.getSelection(), {}).getBounds().transformedBy (e.getViewTransform()); };

    for (auto* p : { other.get(), current.get() })
    {
        const auto centre = areaOf (*p).getCentre().toInt();
        const auto pixel = after.getPixelAt (centre.x, centre.y);
        EXPECT_NEAR (pixel.getRed(), fill.getRed(), 2);
        EXPECT_NEAR (pixel.getGreen(), fill.getGreen(), 2);
        EXPECT_NEAR (pixel.getBlue(), fill.getBlue(), 2);
    }

    // Only the current one has a stronger edge.
    const auto strongest = [&] (juce::Rectangle<float> area)
    {
        float most = 0.0f;
        const auto r = area.expanded (2.0f).getSmallestIntegerContainer();

        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                most = juce::jmax (most, fractionTowards (before.getPixelAt (x, y), after.getPixelAt (x, y), juce::Colour (0xff00bcff)));

        return most;
    };

    // The other placeholder has just the fill: 17 / 255 = 0.07 at most, plus tolerance.
    EXPECT_LE (strongest (areaOf (*other)), (float) 0x11 / 255.0f + 0.02f);
    EXPECT_GT (strongest (areaOf (*current)), (float) 0x11 / 255.0f + 0.1f);
    // The outline's alpha 0x66 lies over the fill's 0x11. Their sum, 119 / 255 = 0.47, is an upper
    // limit, since blending one over the other gives slightly less.
    EXPECT_LE (strongest (areaOf (*current)), (float) (0x11 + 0x66) / 255.0f + 0.03f);
}

TEST (TextEditorPaint, StickyLines)
{
    juce::StringArray lines { "namespace Outer", "{", "    if (ready)", "    {", "        go();", "    }", "}" };

    for (int i = 0; i < 40; ++i)
        lines.add ("filler " + juce::String (i));

    EditorFixture f (lines.joinIntoString ("\n"), 400, 300);
    auto& e = *f.editor;
    f.caretAt (40, 0);
    const auto rh = f.document().getRowHeight();
    // Close to the right edge, clear of the short lines' text, so the pixel shows the strip's own
    // colour.
    const auto x = e.getWidth() - 30;

    const auto stripAt = [&] (const juce::Image& image, float y)
    { return image.getPixelAt (x, (int) y) == juce::Colour (0xff333333); };

    {
        SCOPED_TRACE ("only the first two are drawn");
        // Three lines are given and two rows are found: the strip ends at twice the row height,
        // followed by a shadow that has faded out 15 pixels further down.
        e.setStickyLines ({ 0, 2, 4 });
        const auto image = renderOf (e, &TextEditor::paintOverChildren);
        EXPECT_TRUE (stripAt (image, rh * 0.5f));
        EXPECT_TRUE (stripAt (image, rh * 1.5f));
        EXPECT_FALSE (stripAt (image, rh * 2.0f + 3.0f));
        EXPECT_LT (image.getPixelAt (x, (int) (rh * 2.0f + 3.0f)).getAlpha(), 0x4d) << "the shadow below the strip";
        EXPECT_EQ (image.getPixelAt (x, (int) (rh * 2.0f + 15.0f)).getAlpha(), 0);
    }

    {
        SCOPED_TRACE ("a \"}\" line takes no room");
        e.setStickyLines ({ 6, 0 });
        const auto image = renderOf (e, &TextEditor::paintOverChildren);
        EXPECT_TRUE (stripAt (image, rh * 0.5f));
        EXPECT_FALSE (stripAt (image, rh * 1.5f));
    }

    {
        SCOPED_TRACE ("a caret under the strip hides it");
        e.setStickyLines ({ 0, 2 });
        f.caretAt (0, 3);
        e.setFirstLineOnScreen (0);
        const auto image = renderOf (e, &TextEditor::paintOverChildren);

        // Three rows cover the place of a two-row strip and the start of its shadow; neither may
        // leave a trace.
        for (int y = 0; y < (int) (rh * 3.0f); ++y)
            for (int px = 0; px < image.getWidth(); ++px)
                ASSERT_EQ (image.getPixelAt (px, y).getAlpha(), 0) << px << ", " << y;
    }
}

TEST (TextEditorPaint, HorizontalScrollShadowOnlyBelowTenUnits)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        EditorFixture f (test::numberedLines (30, "abcdefghijklmnop "), 500, 300);
        auto& e = *f.editor;
        e.setScaleFactor (scale);
        ASSERT_FLOAT_EQ (e.getScaleFactor(), scale);

        e.setHorizontalOffset (0.0f);
        const auto none = renderOf (e, &TextEditor::paint);
        // The limit is in document units, so it grows with the zoom: 10 pixels at scale 1 and 20
        // at scale 2.
        e.setHorizontalOffset (-10.0f * scale);
        const auto atLimit = renderOf (e, &TextEditor::paint);
        // The next float beyond the limit, so the test pins the comparison itself: exactly at the
        // limit there is no shadow, the smallest step past it brings one.
        e.setHorizontalOffset (std::nextafter (-10.0f * scale, -100.0f));
        const auto below = renderOf (e, &TextEditor::paint);

        // Also relies on setHorizontalOffset alone not moving the painted text; otherwise the
        // pictures would differ by more than the shadow.
        EXPECT_EQ (changesBetween (none, atLimit, juce::Colours::black).count, 0);

        const auto shadow = changesBetween (none, below, juce::Colour (background));
        ASSERT_GT (shadow.count, 50);
        const auto g = e.gutter.getGutterWidth();
        EXPECT_GE (shadow.bounds.getX(), (int) std::floor (g));
        // The shadow starts at the gutter and ends 20 to 30 pixels right of it at both scales, so
        // its width does not follow the zoom.
        EXPECT_LE (shadow.bounds.getRight(), (int) std::ceil (g + 30.0f));
        EXPECT_GE (shadow.bounds.getRight(), (int) std::floor (g + 20.0f));
    }
}

TEST (TextEditorPaint, WordHighlightsAndMarkersDrawWhereTheirTextIs)
{
    EditorFixture f ("value = value + 1;\nother\nvalue;");
    auto& e = *f.editor;
    f.caretAt (1, 0);
    e.setWordHighlights ({ Selection (0, 0, 0, 5), Selection (2, 0, 2, 5) });

    const auto words = changesBetween (renderOf (e, &TextEditor::drawTextLayer), renderOf (e, &TextEditor::paint), juce::Colours::white);
    const auto first = f.document().selectionArea (Selection (0, 0, 0, 5), {}).getBounds().transformedBy (e.getViewTransform());
    const auto last = f.document().selectionArea (Selection (2, 0, 2, 5), {}).getBounds().transformedBy (e.getViewTransform());
    // Only the outer bounds are compared: the highlights stay within the rectangle around both
    // words, but a gap between them is not checked.
    EXPECT_TRUE (first.getUnion (last).expanded (1.5f).contains (words.bounds.toFloat())) << words.bounds.toString();
    EXPECT_TRUE (words.allTowards);
    EXPECT_LE (words.largestFraction, (float) 0x80 / 255.0f + 0.03f);

    // An error: underline and a faint red band right of the gutter over its
    // line.
    e.clearWordHighlights();
    auto error = std::make_unique<TextEditor::ErrorMarker>();
    error->document = &f.document();
    error->start = juce::CodeDocument::Position (f.code(), 1, 0);
    error->end = juce::CodeDocument::Position (f.code(), 1, 5);
    // The editor takes over the marker, so `error` is empty after this call.
    e.setCurrentError (std::move (error));
    const auto band = changesBetween (renderOf (e, &TextEditor::drawTextLayer), renderOf (e, &TextEditor::paint), juce::Colours::red);
    ASSERT_GT (band.count, 100);
    EXPECT_TRUE (band.allTowards);
    EXPECT_EQ (band.bounds.getRight(), e.getWidth());
    // The band runs from the gutter to the editor's right edge, much wider than the five marked
    // characters.
    EXPECT_NEAR (band.bounds.getX(), e.gutter.getGutterWidth(), 1.0f);
    const auto row = f.document().selectionArea (Selection (1, 0, 1, 5), {}).getBounds().transformedBy (e.getViewTransform());
    // The underline counts into the bounds too, so the 2 pixels of slack apply to band and
    // underline together.
    EXPECT_GE ((float) band.bounds.getY(), row.getY() - 2.0f) << row.toString() << " " << band.bounds.toString();
    EXPECT_LE ((float) band.bounds.getBottom(), row.getBottom() + 2.0f) << row.toString() << " " << band.bounds.toString();
}

//==============================================================================
// The stored pictures.

juce::String script()
{
    return "// A script with a bit of everything\n"
           "namespace Player\n"
           "{\n"
           "    const var knobs = [];\n"
           "    reg count = 0;\n"
           "\n"
           "    inline function onKnob(component, value)\n"
           "    {\n"
           "        local index = knobs.indexOf(component);\n"
           "        if (index != -1 && value > 0.5)\n"
           "        {\n"
           "            count = count + 1;\n"
           "            Console.print(\"Knob \" + index);\n"
           "        }\n"
           "    }\n"
           "\n"
           "    for (i = 0; i < 8; i++)\n"
           "    {\n"
           "        knobs.push(Content.getComponent(\"Knob\" + i));\n"
           "        knobs[i].setControlCallback(onKnob);\n"
           "    }\n"
           "}\n"
           "\n"
           "function onNoteOn()\n"
           "{\n"
           "    local n = Message.getNoteNumber();\n"
           "    Synth.playNote(n + 12, 64);\n"
           "}\n"
           "\n"
           "function onNoteOff()\n"
           "{\n"
           "    /* nothing here */\n"
           "}\n"
           "\n"
           "function onController()\n"
           "{\n"
           "}\n"
           "\n"
           "function onTimer() {}\n"
           "function onControl(number, value) {}";
}

// One editor with all decorations at once, built the same way for each picture, so that the
// pictures differ only in what the test changes afterwards.
struct SnapshotScene
{
    SnapshotScene() : f (script(), 640, 560)
    {
        auto& e = *f.editor;
        auto& doc = f.document();

        other = new Autocomplete::ParameterSelection (doc, juce::CodeDocument::Position (f.code(), 25, 14).getPosition(),
                                                      juce::CodeDocument::Position (f.code(), 25, 20).getPosition());
        current = new Autocomplete::ParameterSelection (doc, juce::CodeDocument::Position (f.code(), 26, 19).getPosition(),
                                                        juce::CodeDocument::Position (f.code(), 26, 25).getPosition());
        e.setParameterSelection (listOf (other.get(), current.get()), current, false);

        // The first caret after a ')' (its '(' matched), a one-line and a
        // three-line selection, two more carets.
        f.select ({ Selection (8, 46, 8, 46), Selection (4, 12, 4, 7), Selection (11, 25, 9, 12), Selection (16, 9, 16, 9),
                    Selection (19, 12, 19, 12) });
        // The selections show while the placeholders do too.
        e.highlight.setVisible (true);
        // Setting carets can scroll the view, so the first line is fixed after them to give each
        // picture the same rows.
        e.setFirstLineOnScreen (0);
        // Both places are the word "count", on the lines where it is declared and increased.
        e.setWordHighlights ({ Selection (4, 8, 4, 13), Selection (11, 12, 11, 17) });

        auto error = std::make_unique<TextEditor::ErrorMarker>();
        error->document = &doc;
        error->start = juce::CodeDocument::Position (f.code(), 12, 12);
        error->end = juce::CodeDocument::Position (f.code(), 12, 25);
        e.setCurrentError (std::move (error));

        auto warning = std::make_unique<TextEditor::ErrorMarker>();
        warning->document = &doc;
        warning->kind = TextEditor::ErrorMarker::warning;
        warning->start = juce::CodeDocument::Position (f.code(), 18, 8);
        warning->end = juce::CodeDocument::Position (f.code(), 18, 13);
        e.addWarning (std::move (warning));
    }

    juce::Image snapshot()
    {
        // Unlike renderOf, this paints the child components too, so gutter and selections are part
        // of the picture.
        return render (f.editor->getWidth(), f.editor->getHeight(),
                       [this] (juce::Graphics& g) { f.editor->paintEntireComponent (g, false); });
    }

    EditorFixture f;
    // Declared after the fixture and so released before it, as they refer to its document.
    Autocomplete::ParameterSelection::Ptr other, current;
};

// Returns an empty string when the picture matches, so a test comparing with an empty string
// prints the returned text on failure.
juce::String compare (const juce::Image& image, const juce::String& name)
{
    return vantor::test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/editor/mcl/data"),
                                                vantor::test::testHome().getChildFile ("code-editor"), name);
}

TEST (TextEditorPaint, TheScriptMatchesItsPictures)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    {
        SnapshotScene scene;
        ASSERT_TRUE (scene.f.editor->isBracketMatchValid());
        // Without a matched pair the picture would lack the bracket boxes; failing here names the
        // cause better than a differing image does.
        ASSERT_NE (scene.f.editor->getBracketMatch(), Selection());
        EXPECT_EQ (compare (scene.snapshot(), "code-editor-coloured"), juce::String());
    }

    {
        SnapshotScene scene;
        scene.f.editor->tokenColouringEnabled = false;
        EXPECT_EQ (compare (scene.snapshot(), "code-editor-plain"), juce::String());
    }

    {
        // A rebuild running draws the same plain text.
        SnapshotScene scene;
        // Compared with the same reference as the block above, so the two states may not drift
        // apart.
        scene.f.editor->rebuildStateChanged (true);
        EXPECT_EQ (compare (scene.snapshot(), "code-editor-plain"), juce::String());
    }
}

TEST (TextEditorPaint, TheStickyStripMatchesItsPictures)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        EditorFixture f (script(), 480, 260);
        auto& e = *f.editor;
        e.setScaleFactor (scale);
        // The caret below the strip (one under it would hide it).
        f.caretAt (18, 12);
        e.setFirstLineOnScreen (11);
        e.setStickyLines ({ 1, 6, 9 });

        const auto image = render (e.getWidth(), e.getHeight(), [&e] (juce::Graphics& g) { e.paintEntireComponent (g, false); });
        EXPECT_EQ (compare (image, "code-editor-sticky-scale-" + juce::String ((int) scale)), juce::String());
    }
}

} // namespace
} // namespace mcl
