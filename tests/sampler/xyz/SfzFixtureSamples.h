#pragma once

// The SFZ files of tests/sampler/data/sfz, copied into a folder together with
// the samples they name, which are written here: sine tones, 16-bit mono at
// 48 kHz and amplitude 0.5, a few with a sampler chunk (a loop, a root).
//
//   kit/kick.wav, kit/snare.wav, kit/hat.wav   110, 220, 330 Hz, 0.5 s
//   tones/long.wav                             440 Hz, 1 s
//   looped.wav                                 480 Hz, 1 s, loop 12000 ... 36000
//   rooted.wav                                 G4 (391.995 Hz), 1 s, root 67
//   mixed/tone_a.wav, mixed/Exact.wav, mixed/exact.wav, mixed/Dup.wav,
//   mixed/dup.wav                              440 Hz, 0.1 s
//
// Threads: the test's thread.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace vantor::test
{

inline juce::File sfzFixtureSource()
{
    return juce::File (CORVANE_SOURCE_DIR "/tests/sampler/data/sfz");
}

inline bool writeSfzTone (const juce::File& file, double hz, int numSamples, const juce::StringPairArray& metadata = {})
{
    constexpr double rate = 48000.0;
    juce::AudioBuffer<float> audio (1, numSamples);

    for (int i = 0; i < numSamples; ++i)
        audio.setSample (0, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate)));

    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 16, metadata, 0));

    if (writer == nullptr)
        return false;

    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, numSamples);
}

// The fixture files and their samples in folder (which is made).
inline bool installSfzFixtures (const juce::File& folder)
{
    if (! folder.createDirectory() || ! sfzFixtureSource().copyDirectoryTo (folder))
        return false;

    juce::StringPairArray loop;
    loop.set ("NumSampleLoops", "1");
    loop.set ("Loop0Type", "0");
    loop.set ("Loop0Start", "12000");
    loop.set ("Loop0End", "36000");

    juce::StringPairArray root;
    root.set ("MidiUnityNote", "67");

    const auto g4 = 440.0 * std::pow (2.0, -2.0 / 12.0);

    return writeSfzTone (folder.getChildFile ("kit/kick.wav"), 110.0, 24000)
           && writeSfzTone (folder.getChildFile ("kit/snare.wav"), 220.0, 24000)
           && writeSfzTone (folder.getChildFile ("kit/hat.wav"), 330.0, 24000)
           && writeSfzTone (folder.getChildFile ("tones/long.wav"), 440.0, 48000)
           && writeSfzTone (folder.getChildFile ("looped.wav"), 480.0, 48000, loop)
           && writeSfzTone (folder.getChildFile ("rooted.wav"), g4, 48000, root)
           && writeSfzTone (folder.getChildFile ("mixed/tone_a.wav"), 440.0, 4800)
           && writeSfzTone (folder.getChildFile ("mixed/Exact.wav"), 440.0, 4800)
           && writeSfzTone (folder.getChildFile ("mixed/exact.wav"), 440.0, 4800)
           && writeSfzTone (folder.getChildFile ("mixed/Dup.wav"), 440.0, 4800)
           && writeSfzTone (folder.getChildFile ("mixed/dup.wav"), 440.0, 4800);
}

} // namespace vantor::test
