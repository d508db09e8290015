#include "frontend/controller/PlayHeadDataObject.h"
#include "core/compression/ValueTreeReader.h"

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
        // A script may write anything: a position that is no number counts
        // as 0, one beyond a whole number's reach is clamped.
        constexpr auto maxPosition = (double) (1 << 24);
        ppqPosition.store (ValueTreeReader::toDouble (value, -maxPosition, maxPosition, 0.0), std::memory_order_release);
    }
}

} // namespace vantor
