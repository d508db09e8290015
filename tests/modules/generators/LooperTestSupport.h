#pragma once

// Audio files for the audio loop player written by the tests: 16-bit WAVs in
// the test home's "AudioFiles" folder, and the three contents of "loop.wav"
// that tools/data/test-looper.json plays (44.1 kHz, stereo):
//   structured: 40000 samples of two different integer patterns, loop
//     points 10000 ... 30000 in the preset;
//   tone: 2 s of a 261.63 Hz sine (note 60) on both channels;
//   beats: 4 s made for 60 BPM: each beat a 441 Hz sine whose first
//     beatGap samples are silent, so each beat's onset is a marker.
//
// Threads: the tests' main thread.

#include "core/files/FrontendHandler.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace vantor::test
{

// Writes the channels as a 16-bit WAV (or one of 32-bit floats) into
// "AudioFiles"; its reference ("{AUDIO_FILES}" + name), empty when it could
// not be written.
inline juce::String writeAudioFile (const juce::String& name, const juce::AudioSampleBuffer& b, double rate, int bitsPerSample = 16)
{
    auto folder = FrontendHandler::getAudioFilesFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    file.deleteFile();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate,
                                                                          (unsigned int) b.getNumChannels(), bitsPerSample, {}, 0));

    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples()))
        return {};

    return "{AUDIO_FILES}" + name;
}

struct HarnessLoop
{
    static constexpr double fileRate = 44100.0;
    static constexpr int structuredLength = 40000;
    static constexpr int loopStart = 10000, loopEnd = 30000;
    static constexpr double toneFrequency = 261.6255653005986;
    static constexpr int beatLength = 44100, numBeats = 4, beatGap = 4410;

    // The 16-bit value of the structured file at sample i of channel c.
    static float structuredSample (int c, int i)
    {
        const auto v = c == 0 ? (i * 37) % 4001 - 2000 : 1500 - (i * 53) % 3001;
        return (float) v / 32768.0f;
    }

    static juce::AudioSampleBuffer structured()
    {
        juce::AudioSampleBuffer b (2, structuredLength);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < structuredLength; ++i)
                b.setSample (c, i, structuredSample (c, i));

        return b;
    }

    static juce::AudioSampleBuffer tone()
    {
        juce::AudioSampleBuffer b (2, 2 * (int) fileRate);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * toneFrequency * i / fileRate));

        return b;
    }

    static juce::AudioSampleBuffer beats()
    {
        juce::AudioSampleBuffer b (2, numBeats * beatLength);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, i % beatLength < beatGap ? 0.0f : 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 441.0 * i / fileRate));

        return b;
    }

    static bool write (const juce::AudioSampleBuffer& b) { return writeAudioFile ("loop.wav", b, fileRate).isNotEmpty(); }
};

} // namespace vantor::test
