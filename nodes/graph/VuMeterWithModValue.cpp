/*
 * Shows the latest modulation value of a shared record as a meter bar, polled on the updater's
 * ticks.
 */
#include "nodes/graph/VuMeterWithModValue.h"

namespace nodalis
{

VuMeterWithModValue::VuMeterWithModValue (vantor::PooledUIUpdater* updater)
    : vantor::VuMeter (0.0f, 0.0f, MonoHorizontal), SimpleTimer (updater, false)
{
    setColour (outlineColour, juce::Colour (0xff333333));
    setColour (ledColour, juce::Colour (0x45ffffff));
    setColour (backgroundColour, juce::Colour (0xff808080));

    if (updater != nullptr)
        start();
}

VuMeterWithModValue::~VuMeterWithModValue()
{
    detachFromUpdater();
}

void VuMeterWithModValue::timerCallback()
{
    // Clearing the flag comes before reading the value: a write landing in between raises the flag
    // again and is shown on the next tick.
    if (modValue != nullptr && modValue->changed.exchange (0, std::memory_order_acquire) != 0)
        setPeak (modValue->value.load (std::memory_order_relaxed), 0.0f);
}

} // namespace nodalis
