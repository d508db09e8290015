// Images drawn from sheets: the fits as a table of target and box
// rectangles, each drawn through an image component and compared with
// tests/dialogs/css/images (8 per channel on all but 0.5 % of the pixels),
// opacity and rounded clipping, background images through a root's data
// provider, and the look-and-feel's image drawing.

#include "dialogs/css/components/CSSImage.h"
#include "dialogs/css/components/HeaderContentFooter.h"
#include "dialogs/css/drawing/Renderer.h"
#include "dialogs/css/components/StyleSheetLookAndFeel.h"
#include "tests/dialogs/css/StyleSheetSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/display/ImageComparison.h"

#include <memory>

namespace vantor::simple_css
{
namespace
{

// Four quadrants: red, green / blue, yellow, with a white band along the
// top (a tenth of the height), so that a cut-off top shows.
juce::Image quadrants (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::red);
    g.fillRect (0, 0, w / 2, h / 2);
    g.setColour (juce::Colour (0xff00ff00));
    g.fillRect (w / 2, 0, w - w / 2, h / 2);
    g.setColour (juce::Colours::blue);
    g.fillRect (0, h / 2, w / 2, h - h / 2);
    g.setColour (juce::Colours::yellow);
    g.fillRect (w / 2, h / 2, w - w / 2, h - h / 2);
    g.setColour (juce::Colours::white);
    g.fillRect (0, 0, w, h / 10);
    return image;
}

struct Root : public juce::Component, public CSSRootComponent
{
};

// An image component in a root, painted into an image of its size.
struct ImageCanvas
{
    ImageCanvas (const juce::String& css, int w, int h, const juce::Image& shown)
    {
        root.setBounds (0, 0, w, h);
        root.addAndMakeVisible (image);
        image.setBounds (0, 0, w, h);
        root.getCollection() = test::buildSheets (css);
        image.setImage (shown);
        paint();
    }

