#pragma once

// The sample material of the demo library (tools/data/libraries/demo-library.json):
// three tones, written by us, that make one monolith "DemoTones.ch1" of
// 16-bit stereo at 48 kHz. Each tone is 1.5 s of a fundamental with two
// weaker harmonics under a short attack and an exponential decay, the right
// channel a quarter period behind the left; they lie back to back in the
// monolith, on the roots C3, C4 and C5 (MIDI 48, 60, 72), which is what the
// sample map of the demo preset says (offsets and lengths below).
//
// Pure functions; any thread.

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantor::harness
{

struct DemoTones
{
    static constexpr double sampleRate = 48000.0;
    static constexpr int toneLength = 72000;
    static constexpr std::array<int, 3> roots { 48, 60, 72 };

    // The monolith's name and the file the tool writes ("DemoTones.ch1"
    // installs from "DemoTones.ch1.flac").
    static const char* monolithName() { return "DemoTones.ch1"; }
    static const char* fileName() { return "DemoTones.ch1.flac"; }

    static int offsetOf (int toneIndex) { return toneIndex * toneLength; }

    // Left and right 16-bit values of the tone on the root.
    static std::array<std::vector<int16_t>, 2> tone (int root)
    {
        const auto frequency = 440.0 * std::pow (2.0, (root - 69) / 12.0);
        std::array<std::vector<int16_t>, 2> channels;

        for (int c = 0; c < 2; ++c)
        {
            auto& values = channels[(size_t) c];
            values.resize ((size_t) toneLength);

            for (int i = 0; i < toneLength; ++i)
            {
                const auto t = i / sampleRate;
                const auto phase = juce::MathConstants<double>::twoPi * frequency * t - c * juce::MathConstants<double>::halfPi;
                const auto attack = std::min (1.0, t / 0.005);
                const auto envelope = attack * std::exp (-t / 0.6);
                const auto x = 0.3 * envelope * (std::sin (phase) + 0.3 * std::sin (2.0 * phase) + 0.1 * std::sin (3.0 * phase)) / 1.4;
                values[(size_t) i] = (int16_t) std::lround (x * 32767.0);
            }
        }

        return channels;
    }

    // The whole monolith: the tones back to back.
    static std::array<std::vector<int16_t>, 2> monolith()
    {
        std::array<std::vector<int16_t>, 2> all;

        for (auto root : roots)
        {
            const auto t = tone (root);

            for (size_t c = 0; c < 2; ++c)
                all[c].insert (all[c].end(), t[c].begin(), t[c].end());
        }

        return all;
    }

    // The monolith as 16-bit FLAC: the values exactly as they are.
    static bool writeFlac (const juce::File& file)
    {
        const auto values = monolith();
        const auto length = (int) values[0].size();

        file.deleteFile();
        auto stream = file.createOutputStream();

        if (stream == nullptr)
            return false;

        std::unique_ptr<juce::AudioFormatWriter> writer (juce::FlacAudioFormat().createWriterFor (stream.release(), sampleRate, 2, 16, {}, 0));

        if (writer == nullptr)
            return false;

        // The writer takes samples left-aligned in 32 bits.
        std::vector<int> left ((size_t) length), right ((size_t) length);

        for (int i = 0; i < length; ++i)
        {
            left[(size_t) i] = (int) values[0][(size_t) i] * 65536;
            right[(size_t) i] = (int) values[1][(size_t) i] * 65536;
        }

        const int* channels[] = { left.data(), right.data(), nullptr };
        const auto written = writer->write (channels, length);
        writer.reset();
        return written && file.getSize() > 0;
    }
};

} // namespace vantor::harness
