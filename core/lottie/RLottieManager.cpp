/*
 * Wraps the renderer's C calls behind handles that may be null: a null handle is ignored on
 * destruction and reads as 0 frames and rate 0. The init result starts as failed and turns ok in
 * init(), which the derived manager calls from its constructor.
 */
#include "core/lottie/RLottieManager.h"

#include <rlottie_capi.h>

#include <limits>

#if JUCE_WINDOWS
 #include <windows.h>
#endif

namespace vantor
{

RLottieManager::RLottieManager()
    : initResult (juce::Result::fail ("This Manager is not initialised. Call init() before using it"))
{
}

RLottieManager::~RLottieManager()
{
    masterReference.clear();
}

juce::Result RLottieManager::init()
{
    initResult = juce::Result::ok();
    return initResult;
}

RLottieManager::Handle RLottieManager::createAnimation (const juce::String& json)
{
   #if JUCE_WINDOWS
    const char* resourcePath = "D:\\";
   #else
    const char* resourcePath = "";
   #endif

    // A named local, so that its UTF-8 pointer stays valid during the call below.
    const auto key = juce::String (json.hashCode());
    return lottie_animation_from_data (json.toRawUTF8(), key.toRawUTF8(), resourcePath);
}

void RLottieManager::destroyAnimation (Handle h)
{
    if (h != nullptr)
        lottie_animation_destroy (h);
}

double RLottieManager::getFrameRate (Handle h) const
{
    return h != nullptr ? lottie_animation_get_framerate (h) : 0.0;
}

int RLottieManager::getNumFrames (Handle h) const
{
    if (h == nullptr)
        return 0;

    // Limited before the cast, since a count above 2147483647 would not fit an int.
    return (int) juce::jmin ((size_t) std::numeric_limits<int>::max(), lottie_animation_get_totalframe (h));
}

VantorRLottieManager::VantorRLottieManager (MainController* mc)
    : ControlledObject (mc)
{
    init();
}

juce::File VantorRLottieManager::getSystemFolder() const
{
#if JUCE_WINDOWS
    wchar_t buffer[2048] = {};
    const auto length = GetSystemDirectoryW (buffer, (UINT) juce::numElementsInArray (buffer));

    // 0 means failure, and a buffer too small returns the size needed, so only a length below the
    // buffer's size is a path.
    if (length > 0 && length < (UINT) juce::numElementsInArray (buffer))
        return juce::File (juce::String (buffer));
#endif

    return {};
}

} // namespace vantor
