#include "sampler/streaming/StreamingSamplerVoice.h"

#include <cmath>

namespace vantor
{

namespace
{

constexpr float int16Scale = 3.0518509e-5f;

// The largest stretch ratio the priming scratch is sized for.
constexpr double maximumStretchRatio = 8.0;

template <typename Sample, typename Convert>
int interpolateChannel (const Sample* s, int available, float* out, int num, float frac, float delta, const float* pitch,
                        Convert convert) noexcept
{
    auto x = frac;

    // Positions are compared before they become indices: a NaN or huge pitch
    // value (from modulation) stops the run instead of reading anywhere.
    if (! (x >= 0.0f))
        return 0;

    if (pitch != nullptr)
    {
        for (int k = 0; k < num; ++k)
        {
            if (! (x >= 0.0f && x < (float) (available - 1)))
                return k;

            const auto i = (int) x;

            const auto f = x - (float) i;
            out[k] = convert (f * (float) s[i + 1] + (1.0f - f) * (float) s[i]);
            x += pitch[k];
        }

        return num;
    }

    // Every position read stays below the last available sample.
    if (! (delta >= 0.0f && std::isfinite (delta)))
        return 0;

    auto count = available > 1 ? num : 0;

    if (delta > 0.0f)
    {
        // In double precision and limited before the conversion: a tiny step
        // would give more steps than an int holds.
        const auto steps = (double) (available - 1 - frac) / delta;
        count = steps < (double) num ? (int) steps + 1 : num;
    }

    count = juce::jmax (0, count);

    for (int k = 0; k < count; ++k)
    {
        const auto i = (int) x;
        const auto f = x - (float) i;
        out[k] = convert (f * (float) s[i + 1] + (1.0f - f) * (float) s[i]);
        x += delta;
    }

    return count;
}

} // namespace

StreamingSamplerVoice::StreamingSamplerVoice (SampleThreadPool* pool, SampleLoader::Buffers whenMade)
    : loader (pool, whenMade)
{
}

StreamingSamplerVoice::~StreamingSamplerVoice()
{
    loader.setBackgroundVoice (nullptr);
}

void StreamingSamplerVoice::setTemporaryVoiceBuffer (vlac::VlacSampleBuffer* sharedTemp, juce::AudioBuffer<float>* sharedStretchBuffer) noexcept
{
    tempBuffer = sharedTemp;
    stretchBuffer = sharedStretchBuffer;
}

void StreamingSamplerVoice::ensureSize (vlac::VlacSampleBuffer& buffer, int samples, double factor)
{
    const auto wanted = (int) std::lround (samples * factor);

    if (buffer.getNumSamples() < wanted)
    {
        buffer.setSize (juce::jmax (1, buffer.getNumChannels()), wanted);
        buffer.clear();
    }
}

int StreamingSamplerVoice::limitBlockSize (int blockSize) noexcept
{
    return juce::jlimit (0, maximumBlockSize, blockSize);
}

int StreamingSamplerVoice::getTemporaryBufferSize (int blockSize, double ratio)
{
    const auto r = ratio > maximumPitchRatio ? juce::jmin (ratio, maximumSharedBufferRatio) : maximumPitchRatio;
    return (int) std::lround (limitBlockSize (blockSize) * r) + extraSamplesPerBlock;
}

double StreamingSamplerVoice::getRatioHeldBy (const vlac::VlacSampleBuffer& temp, int blockSize) noexcept
{
    // A block reads its run, the fraction before it and the samples after
    // it (extraSamplesPerBlock in all).
    if (blockSize <= 0)
        return maximumPitchRatio;

    return juce::jmax (maximumPitchRatio, (double) (temp.getNumSamples() - extraSamplesPerBlock) / (double) blockSize);
}

void StreamingSamplerVoice::prepareSharedBuffers (vlac::VlacSampleBuffer& temp, juce::AudioBuffer<float>& stretch, int blockSize,
                                                  double ratio)
{
    ensureSize (temp, getTemporaryBufferSize (blockSize, ratio), 1.0);

    const auto stretchSamples = (int) std::ceil (limitBlockSize (blockSize) * maximumStretchRatio);

    // Silent when (re)made: a new buffer's memory holds anything.
    if (stretch.getNumChannels() != 2 || stretch.getNumSamples() < stretchSamples)
    {
        stretch.setSize (2, stretchSamples);
        stretch.clear();
    }
}

void StreamingSamplerVoice::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    if (sampleRate == -1.0)
        return;

