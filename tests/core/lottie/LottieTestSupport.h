#pragma once

// The Lottie tests' fixture: a manager that stands for the renderer without a
// main controller, and the test animation of our own
// (tests/core/lottie/data/moving-square.json: 100 x 100, 30 fps, an orange
// square moving from left to right over frames 0 ... 9) as JSON and in the
// compressed Base64 form.

#include "core/compression/ZCompressor.h"
#include "core/lottie/RLottieAnimation.h"

namespace vantor::test
{

struct TestLottieManager : public RLottieManager
{
    TestLottieManager() { init(); }
    juce::File getSystemFolder() const override { return {}; }
};

inline juce::File lottieTestFolder()
{
    return juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/core/lottie");
}

inline juce::String movingSquareJson()
{
    return lottieTestFolder().getChildFile ("data/moving-square.json").loadFileAsString();
}

// JSON compressed with zstd (no dictionary) and written as Base64.
inline juce::String compressAnimationText (const juce::String& json)
{
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;
    juce::MemoryBlock compressed;
    compressor.compress (json, compressed);
    return compressed.toBase64Encoding();
}

} // namespace vantor::test
