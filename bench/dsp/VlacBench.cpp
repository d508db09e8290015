// The VLAC codec against libFLAC on the same 16-bit material: the size of the
// compressed data (counter "ratio": compressed bytes / 16-bit PCM bytes) and
// the speed of decoding a whole file to floats (items are sample frames:
// items per second / 44100 is how many times faster than real time).
//
// Material (stereo, 44.1 kHz, 10 s): 0 = a decaying harmonic note, as
// instrument samples are; 1 = a dense full-scale mix with noise.

#include "sampler/vlac/VantorLosslessAudioFormat.h"

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{

using namespace vlac;

// The encoder loop, the decode calls and ratio() take their size from these two constants, so a
// buffer passed between them must have this shape.
constexpr int numFrames = 441000;
constexpr int numChannels = 2;

// 16-bit values, as the codec maps them from floats.
juce::AudioSampleBuffer makeMaterial (int kind)
{
    juce::AudioSampleBuffer audio (numChannels, numFrames);
    // The fixed seed repeats the same noise in each run, so compressed sizes stay comparable
    // between runs.
    juce::Random random (17);

    for (int c = 0; c < numChannels; ++c)
    {
        for (int i = 0; i < numFrames; ++i)
        {
            const auto t = (double) i / 44100.0;
            double x = 0.0;

            if (kind == 0)
            {
                // Harmonic h starts at 1/h and decays at 0.6 + 0.4h per second, from 1.0 for the
                // first to 3.8 for the eighth. Adding c to the phase makes the two channels
                // differ.
                for (int h = 1; h <= 8; ++h)
                    x += std::exp (-t * (0.6 + 0.4 * h)) * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * h * t + c) / h;

                // The noise stays within 0.000025, about 0.8 of a 16-bit step, so it can still
                // move the lowest bit once the note has almost died away.
                x = 0.5 * x + 0.00005 * (random.nextDouble() - 0.5);
            }
            else
            {
                // The peaks add to at most 0.3 + 0.2 + 0.15 = 0.65, so this material stays below
                // the limit applied next.
                x = 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t + c)
                  + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 1234.5 * t)
                  + 0.3 * (random.nextDouble() - 0.5);
            }

            // The note does reach the limit: at i = 0 in channel 1 the harmonics sum to about
            // 2.29, x is about 1.14 and v becomes 32767. Dividing the rounded integer by 32767
            // keeps the floats on the 16-bit grid, which lets the decoders be checked by exact
            // comparison.
            const auto v = juce::jlimit (-32767, 32767, juce::roundToInt (x * 32767.0));
            audio.setSample (c, i, (float) v / 32767.0f);
        }
    }

    return audio;
}

juce::MemoryBlock encodeVlac (const juce::AudioSampleBuffer& audio)
{
    juce::MemoryBlock block;
    VantorLosslessAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (block, false), 44100.0,
                                                                             numChannels, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    // The writer owns the memory stream, which writes into block. Destroying both before the
    // return completes the data and gives the block its final size.
    writer.reset();
    return block;
}

