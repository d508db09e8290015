// corvane-icon-paths and its reader of icon drawings: the committed icon
// script, the zoom grip's data and the documentation browser's icon set are
// what the tool makes of the drawings;
// holes cut through fills however a drawing winds them; the stored data
// reads back as the same path; faulty drawings are refused with their line,
// and the tool then writes nothing.

#include "tests/tools/ToolRunTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/artwork/IconDrawings.h"

#include <gtest/gtest.h>

using vantor::artwork::IconDrawings;

namespace
{

juce::File source (const char* path)
{
    return juce::File (CORVANE_SOURCE_DIR).getChildFile (path);
}

// The icon filled white into a 48 x 48 image, its bounds stretched over it.
juce::Image render (const juce::Path& icon)
{
    juce::Image image (juce::Image::ARGB, 48, 48, true);
    juce::Graphics g (image);
    auto p = icon;
    p.applyTransform (juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit).getTransformToFit (p.getBounds(), { 0.0f, 0.0f, 48.0f, 48.0f }));
    g.setColour (juce::Colours::white);
    g.fillPath (p);
    return image;
}

bool filledAt (const juce::Image& image, float gridX, float gridY)
{
    return image.getPixelAt ((int) (gridX * 2.0f), (int) (gridY * 2.0f)).getAlpha() > 200;
}

} // namespace

TEST (IconPathsTool, TheCommittedScriptsHoldWhatTheToolMakesOfTheDrawings)
{
    juce::String error;
    const auto icons = IconDrawings::read (source ("tools/artwork/icons/Icons.txt").loadFileAsString(), error);
    ASSERT_EQ (icons.size(), 37u) << error;
    EXPECT_EQ (source ("project/embedded/scripts/Paths.js").loadFileAsString(), IconDrawings::toScript (icons))
        << "run corvane-icon-paths after changing the drawings";

    const auto grip = IconDrawings::read (source ("tools/artwork/icons/Grip.txt").loadFileAsString(), error);
    ASSERT_EQ (grip.size(), 1u) << error;
    EXPECT_TRUE (source ("project/embedded/scripts/ZoomHandler.js").loadFileAsString().contains ("\"" + IconDrawings::toData (grip[0].path) + "\""))
        << "the grip's data in ZoomHandler.js is not the drawing's";

    // The documentation browser's icon set holds its drawings' data, in
    // their order.
    const auto preview = IconDrawings::read (source ("tools/artwork/icons/MarkdownPreview.txt").loadFileAsString(), error);
    ASSERT_EQ (preview.size(), 12u) << error;
    const auto setSource = source ("docs/display/MarkdownPreviewTopbarPaths.cpp").loadFileAsString().removeCharacters ("\" \n");
    auto from = 0;

    for (const auto& icon : preview)
    {
        const auto at = setSource.indexOf (from, "{" + icon.name + "," + IconDrawings::toData (icon.path) + "}");
        EXPECT_GT (at, from) << icon.name << ": run corvane-icon-paths --print-data on the drawings";
        from = juce::jmax (from, at);
    }
}

TEST (IconPathsTool, HolesCutThroughFillsWhicheverWayTheyAreDrawn)
{
    // The same ring and dot drawn with the hole and the dot once clockwise
    // and once counter-clockwise.
    const juce::String clockwise = "M4 4 H20 V20 H4 Z", anticlockwise = "M4 4 V20 H20 V4 Z";
    const juce::String holeClockwise = "M8 8 H16 V16 H8 Z", holeAnticlockwise = "M8 8 V16 H16 V8 Z";

    for (const auto& outer : { clockwise, anticlockwise })
    {
        for (const auto& hole : { holeClockwise, holeAnticlockwise })
        {
            juce::String error;
            const auto icons = IconDrawings::read ("ring\n    fill " + outer + "\n    hole " + hole + "\n    fill rect 11 11 2 2\n"
                                                   "    stroke 1 M1 22 H23\n",
                                                   error);
            ASSERT_EQ (icons.size(), 1u) << error;

            const auto image = render (icons[0].path);
            EXPECT_TRUE (filledAt (image, 6, 6)) << outer << " / " << hole;
            EXPECT_FALSE (filledAt (image, 9.5f, 9.5f)) << "the hole, " << outer << " / " << hole;
            EXPECT_TRUE (filledAt (image, 12, 12)) << "the fill on the hole";
            EXPECT_TRUE (filledAt (image, 12, 22)) << "the stroke";
            EXPECT_FALSE (filledAt (image, 2, 2));

            // Its bounds are the whole grid, and its stored data reads back
            // as the same path.
            EXPECT_EQ (icons[0].path.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 24.0f, 24.0f));
            const auto data = IconDrawings::toData (icons[0].path);
            EXPECT_EQ (data.upToFirstOccurrenceOf (".", false, false).getIntValue(), (int) [&] {
                juce::MemoryOutputStream out;
                icons[0].path.writePathToStream (out);
                return out.getDataSize();
            }());

            juce::MemoryBlock bytes;
            ASSERT_TRUE (bytes.fromBase64Encoding (data));
            juce::Path back;
            back.loadPathFromData (bytes.getData(), bytes.getSize());
            EXPECT_EQ (back, icons[0].path);
        }
    }
}

