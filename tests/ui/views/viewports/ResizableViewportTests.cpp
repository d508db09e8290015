// The resizable viewport around a popup's component: its start size, the
// maximise toggle within the editor's limits, the layout of its bottom
// strip, the wrapping step of the tiles and snapshots of a 300 x 900
// component in it, maximised and not.

#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/tiles/FloatingTilePopup.h"
#include "ui/views/viewports/ResizableViewport.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor::test
{
namespace
{

using Rect = juce::Rectangle<int>;

// Horizontal bands of four colours, 50 pixels each.
class Bands : public juce::Component
{
public:
    // The name is read back later: the viewport takes over its content's name, which the first
    // test checks.
    Bands (int w, int h)
    {
        setName ("Bands");
        setSize (w, h);
    }

    void paint (juce::Graphics& g) override
    {
        const juce::uint32 colours[] = { 0xff336699, 0xff993366, 0xff669933, 0xff999933 };

        // The last band may reach past the bottom edge, where painting is clipped. A height of 900
        // gives 18 bands, and i % 4 starts the colours again every 200 pixels, so a shifted scroll
        // position shows in a snapshot.
        for (int y = 0, i = 0; y < getHeight(); y += 50, ++i)
        {
            g.setColour (juce::Colour (colours[i % 4]));
            g.fillRect (0, y, getWidth(), 50);
        }
    }
};

// The viewport inside an editor-sized parent.
struct Fixture
{
    explicit Fixture (int maximumHeight, bool maximised = false, int editorW = 1000, int editorH = 1000, int contentH = 900)
        : viewport (maximumHeight, maximised)
    {
        // The editor has its size and holds the viewport before the content goes in, because a
        // fixture that starts maximised is limited by the editor's size.
        editor.setSize (editorW, editorH);
        editor.addAndMakeVisible (viewport);
        viewport.setComponent (std::make_unique<Bands> (300, contentH));
    }

    // Flips the state through the button itself. The synchronous notification runs the listeners
    // before this returns, so a test can read the new size on its next line.
    void clickMaximise()
    {
        viewport.getMaximiseButton().setToggleState (! viewport.isMaximised(), juce::sendNotificationSync);
    }

    juce::Component editor;
    // Declared after the editor, so it is destroyed first and leaves a parent that still exists.
    ResizableViewport viewport;
};

TEST (ResizableViewport, StartsAtThreeQuartersOfTheMaximumAndScrolls)
{
    Fixture f (800);
    // The content's 300 plus 24. The height below is three quarters of 800, plus the 18-pixel
    // bottom strip.
    EXPECT_EQ (f.viewport.getWidth(), 324);
    EXPECT_EQ (f.viewport.getHeight(), 600 + 18);
    EXPECT_EQ (f.viewport.getName(), "Bands");
    // The inner view starts 12 pixels in and runs to the right edge, 324 - 12 = 312. Its 600
    // pixels cannot show the content's 900, so it must scroll.
    EXPECT_EQ (f.viewport.getViewport().getBounds(), Rect (12, 0, 312, 600));
    EXPECT_TRUE (f.viewport.getViewport().canScrollVertically());
    EXPECT_TRUE (f.viewport.getResizer().isVisible());

    // A small content takes its own height.
    Fixture small (800, false, 1000, 1000, 100);
    EXPECT_EQ (small.viewport.getHeight(), 118);
}

TEST (ResizableViewport, MaximiseKeepsWithinTheEditorAndOffRestoresTheHeight)
{
    struct Case
    {
        const char* name;
        int maximumHeight, editorW, editorH, contentW, contentH;
        // The size expected once maximised. The width is expected to stay after the toggle goes
        // off, while the height goes back.
        int w, h;
    };

    // The smallest limit wins in each direction. In the second row the height could be 936 by
    // content or 1800 by editor, but 800 - 80 = 720 is less. In the last row 150 - 200 would be
    // negative and is held at 0.
    const Case cases[] = {
        { "content size + 36", 2000, 2000, 2000, 300, 900, 336, 936 },
        { "maximum height - 80", 800, 2000, 2000, 300, 900, 336, 720 },
        { "editor - 200", 2000, 400, 600, 300, 900, 200, 400 },
        { "at most 1720 wide", 2000, 4000, 2000, 3000, 900, 1720, 936 },
        { "a small editor gives 0", 2000, 150, 150, 300, 900, 0, 0 },
    };

    for (const auto& c : cases)
    {
        ResizableViewport viewport (c.maximumHeight, false);
        juce::Component editor;
        editor.setSize (c.editorW, c.editorH);
        editor.addAndMakeVisible (viewport);
        viewport.setComponent (std::make_unique<Bands> (c.contentW, c.contentH));
        // The start height, not the maximised one: 918 in the first row, since 900 is below three
        // quarters of 2000, and 618 in the second, where 600 is the cap.
        const auto before = viewport.getHeight();

        viewport.getMaximiseButton().setToggleState (true, juce::sendNotificationSync);
        EXPECT_EQ (viewport.getWidth(), c.w) << c.name;
        EXPECT_EQ (viewport.getHeight(), c.h) << c.name;
        EXPECT_FALSE (viewport.getResizer().isVisible()) << c.name;

        viewport.getMaximiseButton().setToggleState (false, juce::sendNotificationSync);
        EXPECT_EQ (viewport.getHeight(), before) << c.name;
        EXPECT_EQ (viewport.getWidth(), c.w) << c.name;
        EXPECT_TRUE (viewport.getResizer().isVisible()) << c.name;
    }

    // Started maximised; a content resize while maximised maximises again.
    Fixture f (2000, true, 2000, 2000, 400);
    // 400 + 36, reached without a click. The resize to 500 below must give 500 + 36 in the same
    // way.
    EXPECT_EQ (f.viewport.getHeight(), 436);
    f.viewport.getContent()->setSize (300, 500);
    EXPECT_EQ (f.viewport.getHeight(), 536);
    f.clickMaximise();
    EXPECT_EQ (f.viewport.getHeight(), 418); // the start height, 400 + 18
}

TEST (ResizableViewport, BottomStripShrinksWithoutNegativeSizes)
{
    Fixture f (800);

    struct Case
    {
        int w, h;
        Rect toggle, resizer, view;
    };

    // The strip takes up to 18 pixels from the bottom, and the toggle a square of the strip's
    // height at its right end, less 1 pixel all round. The resizer gets the rest right of the
    // 12-pixel margin, less 5 all round: 324 - 12 - 18 - 10 = 284. At a height of 10 the square
    // shrinks to 10, so the toggle is 8 wide and the resizer 324 - 12 - 10 - 10 = 292, with no
    // height left.
    const Case cases[] = {
        { 324, 618, { 307, 601, 16, 16 }, { 17, 605, 284, 8 }, { 12, 0, 312, 600 } },
        { 324, 10, { 315, 1, 8, 8 }, { 17, 5, 292, 0 }, { 12, 0, 312, 0 } },
        { 324, 1, { 324, 1, 0, 0 }, { 17, 5, 301, 0 }, { 12, 0, 312, 0 } },
        { 14, 618, { 13, 601, 0, 16 }, { 17, 605, 0, 8 }, { 12, 0, 2, 600 } },
        { 5, 5, { 6, 1, 0, 3 }, { 10, 5, 0, 0 }, { 5, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        // One fixture goes through all the sizes, so each layout must follow from the current size
        // alone and not from the one before.
        f.viewport.setSize (c.w, c.h);
        EXPECT_EQ (f.viewport.getMaximiseButton().getBounds(), c.toggle) << c.w << " x " << c.h;
        EXPECT_EQ (f.viewport.getResizer().getBounds(), c.resizer) << c.w << " x " << c.h;
        EXPECT_EQ (f.viewport.getViewport().getBounds(), c.view) << c.w << " x " << c.h;
    }

    // Every name gives the same double arrow.
    EXPECT_EQ (f.viewport.createPath ("maximise").getBounds(), juce::Rectangle<float> (-1.0f, 0.0f, 2.0f, 3.0f));
    EXPECT_EQ (f.viewport.createPath ("other").getBounds(), f.viewport.createPath ("maximise").getBounds());
}

TEST (ResizableViewport, TilesWrapComponentsWithoutACornerOfTheirOwn)
{
    juce::Component editor;
    editor.setSize (800, 640);
    FloatingTile root (nullptr, nullptr, juce::JSON::parse (R"({"Type": "Spacer"})"));
    root.setSize (800, 640);
    editor.addAndMakeVisible (root);

    auto wrapped = root.wrapInResizableViewport (std::make_unique<Bands> (300, 900), false);
    // A plain pointer to the wrapper, still good after the popup takes ownership further down,
    // because the move hands over the same object.
    auto* viewport = dynamic_cast<ResizableViewport*> (wrapped.get());
    ASSERT_NE (viewport, nullptr);
    // The maximum is the root tile's height, and three quarters of 640 gives the 480 below.
    EXPECT_EQ (viewport->getMaximumHeight(), 640);
    EXPECT_EQ (viewport->getHeight(), 480 + 18);

    // A component with a corner somewhere inside stays as it is.
    auto withCorner = std::make_unique<Bands> (300, 300);
    auto inner = std::make_unique<juce::Component>();
    juce::ComponentBoundsConstrainer constrainer;
    juce::ResizableCornerComponent corner (withCorner.get(), &constrainer);
    inner->addAndMakeVisible (corner);
    withCorner->addAndMakeVisible (*inner);
    // Taken before the move, which leaves withCorner null. The corner sits two levels down, inside
    // inner, so a search of the direct children alone would miss it.
    auto* raw = withCorner.get();
    EXPECT_EQ (root.wrapInResizableViewport (std::move (withCorner), false).get(), raw);
    inner->removeChildComponent (&corner);

    // Shown in the root popup, maximising sizes the popup with it.
    auto* popup = root.showComponentInRootPopup (std::move (wrapped), &root, { 100, 100 });
    ASSERT_NE (popup, nullptr);
    viewport->getMaximiseButton().setToggleState (true, juce::sendNotificationSync);
    // The other limits are higher here: 640 - 80 = 560 and 900 + 36 = 936.
    EXPECT_EQ (viewport->getHeight(), 440); // the editor's 640 - 200
    EXPECT_EQ (popup->getHeight(), 440 + 40 + FloatingTilePopup::titleHeight);
    // The desktop's animator is shared by the whole process, so running animations are ended here,
    // with their components put in their final places, and do not carry on into later tests.
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
}

// A 300 x 900 component in the viewport, as it starts (maximum height 800)
// and maximised inside a 1000 x 1000 editor. Compared within the in-process
// tolerance (8 per channel, 0.5 % of the pixels).
TEST (ResizableViewportSnapshots, NormalAndMaximised)
{
    for (const auto maximised : { false, true })
    {
        Fixture f (800, maximised);
        // The image takes the viewport's own size, 324 x 618 at the start and 336 x 720 maximised.
        // The software image type draws with JUCE's own renderer instead of the platform's, which
        // keeps the pixels comparable between systems.
        juce::Image image (juce::Image::ARGB, f.viewport.getWidth(), f.viewport.getHeight(), true, juce::SoftwareImageType());
        {
            // The inner block ends the graphics context before the image is read for the
            // comparison.
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff262626));
            f.viewport.paintEntireComponent (g, false);
        }

        const auto name = juce::String ("resizable-viewport-") + (maximised ? "maximised" : "normal");
        // Each state has its own reference picture, such as resizable-viewport-normal.
        const auto problem = checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/views/images"),
                                                    testHome().getChildFile ("view-renders"), name);
        EXPECT_TRUE (problem.isEmpty()) << problem;
    }
}

} // namespace
} // namespace vantor::test
