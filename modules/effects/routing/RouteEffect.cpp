/*
 * Adds routed channels of a buffer into other channels of the same buffer, in place.
 * renderWholeBuffer does the routing and, if the matrix's display is on, calls sendPeaks before
 * and after it. That switch is read once per block, so a block reports both sets of peaks or
 * neither.
 */
#include "modules/effects/routing/RouteEffect.h"

namespace vantor
{

RouteEffect::RouteEffect (MainController* mc, const juce::String& id)
    : ChildlessMasterEffect (mc, id)
{
    finaliseModulationChains();
}

RouteEffect::~RouteEffect() = default;

void RouteEffect::sendPeaks (const juce::AudioSampleBuffer& buffer, bool isSource) noexcept
{
    auto& matrix = getMatrix();
    float values[RoutableProcessor::MatrixData::maxChannels] = {};
    const auto numChannels = juce::jmin (buffer.getNumChannels(), RoutableProcessor::MatrixData::maxChannels);
    const auto clear = buffer.hasBeenCleared();

    // Hidden channels and a cleared buffer report 0, which spares the peak scan.
    for (int c = 0; c < numChannels; ++c)
        values[c] = (matrix.isChannelDisplayed (c) && ! clear) ? getPeak (buffer, c, 0, buffer.getNumSamples()) : 0.0f;

    matrix.updatePeakValues (values, isSource);
}

void RouteEffect::renderWholeBuffer (juce::AudioSampleBuffer& buffer)
{
    auto& matrix = getMatrix();
    const auto meters = matrix.isDisplayEnabled();

    if (meters)
        sendPeaks (buffer, true);

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    const auto numSources = matrix.getNumSourceChannels();
    const auto numDestinations = matrix.getNumDestinationChannels();

    for (int i = 0; i < numChannels && i < numSources; ++i)
    {
        const auto d = matrix.getSendForSourceChannel (i);

        // In a buffer of four channels, a send to channel 4 is skipped here, before any pointer is
        // fetched.
        if (d == -1 || d >= numDestinations || d >= numChannels)
            continue;

        // sendPeaks reports zeros for a buffer flagged as clear, so the flag must be off once
        // samples are added.
        buffer.setNotClear();
        juce::FloatVectorOperations::add (buffer.getWritePointer (d), buffer.getReadPointer (i), numSamples);
    }

    if (meters)
        sendPeaks (buffer, false);
}

} // namespace vantor
