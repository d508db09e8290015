/*
 * Convolves one or two audio channels with an impulse response and adds the result to the dry
 * signal, while settings and the impulse may change during playback. A change that needs new
 * convolvers goes through triggerReload and reloadImpulse to buildAndSwap, which resamples and
 * shapes a private copy of the impulse and exchanges the convolver pair under swapLock. process
 * only tries that lock, cuts its block into pieces of at most capacity samples, and processChunk
 * fades from the old pair to the new one. Replaced pairs go to the worker's deletion list, so the
 * audio thread does not free them. Gains, predelay and the on/off gate reach the audio thread
 * through atomics. prepare needs a valid sample rate first: until then reloads do nothing.
 */
#include "nodes/convolution/ConvolutionEffectBase.h"

#include "nodes/filters/Filters.h"
#include "ui/infrastructure/audio/FloatSanitizers.h"

#include <cmath>

namespace vantor
{

namespace
{
constexpr int maxTailBlockSize = 8192;
constexpr int preRollSamples = 2048;

float clamp01 (float x) noexcept
{
    return juce::jlimit (0.0f, 1.0f, x);
}
} // namespace

//==============================================================================
void ConvolutionEffectBase::GainSmoother::apply (float* const* channels, int numChannels, int numSamples) noexcept
{
    // Other channel counts leave both the samples and lastValue untouched, so with three or more
    // channels the signal passes without this gain.
    if (numChannels != 1 && numChannels != 2)
        return;

    constexpr float a = 0.99f;
    constexpr float b = 1.0f - a;
    // The target is read once per call, so a change made during the block takes effect with the
    // next one.
    const float t = target.load (std::memory_order_relaxed);
    float g = lastValue;

    if (numChannels == 1)
    {
        auto* d = channels[0];

        for (int i = 0; i < numSamples; ++i)
        {
            // One-pole smoothing, one step per sample: a step from 0 to 1 gives 0.01, 0.0199 and
            // so on, and about 0.63 after 100 samples. The glide is counted in samples, so it is
            // shorter in time at higher rates.
            g = a * g + b * t;
            d[i] *= g;
        }
    }
    else
    {
        auto* l = channels[0];
        auto* r = channels[1];

        for (int i = 0; i < numSamples; ++i)
        {
            g = a * g + b * t;
            l[i] *= g;
            r[i] *= g;
        }
    }

    // Carried over to the next call, so the gain has no jump at block borders.
    lastValue = g;
}

//==============================================================================
void ConvolutionEffectBase::rememberMessageThread() noexcept
{
    // Without a message manager the stored id stays as it is. prepare calls this again, so a
    // manager made after the constructor is still noticed.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        messageThread.store (mm->getCurrentMessageThread(), std::memory_order_relaxed);
}

// Both convolvers exist from here until the destructor clears them; processChunk and buildAndSwap
// use them without a null check.
ConvolutionEffectBase::ConvolutionEffectBase()
{
    rememberMessageThread();
    convolverL = createConvolver();
    convolverR = createConvolver();
}

ConvolutionEffectBase::~ConvolutionEffectBase()
{
    // Reloads still queued are dropped before the convolvers go, so no callback builds a new pair
    // for an object being taken apart.
    cancelPendingReloads();

    {
        const ScopedSwap sl (*this);
        convolverL = nullptr;
        convolverR = nullptr;
        previousL = nullptr;
        previousR = nullptr;
    }

    // The worker (destroyed last) frees what its deletion list still holds.
}

bool ConvolutionEffectBase::isCallingFromAudioThread() const noexcept
{
    // The message thread never counts (where tests render on it, it still
    // reloads at once).
    // (The message thread's id was taken off the audio thread: asking the
    // message manager locks.)
    const auto id = audioThread.load (std::memory_order_relaxed);
    // A null id means process has not run yet, so no thread counts as the audio thread before the
    // first block.
    return id != nullptr && id == juce::Thread::getCurrentThreadId() && id != messageThread.load (std::memory_order_relaxed);
}

void ConvolutionEffectBase::cancelPendingReloads()
{
    // Two queues are in use: this object's own for reloads asked for elsewhere, and
    // audioThreadReload for those asked for on the audio thread.
    cancelPendingUpdate();
    audioThreadReload.cancelPendingUpdate();
}

float ConvolutionEffectBase::decibelsToGain (float decibels) noexcept
{
    // At -100 dB and below the gain is exactly 0, so a fader at the bottom is silent. Above that,
    // -6 dB gives about 0.501 and 0 dB gives 1.
    return decibels > -100.0f ? std::pow (10.0f, decibels / 20.0f) : 0.0f;
}

//==============================================================================
void ConvolutionEffectBase::setDryGain (float decibels) noexcept
{
    const auto g = decibelsToGain (decibels);
    dryGain.store (g);
    dryGainer.target.store (g);
}

void ConvolutionEffectBase::setWetGain (float decibels) noexcept
{
    const auto g = decibelsToGain (decibels);
    // Kept beside the smoother's target because the gate ramp in processChunk reads wetGain
    // directly and does not run the wet smoother.
    wetGain.store (g);
    wetGainer.target.store (g);
}

void ConvolutionEffectBase::setPredelay (float milliseconds) noexcept
{
    // The lines take it on the thread that renders them (their lock would
    // make that thread wait for this one).
    predelayMs.store (milliseconds);
}

void ConvolutionEffectBase::setHiCut (double frequency)
{
    hiCutFrequency.store (frequency);
    // The cutoff is baked into the impulse, so it takes a rebuild. Asynchronous requests that
    // arrive before the message loop gets to them merge into one reload, which then reads the
    // latest value.
    triggerReload (juce::sendNotificationAsync);
}

void ConvolutionEffectBase::setDamping (float decibels)
{
    // Stored as a gain, the level the impulse's fade-out tends towards; 0 dB gives 1, for which
    // buildAndSwap skips the fade-out.
    damping.store (decibelsToGain (decibels));
    triggerReload (juce::sendNotificationAsync);
}

void ConvolutionEffectBase::setFFTType (int newType)
{
    if (newType == 5)
        return;

    fftType.store (newType);
    // Synchronous: outside the audio thread the reload has run by the time this returns.
    triggerReload (juce::sendNotificationSync);
}

void ConvolutionEffectBase::setLatency (int newLatency)
{
    latency.store (newLatency);
    triggerReload (juce::sendNotificationAsync);
}

void ConvolutionEffectBase::setProcessInput (bool shouldProcess) noexcept
{
    processInput.store (shouldProcess);

    // A repeated call with the same state must not restart a ramp that is running or already done.
    if (shouldProcess == processingEnabled.load())
        return;

    // The counter and direction first: the audio thread starts the ramp
    // when it sees the active flag.
    gateRampCounter.store (0);
    gateRampUp.store (shouldProcess);

    if (shouldProcess)
        rampIn.store (true);

    processingEnabled.store (shouldProcess);
    gateRampActive.store (true);
}

MultithreadedConvolver::BackgroundThread* ConvolutionEffectBase::threadForConvolvers() const noexcept
{
    auto* t = const_cast<MultithreadedConvolver::BackgroundThread*> (&backgroundThread);
    // The worker is handed out only if it is wanted, rendering is in real time and its thread
    // already runs. Otherwise the null pointer makes the convolvers do all their work on the
    // calling thread.
    return useBackgroundThread.load() && ! nonRealtime.load() && t->isThreadRunning() ? t : nullptr;
}

void ConvolutionEffectBase::assignThreads() noexcept
{
    // The worker runs (or the pointer is null), so no thread is started here.
    auto* t = threadForConvolvers();

    // The caller must hold swapLock, on either side, so that the pair cannot be exchanged during
    // the loop.
    for (auto* c : { convolverL.get(), convolverR.get() })
        if (c != nullptr)
            c->setBackgroundThread (t);
}

void ConvolutionEffectBase::setUseBackgroundThread (bool shouldUse)
{
    useBackgroundThread.store (shouldUse);

    // On the audio thread nothing starts or waits: a running worker is
    // handed over as by the offline switch; one that does not run yet comes
    // with the convolvers of a reload on the message thread.
    if (isCallingFromAudioThread())
    {
        if (shouldUse && ! backgroundThread.isThreadRunning())
            audioThreadReload.triggerAsyncUpdate();
        else
            nonRealtimeModeChanged (nonRealtime.load());

        return;
    }

    // Started before the assignment, since threadForConvolvers gives null for a worker that does
    // not run.
    if (shouldUse && ! backgroundThread.isThreadRunning())
        backgroundThread.startThread (juce::Thread::Priority::highest);

    const ScopedSwap sl (*this);
    assignThreads();
}

void ConvolutionEffectBase::nonRealtimeModeChanged (bool isNonRealtime)
{
    // Stored before the lock is tried: if the assignment is put off, the block that catches up on
    // it reads the new mode.
    nonRealtime.store (isNonRealtime);

    const SpinReadWriteLock::ScopedTryRead sl (swapLock);

    // A thread that holds the write side itself cannot get the read side by trying, yet may touch
    // the convolvers; hence the second test, also used in the other methods that try this lock.
    if (sl.holdsLock() || swapLock.isWriteLockedByCurrentThread())
    {
        threadAssignmentPending.store (false);
        assignThreads();
    }
    else
    {
        // An exchange is in progress elsewhere. Rather than wait, this leaves the assignment to
        // the next block that gets the lock in process.
        threadAssignmentPending.store (true);
    }
}

bool ConvolutionEffectBase::isUsingBackgroundThread() const noexcept
{
    const SpinReadWriteLock::ScopedTryRead sl (swapLock);

    if (sl.holdsLock() || swapLock.isWriteLockedByCurrentThread())
        return convolverL != nullptr && convolverL->getBackgroundThread() != nullptr;

    // With the lock taken by a writer the convolvers cannot be asked, so the answer is what
    // assignThreads would hand out now.
    return threadForConvolvers() != nullptr;
}

MultithreadedConvolver* ConvolutionEffectBase::getConvolver (int channel) const noexcept
{
    // Takes no lock, so the pointer is good only as long as no reload exchanges the pair. An index
    // other than 0 gives the right convolver.
    return channel == 0 ? convolverL.get() : convolverR.get();
}

bool ConvolutionEffectBase::isCrossfading() const noexcept
{
    // Waits for a running exchange, unlike the methods that only try the lock.
    const SpinReadWriteLock::ScopedRead sl (swapLock);
    return previousL != nullptr;
}

MultithreadedConvolver::Ptr ConvolutionEffectBase::createConvolver()
{
    MultithreadedConvolver::Ptr c (new MultithreadedConvolver());
    c->reset();
    // Unlike threadForConvolvers this does not ask whether the worker runs, so a new convolver may
    // get one that is not started yet.
    c->setBackgroundThread (useBackgroundThread.load() && ! nonRealtime.load() ? &backgroundThread : nullptr);
    return c;
}

void ConvolutionEffectBase::getBlockSizes (int impulseLength, int size, int& head, int& tail) noexcept
{
    using C = platform::TwoStageFFTConvolver;
    // The head follows the block size and the tail covers the rest of the impulse, between the
    // head's size and 8192. Size 480 with 48000 samples: head 512, the remaining 47488 round up to
    // 65536, so the tail is 8192. With 600 samples, 88 remain and round up to 128, so the tail is
    // raised to 512.
    head = C::nextPowerOfTwo (juce::jmax (1, size));
    tail = impulseLength > head ? C::nextPowerOfTwo (impulseLength - head) : 0;
    tail = juce::jmin (juce::jmax (head, tail), maxTailBlockSize);
}

//==============================================================================
void ConvolutionEffectBase::prepare (double newSampleRate, int newBlockSize)
{
    rememberMessageThread();

    // The host's size sizes three buffers: bounded before they are made.
    newBlockSize = juce::jlimit (0, maxBlockSize, newBlockSize);

    // The buffers only grow; a smaller block size keeps the storage and the capacity.
    if (newBlockSize > capacity)
    {
        // Rounded up to a multiple of 4 samples. A block meeting the
        // exchange passes unchanged.
        const int size = (newBlockSize + 3) & ~3;
        // Allocated before the swap and, as locals declared outside its scope, freed after it, so
        // the audio thread is kept out only for three pointer exchanges and not for the
        // allocations.
        juce::AudioSampleBuffer w (2, size), f (2, size), c (2, size);
        w.clear();
        f.clear();
        c.clear();

        const ScopedSwap sl (*this);
        std::swap (wetBuffer, w);
        std::swap (fadeBuffer, f);
        std::swap (inputCopy, c);
        capacity = size;
    }

    blockSize.store (newBlockSize);

    // A host's rate that is no number, or none a device runs at, prepares
    // nothing (and gives no endless ramp or fade).
    if (! (newSampleRate > 0.0 && newSampleRate <= maxSampleRate))
        newSampleRate = 0.0;

    if (newSampleRate != sampleRate.load())
    {
        sampleRate.store (newSampleRate);
        // The fade between convolver pairs lasts 20 ms: at 48000 Hz the position moves by 1/960
        // per sample.
        crossfadeDelta.store ((float) (1.0 / (newSampleRate * 0.02)));
        predelayLeft.setSampleRate (newSampleRate);
        predelayRight.setSampleRate (newSampleRate);
    }

    // Set before the reload below, which would otherwise return at once.
    prepared.store (newSampleRate > 0.0);

    if (useBackgroundThread.load())
        setUseBackgroundThread (true);

    // The partition sizes depend on the block size and the resampling on the rate, so the pair is
    // rebuilt before prepare returns.
    triggerReload (juce::sendNotificationSync);
}

void ConvolutionEffectBase::reset() noexcept
{
    // The smoothers jump to their targets, so playback does not start with a glide from an old
    // gain.
    wetGainer.lastValue = wetGainer.target.load();
    dryGainer.lastValue = dryGainer.target.load();

    // Only tried, so reset does not wait for an exchange; without the lock the wet buffers and the
    // convolvers are left alone.
    const SpinReadWriteLock::ScopedTryRead sl (swapLock);
    const bool mayTouch = sl.holdsLock() || swapLock.isWriteLockedByCurrentThread();

    if (mayTouch)
    {
        wetBuffer.clear();
        fadeBuffer.clear();
    }

    rampIn.store (false);
    // Ends a running gate ramp at once; the state is then the one processingEnabled names.
    gateRampActive.store (false);

    if (const auto ms = predelayMs.load(); ms > 0.0f)
    {
        for (auto* line : { &predelayLeft, &predelayRight })
        {
            line->setDelayTimeSecondsIfChanged ((double) ms / 1000.0);
            line->clear();
        }
    }

    if (mayTouch)
        for (auto* c : { convolverL.get(), convolverR.get() })
            if (c != nullptr)
                c->clearPipeline();
}

//==============================================================================
void ConvolutionEffectBase::triggerReload (juce::NotificationType n)
{
    // Settings changed before prepare are only stored; prepare's own reload picks them up.
    if (! prepared.load() || n == juce::dontSendNotification)
        return;

    if (isCallingFromAudioThread())
    {
        // Building allocates and may sleep, so the audio thread only posts a request, even when a
        // synchronous reload was asked for.
        audioThreadReload.triggerAsyncUpdate();
        return;
    }

    if (n == juce::sendNotificationSync)
    {
        // The reload below reads the current settings, so one still queued would only repeat the
        // work.
        cancelPendingUpdate();
        reloadImpulse();
        return;
    }

    // Without a message manager nothing would deliver the update, so the reload runs here.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        triggerAsyncUpdate();
    else
        reloadImpulse();
}

ConvolutionEffectBase::ImpulseCopy ConvolutionEffectBase::copyImpulse (MultiChannelAudioBuffer* slot) const
{
    ImpulseCopy copy;
    // Set for an empty slot too: reloadImpulse tells "copied, and empty" from "no copy waiting" by
    // this flag.
    copy.valid = true;

    if (slot == nullptr || slot->isEmpty())
        return copy;

    // Asked before the registration (each takes the read side itself).
    copy.sampleRate = slot->getSampleRate();

    const SpinReadWriteLock::ScopedRead sl (slot->getDataLock());
    const auto& range = slot->getBuffer();

    // A private copy lets the slow resampling and partitioning run without holding the slot's
    // lock.
    if (range.getNumChannels() > 0 && range.getNumSamples() > 0)
        copy.buffer.makeCopyOf (range);

    return copy;
}

void ConvolutionEffectBase::waitForIdleWorker()
{
    // Polls every 10 ms and so blocks its caller; for the threads that build, not for the audio
    // thread.
    while (backgroundThread.isBusy())
        juce::Thread::sleep (10);
}

void ConvolutionEffectBase::reloadImpulse()
{
    if (! prepared.load())
        return;

    auto slot = getImpulseBufferBase();

    // The slot's own notification, under its write lock: only the copy
    // happens now; the rest runs once the lock is free.
    if (slot != nullptr && slot->getDataLock().isWriteLockedByCurrentThread()
        && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        auto copy = copyImpulse (slot.get());

        {
            const juce::ScopedLock pl (pendingLock);
            // A newer copy replaces one not yet used, so only the latest impulse is built.
            pendingCopy = std::move (copy);
        }

        triggerAsyncUpdate();
        return;
    }

    // One build at a time, and held until the exchange is done. It is taken before pendingLock;
    // the branch above takes pendingLock alone, so the two cannot lock each other out.
    const juce::ScopedLock rl (reloadLock);

    ImpulseCopy copy;

    {
        const juce::ScopedLock pl (pendingLock);
        // Taken out by swapping, so a stored copy serves one reload and the next one reads the
        // slot again.
        std::swap (copy, pendingCopy);
    }

    if (! copy.valid)
        copy = copyImpulse (slot.get());

    buildAndSwap (copy);
}

void ConvolutionEffectBase::buildAndSwap (const ImpulseCopy& copy)
{
    // Counts the attempts, including those that return below without a new pair.
    ++numReloads;

    const int numSourceSamples = copy.buffer.getNumSamples();

    if (numSourceSamples == 0 || copy.buffer.getNumChannels() == 0)
    {
        // Without an impulse the current pair is emptied in place, with no fade. The worker has to
        // finish first, since its jobs work on the convolvers being reset.
        waitForIdleWorker();

        {
            const ScopedSwap sl (*this);
            convolverL->reset();
            convolverR->reset();
        }

        return;
    }

    const double rate = sampleRate.load();

    // A slot without a rate (0) would give an endless ratio.
    const double quotient = rate / copy.sampleRate;
    // Needed beside the raw quotient: getResampleFactor turns an endless or undefined quotient
    // into 1, which would hide a source without a rate. 48000 / 44100 gives about 1.088.
    const double ratio = getResampleFactor (rate, copy.sampleRate);

    if (! std::isfinite (quotient) || ! std::isfinite (ratio) || ! (ratio > 0.0))
        return;

    juce::AudioSampleBuffer impulse;

    // On failure, such as a result that would be too long, the current convolvers keep playing.
    if (! resampleBuffer (copy.buffer, impulse, nullptr, {}, ratio) || impulse.getNumChannels() < 2)
        return;

    const int length = impulse.getNumSamples();
    const float d = damping.load();
    const double hiCut = hiCutFrequency.load();

    // Both shapings come after the resampling, so their curves and the filter's rate refer to the
    // samples that are convolved.
    if (d != 1.0f)
        applyExponentialFadeout (impulse, length, d);

    if (hiCut != 20000.0)
        applyHighFrequencyDamping (impulse, length, hiCut, rate);

    for (int c = 0; c < 2; ++c)
    {
        auto* data = impulse.getWritePointer (c);
        FloatSanitizers::sanitizeArray (data, length);

        // Flushes values far below the resolution of 0.1.
        for (int i = 0; i < length; ++i)
        {
            // Near 0.1 a float's steps are about 7.5e-9, so 1e-10 is lost in the sum and comes
            // back as 0. volatile keeps the compiler from cancelling the addition against the
            // subtraction.
            volatile float shifted = data[i] + 0.1f;
            data[i] = shifted - 0.1f;
        }
    }

    int head = 0, tail = 0;
    getBlockSizes (length, blockSize.load(), head, tail);

    auto newL = createConvolver();
    auto newR = createConvolver();
    newL->init (head, tail, impulse.getReadPointer (0), length);
    newR->init (head, tail, impulse.getReadPointer (1), length);
    newL->clearPipeline();
    newR->clearPipeline();

    // Pre-roll with silence. It may reach the end of a background stage's
    // block (a middle stage's can be 1024 samples): the jobs it posts run
    // here, since only the audio thread hands jobs to the worker.
    const int numPreRoll = juce::jmin (length, preRollSamples);

    for (auto* c : { newL.get(), newR.get() })
    {
        // Detached so that process does its work on this thread, and put back before the convolver
        // is handed over.
        auto* worker = c->getBackgroundThread();
        c->setBackgroundThread (nullptr);
        // The impulse is no longer needed after init, so its buffer serves here as silent input
        // (channel 0) and discarded output (channel 1). numPreRoll is at most its length, so it
        // fits.
        impulse.clear();
        c->process (impulse.getReadPointer (0), impulse.getWritePointer (1), numPreRoll);
        c->setBackgroundThread (worker);
    }

    // Waited for before the swap: sleeping inside it would keep the audio thread out, and its
    // blocks would pass unprocessed.
    waitForIdleWorker();

    // The pair handed over below and the one the audio thread hands over at
    // the end of the fade.
    backgroundThread.reserveDeletionRoom (4);

    {
        const ScopedSwap sl (*this);

        // A reload during a fade: the pair that was fading out is dropped, and the one that was
        // fading in becomes the old pair and fades out from full level.
        if (previousL != nullptr || previousR != nullptr)
        {
            backgroundThread.addToDeletionList (std::move (previousL));
            backgroundThread.addToDeletionList (std::move (previousR));
        }

        previousL = std::move (convolverL);
        previousR = std::move (convolverR);
        // Belongs to the same exchange as the pointers: processChunk fades while previousL is set,
        // and a position left at 1 would end the fade at once.
        crossfadePosition = 0.0f;
        convolverL = std::move (newL);
        convolverR = std::move (newR);
    }

    backgroundThread.freePendingDeletionsIfStopped();
}

//==============================================================================
void ConvolutionEffectBase::process (float* const* channels, int numSamples, int numChannels) noexcept
{
    // Stored with each block, so a host that changes its rendering thread is followed.
    audioThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);

