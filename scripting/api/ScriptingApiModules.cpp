/*
 * Provides two script objects: a fixed list of module type ids, gathered from a synth's chains
 * when the object is made, and a thin handle on a script's own modulator. The handle's script
 * functions convert their argument, call the matching member method and answer undefined.
 */
#include "scripting/api/ScriptingApiModules.h"

#include "core/tree/chains/Chain.h"
#include "core/tree/modulation/Modulation.h"
#include "core/tree/modulation/Modulator.h"
#include "core/tree/synth/ModulatorSynth.h"
#include "core/compression/ValueTreeReader.h"
#include "scripting/objects/ApiHelpers.h"

#include <algorithm>
#include <cstring>

namespace vantor::ScriptingApi
{

// The list is built before the base class, because the private constructor passes its size on as
// the number of constants.
ModuleIds::ModuleIds (ModulatorSynth* synth)
    : ModuleIds (getTypeIds (synth))
{
}

ModuleIds::ModuleIds (const juce::StringArray& ids)
    : ApiClass (ids.size())
{
    for (const auto& id : ids)
        addConstant (id, id);
}

juce::StringArray ModuleIds::getTypeIds (ModulatorSynth* synth)
{
    juce::StringArray ids;

    if (synth == nullptr)
        return ids;

    for (int i = 0; i < synth->getNumInternalChains(); ++i)
    {
        // A child that is no Chain, or a chain without a factory, is skipped, so one odd slot does
        // not end the collection.
        auto* chain = dynamic_cast<Chain*> (synth->getChildProcessor (i));
        auto* factory = chain != nullptr ? chain->getFactoryType() : nullptr;

        if (factory == nullptr)
            continue;

        for (const auto& entry : factory->getAllowedTypes())
            ids.addIfNotAlreadyThere (entry.type.toString());
    }

    // By character code: the texts' UTF-8 bytes compared as unsigned.
    std::sort (ids.begin(), ids.end(), [] (const juce::String& a, const juce::String& b)
    {
        // "Zeta" sorts before "alpha", since Z is 0x5A and a is 0x61.
        return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) < 0;
    });

    return ids;
}

//==============================================================================
ModulatorApi::ModulatorApi (Modulator& m)
    : ApiClass (0),
      modulator (m),
      modulation (dynamic_cast<Modulation&> (m))
{
    // The modulation reference comes from a reference cast, which throws std::bad_cast for a
    // Modulator that is no Modulation.
    addFunction1 ("setIntensity", [] (juce::var& r, ApiClass* o, juce::var a)
    {
        static_cast<ModulatorApi*> (o)->setIntensity (ApiHelpers::toDoubleArgument (a));
        r = juce::var::undefined();
    });

    addFunction1 ("setBypassed", [] (juce::var& r, ApiClass* o, juce::var a)
    {
        static_cast<ModulatorApi*> (o)->setBypassed (ApiHelpers::toBoolArgument (a));
        r = juce::var::undefined();
    });
}

void ModulatorApi::setIntensity (double newIntensity)
{
    // Beyond float's range the number is clamped, never cast undefined.
    modulation.setIntensity (ValueTreeReader::clampToFloat (newIntensity, 0.0f));
}

void ModulatorApi::setBypassed (bool shouldBeBypassed)
{
    modulator.setBypassed (shouldBeBypassed, dispatch::dontSendNotification);
}

} // namespace vantor::ScriptingApi
