#pragma once

// Helpers of the codec tests: hand-assembled VLAC bytes, test material,
// encoding through the format object and reading back.

#include "sampler/vlac/VantorLosslessAudioFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace vlac::test
{

// Little-endian bytes, appended in order.
struct Bytes
{
    Bytes& u8 (int v) { data.push_back ((uint8_t) v); return *this; }
    Bytes& u16 (int v) { return u8 (v & 0xFF).u8 ((v >> 8) & 0xFF); }
    Bytes& u32 (uint32_t v) { return u16 ((int) (v & 0xFFFF)).u16 ((int) (v >> 16)); }
    Bytes& i64 (juce::int64 v) { return u32 ((uint32_t) ((uint64_t) v & 0xFFFFFFFF)).u32 ((uint32_t) ((uint64_t) v >> 32)); }
    Bytes& s16 (int v) { return u16 (v & 0xFFFF); }
    Bytes& text (const juce::String& s) { for (auto c : s.toStdString()) u8 ((uint8_t) c); return u8 (0); }
    Bytes& append (const void* p, size_t n) { auto* b = static_cast<const uint8_t*> (p); data.insert (data.end(), b, b + n); return *this; }
    Bytes& append (const Bytes& other) { return append (other.data.data(), other.data.size()); }
    Bytes& fill (int value, size_t n) { data.insert (data.end(), n, (uint8_t) value); return *this; }

    // A cycle header: byte h, word n.
    Bytes& cycle (int h, int n) { return u8 (h).u16 (n); }

    size_t size() const noexcept { return data.size(); }
    juce::MemoryBlock block() const { return data.empty() ? juce::MemoryBlock() : juce::MemoryBlock (data.data(), data.size()); }

    std::vector<uint8_t> data;
};

// A version 2/3 header with a valid check word (v = 0x0203).
inline Bytes vlacHeader (int version, int numChannels, std::initializer_list<uint32_t> offsets, int rateIndex = 0)
{
    Bytes b;
    b.u8 (version).u32 (CheckWordSource::makeCheckWord (0x0203)).u8 (0);
    b.u8 ((rateIndex << 6) | (numChannels << 2) | 1).u32 ((uint32_t) offsets.size());

    for (auto o : offsets)
        b.u32 (o);

    return b;
}

// A channel block header: the normalisation word (version 3) and a check word.
inline Bytes blockStart (int version, uint32_t normalisation = 0)
{
    Bytes b;

    if (version >= 3)
        b.u32 (normalisation);

    return b.u32 (CheckWordSource::makeCheckWord (0x0405));
}

// 16-bit values as the floats the codec maps them from.
inline std::vector<int16_t> structuredValues (int length, int seed)
{
    std::vector<int16_t> v ((size_t) length);
    juce::Random r (seed);

    for (int i = 0; i < length; ++i)
    {
        const auto section = (i / 1500) % 5;
        double x = 0.0;

        switch (section)
        {
            case 0:  x = 20000.0 * std::sin (i * 0.031); break;                           // loud tone
            case 1:  x = 60.0 * std::sin (i * 0.2) + r.nextInt (5) - 2; break;              // quiet, noisy
            case 2:  x = 0.0; break;                                                        // silence
            case 3:  x = (i % 300) * 100.0 - 15000.0; break;                                // saw
            default: x = 32767.0 * std::sin (i * 0.001) * std::cos (i * 0.07); break;       // full scale
        }

        v[(size_t) i] = (int16_t) juce::jlimit (-32767, 32767, juce::roundToInt (x));
    }

    return v;
}

inline std::vector<int16_t> randomValues (int length, int seed)
{
    std::vector<int16_t> v ((size_t) length);
    juce::Random r (seed);

    for (auto& x : v)
        x = (int16_t) (r.nextInt (65535) - 32767);

    return v;
}

inline juce::AudioSampleBuffer toFloat (const std::vector<std::vector<int16_t>>& channels)
{
    juce::AudioSampleBuffer b ((int) channels.size(), (int) channels[0].size());

    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, (float) channels[(size_t) c][(size_t) i] / 32767.0f);

    return b;
}

// Encodes through the format object (seeded check words) in calls of the
// given sizes (the whole buffer in one call when empty).
inline juce::MemoryBlock encode (const juce::AudioSampleBuffer& buffer, double sampleRate = 44100.0,
                                 std::vector<int> callSizes = {}, const VlacEncoderOptions* options = nullptr,
                                 juce::int64 seed = 1)
{
    juce::MemoryBlock result;
    VantorLosslessAudioFormat format;
    format.setCheckWordSeed (seed);

    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (result, false), sampleRate,
                                                                             (unsigned int) buffer.getNumChannels(), 16, {}, 0));

    if (options != nullptr)
        dynamic_cast<VantorLosslessAudioFormatWriter&> (*writer).setOptions (*options);

    if (callSizes.empty())
        callSizes.push_back (buffer.getNumSamples());

    for (int pos = 0, k = 0; pos < buffer.getNumSamples(); ++k)
    {
        const auto num = std::min (callSizes[(size_t) k % callSizes.size()], buffer.getNumSamples() - pos);
        const float* channels[3] = { buffer.getReadPointer (0, pos),
                                     buffer.getNumChannels() > 1 ? buffer.getReadPointer (1, pos) : nullptr, nullptr };
        writer->write (reinterpret_cast<const int**> (channels), num);
        pos += num;
    }

    writer.reset();
    return result;
}

// A stream over its own copy of the bytes. An empty block has no data to
// copy (JUCE would copy from a null pointer), so it gets an empty stream.
inline juce::MemoryInputStream* streamOver (const juce::MemoryBlock& bytes)
{
    if (bytes.isEmpty())
        return new juce::MemoryInputStream ("", 0, false);

    return new juce::MemoryInputStream (bytes, true);
}

inline std::unique_ptr<VantorLosslessAudioFormatReader> openReader (const juce::MemoryBlock& bytes)
{
    return std::make_unique<VantorLosslessAudioFormatReader> (new juce::MemoryInputStream (juce::MemoryBlock (bytes)));
}

inline std::unique_ptr<VantorLosslessAudioFormatReader> openReader (const Bytes& bytes)
{
    return openReader (bytes.block());
}

// The whole file (or num samples from start) as floats.
inline juce::AudioSampleBuffer readFloat (juce::AudioFormatReader& reader, juce::int64 start = 0, int num = -1)
{
    if (num < 0)
        num = (int) reader.lengthInSamples;

    juce::AudioSampleBuffer b (std::max (1, (int) reader.numChannels), num);
    b.clear();
    reader.read (&b, 0, num, start, true, true);
    return b;
}

// Counts the position changes of the stream it wraps.
struct SeekCountingStream : public juce::InputStream
{
    explicit SeekCountingStream (const juce::MemoryBlock& data) : source (data, true) {}

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return source.isExhausted(); }
    int read (void* dest, int num) override { return source.read (dest, num); }
    juce::int64 getPosition() override { return source.getPosition(); }

    bool setPosition (juce::int64 pos) override
    {
        if (pos != source.getPosition())
            ++seeks;

        return source.setPosition (pos);
    }

    juce::MemoryInputStream source;
    int seeks = 0;
};

} // namespace vlac::test