    // A writer waits for the block in progress at most: the blocks after it
    // pass until the exchange is done (an audio thread that renders back to
    // back would otherwise keep the writer out, on one core for ever).
    if (swapsWaiting.load() > 0 && ! swapLock.isWriteLockedByCurrentThread())
        return;

    // Held to the end of the block, so the buffers, the capacity and the convolvers stay the same
    // throughout.
    const SpinReadWriteLock::ScopedTryRead sl (swapLock);

    if (! sl.holdsLock() && ! swapLock.isWriteLockedByCurrentThread())
        return;

    if (threadAssignmentPending.exchange (false))
        assignThreads();

    if (numSamples <= 0 || numChannels <= 0 || channels == nullptr)
        return;

    FloatSanitizers::sanitizeArray (channels[0], numSamples);

    if (numChannels >= 2)
        FloatSanitizers::sanitizeArray (channels[1], numSamples);

    // Switched off and the ramp finished: only the dry gain runs. While the gate ramp is active,
    // the wet path goes on so that it can fade out.
    if (! processingEnabled.load() && ! gateRampActive.load())
    {
        dryGainer.apply (channels, numChannels, numSamples);
        return;
    }

    // Never prepared: no wet buffer storage.
    if (capacity == 0)
        return;

    // Blocks beyond the prepared size go in pieces of it.
    float* pieceChannels[2] = {};
    const int numPieceChannels = juce::jmin (numChannels, 2);

