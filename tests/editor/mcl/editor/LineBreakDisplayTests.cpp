/*
 * Checks where a strip beside a document puts its icons for wrapped rows. The fixture wraps a
 * short text at a chosen column count, and the tests compare the boxes the strip reports at rest,
 * scrolled and zoomed with boxes worked out from the line positions. The last test paints the
 * strip into an image and compares it with stored pictures.
 */
#include "editor/mcl/editor/LineBreakDisplay.h"

#include "tests/editor/mcl/document/DocumentTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/display/ImageComparison.h"

#include <gtest/gtest.h>

namespace mcl
{
namespace
{

using test::EditedDocument;

// Words of 4 letters, so that the wrap width (in characters) decides the
// rows: 10 columns hold two words.
juce::String words (int count)
{
    // Without its last space words (6) is 29 characters, which wrap as three rows of two words at
    // 10 columns.
    return juce::String::repeatedString ("abcd ", count).trimEnd();
}

struct StripFixture
{
    explicit StripFixture (const juce::String& text, int columns = 10) : doc (text), strip (*doc.doc)
    {
        // The cast drops the fraction, so the extra pixel keeps the last column inside the width:
        // 10 columns of 7.85 pixels give 78 + 1 = 79, not 78.
        doc.doc->setMaxLineWidth ((int) (doc.doc->getCharacterRectangle().getWidth() * (float) columns) + 1);
        strip.setSize (15, 400);
    }

    // The strip is built from the document, so doc has to stay declared first.
    EditedDocument doc;
    LineBreakDisplay strip;
};

TEST (LineBreakDisplay, WrappedRowsGetOneIconEachButTheLast)
{
    {
        StripFixture f ("short\nlines\nonly");
        EXPECT_TRUE (f.strip.getIconBoxes().isEmpty());
    }

    StripFixture f ("one\n" + words (6) + "\nlast");
    auto& doc = *f.doc.doc;
    ASSERT_EQ (doc.rowCount (1), 3);

    const auto boxes = f.strip.getIconBoxes();
    ASSERT_EQ (boxes.size(), 2);

    // 15-pixel strip: 9-pixel squares at x 0, 3 pixels below each row's top.
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ (boxes[k], juce::Rectangle<float> (0.0f, doc.lineY (1, 0) + 3.0f + (float) k * doc.getFontHeight(), 9.0f, 9.0f)) << k;
}

TEST (LineBreakDisplay, IconsFollowTheViewTransform)
{
    StripFixture f (words (6) + "\nx\n" + words (4));
    const auto atRest = f.strip.getIconBoxes();
    // Six words make three rows and two icons, four words two rows and one icon, and the x none.
    ASSERT_EQ (atRest.size(), 3);

    f.strip.setViewTransform (juce::AffineTransform::translation (20.0f, -100.0f));
    const auto scrolled = f.strip.getIconBoxes();

    // This replaces the earlier transform instead of adding to it, so the -100 is gone from the
    // zoomed boxes.
    f.strip.setViewTransform (juce::AffineTransform::scale (2.0f));
    const auto zoomed = f.strip.getIconBoxes();

    for (int i = 0; i < atRest.size(); ++i)
    {
        // The icons stay at x 0: only the vertical part of the translation shows.
        EXPECT_EQ (scrolled[i], atRest[i].translated (0.0f, -100.0f)) << i;
        EXPECT_EQ (zoomed[i], juce::Rectangle<float> (0.0f, atRest[i].getY() * 2.0f, 18.0f, 18.0f)) << i;
    }

    // Editing the document repaints; unwrapping removes the icons.
    f.doc.doc->setMaxLineWidth (-1);
    EXPECT_TRUE (f.strip.getIconBoxes().isEmpty());
}

TEST (LineBreakDisplay, TheStripOverThreeWrappedLinesMatchesItsPictures)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    StripFixture f (words (6) + "\nx\n" + words (4) + "\n\n" + words (8));

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        f.strip.setViewTransform (juce::AffineTransform::scale (scale));

        juce::Image image (juce::Image::ARGB, f.strip.getWidth(), f.strip.getHeight(), true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff262626));
            f.strip.paintEntireComponent (g, false);
        }

        const auto name = "line-break-strip-scale-" + juce::String ((int) scale);
        // An empty string means the picture matches; any other result is printed by the failed
        // check.
        EXPECT_EQ (vantor::test::checkAgainstReference (image,
                                                       juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/editor/mcl/data"),
                                                       vantor::test::testHome().getChildFile ("line-break-strip"), name),
                   juce::String());
    }
}

} // namespace
} // namespace mcl
