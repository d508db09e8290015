/*
 * Records drawing calls as reference-counted actions, publishes them as a list and replays that
 * list into a panel's graphics. Recording appends to the innermost open layer or to the pending
 * list; flushing swaps that list in under a spin lock and triggers an asynchronous call to the
 * listeners. A replay copies the published list first, then either performs each action directly
 * or composes them in an off-screen image. In the composed case an action is handed its scale,
 * origin and images before it performs, and layers pass these on to their children.
 */
#include "ui/drawing/DrawActions.h"

#include "core/compression/ValueTreeReader.h"
#include "docs/display/MarkdownRenderer.h"
#include "ui/drawing/ImagePostEffects.h"
#include "ui/infrastructure/messaging/WeakListenerList.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace vantor::DrawActions
{

bool ActionBase::TypeName::operator== (const TypeName& other) const noexcept
{
    // The hash rejects most mismatches cheaply but proves nothing alone: "Aa" and "BB" both hash
    // to 2112. Comparing the lengths before memcmp keeps it from reading past the shorter text.
    return hash == other.hash && length == other.length && std::memcmp (text, other.text, (size_t) length) == 0;
}

ActionBase::~ActionBase() = default;

void ActionBase::setCachedImage (const juce::Image& actionImage, const juce::Image& newMainImage)
{
    // Comparing images compares which pixel data they refer to, not the pixels themselves.
    if (cachedImage != actionImage)
        cachedImage = actionImage;

    if (mainImage != newMainImage)
        mainImage = newMainImage;
}

void ActionBase::setScaleFactor (float newScaleFactor)
{
    scaleFactor = newScaleFactor;
}

void ActionBase::setImageOrigin (juce::Point<float> newOrigin)
{
    imageOrigin = newOrigin;
}

//==============================================================================
ActionLayer::ActionLayer (bool shouldDrawOnParent) : drawOnParent (shouldDrawOnParent) {}

ActionLayer::~ActionLayer() = default;

void ActionLayer::performChildren (juce::Graphics& g)
{
    for (auto* a : actions)
        a->perform (g);

    // Post actions work on pixels, so without a valid image the children are still drawn but the
    // post actions are skipped.
    if (postActions.isEmpty() || ! cachedImage.isValid())
        return;

    int numStackEntries = 0;

    // Only the post actions that ask for stack data are counted, and the room is reserved before
    // the first of them runs.
    for (auto* p : postActions)
        if (p->needsStackData())
            ++numStackEntries;

    PostActionBase::Data data (dataStack, cachedImage, scaleFactor, imageOrigin);
    data.reserveStackEntries (numStackEntries);

    for (auto* p : postActions)
        p->perform (data);
}

void ActionLayer::perform (juce::Graphics& g)
{
    performChildren (g);
}

bool ActionLayer::wantsCachedImage() const
{
    // A layer without post actions needs an image only if something inside it does; the question
    // goes down through nested layers. Drawing on the parent does not by itself ask for one.
    if (! postActions.isEmpty())
        return true;

    for (auto* a : actions)
        if (a->wantsCachedImage())
            return true;

    return false;
}

void ActionLayer::setCachedImage (const juce::Image& actionImage, const juce::Image& newMainImage)
{
    ActionBase::setCachedImage (actionImage, newMainImage);

    // Null images travel down the same way, so the release after a replay reaches the images held
    // in nested layers too.
    for (auto* a : actions)
        a->setCachedImage (actionImage, actionImage);
}

void ActionLayer::setScaleFactor (float newScaleFactor)
{
    ActionBase::setScaleFactor (newScaleFactor);

    for (auto* a : actions)
        a->setScaleFactor (newScaleFactor);
}

void ActionLayer::setImageOrigin (juce::Point<float> newOrigin)
{
    ActionBase::setImageOrigin (newOrigin);

    for (auto* a : actions)
        a->setImageOrigin (newOrigin);
}

void ActionLayer::addDrawAction (ActionBase::Ptr action)
{
    if (action != nullptr)
        actions.add (action);
}

void ActionLayer::addPostAction (PostActionBase::Ptr action)
{
    if (action != nullptr)
        postActions.add (action);
}

//==============================================================================
namespace
{
float limitAlpha (float alpha) noexcept
{
    // Written as a negated comparison so that NaN, which fails every comparison, ends up as 0 as
    // well.
    if (! (alpha >= 0.0f))
        return 0.0f;

    return alpha > 1.0f ? 1.0f : alpha;
}
} // namespace

// Passing true makes the replay hand this layer main itself instead of a cleared image, so what
// was drawn before is there to blend onto.
BlendingLayer::BlendingLayer (int mode, float newAlpha)
    : ActionLayer (true), alpha (limitAlpha (newAlpha)), blendMode (mode)
{
}

void BlendingLayer::perform (juce::Graphics&)
{
    // The copy shares the pixels and keeps hold of the background while cachedImage is pointed at
    // the layer's own image below.
    auto background = cachedImage;

    if (! background.isValid())
        return;

    auto layerImage = createBoundedImage (juce::Image::ARGB, background.getWidth(), background.getHeight());

    if (! layerImage.isValid())
        return;

    // Has to come before the children perform: it gives them the new image, and the post actions
    // in performChildren work on cachedImage, which must be the layer's pixels and not the
    // background's.
    ActionLayer::setCachedImage (layerImage, background);

    {
        juce::Graphics g (layerImage);
        // A graphics on a new image starts at pixel (0, 0) and scale 1, while the children draw in
        // panel coordinates. With origin (10, 20) and scale 2, panel point (15, 30) lands on pixel
        // (10, 20).
        g.addTransform (getImageTransform());
        performChildren (g);
    }

    blendImages (background, layerImage, blendMode, alpha, {});

    // The children keep no image of the layer's after the replay.
    ActionLayer::setCachedImage (background, background);
}

//==============================================================================
juce::Image createBoundedImage (juce::Image::PixelFormat format, int width, int height)
{
    // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the bound.
    if (width <= 0 || height <= 0 || (juce::int64) width * height > maxComposedPixels)
        return {};

    juce::Image image (format, width, height, true, juce::NativeImageType());
    // Opened only to find out whether the image really has pixels; a valid image object alone does
    // not tell.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    return pixels.data != nullptr ? image : juce::Image();
}

Handler::Handler() = default;

Handler::~Handler()
{
    // A pending update must not reach a handler that is being destroyed, and weak references to it
    // have to turn null before its members go.
    cancelPendingUpdate();
    masterReference.clear();

    nextActions.clear();
    currentActions.clear();
    layerStack.clear();
}

void Handler::setErrorReporter (std::function<void (const juce::String&)> reporter)
{
    errorReporter = std::move (reporter);
}

void Handler::reportRefusedImage (juce::int64 width, juce::int64 height)
{
    // The flag is set even when there is no reporter, so a reporter that arrives after the first
    // refusal is never called.
    if (std::exchange (refusalReported, true) || ! errorReporter)
        return;

    errorReporter ("Layer image of " + juce::String (width) + " x " + juce::String (height)
                   + " pixels refused: an image of the panel's replay has at most " + juce::String (maxComposedPixels)
                   + " pixels");
}

void Handler::addDrawAction (ActionBase::Ptr action)
{
    if (action == nullptr)
        return;

    if (! layerStack.isEmpty() && layerStack.getLast() != nullptr)
        layerStack.getLast()->addDrawAction (action);
    else
        nextActions.add (action);
}

void Handler::beginLayer (bool drawOnParent)
{
    ActionLayer::Ptr layer (new ActionLayer (drawOnParent));
    // Attached before it is pushed: once on the stack it would be the innermost layer and would be
    // added to itself, a reference cycle that never frees it.
    addDrawAction (layer.get());
    layerStack.add (layer);
}

bool Handler::beginBlendLayer (const juce::Identifier& blendMode, float alpha)
{
    const int index = getImageBlendModeIndex (blendMode);

    // Nothing was opened here, so a caller that gets false must not call endLayer for it; that
    // would close the enclosing layer instead.
    if (index < 0)
        return false;

    ActionLayer::Ptr layer (new BlendingLayer (index, alpha));
    addDrawAction (layer.get());
    layerStack.add (layer);
    return true;
}

void Handler::endLayer()
{
    // Only the recording position goes back; the layer lives on through the list or layer it was
    // added to.
    if (! layerStack.isEmpty())
        layerStack.remove (layerStack.size() - 1);
}

ActionLayer* Handler::getCurrentLayer() const
{
    return layerStack.getLast().get();
}

void Handler::flushDrawActions()
{
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        // The swap exchanges the two arrays' storage without copying actions, so the lock is held
        // only briefly.
        currentActions.swapWith (nextActions);
        numPublished.store (currentActions.size(), std::memory_order_relaxed);
    }

    // The previous published list: snapshots that still hold its actions
    // keep them; the rest go here, outside the lock.
    nextActions.clear();
    // A layer left open is already in the published list; dropping it from the stack makes the
    // next recording start at the top level.
    layerStack.clear();
    recordedShift = 0.0f;

    // Several flushes before the message thread gets round to it lead to a single call of the
    // listeners.
    triggerAsyncUpdate();
}

