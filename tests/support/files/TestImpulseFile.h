#pragma once

// The impulse file of the convolution reverb's test preset
// (tools/data/effects/test-fx-convolution.json names "{AUDIO_FILES}ir.wav"): 0.5 s
// of decaying stereo noise at 44.1 kHz, written as 32-bit float samples
// into the product's "AudioFiles" folder of the test's home.

#include "core/files/FrontendHandler.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace vantor::test
{

// Writes the file (replacing an older one) and returns its samples; an
// empty buffer when it could not be written.
inline juce::AudioSampleBuffer writeTestImpulseFile()
{
    constexpr int length = 22050;
    juce::AudioSampleBuffer ir (2, length);
    juce::Random r (7);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            ir.setSample (c, i, (r.nextFloat() * 2.0f - 1.0f) * std::exp (-5.0f * (float) i / (float) length));

    const auto file = FrontendHandler::getAudioFilesFolder().getChildFile ("ir.wav");
    file.deleteFile();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 32, {}, 0));

    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (ir, 0, length))
        return {};

    return ir;
}

} // namespace vantor::test
