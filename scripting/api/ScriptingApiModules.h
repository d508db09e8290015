#pragma once

// Two small global script objects about the modules around a script:
//
// ModuleIds ("ModuleIds", registered by the script MIDI processors): one
// constant per module type that the owning sound generator's chains (its
// MIDI-processor, modulator and effect chains) allow, named and valued by
// the type id ("LFO" = "LFO"); each type once, sorted by character code
// (upper-case before lower-case). Taken once, when the object is made.
//
// ModulatorApi ("Modulator", for the scripted modulators): the script's own
// modulator. setIntensity (a double, narrowed to float, limited by the
// modulation's mode) and setBypassed (without notification; the current
// state changes nothing).
//
// Threads: made on the compiling thread. ModuleIds is read on any thread
// that runs a script; the Modulator's methods run on the thread of the
// calling callback and take no lock of their own (the module's setters
// are safe from there).

#include "scripting/objects/ScriptingBaseObjects.h"

namespace vantor
{

class Modulation;
class Modulator;
class ModulatorSynth;

namespace ScriptingApi
{

class ModuleIds : public ApiClass
{
public:
    // synth may be null: no constants.
    explicit ModuleIds (ModulatorSynth* synth);

    juce::Identifier getObjectName() const override { return "ModuleIds"; }

    // The type ids the synth's chains allow, once each, sorted by character
    // code.
    static juce::StringArray getTypeIds (ModulatorSynth* synth);

private:
    explicit ModuleIds (const juce::StringArray& ids);
};

class ModulatorApi : public ApiClass
{
public:
    explicit ModulatorApi (Modulator& modulator);

    juce::Identifier getObjectName() const override { return "Modulator"; }

    void setIntensity (double newIntensity);
    void setBypassed (bool shouldBeBypassed);

private:
    Modulator& modulator;
    Modulation& modulation;
};

} // namespace ScriptingApi
} // namespace vantor