    for (int start = 0; start < numSamples; start += capacity)
    {
        // With a capacity of 512, a block of 1300 samples is processed as 512, 512 and 276.
        const int n = juce::jmin (capacity, numSamples - start);

        if (numChannels > 2)
        {
            // Channels beyond 1 pass; the gains apply to one or two only.
            for (int c = 0; c < 2; ++c)
                pieceChannels[c] = channels[c] + start;

            processChunk (pieceChannels, n, numChannels);
        }
        else
        {
            for (int c = 0; c < numPieceChannels; ++c)
                pieceChannels[c] = channels[c] + start;

            processChunk (pieceChannels, n, numPieceChannels);
        }
    }
}

void ConvolutionEffectBase::processChunk (float* const* in, int n, int numChannels) noexcept
{
    const bool stereo = numChannels >= 2;
    auto* wetL = wetBuffer.getWritePointer (0);
    auto* wetR = wetBuffer.getWritePointer (1);

    // Comes before the crossfade case: a fade that is pending does not advance in this chunk and
    // goes on with the next.
    if (rampIn.load())
    {
        auto* copyL = inputCopy.getWritePointer (0);
        auto* copyR = inputCopy.getWritePointer (1);
        const float step = 1.0f / (float) n;

        for (int i = 0; i < n; ++i)
        {
            // A linear fade over this one chunk, from 0 up to (n - 1) / n; with 512 samples the
            // last factor is 511/512.
            copyL[i] = in[0][i] * (float) i * step;

            if (stereo)
                copyR[i] = in[1][i] * (float) i * step;
        }

        wetBuffer.clear (0, n);
        convolverL->clearPipeline();
        convolverL->process (copyL, wetL, n);

        if (stereo)
        {
            convolverR->clearPipeline();
            convolverR->process (copyR, wetR, n);
        }

        rampIn.store (false);
    }
    else if (previousL != nullptr)
    {
        auto* copyL = inputCopy.getWritePointer (0);
        auto* copyR = inputCopy.getWritePointer (1);
        // With one channel there is no in[1] to read, so the left input stands in.
        const float* right = stereo ? in[1] : in[0];
        const float delta = crossfadeDelta.load (std::memory_order_relaxed);

        for (int i = 0; i < n; ++i)
        {
            // The new pair's input is faded in, while the old pair gets the full input and its
            // output is faded out below. Both gains are squared: halfway, at position 0.5, each is
            // 0.25. The position can pass 1 within a chunk, hence the clamp.
            const float t = clamp01 (crossfadePosition + (float) i * delta);
            copyL[i] = in[0][i] * t * t;
            copyR[i] = right[i] * t * t;
        }

        auto* fadeL = fadeBuffer.getWritePointer (0);
        auto* fadeR = fadeBuffer.getWritePointer (1);

        convolverL->process (copyL, wetL, n);
        previousL->process (in[0], fadeL, n);

        if (stereo)
        {
            convolverR->process (copyR, wetR, n);
            previousR->process (in[1], fadeR, n);
        }

        for (int i = 0; i < n; ++i)
        {
            const float u = 1.0f - clamp01 (crossfadePosition);
            const float g = u * u;
            wetL[i] += g * fadeL[i];

            if (stereo)
                wetR[i] += g * fadeR[i];

            // Advanced only in this second loop, so the input fade above and the output fade here
            // see the same positions.
            crossfadePosition += delta;
        }

        if (crossfadePosition >= 1.0f)
        {
            // The deletion list keeps room, so this hand-over allocates nothing.
            backgroundThread.addToDeletionList (std::move (previousL));
            backgroundThread.addToDeletionList (std::move (previousR));
            // A null previousL is what sends the next chunk down the plain path and makes
            // isCrossfading false.
            previousL = nullptr;
            previousR = nullptr;
        }
    }
    else
    {
        convolverL->process (in[0], wetL, n);

        if (stereo)
            convolverR->process (in[1], wetR, n);
    }

    // Works in place on the input, so it has to come after the convolvers have read it.
    dryGainer.apply (in, numChannels, n);

    if (gateRampActive.load())
    {
        // The gate's ramp lasts 60 ms, 2880 samples at 48000 Hz. At sample 1440 the value is 0.5,
        // so the wet factor is 0.25 on the way up and 0.75 on the way down.
        const int rampLength = ((int) sampleRate.load()) * 60 / 1000;   // the rate is at most maxSampleRate
        const bool up = gateRampUp.load();
        const float gain = wetGain.load() * 0.5f;
        int counter = gateRampCounter.load();

        for (int i = 0; i < n; ++i)
        {
            const float g = rampLength > 0 ? clamp01 ((float) counter / (float) rampLength) : 1.0f;
            const float r = up ? g * g : 1.0f - g * g;
            in[0][i] += gain * r * wetL[i];

            if (stereo)
                in[1][i] += gain * r * wetR[i];

            ++counter;
        }

        // The count goes on in the next chunk, since the ramp is usually longer than one.
        gateRampCounter.store (counter);

        if (counter >= rampLength)
            gateRampActive.store (false);

        return;
    }

    if (const auto ms = predelayMs.load(); ms != 0.0f)
    {
        // Set here, on the rendering thread, because setPredelay only stores the milliseconds.
        predelayLeft.setDelayTimeSecondsIfChanged ((double) ms / 1000.0);
        predelayRight.setDelayTimeSecondsIfChanged ((double) ms / 1000.0);
        predelayLeft.processBlock (wetL, n);

        if (stereo)
            predelayRight.processBlock (wetR, n);
    }

    float* wet[2] = { wetL, wetR };
    wetGainer.apply (wet, numChannels, n);

    // The wet signal is added at half level, the same 0.5 as in the gate ramp, so the level does
    // not jump when the ramp ends.
    juce::FloatVectorOperations::addWithMultiply (in[0], wetL, 0.5f, n);

    if (stereo)
        juce::FloatVectorOperations::addWithMultiply (in[1], wetR, 0.5f, n);
}

