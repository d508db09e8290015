/*
 * Loads audio into float buffers and reshapes such buffers for the codec. The loaders create a
 * format reader and pass it to readAll, which takes ownership of it, applies the size limits and
 * reads the samples; loadFileWithSpeed also caps the length with getStoredLength and times the
 * work. The other buffer functions need no reader: resample, trimSilence and withChannelCount
 * return new buffers, while normaliseEnergy scales its argument in place with the gain from
 * getEnergyGain.
 */
#include "sampler/vlac/VlacCompressionHelpers.h"

#include "core/pools/PoolHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <optional>

namespace vlac
{

namespace VlacCompressionHelpers
{

namespace
{

constexpr float silenceThreshold = 1.0e-4f;

// At most maxLength samples (none: no limit).
juce::AudioSampleBuffer readAll (juce::AudioFormatReader* r, std::optional<juce::int64> maxLength, bool keepAllChannels = false)
{
    // Takes ownership of r, so the reader is deleted on every way out and callers must take what
    // they need from it beforehand.
    std::unique_ptr<juce::AudioFormatReader> reader (r);

    if (reader == nullptr || ! vantor::PoolHelpers::isDecodableSize (*reader))
        return {};

    auto length = (int) reader->lengthInSamples;

    if (maxLength.has_value())
        length = (int) juce::jlimit ((juce::int64) 0, (juce::int64) length, *maxLength);

    // Without keepAllChannels, six channels are read as two and a reader that reports none still
    // gives one. With it the count is taken as reported, so 0 ends at the empty return below.
    const auto channels = keepAllChannels ? (int) reader->numChannels : juce::jlimit (1, 2, (int) reader->numChannels);
    if (channels <= 0)
        return {};

    juce::AudioSampleBuffer buffer (channels, length);
    buffer.clear();
    reader->read (&buffer, 0, length, 0, true, channels > 1);
    return buffer;
}

// Each call has its own manager: the helpers may run on any thread.
struct BasicFormats : public juce::AudioFormatManager
{
    BasicFormats() { registerBasicFormats(); }
};

} // namespace

// The cap counts header bytes as audio too, so it is an upper bound. A 16-bit stereo WAV needs 4
// bytes per frame: a file of 1044 bytes whose header claims 1,000,000 frames gives 261.
juce::int64 getStoredLength (const juce::AudioFormatReader& reader, juce::int64 fileSize)
{
    auto length = juce::jmax ((juce::int64) 0, reader.lengthInSamples);
    // Fewer than 8 bits per sample gives 0 here, and the test below then skips the cap instead of
    // dividing by zero.
    const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) (reader.bitsPerSample / 8);

    // The WAV reader takes the data chunk's size from its header as it
    // stands; the other formats' lengths are the decoder's.
    if (reader.getFormatName() == "WAV file" && bytesPerFrame > 0)
        length = juce::jmin (length, juce::jmax ((juce::int64) 0, fileSize) / bytesPerFrame);

    return length;
}

juce::AudioSampleBuffer loadFile (const juce::File& file, int maxLength)
{
    if (! file.existsAsFile())
        return {};

    BasicFormats formats;
    return readAll (formats.createReaderFor (file), maxLength > 0 ? std::optional<juce::int64> (maxLength) : std::nullopt);
}

juce::AudioSampleBuffer loadFromMemory (const void* data, size_t size, int maxLength)
{
    if (data == nullptr || size == 0)
        return {};

    // The stream reads data in place, so the memory must stay valid during the call; readAll
    // deletes the reader and with it the stream.
    BasicFormats formats;
    return readAll (formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, size, false)),
                    maxLength > 0 ? std::optional<juce::int64> (maxLength) : std::nullopt);
}

