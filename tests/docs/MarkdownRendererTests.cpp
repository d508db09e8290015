// The markdown renderer: layout cached per width, drawing what is visible,
// scrolling its listeners, anchors, selections, search hits, element
// components, and followed links as undoable steps.

#include "docs/elements/MarkdownElements.h"
#include "docs/parser/MarkdownImageProviders.h"
#include "docs/display/MarkdownRenderer.h"
#include "platform/input/ExtraMouseButtons.h"
#include "platform/shell/DesktopShell.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor
{
namespace
{

// An element of a fixed margin and height that counts its layouts and
// draws, and may show a component.
struct CountingElement : public MarkdownParser::Element
{
    CountingElement (MarkdownParser& p, float m, float h, juce::String t)
        : Element (p, 0, Kind::TextBlock), margin (m), height (h), text (std::move (t)) {}

    void draw (juce::Graphics&, juce::Rectangle<float> area) override { drawn.add (area); }

    float getHeightForWidth (float width) override
    {
        widths.add (width);
        return height;
    }

    float getTopMargin() override { return margin; }
    juce::String getTextToCopy() const override { return text; }

    juce::Component* createComponent (int maxWidth) override
    {
        if (! hasComponent)
            return nullptr;

        if (component == nullptr)
        {
            component = std::make_unique<juce::Component>();
            component->setSize (juce::jmin (maxWidth, 50), 20);
        }

        return component.get();
    }

    float margin, height;
    juce::String text;
    juce::Array<float> widths;
    juce::Array<juce::Rectangle<float>> drawn;
    bool hasComponent = false;
    std::unique_ptr<juce::Component> component;
};

struct TestRenderer : public MarkdownRenderer
{
    explicit TestRenderer (const juce::String& text = {}) : MarkdownRenderer (text) {}

    CountingElement& add (float margin, float height, const juce::String& text = {})
    {
        auto* e = new CountingElement (*this, margin, height, text);
        elements.add (e);
        return *e;
    }

    CountingElement& at (int i) { return *dynamic_cast<CountingElement*> (elements[i]); }
};

struct RecordingListener : public MarkdownRenderer::Listener
{
    void markdownWasParsed (const juce::Result& r) override { parsed.add (r.wasOk() ? "ok" : r.getErrorMessage()); }
    void scrollToAnchor (float y) override { scrolls.add (y); }

    juce::StringArray parsed;
    juce::Array<float> scrolls;
};

TEST (MarkdownRenderer, LayoutIsCachedPerWidth)
{
    TestRenderer fresh;
    EXPECT_EQ (fresh.cachedHeight, -1.0f);
    EXPECT_EQ (fresh.lastWidth, -1.0f);
    EXPECT_TRUE (fresh.drawAll);

    // Before any layout, width 0 lays out at 0.
    auto& a = fresh.add (10, 30);
    EXPECT_EQ (fresh.getHeightForWidth (0.0f), 40.0f);
    EXPECT_EQ (a.widths, juce::Array<float> (0.0f));
    EXPECT_EQ (fresh.lastWidth, 0.0f);

    TestRenderer r;
    auto& first = r.add (10, 30);
    auto& second = r.add (5, 20);

    EXPECT_EQ (r.getHeightForWidth (300.0f), 65.0f);
    r.drawAll = false;
    EXPECT_EQ (r.getHeightForWidth (300.0f), 65.0f);
    EXPECT_EQ (first.widths.size(), 1);
    EXPECT_EQ (second.widths.size(), 1);
    EXPECT_FALSE (r.drawAll); // the cached answer is no new layout

    // Width 0 after a layout answers the last total.
    EXPECT_EQ (r.getHeightForWidth (0.0f), 65.0f);
    EXPECT_EQ (first.widths.size(), 1);

    // Force asks every element again, and the next draw paints all.
    EXPECT_EQ (r.getHeightForWidth (300.0f, true), 65.0f);
    EXPECT_EQ (first.widths.size(), 2);
    EXPECT_EQ (second.widths.size(), 2);
    EXPECT_TRUE (r.drawAll);

    // Another width asks each once.
    r.getHeightForWidth (200.0f);
    EXPECT_EQ (first.widths.getLast(), 200.0f);
    EXPECT_EQ (r.lastWidth, 200.0f);
}

TEST (MarkdownRenderer, DrawsOnlyWhatIsVisibleOnceEverythingWasDrawn)
{
    TestRenderer r;
    auto& a = r.add (10, 30);
    auto& b = r.add (10, 30);
    auto& c = r.add (10, 30);
    const juce::Rectangle<float> total (0, 0, 200, 120);
    r.getHeightForWidth (200.0f);

    juce::Image image (juce::Image::ARGB, 200, 120, true);
    juce::Graphics g (image);

    // The first draw after a layout paints all, even with a view.
    r.draw (g, total, { 0, 45, 200, 20 });
    EXPECT_EQ (a.drawn.size() + b.drawn.size() + c.drawn.size(), 3);
    EXPECT_FALSE (r.drawAll);

    // An empty view paints all.
    r.draw (g, total, {});
    EXPECT_EQ (a.drawn.size(), 2);
    EXPECT_EQ (c.drawn.size(), 2);

    // A view over the second element paints only it.
    r.draw (g, total, { 0, 45, 200, 20 });
    EXPECT_EQ (a.drawn.size(), 2);
    EXPECT_EQ (b.drawn.size(), 3);
    EXPECT_EQ (c.drawn.size(), 2);
    EXPECT_EQ (b.drawn.getLast(), juce::Rectangle<float> (0, 50, 200, 30));

    // Nothing is drawn below the total area's bottom.
    r.drawAll = true;
    r.draw (g, total.withHeight (70).withY (100), {});
    EXPECT_EQ (a.drawn.getLast(), juce::Rectangle<float> (0, 110, 200, 30));
    EXPECT_EQ (b.drawn.getLast(), juce::Rectangle<float> (0, 150, 200, 20));
    EXPECT_EQ (c.drawn.getLast().getHeight(), 0.0f);
}

TEST (MarkdownRenderer, ParsingTellsListenersAndForgetsTheLayout)
{
    MarkdownRenderer r ("");
    RecordingListener listener;
    r.addListener (&listener);
    r.addListener (&listener);

    r.setNewText ("Some text\n");
    EXPECT_EQ (listener.parsed, juce::StringArray ("ok"));
    const auto height = r.getHeightForWidth (300.0f);
    EXPECT_GT (height, 0.0f);
    r.drawAll = false;

    r.setNewText ("Other\n");
    EXPECT_EQ (r.lastWidth, -1.0f);
    EXPECT_TRUE (r.drawAll);
    EXPECT_EQ (r.cachedHeight, height); // kept until the next layout
    EXPECT_EQ (listener.parsed.size(), 2);

    {
        RecordingListener gone;
        r.addListener (&gone);
    }

    r.setNewText ("More\n");
    EXPECT_EQ (listener.parsed.size(), 3);

    r.removeListener (&listener);
    r.setNewText ("Last\n");
    EXPECT_EQ (listener.parsed.size(), 3);
}

TEST (MarkdownRenderer, ScrollsListenersLaterAndNotWhileIgnoring)
{
    RecordingListener listener;
    auto r = std::make_unique<TestRenderer>();
    r->addListener (&listener);

    r->scrollToY (42.0f);
    EXPECT_EQ (r->currentY, 42.0f);
    EXPECT_TRUE (listener.scrolls.isEmpty()); // posted, not called
    ASSERT_TRUE (test::pumpUntil ([&] { return listener.scrolls.size() == 1; })) << "the posted scroll";
    EXPECT_EQ (listener.scrolls[0], 42.0f);

    r->ignoreScroll = true;
    r->scrollToY (90.0f);
    EXPECT_EQ (r->currentY, 42.0f);
    r->ignoreScroll = false;

    // The viewport's reports set the position.
    r->scrolled ({ 0, 77, 100, 100 });
    EXPECT_EQ (r->currentY, 77.0f);

    // A scroll queued before the renderer went finds nothing.
    // The queue runs in order: once a call posted after it ran, so did the
    // queued scroll.
    r->scrollToY (12.0f);
    r.reset();
    auto later = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([later] { *later = true; });
    ASSERT_TRUE (test::pumpUntil ([&] { return *later; })) << "a call posted after the queued scroll";
    EXPECT_EQ (listener.scrolls, juce::Array<float> (42.0f));
}

TEST (MarkdownRenderer, JumpsToTheCurrentAnchor)
{
    MarkdownRenderer r ("");
    RecordingListener listener;
    r.addListener (&listener);
    r.setNewText ("# Same\n\nFirst paragraph\n\n# Same\n\nSecond paragraph\n");

    // Right after the parse nothing is laid out: nothing happens.
    r.currentY = 55.0f;
    r.jumpToCurrentAnchor();
    EXPECT_EQ (r.currentY, 55.0f);

    // Laid out, a link without anchor scrolls to the top.
    r.getHeightForWidth (400.0f);
    r.jumpToCurrentAnchor();
    EXPECT_EQ (r.currentY, 0.0f);

    // Two headlines of that anchor: the last one decides.
    r.gotoLink (MarkdownLink (juce::File(), "#same"));
    auto* second = dynamic_cast<MarkdownParser::Headline*> (r.getElements()[2]);
    ASSERT_NE (second, nullptr);
    EXPECT_GT (second->anchorY, 0.0f);
    EXPECT_EQ (r.currentY, second->anchorY);

    ASSERT_TRUE (test::pumpUntil ([&] { return listener.scrolls.size() >= 3; })) << "the posted scrolls";
    EXPECT_EQ (listener.scrolls.getLast(), second->anchorY);
}

TEST (MarkdownRenderer, AnchorsSelectionsAndSearchHits)
{
    MarkdownRenderer r ("");
    r.setNewText ("# Intro\n\nFirst needle text\n\n# Later Part\n\nSecond text with a needle\n");
    r.getHeightForWidth (400.0f);

    const auto& elements = r.getElements();
    ASSERT_EQ (elements.size(), 4);
    const auto firstBottom = elements[0]->getTopMargin() + elements[0]->cachedHeight
                             + elements[1]->getTopMargin() + elements[1]->cachedHeight;

    EXPECT_EQ (r.getAnchorForY (5), "");
    EXPECT_EQ (r.getAnchorForY ((int) firstBottom + 5), "#later-part");

    // A page whose first element is no headline: its headline's section
    // below it has the anchor.
    MarkdownRenderer plain ("");
    plain.setNewText ("Text first\n\n# Only\n\nMore text\n");
    const auto h = plain.getHeightForWidth (400.0f);
    EXPECT_EQ (plain.getAnchorForY ((int) h), "#only");

    // Selections: an area over all paragraphs, over the second and third,
    // then one of no height at 0.
    MarkdownRenderer three ("");
    three.setNewText ("Alpha\n\nBeta\n\nGamma\n");
    three.getHeightForWidth (400.0f);
    const auto band = three.getElements()[0]->getTopMargin() + three.getElements()[0]->cachedHeight;

    three.updateSelection ({ 0.0f, 0.0f, 400.0f, three.cachedHeight });
    EXPECT_EQ (three.getSelectionContent(), "Alpha\nBeta\nGamma\n");

    three.updateSelection ({ 0.0f, band + 1.0f, 400.0f, band });
    EXPECT_EQ (three.getSelectionContent(), "Beta\nGamma\n");

    three.updateSelection ({ 0.0f, 0.0f, 400.0f, 0.0f });
    EXPECT_EQ (three.getSelectionContent(), "");

    for (auto* e : three.getElements())
        EXPECT_FALSE (e->selected);

    // Search: one hit in each paragraph, in page coordinates.
    const auto hits = r.searchInContent ("needle");
    ASSERT_EQ (hits.getNumRectangles(), 2);
    EXPECT_LT (hits.getRectangle (0).getBottom(), firstBottom);
    EXPECT_GT (hits.getRectangle (1).getY(), firstBottom);
}

TEST (MarkdownRenderer, SearchHitsThatOverlapAreMerged)
{
    TestRenderer r;
    auto& a = r.add (10, 30);
    auto& b = r.add (10, 30);
    r.getHeightForWidth (100.0f);

    // Hits of neighbouring elements overlapping in page coordinates, and an
    // empty one that is left out.
    a.searchResults.add ({ 0, 30, 50, 15 }); // reaches into the next band
    b.searchResults.add ({ 20, 0, 50, 10 }); // page y 40 ... 50
    b.searchResults.add ({ 0, 5, 0, 10 });

    // A counting element's search keeps what was put there.
    const auto hits = r.searchInContent ("xx");
    const auto bounds = hits.getBounds();
    EXPECT_EQ (bounds, juce::Rectangle<float> (0, 30, 70, 20));

    float area = 0.0f;

    for (const auto& rect : hits)
        area += rect.getWidth() * rect.getHeight();

    // The union, counted once: 50 x 15 + 50 x 10 - the 30 x 5 overlap.
    EXPECT_FLOAT_EQ (area, 50 * 15 + 50 * 10 - 30 * 5);
}

// A page's hits are merged only with those they can meet: a search that
// hits every line of a long page takes about as long as the page (merging
// each hit into all earlier ones takes many minutes here, far beyond the
// time-out a test has).
TEST (MarkdownRenderer, SearchOverALongPageMergesOnlyNeighbours)
{
    TestRenderer r;
    auto& a = r.add (0, 2000000);
    auto& b = r.add (0, 10);
    r.getHeightForWidth (100.0f);

    constexpr int lines = 1000000;

    for (int i = 0; i < lines; ++i)
        a.searchResults.addWithoutMerging ({ 0.0f, (float) (2 * i), 40.0f, 1.0f });

    // Two hits of one line overlapping, and one overlapping the last line
    // of the element before.
    b.searchResults.addWithoutMerging ({ 0.0f, 0.0f, 30.0f, 5.0f });
    b.searchResults.addWithoutMerging ({ 20.0f, 0.0f, 30.0f, 5.0f });
    b.searchResults.addWithoutMerging ({ 0.0f, -1.5f, 10.0f, 1.0f });

    const auto hits = r.searchInContent ("x");

    double area = 0.0;

    for (const auto& rect : hits)
        area += (double) rect.getWidth() * (double) rect.getHeight();

    EXPECT_EQ (hits.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 50.0f, 2000005.0f));
    // Every line once, the two hits of one line as their union (50 x 5), the
    // last one without its 10 x 0.5 overlap with the line above it.
    EXPECT_DOUBLE_EQ (area, lines * 40.0 + 50.0 * 5.0 + (10.0 * 1.0 - 10.0 * 0.5));
}

TEST (MarkdownRenderer, PlacesElementComponentsInItsTarget)
{
    juce::Component target;
    auto r = std::make_unique<TestRenderer>();
    auto& a = r->add (10, 30);
    auto& b = r->add (10, 40);
    a.hasComponent = b.hasComponent = true;
    r->getHeightForWidth (300.0f);

    // A target without width gets nothing.
    r->setTargetComponent (&target);
    r->updateCreatedComponents();
    EXPECT_EQ (target.getNumChildComponents(), 0);

    target.setSize (300, 200);
    r->componentArea = { 7, 3, 0, 0 };
    r->updateCreatedComponents();
    ASSERT_EQ (target.getNumChildComponents(), 2);
    EXPECT_EQ (a.component->getBounds(), juce::Rectangle<int> (7, 13, 50, 20));
    EXPECT_EQ (b.component->getBounds(), juce::Rectangle<int> (7, 53, 50, 20));
    EXPECT_TRUE (b.component->isVisible());

    // Another target takes them out of the first.
    juce::Component other;
    other.setSize (300, 200);
    r->setTargetComponent (&other);
    EXPECT_EQ (target.getNumChildComponents(), 0);
    r->updateCreatedComponents();
    EXPECT_EQ (other.getNumChildComponents(), 2);

    // The renderer's end takes them out while they still exist.
    r.reset();
    EXPECT_EQ (other.getNumChildComponents(), 0);
}

//==============================================================================
// Pages behind links: "/a", "/b" (with a "Target" headline) and "/cN".
struct Pages : public MarkdownParser::LinkResolver
{
    juce::String resolveURL (const MarkdownLink& link) override
    {
        const auto url = link.toString (MarkdownLink::UrlOnly);

        if (url == "/a")
            return "Page A first\n\nPage A second [to b](/b#target)\n\nPage A third\n";

        if (url == "/b")
            return "Page B text\n\nMore of B\n\n# Target\n\nBelow the target\n";

        if (url.startsWith ("/c"))
            return "Page " + url + "\n";

        return {};
    }

    LinkResolver* clone (MarkdownParser*) const override { return new Pages(); }
    juce::Identifier getId() const override { return "Pages"; }
    int getPriority() const override { return 2; }
};

MarkdownLink linkTo (const juce::String& text) { return MarkdownLink (juce::File(), text); }

TEST (MarkdownRenderer, FollowedLinksAreUndoableSteps)
{
    MarkdownRenderer r ("");
    r.addLinkResolver (new Pages());
    RecordingListener listener;
    r.addListener (&listener);

    EXPECT_TRUE (r.gotoLink (linkTo ("/a")));
    EXPECT_TRUE (r.getCurrentText().startsWith ("Page A first"));
    r.getHeightForWidth (500.0f);
    r.scrolled ({ 0, 120, 500, 100 });

    EXPECT_TRUE (r.gotoLink (linkTo ("/b#target")));
    EXPECT_TRUE (r.getCurrentText().startsWith ("Page B"));
    EXPECT_EQ (r.getUndoManager().getUndoDescription(), "New Link");

    // Back: page A where it was.
    EXPECT_TRUE (r.canNavigate (true));
    EXPECT_TRUE (r.navigate (true));
    EXPECT_TRUE (r.getCurrentText().startsWith ("Page A first"));
    EXPECT_EQ (r.currentY, 120.0f);
    ASSERT_TRUE (test::pumpUntil ([&] { return listener.scrolls.contains (120.0f); })) << "the scroll back to 120";

    // Forward: page B, at its anchor once it is laid out.
    EXPECT_TRUE (r.canNavigate (false));
    EXPECT_TRUE (r.navigate (false));
    EXPECT_TRUE (r.getCurrentText().startsWith ("Page B"));
    r.getHeightForWidth (500.0f);
    r.jumpToCurrentAnchor();

    auto* target = dynamic_cast<MarkdownParser::Headline*> (r.getElements()[2]);
    ASSERT_NE (target, nullptr);
    EXPECT_GT (target->anchorY, 0.0f);
    EXPECT_EQ (r.currentY, target->anchorY);
}

TEST (MarkdownRenderer, AClickOnALinkIsOneStep)
{
    MarkdownRenderer r ("");
    r.addLinkResolver (new Pages());
    r.setNewText ("Page A first\n\nPage A second [to b](/b#target)\n");
    const juce::Rectangle<float> area (0, 0, 500, 400);
    r.getHeightForWidth (500.0f);

    // Where no link is: no step.
    EXPECT_FALSE (r.handleLinkClick ({ 2.0f, 2.0f }, area, {}));
    EXPECT_FALSE (r.canNavigate (true));
    EXPECT_EQ (r.getUndoManager().getNumActionsInCurrentTransaction(), 0);

    // On the link: one "New Link" step of one action.
    const auto* paragraph = r.getElements()[1];
    ASSERT_EQ (paragraph->hotspots.size(), 1);
    const auto bandTop = r.getElements()[0]->getTopMargin() + r.getElements()[0]->cachedHeight;
    const auto onLink = paragraph->hotspots[0].area.getCentre().translated (0.0f, bandTop);

    EXPECT_TRUE (r.handleLinkClick (onLink, area, {}));
    EXPECT_TRUE (r.getCurrentText().startsWith ("Page B"));
    EXPECT_EQ (r.getUndoManager().getUndoDescription(), "New Link");
    EXPECT_EQ (r.getUndoManager().getNumActionsInCurrentTransaction(), 1);
    EXPECT_TRUE (r.navigate (true));
    EXPECT_FALSE (r.canNavigate (true));
}

TEST (MarkdownRenderer, AWebLinkClickOpensTheAddressAndKeepsThePage)
{
    juce::StringArray opened;
    platform::shell::setRecorder ([&] (platform::shell::Action, const juce::StringArray& args)
    {
        opened.add (args.joinIntoString ("|"));
        return true;
    });

    MarkdownRenderer r ("");
    r.setNewText ("See [the site](https://example.org/a) here\n");
    r.getHeightForWidth (500.0f);
    const auto& hotspot = r.getElements()[0]->hotspots[0];

    EXPECT_TRUE (r.handleLinkClick (hotspot.area.getCentre(), { 0, 0, 500, 100 }, {}));
    platform::shell::setRecorder ({});

    EXPECT_EQ (opened, juce::StringArray ("xdg-open|https://example.org/a"));
    EXPECT_TRUE (r.getCurrentText().startsWith ("See [the site]"));
}

// A web link opens outside and the page stays: going back from the page
// followed after it shows the page again, rather than opening the address
// once more and staying.
TEST (MarkdownRenderer, BackAfterAWebLinkShowsThePageItWasOpenedFrom)
{
    juce::StringArray opened;
    platform::shell::setRecorder ([&] (platform::shell::Action, const juce::StringArray& args)
    {
        opened.add (args.joinIntoString ("|"));
        return true;
    });

    MarkdownRenderer r ("");
    r.addLinkResolver (new Pages());
    EXPECT_TRUE (r.gotoLink (linkTo ("/a")));
    EXPECT_TRUE (r.gotoLink (MarkdownLink::fromTextWithoutRoot ("https://example.org/a")));
    EXPECT_EQ (r.getLastLink().toString (MarkdownLink::UrlOnly), "/a");
    EXPECT_TRUE (r.gotoLink (linkTo ("/c1")));

    ASSERT_TRUE (r.navigate (true));
    EXPECT_TRUE (r.getCurrentText().startsWith ("Page A first"));
    EXPECT_EQ (r.getLastLink().toString (MarkdownLink::UrlOnly), "/a");

    platform::shell::setRecorder ({});
    EXPECT_EQ (opened, juce::StringArray ("xdg-open|https://example.org/a"));
}

TEST (MarkdownRenderer, NavigationStepsAndTheirRenderer)
{
    // Performing a step records nothing of its own.
    {
        MarkdownRenderer r ("");
        r.addLinkResolver (new Pages());
        MarkdownRenderer::NavigationAction step (&r, linkTo ("/a"));
        EXPECT_TRUE (step.perform());
        EXPECT_TRUE (r.getCurrentText().startsWith ("Page A"));
        EXPECT_FALSE (r.canNavigate (true));
    }

    // A resolver that follows a link while a step runs joins that step.
    {
        struct Forwarding : public Pages
        {
            juce::Identifier getId() const override { return "Forwarding"; }
            int getPriority() const override { return 3; }

            bool linkWasClicked (const MarkdownLink& link) override
            {
                if (link.toString (MarkdownLink::UrlOnly) != "/forward")
                    return false;

                renderer->gotoLink (linkTo ("/c1"));
                return true;
            }

            MarkdownRenderer* renderer = nullptr;
        };

        MarkdownRenderer r ("");
        auto* forwarding = new Forwarding();
        forwarding->renderer = &r;
        r.addLinkResolver (forwarding);
        EXPECT_TRUE (r.gotoLink (linkTo ("/forward")));
        EXPECT_EQ (r.getCurrentText(), "Page /c1\n");
        EXPECT_EQ (r.getUndoManager().getNumActionsInCurrentTransaction(), 1);
    }

    // A step whose renderer went does nothing.
    auto r = std::make_unique<MarkdownRenderer> ("");
    MarkdownRenderer::NavigationAction step (r.get(), linkTo ("/a"));
    r.reset();
    EXPECT_FALSE (step.undo());
    EXPECT_FALSE (step.perform());
}

TEST (MarkdownRenderer, KeepsAtLeastThirtyStepsBack)
{
    MarkdownRenderer r ("");
    r.addLinkResolver (new Pages());

    for (int i = 0; i < 31; ++i)
        EXPECT_TRUE (r.gotoLink (linkTo ("/c" + juce::String (i))));

    for (int i = 30; --i >= 0;)
    {
        ASSERT_TRUE (r.navigate (true));
        EXPECT_EQ (r.getCurrentText(), "Page /c" + juce::String (i) + "\n");
    }
}

TEST (MarkdownRenderer, TheMouseButtonsForBackAndForward)
{
    MarkdownRenderer r ("");
    r.addLinkResolver (new Pages());
    r.gotoLink (linkTo ("/c1"));
    r.gotoLink (linkTo ("/c2"));

    EXPECT_FALSE (r.navigateFromXButtons (false, false));
    EXPECT_EQ (r.getCurrentText(), "Page /c2\n");

    EXPECT_TRUE (r.navigateFromXButtons (true, false));
    EXPECT_EQ (r.getCurrentText(), "Page /c1\n");

    EXPECT_TRUE (r.navigateFromXButtons (false, true));
    EXPECT_EQ (r.getCurrentText(), "Page /c2\n");

    // A plain click holds neither (the system reports no extra button).
    juce::Component c;
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys::leftButtonModifier,
                                  0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), {},
                                  juce::Time::getCurrentTime(), 1, false);

    if (! platform::ExtraMouseButtons::isBackOrForwardDown())
    {
        EXPECT_FALSE (r.navigateFromXButtons (click));
        EXPECT_EQ (r.getCurrentText(), "Page /c2\n");
    }
}