    void paint()
    {
        canvas = juce::Image (juce::Image::ARGB, image.getWidth(), image.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (canvas);
        image.paint (g);
    }

    juce::String matchesReference (const juce::String& name) const
    {
        return vantor::test::checkAgainstReference (canvas, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/dialogs/css/images"),
                                                    vantor::test::testHome().getChildFile ("css-images"), name);
    }

    juce::uint32 at (int x, int y) const { return canvas.getPixelAt (x, y).getARGB(); }

    Root root;
    CSSImage image;
    juce::Image canvas;
};

TEST (CSSImageDrawing, FitsPlaceTheImageAndItsBox)
{
    using R = juce::Rectangle<float>;

    struct Case
    {
        const char* fit;
        int index;
        R area;
        int iw, ih;
        R target, box;
        const char* reference;
    };

    const Case cases[] = {
        { "cover", 2, { 0, 0, 100, 50 }, 50, 50, { 0, -25, 100, 100 }, { 0, 0, 100, 50 }, "image-fit-cover" },
        { "contain", 1, { 0, 0, 100, 50 }, 50, 50, { 25, 0, 50, 50 }, { 25, 0, 50, 50 }, "image-fit-contain" },
        { "fill", 0, { 0, 0, 100, 50 }, 50, 50, { 0, 0, 100, 50 }, { 0, 0, 100, 50 }, "image-fit-fill" },
        { "none", 3, { 0, 0, 200, 200 }, 50, 50, { 75, 75, 50, 50 }, { 75, 75, 50, 50 }, "image-fit-none" },
        { "scale-down", 4, { 0, 0, 100, 50 }, 200, 200, { 25, 0, 50, 50 }, { 25, 0, 50, 50 }, "image-fit-scale-down-larger" },
        { "scale-down", 4, { 0, 0, 100, 50 }, 20, 20, { 40, 15, 20, 20 }, { 40, 15, 20, 20 }, "image-fit-scale-down-smaller" },
        { "cover", 2, { 0, 0, 100, 50 }, 0, 0, { 0, 0, 100, 50 }, { 0, 0, 100, 50 }, "image-fit-no-image" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reference);
        const auto placed = Renderer::fitImage (c.index, c.area, c.iw, c.ih);
        EXPECT_EQ (placed.target, c.target);
        EXPECT_EQ (placed.box, c.box);

        // Drawn with a border and a shadow, so that the box shows.
        const auto css = juce::String ("img { object-fit: ") + c.fit
                         + "; border-width: 2px; border-color: #000000; box-shadow: 0 0 4px #800080; }";
        ImageCanvas canvas (css, (int) c.area.getWidth(), (int) c.area.getHeight(),
                            c.iw > 0 ? quadrants (c.iw, c.ih) : juce::Image());
        EXPECT_EQ (canvas.matchesReference (c.reference), "");

        if (c.iw == 0)
        {
            // Only the outline's shadow (which shows through where no
            // image covers it) and its border are drawn.
            EXPECT_EQ (canvas.at (50, 25), 0xff800080u);
            EXPECT_EQ (canvas.at (0, 25), 0xff000000u);
        }
    }

    // Spot checks of what the references show.
    ImageCanvas cover ("img { object-fit: cover; }", 100, 50, quadrants (50, 50));
    EXPECT_EQ (cover.at (10, 10), 0xffff0000u);   // the lower part of the red quadrant
    EXPECT_EQ (cover.at (90, 40), 0xffffff00u);   // the upper part of the yellow one
    EXPECT_EQ (cover.at (10, 0), 0xffff0000u);    // the band is cut off

    ImageCanvas fill ("img { object-fit: fill; }", 100, 50, quadrants (50, 50));
    EXPECT_EQ (fill.at (50, 1), 0xffffffffu);     // the whole image, band included

    ImageCanvas none ("img { object-fit: none; border-width: 2px; border-color: #000000; }", 200, 200, quadrants (50, 50));
    EXPECT_EQ (none.at (75, 100), 0xff000000u);   // the border around the 50 x 50 box
    EXPECT_EQ (none.at (72, 100), 0u);            // nothing outside it
    EXPECT_EQ (none.at (80, 95), 0xffff0000u);
}

TEST (CSSImageDrawing, OpacityAndRoundedClip)
{
    ImageCanvas faded ("img { opacity: 0.5; }", 100, 50, quadrants (50, 50));
    EXPECT_NEAR (faded.canvas.getPixelAt (10, 10).getAlpha(), 128, 1);

    // A radius of 20 with a 4-pixel border: the image is clipped to the
    // outline shrunk by 2 pixels on every side.
    ImageCanvas round ("img { border-radius: 20px; border-width: 4px; border-color: #000000; }", 100, 50,
                       quadrants (100, 50));
    EXPECT_EQ (round.matchesReference ("image-rounded-clip"), "");
    EXPECT_EQ (round.at (1, 1), 0u);                      // outside the rounded corner
    EXPECT_EQ (round.at (30, 12), 0xffff0000u);           // inside
    EXPECT_EQ (round.canvas.getPixelAt (50, 1).getAlpha(), 255); // the border's top stroke
    EXPECT_EQ (round.at (50, 1) & 0x00ffffffu, 0u);

    // "::before" and "::after" take their room beside the image and are
    // drawn there, with their text.
    ImageCanvas beside ("img { object-fit: fill; } img::before { content: ''; width: 10px; background: #000000; } "
                        "img::after { content: 'x'; width: 20px; color: #ffffff; background: #0000ff; }",
                        100, 50, quadrants (70, 50));
    EXPECT_EQ (beside.at (5, 25), 0xff000000u);
    EXPECT_EQ (beside.at (12, 40), 0xff0000ffu);   // the image from x 10 on (its blue quadrant)
    EXPECT_EQ (beside.at (78, 45), 0xffffff00u);  // its yellow quadrant ends at 80
    EXPECT_EQ (beside.at (82, 2), 0xff0000ffu);   // "::after" from 80 on
    EXPECT_EQ (beside.matchesReference ("image-pseudo-elements"), "");

    // Without a sheet for it nothing is drawn.
    ImageCanvas unstyled (".other { background: red; }", 20, 20, quadrants (20, 20));
    EXPECT_EQ (unstyled.at (5, 5), 0u);
}

// A provider that answers one 20 x 20 image and counts itself.
struct ImageProvider : public StyleSheet::Collection::DataProvider
{
    explicit ImageProvider (int& liveCount) : live (liveCount) { ++live; }
    ~ImageProvider() override { --live; }

