/*
 * Routes each source channel of a module to at most one destination and one send, and meters the
 * peaks of both sides. Two lists hold a destination per source, or -1 for none. Changes to them
 * run under a ScopedWriter and finish with refreshSourceUseStates, which copies the left and right
 * routing into the owner and sends a change message. Destination lookups read the atomics without
 * the lock, and the peak update only tries for it, skipping its turn while another thread writes.
 */
#include "core/tree/routing/RoutingMatrix.h"
#include "core/compression/ValueTreeReader.h"

#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/MainController.h"

#include <cmath>

namespace vantor
{

namespace
{

// Peaks below about -90 dB read as silence.
const float silenceThreshold = std::pow (10.0f, -4.5f);

const juce::Identifier routingMatrixId ("RoutingMatrix");
const juce::Identifier numSourceChannelsId ("NumSourceChannels");

juce::Identifier channelPropertyId (int i) { return juce::Identifier ("Channel" + juce::String (i)); }
juce::Identifier sendPropertyId (int i) { return juce::Identifier ("Send" + juce::String (i)); }

// Largest absolute sample of the displayed channels (0 for the others).
void computePeaks (const RoutableProcessor::MatrixData& m, const juce::AudioSampleBuffer& b, int numSamples, float* values) noexcept
{
    const auto numChannels = juce::jmin (b.getNumChannels(), RoutableProcessor::MatrixData::maxChannels);

    // Hidden channels and a buffer marked as cleared give 0 without a scan of their samples.
    for (int i = 0; i < numChannels; ++i)
        values[i] = (m.isChannelDisplayed (i) && ! b.hasBeenCleared() && numSamples > 0) ? b.getMagnitude (i, 0, numSamples)
                                                                                         : 0.0f;
}

} // namespace

//==============================================================================
RoutableProcessor::MatrixData::ScopedWriter::ScopedWriter (MatrixData& d) noexcept
    : data (d),
      write (d.lock),
      outermost (! d.writeInProgress.exchange (true))
{
}

// Writers can nest on one thread. Only the one that found the flag unset clears it, so an inner
// writer does not end the mark early. The body runs before the write member lets go of the lock,
// hence the flag falls before the next writer can raise it.
RoutableProcessor::MatrixData::ScopedWriter::~ScopedWriter()
{
    if (outermost)
        data.writeInProgress.store (false);
}

//==============================================================================
RoutableProcessor::MatrixData::MatrixData (RoutableProcessor* o)
    : owner (o)
{
    // resetToDefault does not touch displayUsers, so the counts get their start value here.
    for (int i = 0; i < maxChannels; ++i)
    {
        displayUsers[i].store (0);
        sourcePeaks[i].store (0.0f);
        destinationPeaks[i].store (0.0f);
        connections[i].store (-1);
        sends[i].store (-1);
    }

    resetToDefault();
}

RoutableProcessor::MatrixData::~MatrixData()
{
    removeAllChangeListeners();
}

// Neither locks nor notifies: the callers hold a ScopedWriter and call refreshSourceUseStates once
// the new routing is complete.
void RoutableProcessor::MatrixData::clearConnectionsAndSends() noexcept
{
    for (int i = 0; i < maxChannels; ++i)
    {
        connections[i].store (-1);
        sends[i].store (-1);
    }
}

// Leaves plain stereo, source 0 to 0 and source 1 to 1, with the other sources and all sends at
// -1. Display users and channel counts are kept.
void RoutableProcessor::MatrixData::resetToDefault()
{
    ScopedWriter sw (*this);

    clearConnectionsAndSends();
    connections[0].store (0);
    connections[1].store (1);

    for (int i = 0; i < maxChannels; ++i)
    {
        sourcePeaks[i].store (0.0f);
        destinationPeaks[i].store (0.0f);
    }

    refreshSourceUseStates();
}

void RoutableProcessor::MatrixData::clearAllConnections()
{
    ScopedWriter sw (*this);
    clearConnectionsAndSends();
    refreshSourceUseStates();
}

void RoutableProcessor::MatrixData::setNumSourceChannels (int n)
{
    // The stored count stays within 1 ... maxChannels, so 0 becomes 1. Shrinking does not erase
    // the entries above the new count; they take part again when the count grows.
    n = juce::jmin (maxChannels, n);

    if (n == getNumSourceChannels())
        return;

    {
        // The block ends the write before the owner is told, so numSourceChannelsChanged does not
        // run under this writer.
        ScopedWriter sw (*this);
        numSourceChannels.store (juce::jmax (1, n));
        refreshSourceUseStates();
    }

    if (owner != nullptr)
        owner->numSourceChannelsChanged();
}

void RoutableProcessor::MatrixData::setNumDestinationChannels (int n)
{
    n = juce::jmin (maxChannels, n);

    if (n != getNumDestinationChannels())
    {
        ScopedWriter sw (*this);
        numDestinationChannels.store (juce::jmax (1, n));
        refreshSourceUseStates();
    }

    // Unlike the source count, this tells the owner even when the number is unchanged.
    if (owner != nullptr)
        owner->numDestinationChannelsChanged();
}

//==============================================================================
bool RoutableProcessor::MatrixData::isRootChainMatrix() const
{
    auto* module = getTargetProcessor();

    if (module == nullptr || module->getMainController() == nullptr)
        return false;

    // Compared as Processor pointers, since an object with several bases can have a different
    // address for each of them.
    return static_cast<const Processor*> (module->getMainController()->getRootChain()) == module;
}

bool RoutableProcessor::MatrixData::isDestinationInRange (int destination, bool allowRootChainOutput) const
{
    if (destination < 0)
        return false;

    if (destination < getNumDestinationChannels())
        return true;

    // Connections of the root chain may name destinations 0 and 1 even when the matrix has fewer
    // channels: with one destination, 1 is accepted there and refused elsewhere. Sends pass false
    // and stay within the count.
    return allowRootChainOutput && destination < 2 && isRootChainMatrix();
}

// Counts entries of 0 or more, including those beyond the present destination count, but looks
// only at sources within the source count.
int RoutableProcessor::MatrixData::countConnected (const std::atomic<int>* list) const noexcept
{
    int n = 0;

    for (int i = 0; i < getNumSourceChannels(); ++i)
        if (list[i].load() >= 0)
            ++n;

    return n;
}

bool RoutableProcessor::MatrixData::addTo (std::atomic<int>* list, int source, int destination, bool allowRootChainOutput)
{
    // Taken before the range checks, so the channel counts cannot change under another writer
    // between the check and the store.
    ScopedWriter sw (*this);

    if (! juce::isPositiveAndBelow (source, getNumSourceChannels()) || ! isDestinationInRange (destination, allowRootChainOutput))
        return false;

    list[source].store (destination);

    if (getNumAllowedConnections() == 2 && countConnected (list) > 2)
    {
        // With two allowed connections, a third one replaces those on its own side, where even
        // sources form one side and odd ones the other. Given 0 to 0 and 1 to 1, adding 2 to 0
        // makes three, so source 0 is cut and 1 to 1 and 2 to 0 remain.
        for (int i = source % 2; i < getNumSourceChannels(); i += 2)
            if (i != source)
                list[i].store (-1);
    }

    refreshSourceUseStates();
    return true;
}

bool RoutableProcessor::MatrixData::removeFrom (std::atomic<int>* list, int source, int destination, bool allowRootChainOutput)
{
    ScopedWriter sw (*this);

    if (! juce::isPositiveAndBelow (source, getNumSourceChannels()) || ! isDestinationInRange (destination, allowRootChainOutput))
        return false;

    // Removing a connection that the source does not have would cut another
    // one of its connections.
    if (list[source].load() != destination)
        return false;

    list[source].store (-1);

    if (getNumAllowedConnections() == 2 && countConnected (list) < 2)
    {
        // A stereo matrix refills the side that lost its connection. With 1 to 1 and 2 to 0,
        // removing the latter brings back 0 to 0. Removing 0 to 0 from the default routing
        // therefore restores it at once, and the call still returns true.
        const auto defaultChannel = source % 2;
        list[defaultChannel].store (defaultChannel);
    }

    refreshSourceUseStates();
    return true;
}

bool RoutableProcessor::MatrixData::addConnection (int source, int destination)
{
    return addTo (connections, source, destination, true);
}

bool RoutableProcessor::MatrixData::removeConnection (int source, int destination)
{
    return removeFrom (connections, source, destination, true);
}

bool RoutableProcessor::MatrixData::addSendConnection (int source, int destination)
{
    return addTo (sends, source, destination, false);
}

bool RoutableProcessor::MatrixData::removeSendConnection (int source, int destination)
{
    return removeFrom (sends, source, destination, false);
}

int RoutableProcessor::MatrixData::readDestination (const std::atomic<int>* list, int source) const noexcept
{
    if (! juce::isPositiveAndBelow (source, getNumSourceChannels()))
        return -1;

    // A stored destination beyond the present count reads as -1 but is not erased, so it shows
    // again once the destination count grows.
    const auto d = list[source].load (std::memory_order_relaxed);
    return juce::isPositiveAndBelow (d, getNumDestinationChannels()) ? d : -1;
}

int RoutableProcessor::MatrixData::getConnectionForSourceChannel (int source) const noexcept
{
    return readDestination (connections, source);
}

int RoutableProcessor::MatrixData::getSendForSourceChannel (int source) const noexcept
{
    return readDestination (sends, source);
}

void RoutableProcessor::MatrixData::loadPreset (int presetId)
{
    ScopedWriter sw (*this);

    // Sends go too, and this happens before the preset is looked at: an unknown id leaves the
    // matrix with no connection at all.
    clearConnectionsAndSends();

    const auto numSources = getNumSourceChannels();

    auto connect = [&] (int source, int destination)
    {
        // Sources the matrix lacks are skipped, so SecondStereoPair on a two-channel matrix
        // connects nothing. Destinations are not checked here; readDestination hides those out of
        // range.
        if (source < numSources)
            connections[source].store (destination);
    };

    switch (presetId)
    {
        case AllChannels:
            for (int i = 0; i < numSources; ++i)
                connect (i, i);
            break;
        case FirstStereoPair:     connect (0, 0); connect (1, 1); break;
        case SecondStereoPair:    connect (2, 2); connect (3, 3); break;
        case ThirdStereoPair:     connect (4, 4); connect (5, 5); break;
        case AllChannelsToStereo:
            // Even sources go to 0 and odd ones to 1, so six sources land on 0, 1, 0, 1, 0, 1.
            for (int i = 0; i < numSources; ++i)
                connect (i, i % 2);
            break;
        default: break;
    }

    refreshSourceUseStates();
}

//==============================================================================
void RoutableProcessor::MatrixData::setTargetProcessor (Processor* p)
{
    // Null falls back to the owner when that is itself a Processor. The routing is reset as well,
    // so a target has to be set before connections are made or restored.
    ownerModule = p != nullptr ? p : dynamic_cast<Processor*> (owner);
    resetToDefault();
}

Processor* RoutableProcessor::MatrixData::getTargetProcessor() const
{
    // Cast at the call rather than kept from the constructor, because the cast gives null while
    // the owner's base part is still being built.
    return ownerModule != nullptr ? ownerModule : dynamic_cast<Processor*> (owner);
}

// Callers hold a ScopedWriter, so the entries read here belong to one state, and connectionChanged
// runs while that writer is still alive. The owner's callback must not wait for another thread
// that needs this lock.
void RoutableProcessor::MatrixData::refreshSourceUseStates()
{
    int left = -1, right = -1, leftDestination = -1, rightDestination = -1;
    const auto numSources = getNumSourceChannels();

    if (getNumAllowedConnections() == 2)
    {
        for (int i = 0; i < numSources; ++i)
        {
            if (connections[i].load() >= 0)
            {
                // Left is the first connected source and right the last, whatever their parity: 1
                // to 1 and 2 to 0 give left 1 and right 2. A single connected source becomes both.
                if (left == -1)
                    left = i;

                right = i;
            }
        }

        leftDestination = left != -1 ? connections[left].load() : -1;
        rightDestination = right != -1 ? connections[right].load() : -1;
    }
    else
    {
        for (int i = 0; i < numSources; ++i)
        {
            const auto d = connections[i].load();

            if (d < 0)
                continue;

            // For other matrices the first two connected sources count: 0, 2 and 4 connected give
            // left 0 and right 2. With only one, right stays -1.
            if (left == -1)
            {
                left = i;
                leftDestination = d;
            }
            else
            {
                right = i;
                rightDestination = d;
                break;
            }
        }
    }

    if (owner != nullptr)
    {
        owner->leftSourceChannel.store (left);
        owner->rightSourceChannel.store (right);
        owner->leftDestinationChannel.store (leftDestination);
        owner->rightDestinationChannel.store (rightDestination);
        owner->connectionChanged();
    }

    sendChangeMessage();
}

//==============================================================================
void RoutableProcessor::MatrixData::setDecayFactors (float attack, float release) noexcept
{
    // Limited so that the smoothing in updatePeakValues stays a weighted mean of the old and the
    // new peak.
    attackFactor.store (juce::jlimit (0.0f, 1.0f, attack));
    releaseFactor.store (juce::jlimit (0.0f, 1.0f, release));
}

bool RoutableProcessor::MatrixData::isWriteInProgressElsewhere() const noexcept
{
    // The writing thread itself is exempt, so code it calls during a change can still read the
    // peaks.
    return writeInProgress.load() && ! lock.isWriteLockedByCurrentThread();
}

void RoutableProcessor::MatrixData::handleDisplayValues (const juce::AudioSampleBuffer& source,
                                                         const juce::AudioSampleBuffer& destination,
                                                         bool useDestination) noexcept
{
    if (! isDisplayEnabled())
        return;

    // Both sides are measured over the same number of samples, that of the shorter buffer.
    const auto n = juce::jmin (source.getNumSamples(), destination.getNumSamples());

    float values[maxChannels] = {};
    computePeaks (*this, source, n, values);
    updatePeakValues (values, true);

    // Without useDestination the array still holds the source peaks, which then serve for the
    // destination side too.
    if (useDestination)
        computePeaks (*this, destination, n, values);

    updatePeakValues (values, false);
}

void RoutableProcessor::MatrixData::updatePeakValues (const float* values, bool isSource) noexcept
{
    // Never waits, so a change of the routing costs the meter one update instead of holding up the
    // caller.
    SpinReadWriteLock::ScopedTryRead sl (lock);

    // A failed attempt means a writer holds the lock, unless this thread is
    // the writer or the lock is switched off.
    if (! sl.holdsLock() && lock.isEnabled() && ! lock.isWriteLockedByCurrentThread())
        return;

    const auto num = isSource ? getNumSourceChannels() : getNumDestinationChannels();
    auto* peaks = isSource ? sourcePeaks : destinationPeaks;
    const auto attack = attackFactor.load();
    const auto release = releaseFactor.load();

    // Both factors at 1 mean no smoothing. The case needs its own branch because the formula below
    // would hold a falling peak for good at a release of 1.
    if (attack == 1.0f && release == 1.0f)
    {
        for (int i = 0; i < num; ++i)
            peaks[i].store (values[i]);

        return;
    }

    for (int i = 0; i < num; ++i)
    {
        const auto before = peaks[i].load();
        const auto now = values[i];

        // The factors work in opposite directions: attack weights the new peak, release the old
        // one. Attack 0.5 takes 0.2 to 0.4 when 0.6 arrives; release 0.9 lets 1.0 fall to 0.9 on
        // silence.
        auto v = now > before ? now * attack + before * (1.0f - attack)
                              : now * (1.0f - release) + before * release;

        // A decay by a factor only approaches 0, so the tail is cut off here.
        if (v < silenceThreshold)
            v = 0.0f;

        peaks[i].store (v);
    }
}

float RoutableProcessor::MatrixData::getGainValue (int channel, bool isSource) const noexcept
{
    const auto num = isSource ? getNumSourceChannels() : getNumDestinationChannels();

    // During another thread's change the meter reads 0 rather than waiting for the lock.
    if (! juce::isPositiveAndBelow (channel, num) || isWriteInProgressElsewhere())
        return 0.0f;

    return (isSource ? sourcePeaks : destinationPeaks)[channel].load();
}

void RoutableProcessor::MatrixData::setDisplayedChannels (juce::Array<int> channelList, bool add)
{
    for (auto c : channelList)
    {
        if (! juce::isPositiveAndBelow (c, maxChannels))
            continue;

        // Users are counted, not flagged: when two meters show a channel and one lets go, it stays
        // displayed. The list may name a channel twice, which counts twice.
        auto& users = displayUsers[c];

        if (add)
            users.fetch_add (1);
        else if (users.load() > 0)
            users.fetch_sub (1);
    }

    // Worked out again over all channels, since the ones just removed may not be the last
    // displayed. Once none is left, handleDisplayValues returns at its first test.
    bool anyShown = false;

    for (auto& users : displayUsers)
        anyShown = anyShown || users.load() > 0;

    displayEnabled.store (anyShown);
}

bool RoutableProcessor::MatrixData::isChannelDisplayed (int channel) const noexcept
{
    return juce::isPositiveAndBelow (channel, maxChannels) && displayUsers[channel].load() > 0;
}

//==============================================================================
juce::ValueTree RoutableProcessor::MatrixData::exportAsValueTree() const
{
    // Keeps writers out for the whole export, so the count and the entries come from the same
    // state.
    SpinReadWriteLock::ScopedRead sl (lock);

    juce::ValueTree v (routingMatrixId);
    const auto numSources = getNumSourceChannels();
    v.setProperty (numSourceChannelsId, numSources, nullptr);

    for (int i = 0; i < numSources; ++i)
    {
        // Writes the raw entry, not what readDestination gives, so a destination beyond the
        // present count survives saving.
        v.setProperty (channelPropertyId (i), connections[i].load(), nullptr);
        v.setProperty (sendPropertyId (i), sends[i].load(), nullptr);
    }

    return v;
}

void RoutableProcessor::MatrixData::restoreFromValueTree (const juce::ValueTree& v)
{
    // A tree of another type leaves the current routing untouched.
    if (! v.hasType (routingMatrixId))
        return;

    // Cleared first, so a channel or send the tree does not mention ends up at -1 and not at its
    // former destination. The source count follows before the loop, which runs up to it.
    clearAllConnections();
    // Stored numbers beyond an int read as missing.
    setNumSourceChannels (ValueTreeReader::toInt (v.getProperty (numSourceChannelsId), 2));

    // Starts only now, because the two calls above take their own writers and the second one tells
    // the owner after releasing its own.
    ScopedWriter sw (*this);

    for (int i = 0; i < getNumSourceChannels(); ++i)
    {
        const auto channel = channelPropertyId (i);
        const auto send = sendPropertyId (i);

        // Stored without a range check; a destination the matrix lacks reads as -1 until the
        // destination count covers it.
        if (v.hasProperty (channel))
            connections[i].store (ValueTreeReader::toInt (v.getProperty (channel), -1));

        if (v.hasProperty (send))
            sends[i].store (ValueTreeReader::toInt (v.getProperty (send), -1));
    }

    // Needed again although the calls above refreshed: those saw the cleared lists, not the
    // restored connections.
    refreshSourceUseStates();
}

//==============================================================================
RoutableProcessor::RoutableProcessor()
    : matrix (this)
{
}

RoutableProcessor::~RoutableProcessor() = default;

} // namespace vantor
