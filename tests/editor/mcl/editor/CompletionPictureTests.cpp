// The completion popup with its help panel, and the error and warning
// underlines, compared with the PNGs stored in tests/editor/mcl/data.

#include "editor/mcl/editor/TextEditor.h"

#include "tests/editor/mcl/editor/AutocompleteTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/display/ImageComparison.h"

#include <gtest/gtest.h>

namespace mcl
{
namespace
{

using test::EditorFixture;

// The tests read the returned string as the verdict: empty means the image matched the stored
// picture, and anything else is printed by EXPECT_EQ as the failure. The reference folder is in
// the source tree, the other one under the test home.
juce::String compare (const juce::Image& image, const juce::String& name)
{
    return vantor::test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/editor/mcl/data"),
                                                vantor::test::testHome().getChildFile ("code-completion"), name);
}

// The components drawn where they lie in their common parent, on a dark
// ground, with a margin of 8 pixels.
juce::Image renderTogether (const juce::Array<juce::Component*>& components)
{
    juce::Rectangle<int> area;

    for (auto* c : components)
        area = area.isEmpty() ? c->getBounds() : area.getUnion (c->getBounds());

    // Grown only after the union is complete, so the margin surrounds the whole group: components
    // spanning 200 by 140 pixels give an image of 216 by 156.
    area = area.expanded (8);
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff1e1e1e));

    for (auto* c : components)
    {
        // Restores origin and clip after each component. Without it the offsets would add up, and
        // each clip would cut into the components drawn later.
        const juce::Graphics::ScopedSaveState save (g);
        g.setOrigin (c->getPosition() - area.getPosition());
        // Must follow setOrigin, because local bounds are relative to the component's own top left
        // corner. It holds the painting inside the component, as a parent would.
        g.reduceClipRegion (c->getLocalBounds());
        c->paintEntireComponent (g, false);
    }

    return image;
}

TEST (CompletionPictures, ThePopupWithItsHelpPanel)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    auto tokens = test::collectionOf ({ { "getGain", 0, {}, juce::Colour (0xff5fb2ff) },
                                        { "getHeight", 0, {}, juce::Colour (0xffd6a44b) },
                                        { "getName", 0, {}, juce::Colour (0xffd65b5b) },
                                        { "getValue", 0, "Returns the *current* value of the knob.\n\nBetween `0` and `1`.",
                                          juce::Colour (0xff7ccf7c) },
                                        { "getWidth", 0, {}, juce::Colour (0xffb07cd6) } });

    for (const float scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        test::TestWindow window;
        window.setSize (1000, 800);
        // Held by pointer so that each pass can destroy the editor explicitly, after it has left
        // the window.
        auto f = std::make_unique<EditorFixture> ("var x = get", 900, 700, tokens);
        auto& e = *f->editor;
        window.addAndMakeVisible (e);
        e.setScaleFactor (scale);
        vantor::test::pumpFor (20);

        // Column 11 is the end of "var x = get", so the word before the caret is "get", with which
        // all five tokens begin.
        f->caretAt (0, 11);
        e.update (false);
        auto* popup = e.getCurrentAutocomplete();
        ASSERT_NE (popup, nullptr);
        ASSERT_EQ (popup->getNumItems(), 5);

        // Three steps down from the first row reach index 3, getValue, the one token with a
        // description to show in the help panel.
        for (int i = 0; i < 3; ++i)
            popup->keyPressed (test::keyOf (juce::KeyPress::downKey), &e);

        ASSERT_EQ (popup->getSelectedItem()->token->text, "getValue");
        ASSERT_NE (popup->getHelpPopup(), nullptr);
        ASSERT_TRUE (popup->getHelpPopup()->isVisible());
        // Five rows of 28 pixels each: 140 at scale 1, and 5 * 42 = 210 at scale 1.5.
        EXPECT_EQ (popup->getHeight(), 5 * juce::roundToInt (28.0f * scale));

        const auto image = renderTogether ({ popup, popup->getHelpPopup() });
        EXPECT_EQ (compare (image, scale == 1.0f ? "completion-popup-scale-1" : "completion-popup-scale-1.5"), juce::String());

        // The popup is closed while its editor still exists and is still in the window; the raw
        // popup pointer must not be used from here on.
        juce::Array<juce::Range<int>> none;
        e.closeAutocomplete (false, {}, none);
        window.removeChildComponent (&e);
        f.reset();
    }
}

TEST (CompletionPictures, ErrorAndWarningUnderlines)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    // "Console.print(" fills 14 columns, so column 15, counted from one, is the first letter of
    // value.
    EditorFixture f ("var count = 1;\nConsole.print(value);\nreg level = 0;", 360, 90);
    auto& e = *f.editor;
    e.setError ("Line 2, column 15: value is not defined");
    e.addWarning ("Line 3, column 4: level is never used");
    f.caretAt (0, 0);

    juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    {
        // The inner scope ends the Graphics object, which completes the drawing before any pixel
        // is read.
        juce::Graphics g (image);
        e.paintEntireComponent (g, false);
    }

    EXPECT_EQ (compare (image, "code-editor-markers"), juce::String());

    // The zig-zags in their colours, three and one pixel above each
    // underline.
    const auto countNear = [&] (const TextEditor::ErrorMarker& m, juce::Colour colour)
    {
        const auto l = m.underlines.getFirst();
        // Only the translation of the view is added, so these positions hold for an unscaled view.
        // The smaller and larger x are sorted out first, so the direction of the line does not
        // matter.
        const auto x0 = juce::roundToInt (juce::jmin (l.getStartX(), l.getEndX()) + e.getViewTransform().getTranslationX());
        const auto x1 = juce::roundToInt (juce::jmax (l.getStartX(), l.getEndX()) + e.getViewTransform().getTranslationX());
        const auto y = juce::roundToInt (l.getStartY() + e.getViewTransform().getTranslationY());
        int n = 0;

        for (int x = x0; x < x1; ++x)
            for (int dy = -4; dy <= 0; ++dy)
            {
                const auto p = image.getPixelAt (x, y + dy);

                // The tolerance admits blended edge pixels. For pure red it takes red from 196 up
                // with green and blue up to 59, so yellow, with its full green, is not counted as
                // red.
                if (std::abs (p.getRed() - colour.getRed()) < 60 && std::abs (p.getGreen() - colour.getGreen()) < 60
                    && std::abs (p.getBlue() - colour.getBlue()) < 60)
                    ++n;
            }

        return n;
    };

    EXPECT_GT (countNear (*e.getCurrentError(), juce::Colour (0xffff0000)), 10);
    EXPECT_GT (countNear (*e.getWarnings()[0], juce::Colour (0xffffff00)), 10);
}

} // namespace
} // namespace mcl