    // The host's size, within what the sizes below can hold.
    samplesPerBlock = limitBlockSize (samplesPerBlock);

    loader.setMinimumBufferSize (samplesPerBlock * (int) maximumPitchRatio);
    setCurrentPlaybackSampleRate (sampleRate);

    const auto need = getTemporaryBufferSize (samplesPerBlock, maximumPitchRatio);

    scratch->ensure (need);
    prepareStretcherForPlayback();
}

void StreamingSamplerVoice::prepareStretcherForPlayback()
{
    if (stretcher.isEnabled() && stretcher.getNumChannels() == 0 && getSampleRate() > 0.0)
        stretcher.prepare (2, getSampleRate());
}

void StreamingSamplerVoice::ConversionScratch::ensure (int numSamples)
{
    if (size >= numSamples)
        return;

    for (auto& c : channels)
        c.allocate ((size_t) numSamples, false);

    size = numSamples;
}

void StreamingSamplerVoice::setStretchRatio (double ratio) noexcept
{
    stretchRatio = std::isfinite (ratio) && ratio > 0.0 ? juce::jmin (ratio, maximumStretchRatio) : 1.0;
}

void StreamingSamplerVoice::setBufferSize (int numSamples)
{
    loader.setBufferSize (numSamples);
}

void StreamingSamplerVoice::enableTimeStretch (bool shouldBeEnabled, const juce::Identifier& engineId)
{
    stretcher.setEnabled (shouldBeEnabled, engineId);

    if (shouldBeEnabled && stretcher.isEnabled())
    {
        const auto need = (int) std::ceil (stretcher.getLatency (maximumStretchRatio)) + 4;

        for (auto& s : primeScratch)
            if ((int) s.size() < need)
                s.assign ((size_t) need, 0.0f);

        if (primeSourceFloat.getNumSamples() < need)
        {
            primeSourceFloat = vlac::VlacSampleBuffer (true, 2, need);
            primeSourceInt16 = vlac::VlacSampleBuffer (false, 2, need);
        }

        prepareStretcherForPlayback();
    }
}

double StreamingSamplerVoice::setPitchFactor (int midiNote, int rootNote, StreamingSamplerSound* sound, double globalPitchFactor)
{
    const auto value = midiNote == rootNote ? globalPitchFactor : globalPitchFactor * std::pow (2.0, (midiNote - rootNote) / 12.0);
    uptimeDelta = value;

    if (sound != nullptr && ! sound->hasEntireSampleLoaded())
        uptimeDelta = juce::jmin (maximumPitchRatio, uptimeDelta);

    return value;
}

//==============================================================================
void StreamingSamplerVoice::startNote (int, float, juce::SynthesiserSound* s, int)
{
    // The voice's stop waits for a priming run (the sampler's voice choice
    // takes no such voice). While the run still uses the loader and the
    // note's fields, or ends the note, nothing is started or touched here;
    // once it is past them the old note ends here, not at the run's end.
    switch (loader.takeBackDeferredStop())
    {
        case SampleLoader::TakeBack::runOwnsTheVoice:
            return;

        case SampleLoader::TakeBack::tookBack:
        {
            const auto startStep = uptimeDelta;
            endNote();
            uptimeDelta = startStep;
            break;
        }

        case SampleLoader::TakeBack::notDeferred:
            break;
    }

    auto* sound = dynamic_cast<StreamingSamplerSound*> (s);

    if (sound == nullptr)
    {
        resetVoice();
        return;
    }

    // The stretcher is prepared off this thread (see the header). An empty
    // or unreadable sample plays nothing; the rate is the one stored where
    // the sample was read (asking the sound for it would open the file of a
    // sample whose rate was never read).
    if (sound->getSampleLength() < 1)
    {
        resetVoice();
        return;
    }

    const auto soundRate = sound->getCachedSampleRate();

    // A start outside the sample (negative from modulation, or past the end)
    // would index outside the buffers.
    const auto start = juce::jlimit (0, sound->getSampleLength() - 1, sampleStartModValue);

    loader.startNote (sound, start);

    uptime = (double) start;
    const auto playbackRate = getSampleRate();

    if (playbackRate > 0.0 && soundRate > 0.0)
        uptimeDelta *= soundRate / playbackRate;

    if (! sound->hasEntireSampleLoaded())
        uptimeDelta = juce::jmin (maximumPitchRatio, uptimeDelta);

    constantPitch = uptimeDelta;

    releaseStartPending = false;
    releaseFadeLength = 0;
    releaseFadeRemaining = 0.0;
    releaseGain = 1.0f;
    voiceActive = true;
    stretchFirstBlock = stretcher.isEnabled();
    unstretchedNote = false;
}