bool ConvolutionEffectBase::resampleBuffer (const juce::AudioSampleBuffer& source, juce::AudioSampleBuffer& destination,
                                            const std::atomic<bool>* abortFlag, juce::Range<int> range, double ratio)
{
    const int numSourceSamples = source.getNumSamples();

    // An empty source counts as success but leaves the destination untouched, so callers have to
    // check what they got.
    if (numSourceSamples <= 0 || source.getNumChannels() <= 0)
        return true;

    // An empty range stands for the whole source; one that reaches beyond it is cut to the samples
    // there are.
    if (range.isEmpty())
        range = { 0, numSourceSamples };

    range = range.getIntersectionWith ({ 0, numSourceSamples });

    if (abortFlag != nullptr && abortFlag->load())
        return false;

    if (! std::isfinite (ratio) || ratio <= 0.0)
        return false;

    const int numInput = range.getLength();
    // Worked out and compared as a double, so a huge ratio is refused before the cast could
    // overflow an int. 44100 samples at 48000 / 44100 give 48000.
    const double wanted = std::round ((double) numInput * ratio);

    if (! (wanted <= (double) maxImpulseSamples))
        return false;

    const int numOutput = (int) wanted;
    // The result has two channels: a mono source feeds both, and channels beyond the second are
    // ignored.
    const int secondChannel = source.getNumChannels() > 1 ? 1 : 0;

    juce::AudioSampleBuffer result (2, numOutput);

    for (int c = 0; c < 2; ++c)
    {
        const float* in = source.getReadPointer (c == 0 ? 0 : secondChannel, range.getStart());
        float* out = result.getWritePointer (c);

        if (ratio == 1.0)
        {
            juce::FloatVectorOperations::copy (out, in, numInput);
        }
        else
        {
            // Told how many inputs there are: past them it reads zeros.
            juce::LagrangeInterpolator interpolator;
            interpolator.reset();
            // The interpolator wants input samples per output sample, the inverse of the ratio:
            // 0.91875 for 44100 to 48000.
            interpolator.process (1.0 / ratio, in, out, numOutput, numInput, 0);
        }
    }

    // Replaced only now, so the failed calls above leave the destination as it was.
    destination = std::move (result);
    return true;
}

