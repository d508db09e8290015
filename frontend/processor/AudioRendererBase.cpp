#include "frontend/processor/AudioRendererBase.h"

#include "core/tree/ProcessorHelpers.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/threads/SampleManager.h"
#include "sampler/module/ModulatorSampler.h"
#include "platform/threads/ThreadStop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace vantor
{

namespace
{

constexpr int stopTimeoutMs = 1000;
constexpr int suspensionWaitMs = 400;
constexpr int presetWorkWaitMs = 20;
constexpr juce::uint32 reportIntervalMs = 90;
constexpr int pauseAfterReportMs = 60;
constexpr double preRollSeconds = 0.08;

using KillState = MainController::KillStateHandler::KillState;

} // namespace

AudioRendererBase::AudioRendererBase (MainController* mc)
    : juce::Thread ("AudioExportThread"),
      ControlledObject (mc, false)
{
}

AudioRendererBase::~AudioRendererBase()
{
    platform::stopWithoutKilling (*this, stopTimeoutMs, [] { juce::Logger::writeToLog ("The export thread is still rendering (a slow write): waiting for it to end"); });
    cleanUp();
}

//==============================================================================
void AudioRendererBase::initAfterFillingEventBuffer()
{
    // The running render owns the event and channel buffers: they are not
    // touched here again, the thread only takes the priority.
    if (isThreadRunning())
    {
        setPriority (juce::Thread::Priority::high);
        return;
    }

    if (eventBuffers.isEmpty() || eventBuffers.getLast()->isEmpty())
        return;

    auto* mc = getMainController();
    auto* root = mc->getRootChain();
    const auto factor = juce::jmax (1, mc->getOversamplingFactor());

    // The block processing takes blocks and events at the host rate.
    blockSize = mc->getProcessingBlockSize() / factor;
    const auto sampleRate = mc->getEngineSampleRate() / (double) factor;

    // The rate is the host's: one that is no number or infinite renders
    // nothing, like an engine never prepared.
    if (blockSize <= 0 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || root == nullptr)
    {
        blockSize = 0;
        return;
    }

    auto* last = eventBuffers.getLast();
    const auto lastTimestamp = (std::int64_t) last->getEvent (last->getNumUsed() - 1).getTimestamp();
    const auto paddedLength = (lastTimestamp + blockSize - 1) / blockSize * blockSize;

    // The delayed events must stay within the timestamps an event can hold,
    // else the latest ones would wrap round to the start; such a render (a
    // rate far beyond any host's, or events near the end of that range)
    // renders nothing.
    const auto preRoll = std::max ((double) minNumPreRollBlocks, std::nearbyint (sampleRate * preRollSeconds / (double) blockSize));

    if (preRoll * (double) blockSize + (double) paddedLength > (double) VantorEvent::timestampReadMask)
    {
        blockSize = 0;
        return;
    }

    numPreRollBlocks = (int) preRoll;
    eventLength = (int) lastTimestamp;
    renderLength = (int) paddedLength;

    numChannels = juce::jlimit (1, maxNumChannels, root->getMatrix().getNumSourceChannels());

    // Every event comes after the pre-roll, on the raster and inside the
    // rendered time (an event at the very end moves back onto its last
    // raster step).
    const auto delay = numPreRollBlocks * blockSize;

    for (auto* b : eventBuffers)
    {
        VantorEventBuffer::Iterator iter (*b);

        while (auto* e = iter.getNextEventPointer())
            e->addToTimestamp (delay);

        b->alignEventsToRaster (delay + renderLength);
    }

    channels.clearQuick();

    for (int c = 0; c < numChannels; ++c)
    {
        channels.add (new VariantBuffer (renderLength));
        channelPointers[c] = channels.getLast()->getWritePointer();
    }

    if (isThreadRunning())
        setPriority (juce::Thread::Priority::high);
    else
        startThread (juce::Thread::Priority::high);
}

juce::AudioSampleBuffer AudioRendererBase::getBlockBuffer (int offset, int numSamples)
{
    return juce::AudioSampleBuffer (channelPointers, numChannels, offset, numSamples);
}

//==============================================================================
void AudioRendererBase::run()
{
    renderThread.store (juce::Thread::getCurrentThreadId());

    if (renderAudio())
        callUpdateCallback (true, 1.0);

    cleanUp();
}

void AudioRendererBase::cleanUp()
{
    if (auto* mc = getMainController())
    {
        if (auto* guard = mc->getKillStateHandlerIfBuilt())
        {
            const auto own = renderThread.load();

            if (own != nullptr && guard->getExportThread() == own)
                guard->setExportThread (nullptr);
        }
    }

    channels.clear();

    for (auto*& p : channelPointers)
        p = nullptr;

    eventBuffers.clear();
}

void AudioRendererBase::setNonRealtime (bool shouldBeNonRealtime)
{
    auto* mc = getMainController();

    if (auto* processor = dynamic_cast<juce::AudioProcessor*> (mc))
        processor->setNonRealtime (shouldBeNonRealtime);
    else
        mc->getSampleManager().setNonRealtime (shouldBeNonRealtime);

    mc->getSampleManager().updateNonRealtimeState();
}

bool AudioRendererBase::isNonRealtime()
{
    return getMainController()->getSampleManager().isNonRealtime();
}

bool AudioRendererBase::renderAudio()
{
    auto* mc = getMainController();
    auto& guard = mc->getKillStateHandler();

    if (blockSize <= 0)
        return false;

    // Renders and preset loads or resets exclude each other: a load that
    // runs is waited for before the render touches the engine, and one that
    // comes while the render runs waits for its end.
    while (! guard.tryBeginOfflineRender())
    {
        if (threadShouldExit())
            return false;

        wait (presetWorkWaitMs);
    }

    const juce::ScopeGuard endRender { [&guard] { guard.endOfflineRender(); } };

    mc->getMasterClock().changeState (0, true, false);

    // Held until the render ends, whichever way: the host stays silent.
    const SuspendHelpers::ScopedTicket ticket (mc);

    callUpdateCallback (false, 0.0);

    // The audio callback lets go of the engine first.
    while (guard.isInitialised() && ! guard.isRestoringHostState() && (int) guard.getState() < (int) KillState::Suspended)
    {
        if (threadShouldExit())
            return false;

        wait (suspensionWaitMs);
    }

    // Scratch space for the pre-roll and the flush; the MIDI buffer has room
    // for a full event buffer.
    juce::AudioSampleBuffer scratch (numChannels, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize ((size_t) VantorEventBuffer::bufferSize * 16);
    VantorEventBuffer blockEvents;

    const auto wasNonRealtime = isNonRealtime();

    // The render reads the samplers' monoliths on this thread: their
    // decoders' states are made now, before the render (no load runs
    // meanwhile), instead of queueing each sample's first read.
    {
        ProcessorIterator<ModulatorSampler> it (mc->getRootChain());

        while (auto* sampler = it.getNextProcessor())
            sampler->prepareOfflineReads();
    }

    const auto ownThread = juce::Thread::getCurrentThreadId();
    bool completed = false;

    {
        // The lock first, then the export thread: a second renderer waits
        // here until this one has named none again.
        const LockHelpers::ScopedCheckedLock audioLock (mc, LockHelpers::Type::AudioLock);

        guard.setExportThread (ownThread);
        setNonRealtime (true);
        mc->sendTransportChange (true);

        numRenderedSamples = 0;
        auto lastReport = juce::Time::getMillisecondCounter();
        auto remaining = renderLength;
        auto offset = 0, reportedOffset = 0;
        auto preRoll = numPreRollBlocks;
        bool cancelled = false;

        while (remaining > 0)
        {
            if (threadShouldExit())
            {
                cancelled = true;
                break;
            }

            const auto n = juce::jmin (remaining, blockSize);
            auto target = getBlockBuffer (offset, n);

            blockEvents.clear();

            for (auto* b : eventBuffers)
                b->moveEventsBelow (blockEvents, offset + n);

            midi.clear();

            {
                VantorEventBuffer::Iterator iter (blockEvents);

                while (auto* e = iter.getNextEventPointer())
                {
                    e->setTimestamp (juce::jmax (0, e->getTimestamp() - offset));
                    const auto message = e->toMidiMessage();

                    if (message.getRawDataSize() > 0)
                        midi.addEvent (message, e->getTimestamp());
                }
            }

            if (preRoll > 0)
            {
                mc->renderBlock (scratch, midi);
                --preRoll;

                // The events come closer, so that they reach their own times
                // exactly when the pre-roll ends.
                for (auto* b : eventBuffers)
                    b->subtractFromTimestamps (n);
            }
            else
            {
                mc->renderBlock (target, midi);
                remaining -= n;
                offset += n;
                numRenderedSamples = offset;
            }

            const auto now = juce::Time::getMillisecondCounter();

            // A report on the way tells of samples rendered since the last
            // one: the pre-roll renders none (on a slow machine it outlasted
            // the interval, and the reports repeated a progress of 0).
            if (offset > reportedOffset && now - lastReport > reportIntervalMs)
            {
                callUpdateCallback (false, 1.0 - (double) remaining / (double) renderLength);
                lastReport = now;
                reportedOffset = offset;
                wait (pauseAfterReportMs);
            }
        }

        if (! cancelled)
        {
            // Tails and voices run out into the scratch buffer.
            for (int i = 0; i < numFlushBlocks; ++i)
            {
                scratch.clear();
                midi.clear();
                mc->renderBlock (scratch, midi);
            }

            // The result is as long as the events, not the whole last block.
            for (auto& c : channels)
            {
                VariantBuffer::Ptr exact (new VariantBuffer (0));
                exact->referTo (c, 0, eventLength);
                c = exact;
            }

            completed = true;
        }

        mc->sendTransportChange (false);

        if (guard.getExportThread() == ownThread)
            guard.setExportThread (nullptr);

        setNonRealtime (wasNonRealtime);
    }

    return completed;
}

} // namespace vantor