void StreamingSamplerVoice::stopNote (float, bool)
{
    resetVoice();
}

void StreamingSamplerVoice::resetVoice()
{
    // A priming run on the loading thread owns the note's fields and the
    // loader until it ends: it ends the note then (endStoppedNote), the
    // voice staying busy meanwhile. A queued one is withdrawn.
    if (loader.deferStopWhilePrimingRuns())
        return;

    endNote();
}

void StreamingSamplerVoice::endStoppedNote()
{
    endNote();
}

void StreamingSamplerVoice::endNote()
{
    releaseFadeLength = 0;
    releaseFadeRemaining = 0.0;
    releaseStartPending = false;
    uptime = 0.0;
    uptimeDelta = 0.0;
    voiceActive = false;
    loader.reset();
    clearCurrentNote();
}

//==============================================================================
int StreamingSamplerVoice::interpolateConverted (const vlac::VlacSampleBuffer& buffer, int index, int available, float* outL,
                                                 float* outR, int num, float frac, float delta, const float* pitch)
{
    // The run is converted (the ranges divided out) into the scratch, then
    // interpolated. The scratch holds a block at the largest ratio of a
    // streamed sample; a sound in memory may play faster, so the run is
    // taken in pieces of what the scratch holds, each starting at the
    // sample under the current position. Positions stay relative to the
    // run's start, stepped as in one piece. The run ends where the block's
    // reads end (samples past the buffer read as silence).
    const auto need = (int) std::ceil ((double) frac + samplesToRead) + 1;
    const auto converted = juce::jlimit (0, need, available);
    const auto oneChannel = buffer.getNumChannels() == 1 || buffer.usesOneChannelForBoth();
    float* dest[2] = { scratch->channels[0].get(), scratch->channels[1].get() };
    const auto scratchSize = scratch->size;

    if (pitch == nullptr && ! (delta >= 0.0f && std::isfinite (delta)))
        return 0;

    if (scratchSize < 2)
        return 0;

    auto x = frac;
    auto k = 0;

    // Comparisons before indices: a NaN position ends the run, and one that
    // steps back below a piece's start starts a new piece there.
    while (k < num && x >= 0.0f && x < (float) (need - 1))
    {
        const auto base = (int) x;
        const auto end = juce::jmin (need, base + scratchSize);
        const auto fromBuffer = juce::jlimit (0, end - base, converted - base);

        buffer.convertToFloat (dest, oneChannel ? 1 : 2, index + base, fromBuffer);

        for (int c = 0; c < (oneChannel ? 1 : 2); ++c)
            std::fill (dest[c] + fromBuffer, dest[c] + (end - base), 0.0f);

        // Every position read here lies within the piece, below its last
        // sample.
        const auto first = (float) base;
        const auto last = (float) (end - 1);

        for (; k < num && x >= first && x < last; ++k)
        {
            const auto i = (int) x - base;
            const auto f = x - (float) (i + base);
            outL[k] = f * dest[0][i + 1] + (1.0f - f) * dest[0][i];

            if (! oneChannel)
                outR[k] = f * dest[1][i + 1] + (1.0f - f) * dest[1][i];

            x += pitch != nullptr ? pitch[k] : delta;
        }
    }

    if (oneChannel)
        juce::FloatVectorOperations::copy (outR, outL, k);

    return k;
}