double ConvolutionEffectBase::getResampleFactor (double processingRate, double impulseRate) noexcept
{
    const double factor = processingRate / impulseRate;
    // An endless, undefined or negative quotient becomes 1, meaning no resampling. A processing
    // rate of 0 gives 0, which resampleBuffer refuses.
    return std::isfinite (factor) && factor >= 0.0 ? factor : 1.0;
}

void ConvolutionEffectBase::applyExponentialFadeout (juce::AudioSampleBuffer& buffer, int numSamples, float targetGain) noexcept
{
    if (targetGain == 1.0f)
        return;

    numSamples = juce::jmin (numSamples, buffer.getNumSamples());

    if (numSamples <= 0)
        return;

    // Gives exp (-4 i / numSamples) below: the gain falls from 1 towards targetGain and ends
    // within about 2 percent of the way. For a target of 0.1 it is about 0.22 halfway and 0.12 at
    // the end.
    const float base = (float) -numSamples / 4.0f;

    for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
    {
        float* data = buffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
            data[i] *= targetGain + (1.0f - targetGain) * std::exp ((float) i / base);
    }
}

void ConvolutionEffectBase::applyHighFrequencyDamping (juce::AudioSampleBuffer& buffer, int numSamples, double cutoff,
                                                       double sampleRate) noexcept
{
    // Written as a negation so that a cutoff that is no number also leaves the buffer unchanged.
    if (! (cutoff < 20000.0))
        return;

    numSamples = juce::jmin (numSamples, buffer.getNumSamples());

    if (numSamples <= 0 || buffer.getNumChannels() <= 0)
        return;

    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        sampleRate = 44100.0;

    MultiChannelFilter<SimpleOnePoleSubType> first, second;

    for (auto* f : { &first, &second })
    {
        // The filters stay at 20000 Hz; the falling cutoff comes from the modulation value set for
        // each block.
        f->setType (SimpleOnePoleSubType::LP);
        f->setFrequency (20000.0);
        f->setSampleRate (sampleRate);
    }

    // The filters see channels 0 and 1 only.
    juce::AudioSampleBuffer channels (buffer.getArrayOfWritePointers(), juce::jmin (2, buffer.getNumChannels()),
                                      numSamples);

    const double a = cutoff / 20000.0;
    constexpr int blockLength = 64;

    for (int start = 0; start < numSamples; start += blockLength)
    {
        // channels refers to the caller's samples without copying them, so the filters change the
        // buffer in place.
        FilterBlockData d (channels);
        d.voiceIndex = -1;
        d.startSample = start;
        d.numSamples = juce::jmin (blockLength, numSamples - start);
        // Falls from 1 at the start to nearly a at the end, in steps of 64 samples. A cutoff of
        // 5000 gives a = 0.25 and halfway 0.25 + 0.75 * exp (-4), about 0.264, so the highs die
        // away sooner than the lows.
        d.frequencyModValue = a + (1.0 - a) * std::exp (-8.0 * (double) start / (double) numSamples);
        d.bipolarFrequencyModValue = 0.0;
        d.gainModValue = 1.0;
        d.qModValue = 1.0;

        // Two one-pole filters in series give twice the slope of one. Each keeps its state between
        // blocks, so the blocks have to run in order.
        first.process (d);
        second.process (d);
    }
}

} // namespace vantor
