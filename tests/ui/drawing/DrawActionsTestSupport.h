#pragma once

// Test actions and a test panel for the draw-action machinery: a fill that
// counts its performs and deletions and notes the graphics it was given, a
// probe that wants an image of its own (or draws on the parent) and notes
// what the replay handed it, post actions that do nothing or note the layer
// image, and a panel that replays its handler in paint.

#include "ui/drawing/DrawActions.h"

#include "tests/ui/drawing/DrawingTestSupport.h"

#include <atomic>

namespace vantor::test
{

struct ActionCounters
{
    std::atomic<int> performs { 0 };
    std::atomic<int> deleted { 0 };
};

struct FillAction : public DrawActions::ActionBase
{
    FillAction (juce::Rectangle<float> a, juce::Colour c, bool asEllipse = false, ActionCounters* counters = nullptr)
        : area (a), colour (c), ellipse (asEllipse), counters (counters)
    {
    }

    ~FillAction() override
    {
        if (counters != nullptr)
            ++counters->deleted;
    }

    void perform (juce::Graphics& g) override
    {
        lastGraphics = &g;
        g.setColour (colour);

        if (ellipse)
            g.fillEllipse (area);
        else
            g.fillRect (area);

        if (counters != nullptr)
            ++counters->performs;
    }

    TypeName getType() const override { return "fillRect"; }

    const juce::Rectangle<float> area;
    const juce::Colour colour;
    const bool ellipse;
    ActionCounters* const counters;
    std::atomic<juce::Graphics*> lastGraphics { nullptr };
};

struct ProbeAction : public DrawActions::ActionBase
{
    explicit ProbeAction (bool drawsOnParent = false) : onParent (drawsOnParent) {}

    void perform (juce::Graphics&) override
    {
        ownSize = cachedImage.getBounds();
        mainSize = mainImage.getBounds();
        ownIsMain = cachedImage == mainImage;
        ownPixels = cachedImage.getPixelData();
        mainPixels = mainImage.getPixelData();
        ownFormat = cachedImage.getFormat();
        probedScale = scaleFactor;
        probedOrigin = imageOrigin;
        firstPixel = cachedImage.isValid() ? getBytes (cachedImage, 0, 0) : Bytes { -1, -1, -1, -1 };
        ++performs;
    }

    bool wantsCachedImage() const override { return true; }
    bool wantsToDrawOnParent() const override { return onParent; }
    TypeName getType() const override { return "probe"; }

    const bool onParent;
    juce::Rectangle<int> ownSize, mainSize;
    bool ownIsMain = false;
    const juce::ImagePixelData* ownPixels = nullptr;
    const juce::ImagePixelData* mainPixels = nullptr;
    juce::Image::PixelFormat ownFormat = juce::Image::UnknownFormat;
    float probedScale = 0.0f;
    juce::Point<float> probedOrigin { -1.0f, -1.0f };
    Bytes firstPixel { -1, -1, -1, -1 };
    int performs = 0;
};

struct NoopPostAction : public DrawActions::PostActionBase
{
    void perform (Data&) override { ++performs; }
    std::atomic<int> performs { 0 };
};

// Notes the layer image's size and its pixel (x, y) as the post action sees it.
struct ProbePostAction : public DrawActions::PostActionBase
{
    ProbePostAction (int px = 0, int py = 0) : x (px), y (py) {}

    void perform (Data& data) override
    {
        size = { data.width, data.height };
        pixel = getBytes (data.image, x, y);
        ++performs;
    }

    const int x, y;
    juce::Rectangle<int> size;
    Bytes pixel { -1, -1, -1, -1 };
    int performs = 0;
};

struct TestPanel : public juce::Component, public DrawActions::Handler::Listener
{
    explicit TestPanel (DrawActions::Handler& h) : handler (h) {}

    void paint (juce::Graphics& g) override
    {
        ++paints;
        DrawActions::Handler::Iterator (&handler).render (g, this);
    }

    void newPaintActionsAvailable (int) override { ++notifications; }

    DrawActions::Handler& handler;
    int paints = 0;
    int notifications = 0;
};

struct ColourComponent : public juce::Component
{
    explicit ColourComponent (juce::Colour c) : colour (c) {}
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    const juce::Colour colour;
};

// Replays the handler's published list for the panel into a cleared ARGB
// image of the panel's size times scale, drawn with that scale.
inline juce::Image replay (DrawActions::Handler& handler, juce::Component& panel, float scale = 1.0f,
                           juce::Graphics** graphicsUsed = nullptr)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) panel.getWidth() * scale),
                       juce::roundToInt ((float) panel.getHeight() * scale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));

    if (graphicsUsed != nullptr)
        *graphicsUsed = &g;

    DrawActions::Handler::Iterator (&handler).render (g, &panel);
    return image;
}

// The published list, in order.
inline juce::Array<DrawActions::ActionBase*> publishedActions (DrawActions::Handler& handler)
{
    juce::Array<DrawActions::ActionBase*> list;
    DrawActions::Handler::Iterator it (&handler);

    while (auto a = it.getNextAction())
        list.add (a.get());

    return list;
}

} // namespace vantor::test