//==============================================================================
int StreamingSamplerVoice::interpolate (const vlac::VlacSampleBuffer& buffer, int index, float* outL, float* outR, int num,
                                         double frac, double delta, const float* pitch)
{
    const auto available = buffer.getNumSamples() - index;
    const auto fracF = (float) frac;
    const auto deltaF = (float) delta;
    const auto copy = [] (float v) noexcept { return v; };
    auto written = 0, writtenR = 0;

    if (buffer.isFloatingPoint())
    {
        const auto* l = buffer.getFloatReadPointer (0, index);
        const auto* r = buffer.getFloatReadPointer (1 % juce::jmax (1, buffer.getNumChannels()), index);

        written = interpolateChannel (l, available, outL, num, fracF, deltaF, pitch, copy);
        writtenR = interpolateChannel (r, available, outR, num, fracF, deltaF, pitch, copy);
    }
    else if (buffer.getNormalisationRanges().isEmpty())
    {
        const auto stereo = buffer.getNumChannels() == 2 && ! buffer.usesOneChannelForBoth();
        const auto* l = buffer.getInt16ReadPointer (0, index);
        const auto* r = buffer.getInt16ReadPointer (stereo ? 1 : 0, index);
        const auto scale = [] (float v) noexcept { return v * int16Scale; };

        written = interpolateChannel (l, available, outL, num, fracF, deltaF, pitch, scale);
        writtenR = interpolateChannel (r, available, outR, num, fracF, deltaF, pitch, scale);
    }
    else
    {
        written = interpolateConverted (buffer, index, available, outL, outR, num, fracF, deltaF, pitch);
        writtenR = written;
    }

    // What the run did not reach is silence: the targets (the shared
    // stretch buffer, the priming scratch) hold what was there before.
    juce::FloatVectorOperations::clear (outL + written, juce::jmax (0, num - written));

    if (outR != outL)
        juce::FloatVectorOperations::clear (outR + writtenR, juce::jmax (0, num - writtenR));

    return written;
}

void StreamingSamplerVoice::applyReleaseCrossfade (SampleLoader::RenderBuffer& source, double frac, bool& mixedWithGain)
{
    auto* sound = loader.getLoadedSound();
    auto* options = sound->getReleaseStartOptions();
    auto* data = sound->getReleaseStartData();
    const StreamingHelpers::ReleaseStartOptions defaults;
    const auto& o = options != nullptr ? *options : defaults;

    if (releaseStartPending)
    {
        if (o.gainMatchingMode == StreamingHelpers::ReleaseStartOptions::Volume)
        {
            if (data == nullptr || data->releasePeak == 0.0f)
                releaseGain = 1.0f;
            else
                releaseGain = juce::jlimit (0.0f, 4.0f, data->runningPeak.load() / data->releasePeak);
        }

        releaseFadeLength = releaseFadeRemaining = o.releaseFadeTime;
        releaseStartPending = false;
    }

    auto& temp = *tempBuffer;
    auto n = juce::jmin (temp.getNumSamples(), (int) std::ceil (frac + samplesToRead) + 2);

    if (source.buffer != &temp)
    {
        n = juce::jmin (n, source.buffer->getNumSamples() - source.startIndex);
        temp.copyFrom (*source.buffer, 0, source.startIndex, n);
        source = { &temp, 0 };
    }

    // Baked into the 16-bit values, so that the fade and the sum work on
    // plain samples.
    if (! temp.isFloatingPoint())
        temp.burnNormalisation (false);

    if (releaseFadeLength > 0 && n > 0)
    {
        const auto start = (float) (releaseFadeRemaining / releaseFadeLength);
        const auto end = (float) juce::jmax (0.0, (releaseFadeRemaining - n) / releaseFadeLength);

        for (int c = 0; c < temp.getNumChannels(); ++c)
            temp.applyGainRamp (c, n, start, end, o.fadeGamma);

        if (data != nullptr)
        {
            const auto offset = releaseFadeLength - (int) releaseFadeRemaining;
            const auto count = juce::jmin (n, data->buffer.getNumSamples() - offset - n);

            if (offset >= 0 && count > 0 && data->buffer.isFloatingPoint() == temp.isFloatingPoint())
            {
                temp.addFrom (data->buffer, offset, count, releaseGain);
                mixedWithGain = releaseGain != 1.0f;
            }
        }
    }

    releaseFadeRemaining -= samplesToRead + frac;

    if (releaseFadeRemaining <= 0.0)
    {
        uptime = (double) (sound->getReleaseStart() - sound->getSampleStart()) + releaseFadeLength - releaseFadeRemaining - samplesToRead;
        releaseFadeRemaining = 0.0;
        loader.requestJumpToReleaseStart();
    }
}

void StreamingSamplerVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    // Stopped while the loading thread primes: nothing is read or written
    // until that run has ended the note.
    if (loader.isStopDeferred())
        return;

    auto* sound = loader.getLoadedSound();

    if (sound == nullptr || tempBuffer == nullptr)
    {
        resetVoice();
        return;
    }

    // An empty block plays nothing and moves nothing (its pitch data holds
    // no step to read).
    if (numSamples <= 0)
        return;

    // A block's advance or pitch that is not a finite, non-negative number
    // (a NaN pitch from modulation) ends the voice; a huge one is limited to
    // what a block may read, so that no index overflows.
    if (! (std::isfinite (samplesToRead) && samplesToRead >= 0.0 && std::isfinite (uptimeDelta) && uptimeDelta >= 0.0))
    {
        output.clear (startSample, numSamples);
        resetVoice();
        return;
    }

    const auto blockLimit = numSamples * maximumPitchRatio;
    samplesToRead = juce::jmin (samplesToRead, sound->hasEntireSampleLoaded() ? blockLimit + sound->getSampleLength() : blockLimit);

    auto* outL = output.getWritePointer (0, startSample);
    auto* outR = output.getWritePointer (juce::jmin (1, output.getNumChannels() - 1), startSample);

    auto stretching = stretcher.isEnabled() && stretchBuffer != nullptr && ! unstretchedNote;
    auto numToWrite = numSamples;

    if (stretching)
    {
        // The pitch data holds position steps, which include the constant
        // step already: the first of them alone gives the transposition.
        const auto semitones = 12.0 * std::log2 (pitchData != nullptr ? (double) pitchData[startSample] : uptimeDelta);

        if (stretchFirstBlock)
        {
            stretchFirstBlock = false;
            noteSemitones = semitones;

            // Mode 3 primes on the loading thread (offline, loads and
            // priming run here); so does a start this thread cannot make
            // (see the header).
            auto* pool = loader.getPool();
            const auto primeHere = stretchMode == 2 || loader.isNonRealtime();
            const auto startedHere = (primeHere || stretchMode != 3 || pool == nullptr)
                                  && startStretcher (false, primeHere || stretchMode == 3);

            // The hand-over fails only while an earlier priming still runs,
            // which the voice choice keeps from happening (the note then
            // plays unstretched rather than share the voice's fields).
            if (! startedHere && pool != nullptr && ! loader.isPrimingBusy())
            {
                // Told before the job is queued: the loading thread may be
                // done before addJob returns.
                if (onBackgroundRender)
                    onBackgroundRender (true, voiceIndex);

                loader.handOverPriming (this);
                pool->addJob (&loader);
            }
            else if (! startedHere)
            {
                unstretchedNote = true;
                stretching = false;
            }

            if (loader.getLoadedSound() == nullptr)
                return;
        }
        else if (loader.getBackgroundVoice() == nullptr)
        {
            stretcher.setTransposeSemitones (semitones, tonality);
        }

        if (stretching && loader.getBackgroundVoice() != nullptr)
            return;
    }

    if (stretching)
    {
        samplesToRead = numSamples * stretchRatio;
        numToWrite = juce::jmin (stretchBuffer->getNumSamples(), (int) std::lround (samplesToRead));
    }

    const auto frac = std::fmod (uptime, 1.0);
    auto& temp = *tempBuffer;

    // The run of this block and the samples read after it (a buffer of
    // getTemporaryBufferSize holds them at the largest ratio).
    const auto needed = frac + samplesToRead + (extraSamplesPerBlock - 1);

    if (needed > temp.getNumSamples())
        ensureSize (temp, (int) std::ceil (needed), 1.5);

    auto source = loader.getBufferForRendering (temp, frac + samplesToRead);
    auto mixedWithGain = false;

    if (releaseStartPending || releaseFadeRemaining > 0.0)
        applyReleaseCrossfade (source, frac, mixedWithGain);

    float* targetL = outL;
    float* targetR = outR;

    if (stretching)
    {
        targetL = stretchBuffer->getWritePointer (0);
        targetR = stretchBuffer->getWritePointer (juce::jmin (1, stretchBuffer->getNumChannels() - 1));
        interpolate (*source.buffer, source.startIndex, targetL, targetR, numToWrite, frac, 1.0, nullptr);
    }
    else
    {
        interpolate (*source.buffer, source.startIndex, targetL, targetR, numSamples, frac, uptimeDelta,
                     pitchData != nullptr ? pitchData + startSample : nullptr);
    }

    if (releaseGain != 1.0f && ! mixedWithGain)
    {
        juce::FloatVectorOperations::multiply (targetL, releaseGain, numToWrite);

        if (targetR != targetL)
            juce::FloatVectorOperations::multiply (targetR, releaseGain, numToWrite);
    }
    else if (auto* data = sound->getReleaseStartData())
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (targetL, numToWrite);
        auto p = juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
        const auto running = data->runningPeak.load();
        const auto smoothing = sound->getReleaseStartOptions() != nullptr ? sound->getReleaseStartOptions()->peakSmoothing : 0.96f;

        if (p <= running)
            p = (1.0f - smoothing) * running + smoothing * p;

        data->runningPeak.store (p);
    }

    uptime += samplesToRead;

    if (stretching)
    {
        const float* in[2] = { targetL, targetR };
        float* out[2] = { outL, outR };
        stretcher.process (in, numToWrite, out, numSamples);

        if (! sound->isStereo())
            juce::FloatVectorOperations::copy (outR, outL, numSamples);
    }

    if (! loader.advanceReadIndex (uptime))
    {
        output.clear (startSample, numSamples);
        resetVoice();
        return;
    }

    const auto loops = sound->isLoopEnabled() && sound->getLoopLength() > 0;
    auto keepPlaying = loops || (juce::int64) uptime < (juce::int64) sound->getSampleLength();

    if (loader.getReleaseMode() == 1 && uptime > sound->getSampleLength())
        keepPlaying = false;

    if (! keepPlaying)
        resetVoice();
}

