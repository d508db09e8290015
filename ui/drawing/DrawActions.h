#pragma once

// The draw-action machinery of script drawing. A paint routine never draws
// into a window: each drawing call records one action in a Handler; when the
// routine ends, flushDrawActions publishes the recorded list in one step and
// the listeners (the panel) are told, once per burst, on the message thread;
// the panel's paint replays the published list through an Iterator, straight
// into its juce::Graphics, or, when an action wants pixels of its own,
// composed off-screen at the physical pixel scale (on a snapshot of the
// parent when an action draws on its parent) and drawn back.
//
//   ActionBase       one recorded step (reference-counted; type name with a
//                    hash h = 31 h + c over its characters).
//   ActionLayer      a group drawn as a unit into the image the replay hands
//                    it, then changed by its post actions (PostActionBase.h).
//                    Holds its children and post actions by reference count:
//                    an action may sit in a layer and elsewhere at once.
//   BlendingLayer    a layer drawn into an image of its own and blended onto
//                    the image beneath it with a blend mode and an alpha
//                    (taken within 0 .. 1).
//   MarkdownAction   a markdown page drawn into its text bounds by a
//                    renderer of its own; its owner (a script's markdown
//                    object) changes text, style and bounds under the
//                    action's lock, which the replay takes too.
//   Handler          records (nextActions, the open layers), publishes
//                    (currentActions) and notifies; holds the process-wide
//                    noise-map cache.
//   Handler::Iterator  a snapshot of the published list and its replay.
//   createMissingImage the grey placeholder of an image that is not found.
//
// Composing: the replay's image ("main") covers the part of the panel that
// can be seen (the clip of the graphics it is given, within the panel: a
// long list in a viewport shows a small part of itself) at the scale
// d = min (s, 4), s the physical scale of that graphics; drawing into it is
// moved by the visible part's origin and scaled by d, and it is drawn back
// at the inverse of that. An action that wants an image of its own gets a
// cleared one of main's size (or main itself when it draws on the parent),
// drawn the same way, and is told d as its scale factor and that origin as
// its image origin, so a layer holds its content at physical resolution and
// what works on its pixels finds the panel's points on them; the layer
// image is then laid over main pixel for pixel and let go of (an action
// keeps no image after its replay). Main is always ARGB (a parent snapshot
// of an opaque parent, which JUCE makes RGB, is converted).
//
// The images are bounded: one of more than maxComposedPixels pixels, or one
// whose pixels cannot be had, is refused: the replay then draws nothing of
// the actions that needed it (nothing at all without main) and tells the
// handler's error reporter, once in the handler's life, never writing into
// an image without pixels.
//
// Threads: recording (addDrawAction, layers, flushDrawActions,
// clearRecording) belongs to the one thread that runs the owner's paint
// routine (message, loading or script thread). The replay, the listener
// calls, listener registration and the getters of the last replay's area and
// scale belong to the message thread. The handler's spin lock (juce::SpinLock:
// 20 immediate retries, then retries that yield the processor) guards only
// the swap of the published list and its copy into a snapshot; actions count
// their references atomically, so a snapshot keeps a replaced list's actions
// alive until the replay ends, and the last release deletes an action on
// whichever thread it happens.

#include "ui/drawing/ImageBlendModes.h"
#include "ui/drawing/NoiseMapManager.h"
#include "ui/drawing/PostActionBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vantor
{
class MarkdownRenderer;
}

namespace vantor::DrawActions
{

class ActionBase : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ActionBase>;

    // An action's type name: its characters, their count and their hash
    // (h = h x 31 + c from 0, wrapping at 32 bits).
    struct TypeName
    {
        template <size_t N>
        constexpr TypeName (const char (&name)[N]) noexcept : text (name), length ((int) N - 1), hash (hashOf (name, (int) N - 1))
        {
        }

        static constexpr juce::uint32 hashOf (const char* s, int n) noexcept
        {
            juce::uint32 h = 0;

            for (int i = 0; i < n; ++i)
                h = h * 31u + (juce::uint32) (unsigned char) s[i];

            return h;
        }

        bool operator== (const TypeName& other) const noexcept;
        bool operator!= (const TypeName& other) const noexcept { return ! (*this == other); }

        juce::String toString() const { return juce::String (text, (size_t) length); }

        const char* text;
        int length;
        juce::uint32 hash;
    };

    ActionBase() = default;
    ~ActionBase() override;

    virtual void perform (juce::Graphics& g) = 0;

    // True asks the replay for an image of the action's own (or main, when
    // it draws on the parent) instead of the panel's graphics.
    virtual bool wantsCachedImage() const { return false; }

    // True: the action draws straight into main (which may hold what lies
    // behind the panel) rather than into an image of its own.
    virtual bool wantsToDrawOnParent() const { return false; }

    virtual TypeName getType() const = 0;