//==============================================================================
// A test picture for "/images/pic.png".
struct PictureProvider : public MarkdownParser::ImageProvider
{
    PictureProvider() : ImageProvider (nullptr) {}

    int getPriority() const override { return 6; }
    juce::Identifier getId() const override { return "TestPictures"; }

    juce::Image getImage (const MarkdownLink& link, float width) override
    {
        if (link.toString (MarkdownLink::UrlOnly) != "/images/pic.png")
            return {};

        juce::Image image (juce::Image::ARGB, juce::jmin (200, (int) width), 60, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff3060c0));
        g.setColour (juce::Colours::white);
        g.drawLine (0, 0, (float) image.getWidth(), 60, 3.0f);
        return image;
    }
};

TEST (MarkdownRenderer, APageDrawnAtWidth500MatchesItsReference)
{
    MarkdownRenderer r ("");
    r.addImageProvider (new PictureProvider());
    r.setNewText ("# A Headline\n\n"
                  "A paragraph with [a link](/other) and some more words that wrap onto a second line of the page.\n\n"
                  "---\n\n"
                  "![A picture](/images/pic.png)\n\n"
                  "The end.\n");
    ASSERT_TRUE (r.getParseResult().wasOk()) << r.getParseResult().getErrorMessage();
    EXPECT_TRUE (r.getImageForLink (MarkdownLink (juce::File(), "/images/pic.png"), 500.0f).isValid());

    const auto height = juce::roundToInt (r.getHeightForWidth (500.0f)) + 10;
    juce::Image image (juce::Image::ARGB, 500, height, true);

    {
        juce::Graphics g (image);
        g.fillAll (r.getStyleData().bgColour);
        r.draw (g, { 0.0f, 0.0f, 500.0f, (float) height });
    }

    const test::ImageTolerance tolerance { test::referenceChannelTolerance, test::referenceMaxOutsideFraction,
                                           "CORVANE_UPDATE_SNAPSHOTS" };
    EXPECT_EQ (test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/docs/data"),
                                            test::testHome().getChildFile ("markdown-renders"), "markdown-page", tolerance),
               "");
}

} // namespace
} // namespace vantor
