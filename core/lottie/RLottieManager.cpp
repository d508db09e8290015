#include "core/lottie/RLottieManager.h"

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

    if (length > 0 && length < (UINT) juce::numElementsInArray (buffer))
        return juce::File (juce::String (buffer));
#endif

    return {};
}

} // namespace vantor