//==============================================================================
FLAC__StreamEncoderWriteStatus flacWrite (const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, uint32_t, uint32_t, void* client)
{
    // libFLAC delivers the stream in pieces, so each one is appended to the block passed as client
    // data.
    static_cast<juce::MemoryBlock*> (client)->append (buffer, bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// libFLAC at its default compression level (5).
juce::MemoryBlock encodeFlac (const juce::AudioSampleBuffer& audio)
{
    juce::MemoryBlock block;
    auto* encoder = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels (encoder, numChannels);
    FLAC__stream_encoder_set_bits_per_sample (encoder, 16);
    FLAC__stream_encoder_set_sample_rate (encoder, 44100);
    FLAC__stream_encoder_set_compression_level (encoder, 5);
    // The settings above must precede this call, as libFLAC refuses them afterwards. Without a
    // seek callback it cannot go back to complete the stream header, so the output is purely
    // sequential.
    FLAC__stream_encoder_init_stream (encoder, flacWrite, nullptr, nullptr, nullptr, &block);

    std::vector<FLAC__int32> interleaved ((size_t) numFrames * numChannels);

    // Frame i, channel c goes to index i * 2 + c: the right sample of frame 3 is at 7. The scale
    // of 32767 undoes the division in makeMaterial.
    for (int i = 0; i < numFrames; ++i)
        for (int c = 0; c < numChannels; ++c)
            interleaved[(size_t) (i * numChannels + c)] = juce::roundToInt (audio.getSample (c, i) * 32767.0f);

    // The count is per channel, so it is numFrames and not the size of the interleaved vector.
    FLAC__stream_encoder_process_interleaved (encoder, interleaved.data(), numFrames);
    // Finishing sends the last partial block through flacWrite, so the data is complete only after
    // this call.
    FLAC__stream_encoder_finish (encoder);
    FLAC__stream_encoder_delete (encoder);
    return block;
}

// Client data shared by flacRead and flacDecoded for one decode: a read cursor in bytes and a
// write cursor in frames. It owns neither the data nor the output.
struct FlacSource
{
    const juce::MemoryBlock* data = nullptr;
    size_t position = 0;
    juce::AudioSampleBuffer* output = nullptr;
    int written = 0;
};

FLAC__StreamDecoderReadStatus flacRead (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client)
{
    auto& s = *static_cast<FlacSource*> (client);
    // On entry *bytes is the room in libFLAC's buffer, on return the amount supplied. With 10000
    // bytes left and room for 8192, the calls give 8192, then 1808, then 0 with the end status.
    const auto n = std::min (*bytes, s.data->getSize() - s.position);

    if (n == 0)
    {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    std::memcpy (buffer, static_cast<const char*> (s.data->getData()) + s.position, n);
    s.position += n;
    *bytes = n;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus flacDecoded (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[], void* client)
{
    auto& s = *static_cast<FlacSource*> (client);
    // The block size counts frames per channel. Limiting it to the space left keeps the last block
    // from writing past the output.
    const auto n = std::min ((int) frame->header.blocksize, s.output->getNumSamples() - s.written);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* out = s.output->getWritePointer (c, s.written);

        for (int i = 0; i < n; ++i)
            out[i] = (float) buffer[c][i] / 32767.0f;
    }

    s.written += n;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// libFLAC does not initialise a decoder without an error callback. Errors are not recorded here,
// so flacDecode compares a sample after its loop.
void flacError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

struct Fixture
{
    explicit Fixture (int kind)
        : audio (makeMaterial (kind)), vlac (encodeVlac (audio)), flac (encodeFlac (audio))
    {
    }

    // Members are initialised in declaration order, so audio must stay ahead of the two blocks
    // encoded from it.
    juce::AudioSampleBuffer audio;
    juce::MemoryBlock vlac, flac;
};

const Fixture& fixture (int kind)
{
    // The first call builds and encodes both materials, whichever kind it asks for. Callers fetch
    // the fixture before their timed loop, which keeps this work out of the results.
    static const Fixture note (0), mix (1);
    return kind == 0 ? note : mix;
}

double ratio (const juce::MemoryBlock& compressed)
{
    // The 2.0 is the bytes per 16-bit sample: the PCM size is 1764000 bytes, so 882000 compressed
    // bytes give 0.5.
    return (double) compressed.getSize() / (2.0 * numChannels * numFrames);
}

void vlacDecode (benchmark::State& state)
{
    const auto& f = fixture ((int) state.range (0));
    juce::AudioSampleBuffer out (numChannels, numFrames);

    for (auto _ : state)
    {
        // A new reader per iteration puts opening the stream into the measured time. The stream
        // refers to f.vlac without copying it, which works because the fixture is static.
        VantorLosslessAudioFormatReader reader (new juce::MemoryInputStream (f.vlac, false));
        reader.read (&out, 0, numFrames, 0, true, true);
        benchmark::DoNotOptimize (out.getReadPointer (1));
    }

    // The last frame of the second channel is compared, outside the timed loop.
    if (out.getSample (1, numFrames - 1) != f.audio.getSample (1, numFrames - 1))
        state.SkipWithError ("VLAC did not decode the material");

    state.counters["ratio"] = ratio (f.vlac);
    state.SetItemsProcessed (state.iterations() * numFrames);
}

// 16-bit output with the normalisation kept, as monolith streaming reads.
void vlacDecode16 (benchmark::State& state)
{
    const auto& f = fixture ((int) state.range (0));
    // The output is allocated once, so the loop measures opening and decoding but no allocation of
    // this buffer.
    VlacSampleBuffer out (false, numChannels, numFrames);

    for (auto _ : state)
    {
        VantorLosslessAudioFormatReader reader (new juce::MemoryInputStream (f.vlac, false));
        reader.readIntoSampleBuffer (out, 0, 0, numFrames);
        benchmark::DoNotOptimize (out.getInt16ReadPointer (1));
    }

    state.counters["ratio"] = ratio (f.vlac);
    state.SetItemsProcessed (state.iterations() * numFrames);
}

void flacDecode (benchmark::State& state)
{
    const auto& f = fixture ((int) state.range (0));
    juce::AudioSampleBuffer out (numChannels, numFrames);

    for (auto _ : state)
    {
        // Both cursors must restart at 0 in each iteration, otherwise flacRead would report the
        // end at once.
        FlacSource source { &f.flac, 0, &out, 0 };
        auto* decoder = FLAC__stream_decoder_new();
        FLAC__stream_decoder_init_stream (decoder, flacRead, nullptr, nullptr, nullptr, nullptr, flacDecoded, nullptr, flacError, &source);
        // The callbacks run inside this call, so source can live on the stack.
        FLAC__stream_decoder_process_until_end_of_stream (decoder);
        FLAC__stream_decoder_delete (decoder);
        benchmark::DoNotOptimize (out.getReadPointer (1));
    }

    if (out.getSample (1, numFrames - 1) != f.audio.getSample (1, numFrames - 1))
        state.SkipWithError ("libFLAC did not decode the material");

    state.counters["ratio"] = ratio (f.flac);
    state.SetItemsProcessed (state.iterations() * numFrames);
}

} // namespace

BENCHMARK (vlacDecode)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (vlacDecode16)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (flacDecode)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
