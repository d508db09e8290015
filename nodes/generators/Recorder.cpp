#include "nodes/generators/Recorder.h"

#include <cmath>

namespace nodalis
{
namespace core
{

void recorder::createParameters (ParameterDataList& data)
{
    ParameterData s ("State", { 0.0, 1.0, 1.0 });
    s.setParameterValueNames ({ "On", "Off" });
    s.defaultValue = 0.0f;
    s.callback = { this, parameter::forwardTo<recorder, &recorder::setState> };
    s.index = data.size();
    data.add (s);

    ParameterData l ("RecordingLength", { 0.0, maxLengthMs, 0.1 });
    l.defaultValue = 0.0f;
    l.callback = { this, parameter::forwardTo<recorder, &recorder::setRecordingLength> };
    l.index = data.size();
    data.add (l);
}

void recorder::prepare (PrepareSpecs specs)
{
    lastSpecs = specs;
    // What the timer reads, on the message thread, whatever thread prepares.
    preparedRate.store (specs.sampleRate);
    preparedChannels.store (specs.numChannels);
    requestResize();
}

void recorder::setExternalData (const ostrin::ExternalData& d, int index)
{
    if (updater == nullptr && d.obj != nullptr)
    {
        if (auto* u = d.obj->getUpdater().getGlobalUIUpdater())
        {
            updater = std::make_unique<InternalUpdater> (*this, u);
            // A prepare that came first still asks for its buffer.
            updater->resizePending.store (true);
            updaterPtr.store (updater.get());
            updater->start();
        }
    }

    if (auto* f = dynamic_cast<vantor::MultiChannelAudioBuffer*> (d.obj))
        f->setDisabledXYZProviders ({ juce::Identifier ("SampleMap"), juce::Identifier ("SFZ") });

    data::base::setExternalData (d, index);
}

void recorder::setState (double v)
{
    const auto s = v > 0.5 ? (int) Recording : (int) Idle;
    auto current = state.load();

    // Also from "full": the waiting take is dropped (0) or overwritten (1).
    while (current != s)
    {
        if (state.compare_exchange_weak (current, s))
        {
            recordPosition.store (0);
            restartPending.store (true);
            break;
        }
    }
}

void recorder::setRecordingLength (double v)
{
    const auto l = std::isfinite (v) ? juce::jlimit (0.0, maxLengthMs, v) : 0.0;

    if (l != lengthMs.load())
    {
        lengthMs.store (l);
        requestResize();
    }
}

bool recorder::resizeBuffer()
{
    const auto preparedAt = preparedRate.load();
    const auto rate = preparedAt > 0.0 && std::isfinite (preparedAt) ? preparedAt : 0.0;
    const auto n = (int) juce::jlimit (0.0, 1.0e8, std::floor (lengthMs.load() / 1000.0 * rate));
    const auto numChannels = juce::jlimit (1, 2, preparedChannels.load());

    if (n == recordBuffer.getNumSamples() && numChannels == recordBuffer.getNumChannels())
        return true;

    juce::AudioBuffer<float> b (numChannels, n);
    b.clear();
    b.setNotClear();

    {
        const vantor::SpinReadWriteLock::ScopedWrite sl (bufferLock);

        // A finished take waits for its hand-over: it keeps its buffer
        // (takes complete only under the read side, so none can now).
        if (state.load() == Full)
            return false;

        std::swap (recordBuffer, b);
        recordPosition.store (0);
    }

    return true;
}

void recorder::handOver()
{
    if (state.load() != Full)
        return;

    const auto take = takeCount.load();
    juce::AudioBuffer<float> copy;

    {
        // The write side: no block writes into the buffer while it is
        // copied (a State change meanwhile starts its take after the copy,
        // the block that meets the copy records nothing at position 0).
        const vantor::SpinReadWriteLock::ScopedWrite sl (bufferLock);

        if (state.load() != Full)
            return;

        copy.makeCopyOf (recordBuffer);
    }

    // Installed only when the take stayed whole while it was copied: a
    // State change meanwhile leaves the new take alone.
    auto expected = (int) Full;

    if (takeCount.load() != take || ! state.compare_exchange_strong (expected, (int) Idle))
        return;

    if (takeCount.load() != take)
    {
        // A newer take completed between the check and the exchange: it is
        // whole in the buffer; the next tick hands it over.
        expected = (int) Idle;

        if (state.compare_exchange_strong (expected, (int) Full) && updater != nullptr)
            updater->handOverPending.store (true);

        return;
    }

    auto* file = dynamic_cast<vantor::MultiChannelAudioBuffer*> (externalData.obj);

    if (file != nullptr)
        file->loadFromEmbeddedData (copy, preparedRate.load());
}

void recorder::InternalUpdater::timerCallback()
{
    // The waiting take first: a resize would drop it.
    if (handOverPending.exchange (false))
        parent.handOver();

    if (resizePending.exchange (false) && ! parent.resizeBuffer())
        resizePending.store (true);
}

} // namespace core
} // namespace nodalis