void Handler::clearRecording()
{
    nextActions.clear();
    recordedShift = 0.0f;
}

float Handler::addRecordedShift (float length) noexcept
{
    // Lengths count without their sign, so 3 and then -4 give 7 and the sum never shrinks. A
    // length that is infinite or NaN counts as the largest float, which keeps NaN out of the sum.
    recordedShift += std::isfinite (length) ? std::abs (length) : std::numeric_limits<float>::max();
    return recordedShift;
}

void Handler::addDrawActionListener (Listener* listener)
{
    addWeakListenerOnce (listeners, listener);
}

void Handler::removeDrawActionListener (Listener* listener)
{
    removeWeakListener (listeners, listener);
}

void Handler::handleAsyncUpdate()
{
    // Iterates over a copy, so a listener may add or remove listeners from within its callback.
    const auto toCall = listeners;

    for (const auto& l : toCall)
        if (auto* listener = l.get())
            listener->newPaintActionsAvailable (0);
}

juce::Rectangle<int> Handler::getGlobalArea (juce::Rectangle<int> area) const noexcept
{
    // Everything in physical pixels: the top-level height as well, so the
    // result holds at any scale. The scaled area is the smallest whole-pixel
    // rectangle around it, worked out in doubles (a script's area may be any
    // int) and taken within the int range.
    const double f = scaleFactor;
    // With scale 1.5, a top-level height of 100 and the panel 20 below its top (lastArea y is
    // -30), the area (1, 1, 3, 3) spans 1 to 6 in physical pixels, so its height is 5. Its y from
    // the bottom is 150 - 30 - 5 - 1 = 114.
    const double x = area.getX(), y = area.getY();
    const double left = std::floor (x * f), top = std::floor (y * f);
    const double w = std::ceil ((x + area.getWidth()) * f) - left, h = std::ceil ((y + area.getHeight()) * f) - top;
    const double physicalHeight = std::trunc (topLevelHeight * f);

    auto toInt = [] (double v)
    {
        return ValueTreeReader::clampToInt (v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0);
    };

    return { toInt (left - lastArea.getX()), toInt (physicalHeight + lastArea.getY() - h - top), toInt (w), toInt (h) };
}