    virtual void setCachedImage (const juce::Image& actionImage, const juce::Image& mainImage);
    virtual void setScaleFactor (float newScaleFactor);

    // The panel point drawn at the top-left pixel of the images (the origin
    // of the visible part; (0, 0) until a replay tells another).
    virtual void setImageOrigin (juce::Point<float> newOrigin);

    const juce::Image& getCachedImage() const noexcept { return cachedImage; }
    const juce::Image& getMainImage() const noexcept { return mainImage; }
    float getScaleFactor() const noexcept { return scaleFactor; }
    juce::Point<float> getImageOrigin() const noexcept { return imageOrigin; }

    // From the panel's coordinates to the pixels of the images: moved by the
    // image origin, then scaled by the scale factor.
    juce::AffineTransform getImageTransform() const noexcept
    {
        return juce::AffineTransform::translation (-imageOrigin.x, -imageOrigin.y).scaled (scaleFactor);
    }

protected:
    juce::Image cachedImage;
    juce::Image mainImage;
    float scaleFactor = 1.0f;
    juce::Point<float> imageOrigin;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ActionBase)
    JUCE_DECLARE_NON_COPYABLE (ActionBase)
};

class ActionLayer : public ActionBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ActionLayer>;

    explicit ActionLayer (bool drawOnParent);
    ~ActionLayer() override;

    // The children in order, then the post actions on the layer's image.
    void perform (juce::Graphics& g) override;

    bool wantsCachedImage() const override;
    bool wantsToDrawOnParent() const override { return drawOnParent; }
    TypeName getType() const override { return "layer"; }

    // Stores both images and gives every child the layer's image as both its
    // own and its main image.
    void setCachedImage (const juce::Image& actionImage, const juce::Image& mainImage) override;
    void setScaleFactor (float newScaleFactor) override;
    void setImageOrigin (juce::Point<float> newOrigin) override;

    void addDrawAction (ActionBase::Ptr action);
    void addPostAction (PostActionBase::Ptr action);

    int getNumDrawActions() const noexcept { return actions.size(); }
    ActionBase* getDrawAction (int index) const noexcept { return actions[index].get(); }
    int getNumPostActions() const noexcept { return postActions.size(); }
    PostActionBase* getPostAction (int index) const noexcept { return postActions[index].get(); }

protected:
    void performChildren (juce::Graphics& g);

    const bool drawOnParent;
    juce::ReferenceCountedArray<ActionBase> actions;
    juce::ReferenceCountedArray<PostActionBase> postActions;
    DataStack dataStack;
};

class BlendingLayer : public ActionLayer
{
public:
    // The mode is an index of getImageBlendModeNames(); the alpha is taken
    // within 0 .. 1 (one that is no number as 0).
    BlendingLayer (int blendMode, float alpha);

    // Draws nothing into g: the children (and post actions) draw into a new
    // cleared layer image of the background's size, which is then blended
    // onto the background (the image the replay handed the layer) and let
    // go of. Nothing when its pixels cannot be had.
    void perform (juce::Graphics& g) override;

    bool wantsCachedImage() const override { return true; }
    TypeName getType() const override { return "blendLayer"; }

    int getBlendMode() const noexcept { return blendMode; }
    float getAlpha() const noexcept { return alpha; }
private:
    const float alpha;
    const int blendMode;
};

// A markdown page: the renderer (made with an empty text, the width
// function its creator passes and no layout cache) draws into the area
// when the action is replayed, both read under the lock at that moment, so
// a recorded list draws the text, style and bounds of its replay. The
// renderer makes no child components (MarkdownParser::
// setCreatesComponents): it draws into pictures, and a layout under the
// lock never waits for the message thread. Whoever changes the renderer or
// the area holds the lock (a juce::CriticalSection) while doing so.
class MarkdownAction : public ActionBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MarkdownAction>;
    using StringWidthFunction = std::function<float (const juce::Font&, const juce::String&)>;

    explicit MarkdownAction (const StringWidthFunction& widthFunction = {});
    ~MarkdownAction() override;

    void perform (juce::Graphics& g) override;
    TypeName getType() const override { return "renderMarkdown"; }

    juce::CriticalSection lock;

    // Only with the lock held.
    MarkdownRenderer& getRenderer() noexcept { return *renderer; }
    juce::Rectangle<float> area;

private:
    std::unique_ptr<MarkdownRenderer> renderer;
};

// The most pixels an image of the replay may have: the visible part of a
// panel on an 8K display (7680 x 4320) at physical resolution.
constexpr juce::int64 maxComposedPixels = (juce::int64) 1 << 25;

// A cleared image of that size and format, or a null image when it would
// pass maxComposedPixels or its pixels cannot be had (JUCE then makes an
// image without pixels, which a graphics would write into).
juce::Image createBoundedImage (juce::Image::PixelFormat format, int width, int height);

