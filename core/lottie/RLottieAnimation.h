#pragma once

// Lottie animations (vector animations stored as JSON) rendered by the
// manager's renderer (RLottieManager.h).
//
// - RLottieAnimation: one loaded animation with a canvas image that holds
//   the current frame, drawn into a juce::Graphics on demand. Its data is
//   plain Lottie JSON (text starting with "{") or that JSON compressed with
//   zstd (no dictionary) and written as juce::MemoryBlock's Base64 text
//   (decodeAnimationData). A frame is rasterised once per change of the
//   current frame (or of the canvas); render() draws the cached canvas
//   otherwise. The current frame runs 0 ... frame count (scripts read the
//   frame count itself as a frame); the last frame drawn for it is frame
//   count - 1. A new canvas (setSize, setScaleFactor) is rendered at the
//   next render(), so a resized animation is never blank. The animation
//   releases its renderer handle only while the manager still exists.
// - RLottieComponent: an opaque component that shows an animation at twice
//   its size and plays it with its own timer (1000 / frame rate ms,
//   truncated), looping over frames 0 ... frame count - 1.
//
// Threads: the message thread (loading, sizing, painting and the timer).

#include "core/lottie/RLottieManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{

class RLottieAnimation
{
public:
    RLottieAnimation (RLottieManager* manager, const juce::String& data);
    ~RLottieAnimation();

    // JSON unchanged; Base64 of zstd-compressed JSON expanded (empty when the
    // expansion fails); any other text unchanged, also Base64 whose stated
    // byte count its characters cannot hold (checked before decoding).
    static juce::String decodeAnimationData (const juce::String& data);

    // True when the animation loaded and has a canvas.
    bool isValid() const noexcept { return animation != nullptr && canvas.isValid(); }
    bool hasAnimation() const noexcept { return animation != nullptr; }

    // The size in component units; the canvas is that size times the scale
    // factor in pixels (none for 0 x 0 or a scale that is not finite), each
    // side at most maxCanvasSide (a script's size or scale never makes a
    // canvas no screen shows).
    void setSize (int width, int height);
    void setScaleFactor (float factor);
    float getScaleFactor() const noexcept { return scaleFactor; }

    // Clamped to 0 ... frame count.
    void setFrame (int frame);

    // Renders the current frame into the canvas when it changed, then draws
    // the canvas: scaled by 1 / scale factor, or at `position` when the
    // scale factor is 1.
    void render (juce::Graphics& g, juce::Point<float> position);

    static constexpr int maxCanvasSide = 8192;

    int getCurrentFrame() const noexcept { return currentFrame; }
    int getNumFrames() const noexcept { return numFrames; }
    double getFrameRate() const noexcept { return frameRate; }

    const juce::Image& getCanvas() const noexcept { return canvas; }

    // How often a frame was rasterised.
    int getNumRenderedFrames() const noexcept { return numRenderedFrames; }

private:
    int width = 0, height = 0;
    float scaleFactor = 1.0f;
    int lastRenderedFrame = -1;
    int currentFrame = 0;
    int numFrames = 0;
    double frameRate = 0.0;
    juce::Image canvas;
    RLottieManager::Handle animation = nullptr;
    juce::WeakReference<RLottieManager> manager;
    int numRenderedFrames = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RLottieAnimation)
    JUCE_DECLARE_NON_COPYABLE (RLottieAnimation)
};

class RLottieComponent : public juce::Component,
                         private juce::Timer
{
public:
    explicit RLottieComponent (RLottieManager* manager);
    ~RLottieComponent() override;

    // Replaces the animation (shown at scale 2) and goes back to frame 0.
    void loadAnimation (const juce::String& data);

    // Starts the frame timer when the animation has a frame rate above 0.
    void play();
    void stop();
    bool isPlaying() const { return isTimerRunning(); }

    double getCurrentFrameNormalised() const;
    void setFrameNormalised (double normalisedPosition);

    int getCurrentFrame() const noexcept { return currentFrame; }
    RLottieAnimation* getAnimation() const noexcept { return animation.get(); }

    // The timer's interval (0 while stopped).
    int getFrameInterval() const { return isTimerRunning() ? getTimerInterval() : 0; }

    // One step of the frame timer.
    void timerCallback() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Colour backgroundColour { 0xff000000 };

private:
    int currentFrame = 0;
    std::unique_ptr<RLottieAnimation> animation;
    juce::WeakReference<RLottieManager> manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RLottieComponent)
};

} // namespace vantor