juce::AudioSampleBuffer loadFileWithSpeed (const juce::File& file, double& speed)
{
    if (! file.existsAsFile())
        throw juce::String ("File " + file.getFullPathName() + " does not exist");

    const auto started = juce::Time::getMillisecondCounterHiRes();
    BasicFormats formats;
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        throw juce::String ("File " + file.getFileName() + " can not be opened");

    // Rate and length are taken now because readAll deletes the released reader.
    const auto sampleRate = reader->sampleRate;
    const auto stored = getStoredLength (*reader, file.getSize());
    auto buffer = readAll (reader.release(), stored, true);
    // The lower bound keeps the division below defined. The time includes opening the file: 96,000
    // samples at 48 kHz loaded in 0.01 s give a speed of 200.
    const auto elapsedSeconds = std::max (1.0e-9, (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0);

    speed = sampleRate > 0.0 ? ((double) buffer.getNumSamples() / sampleRate) / elapsedSeconds : 0.0;
    return buffer;
}

juce::AudioSampleBuffer resample (const juce::AudioSampleBuffer& buffer, double sourceRate, double targetRate)
{
    const auto usable = [] (double r) { return std::isfinite (r) && r > 0.0; };

    if (sourceRate == targetRate || ! usable (sourceRate) || ! usable (targetRate)
        || buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
        return buffer;

    // Input samples used per output sample: from 48 kHz to 24 kHz the ratio is 2, and 1000 samples
    // become 500.
    const auto ratio = sourceRate / targetRate;
    const auto channels = buffer.getNumChannels();
    const auto exactLength = std::round (std::max (1.0, buffer.getNumSamples() / ratio));

    // Rates from a file may ask for more audio than one buffer may hold.
    if (! (exactLength * channels <= (double) vantor::PoolHelpers::maxAudioSamples))
        return {};

    const auto length = (int) exactLength;

    // MemoryAudioSource wants a non-const buffer and, with copying off, refers to this one, so
    // input must outlive the resampler.
    juce::AudioSampleBuffer input (buffer);
    juce::MemoryAudioSource memory (input, false, false);
    juce::ResamplingAudioSource resampler (&memory, false, channels);
    resampler.setResamplingRatio (ratio);

    constexpr int blockSize = 512;
    resampler.prepareToPlay (blockSize, targetRate);

    juce::AudioSampleBuffer output (channels, length);
    output.clear();

    for (int pos = 0; pos < length; pos += blockSize)
    {
        const auto num = std::min (blockSize, length - pos);
        juce::AudioSourceChannelInfo info (&output, pos, num);
        resampler.getNextAudioBlock (info);
    }

    resampler.releaseResources();
    return output;
}

juce::AudioSampleBuffer trimSilence (const juce::AudioSampleBuffer& buffer)
{
    int first = buffer.getNumSamples();
    int last = -1;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* d = buffer.getReadPointer (c);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // One range serves all channels so that they stay aligned: left audible from 10 to 50
            // and right from 5 to 40 keeps 5 to 50, 46 samples. A NaN fails the comparison and
            // counts as silence.
            if (std::abs (d[i]) >= silenceThreshold)
            {
                first = std::min (first, i);
                last = std::max (last, i);
            }
        }
    }

    const auto channels = std::max (1, buffer.getNumChannels());

    if (last < 0)
    {
        juce::AudioSampleBuffer silent (channels, 1);
        silent.clear();
        return silent;
    }

    juce::AudioSampleBuffer trimmed (channels, last - first + 1);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        trimmed.copyFrom (c, 0, buffer, c, first, trimmed.getNumSamples());

    return trimmed;
}

juce::AudioSampleBuffer withChannelCount (const juce::AudioSampleBuffer& buffer, bool stereo)
{
    // A mono result is channel 0 alone, not a mix, and a mono source stays mono even when stereo
    // is asked for.
    const auto channels = std::min (stereo ? 2 : 1, buffer.getNumChannels());

    if (channels <= 0 || buffer.getNumSamples() == 0)
    {
        juce::AudioSampleBuffer one (1, 1);
        one.setSample (0, 0, 1.0f);
        return one;
    }

    juce::AudioSampleBuffer result (channels, buffer.getNumSamples());

    for (int c = 0; c < channels; ++c)
        result.copyFrom (c, 0, buffer, c, 0, buffer.getNumSamples());

    return result;
}

void normaliseEnergy (juce::AudioSampleBuffer& buffer)
{
    double largest = 0.0;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        double sum = 0.0;
        const auto* d = buffer.getReadPointer (c);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += (double) d[i] * d[i];

        largest = std::max (largest, sum);
    }

    // One gain for all channels keeps their balance. Sums of 4 and 1 give 0.125 / 2 = 0.0625 for
    // both, leaving the louder channel with a sum of squares of 1/64.
    buffer.applyGain (getEnergyGain (largest));
}

float getEnergyGain (double sumOfSquares) noexcept
{
    // The threshold limits the gain to 1250 (0.125 / 0.0001) and keeps silence from dividing by
    // zero. A NaN sum fails the comparison and gives 1.
    return sumOfSquares >= 1.0e-8 ? (float) (0.125 / std::sqrt (sumOfSquares)) : 1.0f;
}

double besselI0 (double x) noexcept
{
    const auto ax = std::abs (x);

    if (ax < 3.75)
    {
        const auto t = x / 3.75;
        const auto y = t * t;
        return 1.0 + y * (3.5156229 + y * (3.0899424 + y * (1.2067492 + y * (0.2659732 + y * (0.0360768 + y * 0.0045813)))));
    }

    // y falls from 1 towards 0 as ax grows. The exponential overflows to infinity for ax above
    // about 709.
    const auto y = 3.75 / ax;
    return (std::exp (ax) / std::sqrt (ax))
         * (0.39894228 + y * (0.01328592 + y * (0.00225319 + y * (-0.00157565 + y * (0.00916281
            + y * (-0.02057706 + y * (0.02635537 + y * (-0.01647633 + y * 0.00392377))))))));
}

float cosineTerm (float a, float b, float n) noexcept
{
    // n must not be 1, since n - 1 is the divisor. With a = 2, b = 4 and n = 9 the angle is pi and
    // the result -1.
    return std::cos (a * b * juce::MathConstants<float>::pi / (n - 1.0f));
}

} // namespace VlacCompressionHelpers

} // namespace vlac