class Handler : public juce::AsyncUpdater
{
public:
    struct Listener
    {
        virtual ~Listener() = default;

        // A new list was published (the argument is 0).
        virtual void newPaintActionsAvailable (int unused) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    class Iterator
    {
    public:
        // Takes a snapshot of the published list; a null handler gives an
        // empty one.
        explicit Iterator (Handler* handler);

        // The next action (one more reference) or null at the end.
        ActionBase::Ptr getNextAction();

        // Replays the snapshot into g for the panel (message thread); nothing
        // while the handler takes a snapshot of the panel's parent. Without a
        // panel every action draws straight into g.
        void render (juce::Graphics& g, juce::Component* panel);

    private:
        void renderComposed (juce::Graphics& g, juce::Component& panel, float scale);

        Handler* handler;
        int index = 0;
        juce::ReferenceCountedArray<ActionBase> actions;
    };

    Handler();
    ~Handler() override;

    // Told the first time a replay refuses an image (message thread): the
    // text names the size and the bound. Set before the first replay.
    void setErrorReporter (std::function<void (const juce::String&)> reporter);

    // Appends to the innermost open layer, or to the recorded list.
    void addDrawAction (ActionBase::Ptr action);

    // Opens a layer (a child of the innermost open layer, if any).
    void beginLayer (bool drawOnParent);

    // Opens a blending layer; a name that is no blend mode records nothing
    // and gives false.
    bool beginBlendLayer (const juce::Identifier& blendMode, float alpha);

    // Closes the innermost open layer; nothing when none is open.
    void endLayer();

    // The innermost open layer or null; post-effect calls attach to it.
    ActionLayer* getCurrentLayer() const;

    // How many layers are open for recording.
    int getNumOpenLayers() const noexcept { return layerStack.size(); }

    // Publishes the recording in one step, closes the open layers and tells
    // the listeners later on the message thread.
    void flushDrawActions();

    // Releases the recorded list.
    void clearRecording();

    // The lengths of the shifts of the transforms recorded since the last
    // flush (or clearing), summed: a replay moves no point further than
    // that from where it was drawn, as long as every transform recorded
    // keeps lengths (a rotation, a flip). Adds one and answers the sum.
    float addRecordedShift (float length) noexcept;

    // Listeners are held weakly: one that is deleted is skipped from then on.
    void addDrawActionListener (Listener* listener);
    void removeDrawActionListener (Listener* listener);

    void handleAsyncUpdate() override;

    // What the last replay found (message thread): the panel's area in the
    // top-level component's coordinates (origin at the negated panel
    // position) times the scale, the top-level size and the physical scale.
    juce::Rectangle<int> getLastArea() const noexcept { return lastArea; }
    float getScaleFactor() const noexcept { return scaleFactor; }
    int getTopLevelWidth() const noexcept { return topLevelWidth; }
    int getTopLevelHeight() const noexcept { return topLevelHeight; }

    // A rectangle of the panel in the top-level window's physical pixels
    // with the origin at the bottom (as OpenGL takes them): scaled by the
    // last scale, x moved by the panel's position, y counted up from the
    // window's bottom edge. Any rectangle is taken: the result is kept
    // within the int range.
    juce::Rectangle<int> getGlobalArea (juce::Rectangle<int> area) const noexcept;

    bool isRenderingSnapshot() const noexcept { return renderingSnapshot; }

    NoiseMapManager& getNoiseMapManager() noexcept { return *noiseMaps; }

    // The number of actions in the published list (any thread).
    int getNumPublishedActions() const noexcept { return numPublished.load (std::memory_order_relaxed); }

private:
    // A replay refused an image of that size (once, see setErrorReporter).
    void reportRefusedImage (juce::int64 width, juce::int64 height);

    bool renderingSnapshot = false;
    bool refusalReported = false;
    float recordedShift = 0.0f;
    std::function<void (const juce::String&)> errorReporter;
    juce::SharedResourcePointer<NoiseMapManager> noiseMaps;

    juce::Rectangle<int> lastArea;
    int topLevelWidth = 0;
    int topLevelHeight = 0;
    float scaleFactor = 1.0f;

    juce::Array<juce::WeakReference<Listener>> listeners;

    juce::SpinLock lock;
    juce::ReferenceCountedArray<ActionLayer> layerStack;
    juce::ReferenceCountedArray<ActionBase> currentActions;
    juce::ReferenceCountedArray<ActionBase> nextActions;
    std::atomic<int> numPublished { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (Handler)
    JUCE_DECLARE_NON_COPYABLE (Handler)
};

// A grey (0xff808080) image with a one-pixel black border and the word
// "Missing" centred in black (default typeface, height 14, shortened with an
// ellipsis when it does not fit). A side of 0 or less gives a null image.
juce::Image createMissingImage (int width, int height);

} // namespace vantor::DrawActions