TEST (IconPathsTool, FaultyDrawingsAreRefusedWithTheirLineAndTheToolWritesNothing)
{
    struct Case
    {
        const char* drawing;
        const char* error;
    };

    const Case cases[] = {
        { "    fill rect 1 1 2 2\n", "line 1: an element before the first icon's name" },
        { "a\n    fill rect 1 1 2 2\na\n    fill rect 1 1 2 2\n", "line 3: a second icon named a" },
        { "two words\n", "line 1: an icon's name is a word of letters and digits: two words" },
        { "a\n    paint rect 1 1 2 2\n", "line 2: unknown element paint (fill, hole or stroke)" },
        { "a\n    stroke M1 1 L5 5\n", "line 2: a stroke needs a width above 0: M1" },
        { "a\n    fill circle 12 12 0\n", "line 2: a circle needs its centre and a radius above 0" },
        { "a\n    fill rect 1 1 2\n", "line 2: a rect needs x, y, a width and a height above 0 and may have a corner size" },
        { "a\n    fill rect 20 20 8 8\n", "line 2: an element reaching out of the 24 x 24 grid" },
        { "a\n    fill <svg/>\n", "line 2: not SVG path data starting with M: <svg/>" },
        { "a\n    fill M1 1 L5 5\n", "line 2: an element without an area" },
        { "a\n# nothing drawn\n", "a draws nothing" },
        { "# empty\n", "no icons" },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_TRUE (IconDrawings::read (c.drawing, error).empty()) << c.drawing;
        EXPECT_EQ (error, c.error) << c.drawing;
    }

    // The command: a faulty drawing leaves the output as it was; a good one
    // replaces it.
    const auto folder = vantor::test::testHome().getChildFile ("icons");
    ASSERT_TRUE (folder.createDirectory());
    const auto drawings = folder.getChildFile ("Icons.txt");
    const auto script = folder.getChildFile ("Paths.js");
    ASSERT_TRUE (script.replaceWithText ("before"));

    ASSERT_TRUE (drawings.replaceWithText ("a\n    fill rect 20 20 8 8\n"));
    auto run = vantor::test::runTool (CORVANE_ICON_TOOL, { "--drawings", drawings.getFullPathName(), "--out", script.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("line 2: an element reaching out of the 24 x 24 grid")) << run.output;
    EXPECT_EQ (script.loadFileAsString(), "before");

    ASSERT_TRUE (drawings.replaceWithText ("dot\n    fill circle 12 12 4\n"));
    run = vantor::test::runTool (CORVANE_ICON_TOOL, { "--drawings", drawings.getFullPathName(), "--out", script.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    juce::String error;
    EXPECT_EQ (script.loadFileAsString(), IconDrawings::toScript (IconDrawings::read (drawings.loadFileAsString(), error)));

    // --print-data prints each icon's stored form and writes nothing.
    ASSERT_TRUE (script.replaceWithText ("before"));
    run = vantor::test::runTool (CORVANE_ICON_TOOL, { "--drawings", drawings.getFullPathName(), "--out", script.getFullPathName(), "--print-data" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("dot " + IconDrawings::toData (IconDrawings::read (drawings.loadFileAsString(), error)[0].path) + "\n"))
        << run.output;
    EXPECT_EQ (script.loadFileAsString(), "before");
}
