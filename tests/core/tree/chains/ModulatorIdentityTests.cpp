/*
 * Compares the identity texts that ModuleTypeLists reports for modulators with a table of
 * literals. The single test looks each row up by type id and requires the returned record to carry
 * the same id, display name and description, character for character. The check runs from the
 * table to the lists, so a newly listed type is covered only once it has a row here. A last lookup
 * has to fail, which pins that a display name is not accepted in place of an id.
 */
#include "core/tree/chains/ModuleTypeLists.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

struct Identity
{
    // Both the lookup key and an expected text. It can differ from the display name in more than
    // spacing: KeyNumber is shown as "Notenumber Modulator".
    const char* typeId;
    const char* name;
    const char* description;
};

// Every modulator type's three identity texts, exactly as the modules answer
// them (odd spellings included).
const Identity modulatorIdentities[] = {
    { "Constant", "Constant", "creates a constant modulation signal (1.0)." },
    { "Velocity", "Velocity Modulator", "Creates a modulation value from the velocity of a incoming message." },
    { "ArrayModulator", "Array Modulator", "Creates a modulation signal from an array (note-number based)." },
    { "MidiController", "Midi Controller", "Creates a modulation signal from MIDI-CC messages." },
    { "LFO", "LFO Modulator", "A LFO Modulator modulates the signal with a low frequency" },
    { "MacroModulator", "Macro Control Modulator", "A Modulator that enhances the macro control system." },
    { "PitchWheel", "Pitch Wheel Modulator", "Creates a monophonic modulation signal from the pitch-wheel" },
    { "GlobalTimeVariantModulator", "Global Time Variant Modulator", "A modulator that connects to a global TimeVariantModulator (eg. LFO)." },
    { "Hardcoded Timevariant Modulator", "HardcodedTimeVariantModulator", "Atime variant modulator wrapper around a compiled DSP network" },
    { "Random", "Random Modulator", "Creates a random modulation value at voice start." },
    { "KeyNumber", "Notenumber Modulator", "Creates a modulation value based on the note-number." },
    { "EventDataModulator", "Event Data Modulator", "Creates a modulation value based on the event data written through the global routing manager." },
    { "GlobalVoiceStartModulator", "Global Voice Start Modulator", "A modulator that connects to a global VoiceStartModulator (eg. Velocity)." },
    { "GlobalStaticTimeVariantModulator", "Global Static Time Variant Modulator", "A voice start modulator that connects to a global TimeVariantModulator (eg. LFO)." },
    { "SimpleEnvelope", "Simple Envelope", "The most simple envelope (only attack and release)." },
    { "AHDSR", "AHDSR Envelope", "A envelope modulator with five states" },
    { "TableEnvelope", "Table Envelope", "A Envelope that uses two Tables for the attack and release time." },
    { "EventDataEnvelope", "EventData Envelope", "An envelope modulator for time-varying event data slots" },
    { "MPEModulator", "MPE Modulator", "A modulator that uses MPE messages to create a polyphonic modulation signal." },
    { "GlobalEnvelopeModulator", "Global Envelope Modulator", "A modulator that connects to a global EnvelopeModulator (eg. AHDSR)." },
};

TEST (ModulatorIdentities, EveryModulatorRowCarriesItsExactTexts)
{
    for (const auto& m : modulatorIdentities)
    {
        const auto* info = ModuleTypeLists::findType (m.typeId);
        // Has to be fatal: the following checks read through info, and a null there would crash
        // the run instead of reporting the id that was not found.
        ASSERT_NE (info, nullptr) << m.typeId;
        // Compared by content, as C strings; comparing the pointers would only tell whether two
        // literals share an address.
        EXPECT_STREQ (info->typeId, m.typeId);
        EXPECT_STREQ (info->displayName, m.name) << m.typeId;
        EXPECT_STREQ (info->description, m.description) << m.typeId;
    }

    // The display name of the compiled-network modulator is no type id.
    EXPECT_EQ (ModuleTypeLists::findType ("HardcodedTimeVariantModulator"), nullptr);
}

} // namespace
} // namespace vantor