//==============================================================================
Handler::Iterator::Iterator (Handler* h) : handler (h)
{
    if (handler == nullptr)
        return;

    // Room is made before the lock is taken, so the copy under it allocates only if a longer list
    // was published in between.
    actions.ensureStorageAllocated (handler->getNumPublishedActions());

    const juce::SpinLock::ScopedLockType sl (handler->lock);
    actions.addArray (handler->currentActions);
}

ActionBase::Ptr Handler::Iterator::getNextAction()
{
    if (index < actions.size())
        return actions[index++];

    return nullptr;
}

void Handler::Iterator::render (juce::Graphics& g, juce::Component* panel)
{
    // The snapshot of the parent taken in renderComposed paints this panel again; returning here
    // ends that recursion and keeps the panel's own actions out of the snapshot.
    if (handler == nullptr || handler->renderingSnapshot || actions.isEmpty())
        return;

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (panel != nullptr)
    {
        auto* topLevel = panel->getTopLevelComponent();
        // The top-level origin seen from the panel, hence the negated position that getGlobalArea
        // subtracts from x and adds to y.
        const auto area = panel->getLocalArea (topLevel, juce::Rectangle<int> (panel->getWidth(), panel->getHeight()));

        handler->lastArea = area * scale;
        handler->topLevelWidth = topLevel->getWidth();
        handler->topLevelHeight = topLevel->getHeight();
        handler->scaleFactor = scale;
    }

    bool anyWantsImage = false;

    for (auto* a : actions)
        anyWantsImage = anyWantsImage || a->wantsCachedImage();

    // Without a request for pixels the actions draw straight into g at its own resolution, and no
    // off-screen image is made.
    if (! anyWantsImage || panel == nullptr)
    {
        for (auto* a : actions)
            a->perform (g);

        return;
    }

    renderComposed (g, *panel, scale);
}

