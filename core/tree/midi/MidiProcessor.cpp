/*
 * Gives a MIDI processor its link to the sound generator it works for, and through that to the
 * chain that holds delayed events. Both event calls look the chain up anew and pass the work on,
 * so no event is kept here. Without an owner, an added event is dropped and a timestamp change
 * answers false. The rest is the colour and the symbol shared by the processors.
 */
#include "core/tree/midi/MidiProcessor.h"

#include "core/tree/midi/MidiProcessorChain.h"
#include "core/tree/synth/ModulatorSynth.h"

namespace vantor
{

MidiProcessor::MidiProcessor (MainController* mc, const juce::String& id)
    : Processor (mc, id, 1)
{
}

MidiProcessor::~MidiProcessor() = default;

void MidiProcessor::setOwnerSynth (ModulatorSynth* synth)
{
    // Held as a weak reference, so a deleted generator reads as null here instead of leaving a
    // dangling pointer.
    owner = synth;
}

ModulatorSynth* MidiProcessor::getOwnerSynth() const noexcept
{
    // Only generators are ever stored.
    return static_cast<ModulatorSynth*> (owner.get());
}

MidiProcessorChain* MidiProcessor::getOwnerChain() const noexcept
{
    // The cast also answers null when child 0 is missing or is another kind of module, so callers
    // need just one null test.
    if (auto* synth = getOwnerSynth())
        return dynamic_cast<MidiProcessorChain*> (synth->getChildProcessor (0));

    return nullptr;
}

void MidiProcessor::addEventToFutureBuffer (const VantorEvent& e) noexcept
{
    if (auto* chain = getOwnerChain())
        chain->addArtificialEvent (e);
}

bool MidiProcessor::setFutureEventTimestamp (std::uint16_t eventId, std::int64_t timestamp) noexcept
{
    if (auto* chain = getOwnerChain())
        return chain->setFutureEventTimestamp (eventId, timestamp);

    return false;
}

juce::Colour MidiProcessor::getColour() const
{
    return juce::Colour ((juce::uint8) 198, (juce::uint8) 86, (juce::uint8) 56);
}

juce::Path MidiProcessor::getSymbol() const
{
    // A round socket with five pins on an arc and a key notch at the top,
    // drawn in a 100 x 100 box.
    juce::Path p;
    p.addEllipse (0.0f, 0.0f, 100.0f, 100.0f);

    juce::Path inner;
    inner.addEllipse (10.0f, 10.0f, 80.0f, 80.0f);
    p.addPath (inner);
    // With the even-odd rule the inner circle cuts a hole into the outer one, leaving a ring, and
    // shapes inside that hole are filled again.
    p.setUsingNonZeroWinding (false);

    p.addRectangle (44.0f, 10.0f, 12.0f, 10.0f);

    const float pinAngles[] = { -90.0f, -45.0f, 0.0f, 45.0f, 90.0f };

    for (auto degrees : pinAngles)
    {
        // The quarter turn puts the pins on the lower half: -90 gives (22, 50), 0 gives (50, 78)
        // and 90 gives (78, 50).
        const auto radians = juce::degreesToRadians (degrees + 90.0f);
        const auto x = 50.0f - std::cos (radians) * 28.0f;
        const auto y = 50.0f + std::sin (radians) * 28.0f;
        p.addEllipse (x - 6.0f, y - 6.0f, 12.0f, 12.0f);
    }

    return p;
}

} // namespace vantor