void StreamingSamplerVoice::primeStretcher()
{
    startStretcher (true, true);
}

bool StreamingSamplerVoice::startStretcher (bool mayWait, bool prime)
{
    auto* sound = loader.getLoadedSound();

    if (sound == nullptr || ! stretcher.isEnabled())
        return false;

    const auto channels = sound->isStereo() ? 2 : 1;
    const auto rate = sound->getCachedSampleRate();

    if (! prime || primeScratch[0].empty())
        return (mayWait ? stretcher.startNote (channels, rate, noteSemitones, tonality, nullptr, stretchRatio)
                        : stretcher.tryStartNote (channels, rate, noteSemitones, tonality, nullptr, stretchRatio)) >= 0;

    // The engine the loading thread primes may have to be prepared for
    // this sound first: its latency is asked after that.
    if (mayWait)
        stretcher.prepare (channels, rate);

    const auto latency = juce::jmin ((int) primeScratch[0].size() - 4, (int) std::lround (stretcher.getLatency (stretchRatio)));
    auto& source = sound->isMonolithic() ? primeSourceInt16 : primeSourceFloat;
    const auto run = loader.getBufferForRendering (source, (double) latency);

    // Priming reads its own scratch: the 16-bit path must not use the
    // block's scratch either.
    const auto savedToRead = samplesToRead;
    samplesToRead = 0.0;

    if (run.buffer->isFloatingPoint() || run.buffer->getNormalisationRanges().isEmpty())
    {
        interpolate (*run.buffer, run.startIndex, primeScratch[0].data(), primeScratch[1].data(), latency, 0.0, 1.0, nullptr);
    }
    else
    {
        float* dest[2] = { primeScratch[0].data(), primeScratch[1].data() };
        const auto oneChannel = run.buffer->getNumChannels() == 1 || run.buffer->usesOneChannelForBoth();
        const auto num = juce::jlimit (0, latency, run.buffer->getNumSamples() - run.startIndex);
        run.buffer->convertToFloat (dest, oneChannel ? 1 : 2, run.startIndex, num);

        if (oneChannel)
            juce::FloatVectorOperations::copy (dest[1], dest[0], num);

        // Beyond the run: silence, not the last priming's samples.
        for (auto* d : dest)
            juce::FloatVectorOperations::clear (d + num, juce::jmax (0, latency - num));
    }

    samplesToRead = savedToRead;

    const float* in[2] = { primeScratch[0].data(), primeScratch[1].data() };
    const auto consumed = mayWait ? stretcher.startNote (channels, rate, noteSemitones, tonality, in, stretchRatio)
                                  : stretcher.tryStartNote (channels, rate, noteSemitones, tonality, in, stretchRatio);

    if (consumed < 0)
        return false;

    uptime += consumed;

    if (! loader.advanceReadIndex (uptime))
        resetVoice();

    return true;
}

} // namespace vantor