void Handler::Iterator::renderComposed (juce::Graphics& g, juce::Component& panel, float scale)
{
    const float drawScale = juce::jmin (scale, 4.0f);

    // Only what can be seen is composed.
    const auto visible = g.getClipBounds().getIntersection (panel.getLocalBounds());

    if (visible.isEmpty())
        return;

    // The pixels of the visible part, counted before an image is asked for
    // (a panel's side may be any int).
    const auto pixelWidth = (juce::int64) std::ceil ((double) visible.getWidth() * drawScale);
    // Rounded up so that a partly covered pixel is kept: 333 points at scale 1.5 are 499.5 and
    // take 500 pixels.
    const auto pixelHeight = (juce::int64) std::ceil ((double) visible.getHeight() * drawScale);

    if (pixelWidth * pixelHeight > maxComposedPixels)
    {
        handler->reportRefusedImage (pixelWidth, pixelHeight);
        return;
    }

    bool anyOnParent = false;

    for (auto* a : actions)
        anyOnParent = anyOnParent || a->wantsToDrawOnParent();

    juce::Image main;
    auto* parent = panel.getParentComponent();

    // An opaque panel hides what lies behind it, so the costly snapshot is taken only when the
    // panel is not opaque and some action draws on the parent.
    if (! panel.isOpaque() && parent != nullptr && anyOnParent)
    {
        const bool wasRendering = handler->renderingSnapshot;
        handler->renderingSnapshot = true;
        // The visible part is in panel coordinates; adding the panel's position turns it into the
        // parent's.
        main = parent->createComponentSnapshot (visible + panel.getPosition(), true, drawScale);
        handler->renderingSnapshot = wasRendering;

        if (main.isValid() && main.getFormat() != juce::Image::ARGB)
            main = main.convertedToFormat (juce::Image::ARGB);

        if (main.isValid() && juce::Image::BitmapData (main, juce::Image::BitmapData::readOnly).data == nullptr)
            main = {};
    }
    else
    {
        main = createBoundedImage (juce::Image::ARGB, (int) pixelWidth, (int) pixelHeight);
    }

    if (! main.isValid() || main.getWidth() <= 0 || main.getHeight() <= 0)
    {
        handler->reportRefusedImage (pixelWidth, pixelHeight);
        return;
    }

    const auto origin = visible.getPosition().toFloat();
    const auto drawTransform = juce::AffineTransform::translation (-origin.x, -origin.y).scaled (drawScale);

    {
        juce::Graphics g2 (main);
        g2.addTransform (drawTransform);

        // Images of the actions' own are laid over main pixel for pixel.
        juce::Graphics composer (main);

        for (auto* a : actions)
        {
            if (! a->wantsCachedImage())
            {
                a->perform (g2);
                continue;
            }

            const bool onParent = a->wantsToDrawOnParent();
            // When drawing on the parent, image refers to main's own pixels, so what the action
            // draws lands in main at once.
            auto image = onParent ? main : createBoundedImage (main.getFormat(), main.getWidth(), main.getHeight());

            if (! image.isValid())
            {
                handler->reportRefusedImage (main.getWidth(), main.getHeight());
                continue;
            }

            {
                juce::Graphics g3 (image);
                g3.addTransform (drawTransform);
                // The scale the action is drawn with (at most 4, like
                // everything else in main), so that layers, blending layers
                // and post actions that scale by it line up.
                a->setScaleFactor (drawScale);
                // Scale, origin and images all have to be set before perform, since layers read
                // them while drawing.
                a->setImageOrigin (origin);
                a->setCachedImage (image, main);
                a->perform (g3);
            }

            // The action keeps no image after its replay: a list of many
            // layers holds one at a time.
            a->setCachedImage ({}, {});

            // An action on the parent is already in main and would be drawn twice. Actions
            // performed on g2 may have narrowed its clip; once that is empty, the layer is left
            // out too.
            if (! onParent && ! g2.isClipEmpty())
                composer.drawImageAt (image, 0, 0);
        }
    }

    // Undoes the move and the scale together: with origin (10, 20) and scale 2, pixel (10, 20) of
    // main goes back to panel point (15, 30).
    if (! g.isClipEmpty())
        g.drawImageTransformed (main, drawTransform.inverted());
}

//==============================================================================
MarkdownAction::MarkdownAction (const StringWidthFunction& widthFunction)
    : renderer (std::make_unique<MarkdownRenderer> ("", widthFunction))
{
    renderer->setCreatesComponents (false);
}

MarkdownAction::~MarkdownAction() = default;

void MarkdownAction::perform (juce::Graphics& g)
{
    const juce::ScopedLock sl (lock);
    const auto bounds = area;
    renderer->draw (g, bounds);
}

//==============================================================================
juce::Image createMissingImage (int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};

    juce::Image image (juce::Image::ARGB, width, height, true, juce::NativeImageType());
    juce::Graphics g (image);

    g.fillAll (juce::Colour (0xff808080));
    g.setColour (juce::Colour (0xff000000));
    g.drawRect (image.getBounds(), 1);
    g.setFont (juce::Font (14.0f));
    // The text stays inside the border; for a side of 1 pixel the inner size would be -1 and is
    // taken as 0.
    g.drawText ("Missing", juce::Rectangle<int> (1, 1, juce::jmax (0, width - 2), juce::jmax (0, height - 2)),
                juce::Justification::centred, true);

    return image;
}

} // namespace vantor::DrawActions
