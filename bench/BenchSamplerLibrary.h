#pragma once

// The sampler benchmarks' library: a VLAC monolith "BenchSampler.ch1" of 16
// stereo samples of two seconds (16-bit, 44.1 kHz), written once per process
// into a library folder that the sample link names, and its map of one sound
// per key (sample key % 16, root the key, looped); the sampler test preset
// with that map and room for every note.

#include "core/files/FrontendHandler.h"
#include "sampler/vlac/VantorLosslessAudioFormat.h"
#include "tools/embedded_project/JsonTree.h"

#include <cmath>

namespace vantor::bench
{

inline constexpr int blockSize = 512;
inline constexpr double sampleRate = 44100.0;
inline constexpr int numSamples = 16;
inline constexpr int sampleLength = 2 * 44100;

// Writes "BenchSampler.ch1" (the samples back to back) into a library that
// the sample link names, once per process; returns the map of one sound per
// key (sample key % 16, root the key, looped).
inline juce::ValueTree writeLibrary()
{
    static const juce::ValueTree map = []
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Bench Library");
        FrontendHandler::writeSampleFolderLinkFile (folder);
        const auto file = folder.getChildFile ("BenchSampler.ch1");
        file.deleteFile();

        vlac::VantorLosslessAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (file.createOutputStream().release(), sampleRate, 2, 16, {}, 0));

        if (writer == nullptr)
            return juce::ValueTree();

        // Tones with a slow tremolo and a little noise, every sample its own.
        juce::AudioSampleBuffer audio (2, sampleLength);
        juce::Random r (5);

        for (int s = 0; s < numSamples; ++s)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < sampleLength; ++i)
                    audio.setSample (c, i, 0.4f * std::sin ((float) i * (0.01f + 0.001f * (float) (s + c)))
                                               * (0.6f + 0.4f * std::sin ((float) i * 0.0002f))
                                           + 0.01f * (r.nextFloat() - 0.5f));

            writer->writeFromAudioSampleBuffer (audio, 0, sampleLength);
        }

        writer.reset();

        juce::ValueTree m ("samplemap");
        m.setProperty ("ID", "BenchSampler", nullptr);
        m.setProperty ("SaveMode", 2, nullptr);
        m.setProperty ("RRGroupAmount", 1, nullptr);

        for (int key = 0; key < 128; ++key)
        {
            const auto index = key % numSamples;
            juce::ValueTree s ("sample");
            s.setProperty ("FileName", "s" + juce::String (index) + ".wav", nullptr);
            s.setProperty ("MonolithOffset", (juce::int64) index * sampleLength, nullptr);
            s.setProperty ("MonolithLength", sampleLength, nullptr);
            s.setProperty ("MonolithSplitIndex", 0, nullptr);
            s.setProperty ("SampleRate", sampleRate, nullptr);
            s.setProperty ("Root", key, nullptr);
            s.setProperty ("LoKey", key, nullptr);
            s.setProperty ("HiKey", key, nullptr);
            s.setProperty ("LoVel", 0, nullptr);
            s.setProperty ("HiVel", 127, nullptr);
            s.setProperty ("RRGroup", 1, nullptr);
            s.setProperty ("LoopEnabled", 1, nullptr);
            s.setProperty ("LoopStart", 1000, nullptr);
            s.setProperty ("LoopEnd", sampleLength - 1000, nullptr);
            m.appendChild (s, nullptr);
        }

        return m;
    }();

    return map.createCopy();
}


// The monolith written by writeLibrary.
inline juce::File monolithFile()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Bench Library").getChildFile ("BenchSampler.ch1");
}

// The sampler test preset (its sampler: gain 1, an AHDSR with attack 0,
// preload 2048, buffer 4096) with the map and room for every note; an
// invalid tree when the preset cannot be read.
inline juce::ValueTree samplerPreset (const juce::ValueTree& map)
{
    juce::ValueTree preset;

    if (JsonTree::readFile (juce::File (CORVANE_BENCH_SOURCE_DIR).getChildFile ("tools/data/test-sampler.json"), "Processor", preset).failed())
        return {};

    preset.setProperty ("VoiceLimit", 256.0, nullptr);

    for (auto child : preset.getChildWithName ("ChildProcessors"))
    {
        if (child.getProperty ("Type").toString() == "StreamingSampler")
        {
            child.setProperty ("VoiceLimit", 256.0, nullptr);
            child.setProperty ("VoiceAmount", 256.0, nullptr);
            child.removeChild (child.getChildWithName ("samplemap"), nullptr);
            child.appendChild (map, nullptr);
        }
    }

    return preset;
}

} // namespace vantor::bench