    juce::Font loadFont (const juce::String&, const juce::String&) override { return {}; }
    juce::String importStyleSheet (const juce::String&) override { return {}; }

    juce::Image loadImage (const juce::String& url) override
    {
        asked.add (url);
        return url == "logo.png" ? quadrants (20, 20) : juce::Image();
    }

    int& live;
    static inline juce::StringArray asked;
};

struct ProvidingRoot : public juce::Component, public CSSRootComponent
{
    StyleSheet::Collection::DataProvider* createDataProvider() override
    {
        ++made;
        return new ImageProvider (live);
    }

    int made = 0, live = 0;
};

template <typename RootType>
juce::Image paintBox (RootType& root, const juce::String& css)
{
    juce::Component box;
    root.setBounds (0, 0, 40, 20);
    root.addAndMakeVisible (box);
    box.setBounds (0, 0, 40, 20);
    root.getCollection() = test::buildSheets (css);

    juce::Image canvas (juce::Image::ARGB, 40, 20, true, juce::SoftwareImageType());
    juce::Graphics g (canvas);
    Renderer r (&box, root.getStateWatcher());
    r.drawBackground (g, box.getLocalBounds().toFloat(), root.getCollection().getForComponent (&box));
    root.removeChildComponent (&box);
    return canvas;
}

TEST (CSSImageDrawing, BackgroundImagesComeFromTheRootsProvider)
{
    const juce::String css = "div { background: #ffffff; background-size: contain; background-image: url(logo.png); }";

    ProvidingRoot providing;
    ImageProvider::asked.clear();
    const auto drawn = paintBox (providing, css);

    EXPECT_EQ (ImageProvider::asked.joinIntoString (","), "logo.png");
    EXPECT_EQ (providing.made, 1);
    EXPECT_EQ (providing.live, 0);

    // Contained: 20 x 20 in the middle of the 40 x 20 box, no white fill.
    EXPECT_EQ (drawn.getPixelAt (12, 2).getARGB(), 0xffff0000u);
    EXPECT_EQ (drawn.getPixelAt (27, 17).getARGB(), 0xffffff00u);
    EXPECT_EQ (drawn.getPixelAt (3, 10).getARGB(), 0u);

    // A root without a provider draws nothing at all of that box.
    Root plain;
    const auto empty = paintBox (plain, css + " div { border-width: 2px; border-color: #000000; box-shadow: 0 0 3px #000000; }");

    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (empty.getPixelAt (x, y).getARGB(), 0u) << x << ", " << y;

    // A transformed image box is turned once, not twice.
    const auto turned = paintBox (providing, "div { background-size: fill; background-image: url(logo.png); "
                                             "transform: rotate(180deg); margin: 0 10px; }");
    EXPECT_EQ (turned.getPixelAt (27, 17).getARGB(), 0xffff0000u); // red now bottom right
}

TEST (CSSImageDrawing, TheLookAndFeelDrawsImagesWithAnImgSheet)
{
    HeaderContentFooter root (false);
    root.setBounds (0, 0, 40, 40);

    juce::Component image;
    root.addAndMakeVisible (image);
    image.setBounds (0, 0, 40, 40);

    root.applyCollection (test::buildSheets ("div { color: red; }"));
    auto* laf = root.getStyleSheetLookAndFeel();
    ASSERT_NE (laf, nullptr);

    juce::Image canvas (juce::Image::ARGB, 40, 40, true, juce::SoftwareImageType());

    {
        juce::Graphics g (canvas);
        EXPECT_FALSE (laf->drawImageOnComponent (g, image, quadrants (40, 40)));
    }

    EXPECT_EQ (canvas.getPixelAt (5, 5).getARGB(), 0u);

    root.applyCollection (test::buildSheets ("img { object-fit: fill; opacity: 1; }"));
    laf = root.getStyleSheetLookAndFeel();

    {
        juce::Graphics g (canvas);
        EXPECT_TRUE (laf->drawImageOnComponent (g, image, quadrants (40, 40)));
    }

    EXPECT_EQ (canvas.getPixelAt (5, 5).getARGB(), 0xffff0000u);
    EXPECT_EQ (canvas.getPixelAt (35, 35).getARGB(), 0xffffff00u);
}

} // namespace
} // namespace vantor::simple_css
