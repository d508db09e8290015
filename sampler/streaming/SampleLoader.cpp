#include "sampler/streaming/SampleLoader.h"

#include "sampler/streaming/StreamingBufferRecycler.h"

#include "sampler/streaming/StreamingSamplerVoice.h"

#include <cmath>
#include <limits>

namespace vantor
{

namespace
{

double nowInSeconds() noexcept
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

// The job names, shared by the 256 voices of a sampler (a copy of a string
// only counts a reference).
const juce::String& loaderName()
{
    static const juce::String name ("SampleLoader");
    return name;
}

const juce::String& unmapperName()
{
    static const juce::String name ("Unmapper");
    return name;
}

} // namespace

SampleLoader::Unmapper::Unmapper (SampleLoader& owner)
    : SampleThreadPool::Job (unmapperName(), owner),
      loader (owner)
{
}

bool SampleLoader::Unmapper::takeSound (StreamingSamplerSound* s) noexcept
{
    if (holding.load())
        return false;

    // The slot is empty: only a counted reference is added here.
    sound = s;
    holding.store (true);
    return true;
}

SampleThreadPool::Job::JobStatus SampleLoader::Unmapper::runJob()
{
    if (loader.isRunning())
        return jobNeedsRunningAgain;

    if (holding.load())
    {
        sound->decreaseVoiceCount();
        sound->getFileAccess().closeReaders (true);
        sound = nullptr;
        holding.store (false);
    }

    return jobHasFinished;
}

//==============================================================================
SampleLoader::SampleLoader (SampleThreadPool* threadPool, Buffers whenMade)
    : SampleThreadPool::Job (loaderName()),
      pool (threadPool)
{
    // No other thread knows the loader yet: nothing to lock.
    idealBufferSize = 4096;
    buffersWanted = whenMade == Buffers::madeNow;
    readBuffer.store (&b1);
    writeBuffer.store (&b2);
    refreshBufferSizes();
}

SampleLoader::~SampleLoader()
{
    // The owner stops the voice first; a load or unmap still running on the
    // pool's thread is waited for until it ends (a slow disk's read
    // included), and no queued entry runs either job once its members are
    // going.
    detachFromPool();
    unmapper.detachFromPool();

    // A sound the unmapper still held when its queued entry was dropped is
    // given back here, or its voice count would never return to zero.
    unmapper.runJob();

    // No job runs any more: the next instance's voices take the buffers.
    auto& recycler = StreamingBufferRecycler::get();
    recycler.giveBack (std::move (b1));
    recycler.giveBack (std::move (b2));
}

void SampleLoader::setBufferSize (int numSamples)
{
    const juce::ScopedLock sl (lock);
    idealBufferSize = juce::jmax (0, numSamples);
    refreshBufferSizes();
}

void SampleLoader::setMinimumBufferSize (int numSamples)
{
    const juce::ScopedLock sl (lock);
    minimumBufferSize = juce::jmax (0, numSamples);
    buffersWanted = true;
    refreshBufferSizes();
}

void SampleLoader::setStreamingBufferDataType (bool floatingPoint)
{
    if (floatingPoint == b1.isFloatingPoint())
        return;

    const juce::ScopedLock sl (lock);

    // Buffers not made yet (they wait for the prepare) only change the kind
    // they will be made of.
    if (! buffersWanted)
    {
        b1.setKindWithoutStorage (floatingPoint);
        b2.setKindWithoutStorage (floatingPoint);
        return;
    }

    auto& recycler = StreamingBufferRecycler::get();

    for (auto* b : { &b1, &b2 })
    {
        if (b->getNumSamples() > 0)
            recycler.giveBack (std::move (*b));

        *b = vlac::VlacSampleBuffer::withoutStorage (floatingPoint, 2);
    }

    refreshBufferSizes();
}

void SampleLoader::refreshBufferSizes()
{
    const auto required = juce::jmax (idealBufferSize, minimumBufferSize);

    if (! buffersWanted || b1.getNumSamples() >= required)
        return;

    // A new size takes the buffers of voices deleted before where they fit,
    // else new ones; neither is zeroed (zeroing every voice's buffers was a
    // good part of a sampler instance's start-up): a load writes every
    // sample of a streaming buffer before the voice reads it.
    auto& recycler = StreamingBufferRecycler::get();

    for (auto* b : { &b1, &b2 })
        if (b->getNumSamples() < required)
            recycler.replace (*b, required);

    readBuffer.store (&b1);
    writeBuffer.store (&b2);
    reset();
}

//==============================================================================
void SampleLoader::startNote (StreamingSamplerSound* s, int newStartOffset)
{
    diskUsage.store (0.0f);
    sound.store (s);
    releaseMode.store (0);
    jumpToReleaseStart = false;

    if (auto* r = s->getReleaseStartData())
        r->runningPeak.store (0.0f);

    readIndex = newStartOffset;
    readBuffer.store (&s->getPreloadBuffer());
    writeBuffer.store (&b1);
    bufferStartPosition = 0.0;
    startOffset = newStartOffset;
    isReadingFromPreloadBuffer = true;
    readIndexDouble = (double) newStartOffset;

    positionInSampleFile.store (s->getPreloadBuffer().getNumSamples());
    entireSampleIsLoaded = s->hasEntireSampleLoaded();

    // Counted here (an atomic step), so that the loading thread may read the
    // sound from the first load on and the count drops exactly once.
    voiceCounterWasIncreased = ! entireSampleIsLoaded;

    if (voiceCounterWasIncreased)
    {
        s->increaseVoiceCount();
        requestNewData();
    }
}

bool SampleLoader::requestNewData()
{
    cancelled.store (false);

    // Offline the load runs here, unless a load queued before the switch to
    // offline rendering is not done: the buffer just swapped in waits for
    // it, a late disk as below (finishing it here would fill the other
    // buffer and leave this one as its last owner left it). A read still
    // running on the loading thread makes this load a queued one, and so
    // does a monolith sample whose decoder's state is not made yet (the
    // sampler learnt of the offline render only here, on the audio thread):
    // the loading thread makes it at that read, as in real time.
    if (nonRealtime.load() && pendingLoad.load() == 0 && readsHereWithoutAllocating()
        && readIntoWriteBuffer (0) == jobHasFinished)
        return true;

    if (pendingLoad.load() != 0 && backgroundVoice.load() == nullptr)
    {
        // The disk is late: the queued load is void. The cancel flag is set
        // before the reading flag is looked at, and the job sets the reading
        // flag before it looks at the cancel flag: either the job skips the
        // read or the buffer is left to it.
        cancelled.store (true);

        if (! isReading.load())
            writeBuffer.load()->clear();

        return false;
    }

    if (pool == nullptr)
    {
        // Nothing will fill the write buffer: it reads as silence (its
        // samples may be another voice's, see StreamingBufferRecycler).
        writeBuffer.load()->clear();
        return false;
    }

    lastLoadNumber = lastLoadNumber == std::numeric_limits<uint32_t>::max() ? 1 : lastLoadNumber + 1;
    pendingLoad.store (lastLoadNumber);
    pool->addJob (this);
    return true;
}

bool SampleLoader::handOverPriming (StreamingSamplerVoice* v) noexcept
{
    // Only this thread leaves the idle state: idle now stays idle until the
    // voice is stored, which the run that takes the queued state then reads.
    if (primingState.load() != primingIdle)
        return false;

    backgroundVoice.store (v);
    primingVoice = v;
    runPastFields.store (false);
    cancelled.store (false);
    primingState.store (primingQueued);
    return true;
}

bool SampleLoader::deferStopWhilePrimingRuns() noexcept
{
    auto expected = primingQueued;

    // Not begun: withdrawn, a run that comes later finds it idle.
    if (primingState.compare_exchange_strong (expected, primingIdle))
    {
        backgroundVoice.store (nullptr);
        return false;
    }

    if (expected == primingStopWanted || expected == primingEnding)
        return true;

    // Running: left to the run's end; idle: the run has ended (or none was
    // handed over), the note ends here.
    expected = primingRunning;
    return primingState.compare_exchange_strong (expected, primingStopWanted);
}

SampleLoader::TakeBack SampleLoader::takeBackDeferredStop() noexcept
{
    auto state = primingState.load();

    if (state == primingEnding)
        return TakeBack::runOwnsTheVoice;

    if (state != primingStopWanted)
        return TakeBack::notDeferred;

    // The run still reads or writes the note's fields: nothing is taken.
    if (! runPastFields.load())
        return TakeBack::runOwnsTheVoice;

    if (primingState.compare_exchange_strong (state, primingRunning))
    {
        backgroundVoice.store (nullptr);
        return TakeBack::tookBack;
    }

    // The run's end came first: it ends the note now, or has ended it.
    return state == primingEnding ? TakeBack::runOwnsTheVoice : TakeBack::notDeferred;
}

bool SampleLoader::readsHereWithoutAllocating() const noexcept
{
    auto* s = sound.load();
    return s == nullptr || s->readsWithoutAllocating();
}

void SampleLoader::finishLoad (uint32_t load) noexcept
{
    if (load != 0)
        pendingLoad.compare_exchange_strong (load, 0);
}

SampleThreadPool::Job::JobStatus SampleLoader::runJob()
{
    // The request this run serves (read first: a newer request is never
    // marked as done by this run).
    const auto load = pendingLoad.load();

    // The run that primes holds the running state until its end (also over
    // a run again for a late read): no note starts on the voice before.
    auto state = primingState.load();

    if (state == primingRunning || state == primingStopWanted
        || (state == primingQueued && primingState.compare_exchange_strong (state, primingRunning)))
    {
        // A load queued before the priming comes first: the priming reads
        // on into the buffer it fills.
        if (load != 0 && ! cancelled.load())
            if (readIntoWriteBuffer (load) == jobNeedsRunningAgain)
                return jobNeedsRunningAgain;

        // A voice stopped before the priming began is not primed.
        if (auto* v = backgroundVoice.load())
        {
            if (primingState.load() == primingRunning)
                v->primeStretcher();

            // From here on the run leaves the note's fields alone (only its
            // end may still end a stopped note, see below).
            runPastFields.store (true);

            if (v->onBackgroundRender)
                v->onBackgroundRender (false, v->voiceIndex);
        }

        backgroundVoice.store (nullptr);

        runPastFields.store (true);

        // The voice stopped during the run: its note ends here, before the
        // voice is free for the next one. A note started on the voice since
        // took the stop back (running again): that one is left alone.
        for (;;)
        {
            auto expected = primingRunning;

            if (primingState.compare_exchange_strong (expected, primingIdle))
                break;

            if (expected == primingStopWanted && primingState.compare_exchange_strong (expected, primingEnding))
            {
                if (primingVoice != nullptr)
                    primingVoice->endStoppedNote();

                primingState.store (primingIdle);
                break;
            }
        }

        return jobHasFinished;
    }

    if (cancelled.load())
    {
        finishLoad (load);
        return jobHasFinished;
    }

    // Nothing queued: a second entry of this job whose load an earlier entry
    // already did (offline as well: an offline load that is not queued runs
    // on the render thread, which may be reading into the buffer now).
    if (load == 0)
        return jobHasFinished;

    return readIntoWriteBuffer (load);
}

SampleThreadPool::Job::JobStatus SampleLoader::readIntoWriteBuffer (uint32_t load)
{
    const auto t0 = nowInSeconds();

    if (isReading.exchange (true))
        return jobNeedsRunningAgain;

    // Cancelled by a late disk (see requestNewData) or the voice's end.
    if (cancelled.load())
    {
        isReading.store (false);
        finishLoad (load);
        return jobHasFinished;
    }

    if (auto* s = sound.load())
    {
        auto& w = *writeBuffer.load();
        const auto n = b1.getNumSamples();
        const auto position = positionInSampleFile.load();
        const auto length = s->getSampleLength();
        const auto mode = releaseMode.load();

        if ((! s->isLoopEnabled() || s->getLoopLength() == 0) && (juce::int64) position + n >= (juce::int64) length)
        {
            if (position < length)
            {
                s->fillSampleBuffer (w, length - position, position, mode);
                w.clear (length - position, n - (length - position));
            }
            else
            {
                w.clear();
            }
        }
        else
        {
            s->fillSampleBuffer (w, n, position, mode);
        }
    }

    // The disk's share of the time since the last read, written while this
    // thread still holds the reading flag: the next read (here or on the
    // render thread offline) may start as soon as the flag drops.
    const auto t1 = nowInSeconds();

    if (t1 > lastCallToRequestData)
        diskUsage.store (juce::jmax (diskUsage.load(), (float) ((t1 - t0) / (t1 - lastCallToRequestData))));

    lastCallToRequestData = t0;

    isReading.store (false);
    finishLoad (load);
    return jobHasFinished;
}

//==============================================================================
SampleLoader::RenderBuffer SampleLoader::getBufferForRendering (vlac::VlacSampleBuffer& temp, double samplesNeeded)
{
    const auto* q = readBuffer.load();
    auto* s = sound.load();
    const auto a = readIndexDouble;
    const auto qLength = q->getNumSamples();
    const auto last = (juce::int64) (a + samplesNeeded) + 1;

    if (last < qLength)
    {
        if (entireSampleIsLoaded && s->getReleaseStartData() != nullptr && s->isLoopEnabled())
        {
            s->fillSampleBuffer (temp, juce::jmin (temp.getNumSamples(), (int) samplesNeeded + 2), (int) a, releaseMode.load());
            return { &temp, 0 };
        }

        return { q, (int) a };
    }

    // The block runs past the read buffer: assembled in temp.
    temp.setUseOneChannelForBoth (q->usesOneChannelForBoth());
    temp.removeNormalisationRanges ({ 0, temp.getNumSamples() });

    const auto start = juce::jlimit (0, qLength, (int) a);
    const auto e = juce::jmin (qLength - start, temp.getNumSamples());
    temp.copyFrom (*q, 0, start, e);

    const auto h = std::ceil (samplesNeeded - e);
    const auto count = juce::jlimit (0, temp.getNumSamples() - e, (int) h + 1);

    if (entireSampleIsLoaded)
    {
        const auto loopLength = s->getLoopLength();
        const auto loopSource = qLength - loopLength;

        if (s->isLoopEnabled() && loopLength > 0 && loopSource >= 0)
        {
            // The preload holds the loop unrolled up to its end: what follows
            // its end repeats its last loop length, as often as needed.
            for (int done = 0; done < count;)
            {
                const auto n = juce::jmin (count - done, loopLength);
                temp.copyFrom (*q, e + done, loopSource, n);
                done += n;
            }
        }
        else
        {
            temp.clear (e, count);
        }
    }
    else
    {
        auto& w = *writeBuffer.load();
        const auto d = w.getNumSamples() - e;

        if (d < 1 || d > w.getNumSamples())
            temp.clear (e, count);
        else if (isReading.load() || pendingLoad.load() != 0)
            temp.clear (e, juce::jmin (d, count));
        else
            temp.copyFrom (w, e, 0, juce::jmin (d, count));
    }

    return { &temp, 0 };
}

bool SampleLoader::advanceReadIndex (double uptime)
{
    auto* s = sound.load();

    if (s == nullptr)
        return false;

    if (jumpToReleaseStart)
    {
        jumpToReleaseStart = false;

        if (entireSampleIsLoaded)
        {
            readIndexDouble = uptime;
            return true;
        }

        if (auto* r = s->getReleaseStartData())
        {
            readBuffer.store (&r->buffer);
            writeBuffer.store (&b1);
            bufferStartPosition = (double) (s->getReleaseStart() - s->getSampleStart());
            readIndexDouble = uptime - bufferStartPosition;
            isReadingFromPreloadBuffer = false;
            positionInSampleFile.store ((int) (r->buffer.getNumSamples() + bufferStartPosition));
            return requestNewData();
        }
    }

    const auto* q = readBuffer.load();
    readIndexDouble = uptime - bufferStartPosition;

    if (readIndexDouble < q->getNumSamples())
        return true;

    if (entireSampleIsLoaded)
    {
        const auto loopLength = s->getLoopLength();

        if (s->isLoopEnabled() && loopLength > 0)
        {
            // Also for loops shorter than one block's advance: as many loop
            // lengths back as bring the position into the buffer.
            const auto wraps = std::floor ((readIndexDouble - q->getNumSamples()) / loopLength) + 1.0;
            bufferStartPosition += wraps * loopLength;
            readIndexDouble = uptime - bufferStartPosition;
        }

        return true;
    }

    bufferStartPosition = (double) positionInSampleFile.load();
    readIndexDouble = uptime - bufferStartPosition;
    positionInSampleFile.store (positionInSampleFile.load() + b1.getNumSamples());

    auto* next = q == &b1 ? &b2 : &b1;
    readBuffer.store (next);
    writeBuffer.store (next == &b1 ? &b2 : &b1);
    isReadingFromPreloadBuffer = false;
    readIndex = 0;
    return requestNewData();
}

void SampleLoader::reset()
{
    releaseMode.store (0);
    jumpToReleaseStart = false;

    if (auto* s = sound.load())
    {
        if (voiceCounterWasIncreased)
        {
            if (s->isMonolithic())
            {
                s->decreaseVoiceCount();
            }
            else if (! unmapper.takeSound (s))
            {
                // An earlier sound still waits for the unmapper.
                s->decreaseVoiceCount();
            }
            else if (nonRealtime.load() || pool == nullptr)
            {
                unmapper.runJob();
            }
            else
            {
                pool->addJob (&unmapper);
            }
        }

        voiceCounterWasIncreased = false;
    }

    sound.store (nullptr);
    diskUsage.store (0.0f);
    cancelled.store (true);
    pendingLoad.store (0);
    resetJobState();
}

} // namespace vantor
