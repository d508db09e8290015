#pragma once

// RLottieManager: the per-engine object that stands for the Lottie renderer
// (Debian's rlottie, linked into the engine). Lottie animations hold a weak
// reference to it and release their renderer handles only while it exists.
// Until init() is called its result is failed with "This Manager is not
// initialised. Call init() before using it"; the renderer is part of the
// plug-in, so init() always succeeds.
//
// VantorRLottieManager: the engine's manager, one per main controller,
// created on first use by MainController::getRLottieManager, which hands out
// weak references to it. It initialises itself when it is made.
//
// The four renderer calls that animations go through: createAnimation,
// destroyAnimation, getFrameRate and getNumFrames (RLottieAnimation.h).
//
// Threads: the message thread.

#include "frontend/controller/ControlledObject.h"

#include <juce_core/juce_core.h>

struct Lottie_Animation_S;

namespace vantor
{

class RLottieManager
{
public:
    RLottieManager();

    // Every weak reference to the manager reads empty from here on.
    virtual ~RLottieManager();

    // The folder the renderer's system files live in (the Windows system
    // folder; none elsewhere).
    virtual juce::File getSystemFolder() const = 0;

    // Makes the manager usable; always ok.
    juce::Result init();

    // Failed until init() was called.
    const juce::Result& getInitResult() const noexcept { return initResult; }

    using Handle = Lottie_Animation_S*;

    // A renderer handle for the Lottie JSON text, null when the renderer
    // does not accept it. The cache key is the decimal form of the text's
    // hash; the resource path is empty except on Windows ("D:\\").
    Handle createAnimation (const juce::String& json);
    void destroyAnimation (Handle h);

    // The composition's frame rate and frame count (end frame minus start
    // frame plus one); 0 for a null handle.
    double getFrameRate (Handle h) const;
    int getNumFrames (Handle h) const;

private:
    juce::Result initResult;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RLottieManager)
    JUCE_DECLARE_NON_COPYABLE (RLottieManager)
};

class VantorRLottieManager : public RLottieManager,
                             public ControlledObject
{
public:
    // Initialised at once.
    explicit VantorRLottieManager (MainController* mc);

    juce::File getSystemFolder() const override;
};

} // namespace vantor
