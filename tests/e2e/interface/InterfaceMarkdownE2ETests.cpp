// A script's markdown page through the test bundle: tools/data/test-
// interface-markdown.json holds a front interface of 400 x 440 whose panel
// "Page" (380 wide, at the top left, over a black panel) paints 0xFF203040
// and draws a markdown renderer holding a headline, a bullet list, a table
// and a star from a script path (the page 360 wide at (10, 10)). The script
// prints the height setTextBounds answered (the console of the plug-in
// keeps no prints: the test reads the script's variable in-process) and
// makes the panel that high plus 20. The editor's snapshot matches tests/e2e/data/interface-
// markdown.png (ImageComparison.h's snapshot tolerance: 16 per channel on
// all but 0.2 % of the pixels; CORVANE_UPDATE_SNAPSHOTS=1 rewrites it, to
// be looked at); the panel's height in the snapshot is the one that the
// same preset answers in-process, and a renderer made in-process gives the
// same height for the same page at the same width.

#include "tests/e2e/TestBundleSupport.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include "docs/display/MarkdownRenderer.h"
#include "frontend/controller/CodeHandler.h"
#include "frontend/processor/FrontendProcessor.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "core/tree/ProcessorHelpers.h"
#include "frontend/threads/LockHelpers.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "tools/embedded_project/JsonTree.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantor::test::bundle;

namespace
{

const char* const pageText = "# Markdown\n\n- first point\n- second point\n\n| Name | Value |\n| --- | --- |\n| Gain | 0 dB |\n"
                             "| Pan | centre |\n\n![star](/images/star:48px)\n";

// The star as the script's provider answers it: a square of the size the
// link asks.
struct SquareProvider : public vantor::MarkdownParser::ImageProvider
{
    using ImageProvider::ImageProvider;

    juce::Image getImage (const vantor::MarkdownLink& link, float width) override
    {
        if (link.toString (vantor::MarkdownLink::UrlWithAnchor) != "/images/star")
            return {};

        link.getImageWidth (width);
        return juce::Image (juce::Image::ARGB, (int) width, (int) width, true);
    }

    juce::Identifier getId() const override { return "SquareProvider"; }
};

} // namespace

TEST (InterfaceMarkdownBundle, AScriptsMarkdownPageIsDrawnInItsPanel)
{
    // In-process: the preset's answered height, and a renderer's own.
    juce::ValueTree tree;
    ASSERT_TRUE (vantor::JsonTree::readFile (dataFile ("test-interface-markdown.json"), "Processor", tree).wasOk());

    // Built as the test bundle builds it.
    auto processor = vantor::test::createProcessor();
    processor->getRootChain()->setId (tree["ID"].toString());
    processor->buildModuleTree (tree);
    processor->prepareToPlay (44100.0, 512);

    // The height the script's setTextBounds answered, read from its global
    // once the script ran (Console.print is silent in the plug-in).
    auto* script = vantor::ProcessorHelpers::getFirstProcessorWithType<vantor::JavascriptProcessor> (processor->getRootChain());
    ASSERT_NE (script, nullptr);

    double answered = -1.0;
    juce::AudioBuffer<float> block (2, 512);

    ASSERT_TRUE (vantor::test::pumpUntil ([&]
    {
        juce::MidiBuffer midi;
        block.clear();
        processor->processBlock (block, midi);

        const vantor::LockHelpers::ScopedCheckedLock sl (processor.get(), vantor::LockHelpers::Type::ScriptLock);

        if (auto* engine = script->getEngine())
            if (const auto h = engine->getRootObject()->getProperty ("textHeight"); h.isDouble() || h.isInt())
                answered = (double) h;

        return answered > 0.0;
    }, 20000)) << "the interface script answered no height: " << processor->getConsoleHandler().getConsoleData().getAllContent();

    EXPECT_FALSE (processor->getConsoleHandler().getConsoleData().getAllContent().contains ("rror"))
        << processor->getConsoleHandler().getConsoleData().getAllContent();

    auto* mc = processor.get();
    vantor::MarkdownRenderer own ("", [mc] (const juce::Font& f, const juce::String& text)
                                  { return mc->getStringWidthForFont (text, f.getTypefaceName(), f.getHeight(), f.getExtraKerningFactor()); });
    own.clearResolversAndProviders();
    own.addImageProvider (new SquareProvider (&own));
    own.setNewText (pageText);
    EXPECT_NEAR (answered, (double) own.getHeightForWidth (360.0f), 1.0e-3);
    processor->releaseResources();
    processor.reset();

    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const auto shot = snapshotTestPreset ("test-interface-markdown.json", "interface-markdown");
    const auto& run = shot.run;
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_FALSE (run.output.contains ("error")) << run.output;

    const auto& image = shot.image;
    ASSERT_TRUE (image.isValid()) << run.output;
    EXPECT_EQ (image.getWidth(), 400);
    EXPECT_EQ (image.getHeight(), 440);

    // The panel's ground down its left edge: as high as the answered height
    // says.
    const auto isPage = [&image] (int y)
    {
        const auto c = image.getPixelAt (2, y);
        return std::abs (c.getRed() - 0x20) <= 2 && std::abs (c.getGreen() - 0x30) <= 2 && std::abs (c.getBlue() - 0x40) <= 2;
    };

    int panelHeight = 0;

    while (panelHeight < image.getHeight() && isPage (panelHeight))
        ++panelHeight;

    EXPECT_EQ (panelHeight, (int) std::ceil (answered) + 20);

    EXPECT_EQ (vantor::test::checkSnapshot (shot.png, juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data"),
                                            vantor::test::testHome().getChildFile ("snapshots"), "interface-markdown"),
               juce::String());
}
