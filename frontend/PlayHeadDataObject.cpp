/*
 * Mirrors two properties of a dynamic object into atomics; setting and removing both go through
 * store, which ignores other names.
 */
#include "frontend/PlayHeadDataObject.h"

#include <cmath>

namespace vantor
{

namespace
{

const juce::Identifier isPlayingId ("isPlaying");
const juce::Identifier ppqPositionId ("ppqPosition");

} // namespace

void PlayHeadDataObject::setProperty (const juce::Identifier& name, const juce::var& newValue)
{
    juce::DynamicObject::setProperty (name, newValue);
    store (name, newValue);
}

void PlayHeadDataObject::removeProperty (const juce::Identifier& name)
{
    juce::DynamicObject::removeProperty (name);
    // An empty var converts to false or 0.0, so removal resets the mirrored value.
    store (name, {});
}

void PlayHeadDataObject::store (const juce::Identifier& name, const juce::var& value) noexcept
{
    if (name == isPlayingId)
    {
        playing.store ((bool) value, std::memory_order_release);
    }
    else if (name == ppqPositionId)
    {
        const auto ppq = (double) value;
        // NaN and infinity become 0.0 here, while the property keeps the value as given.
        ppqPosition.store (std::isfinite (ppq) ? ppq : 0.0, std::memory_order_release);
    }
}

} // namespace vantor
