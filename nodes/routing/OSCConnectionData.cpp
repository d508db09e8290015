/*
 * Turns a script's settings object into a plain record with a default for each absent setting,
 * then compares such records and looks up ranges in them. The constructor does all the reading,
 * through two helpers that test for the property first, so a value that is not an object gives a
 * record made of defaults alone.
 */
#include "nodes/routing/OSCConnectionData.h"

#include "core/compression/ValueTreeReader.h"

namespace nodalis
{

namespace
{
const char* const loopback = "127.0.0.1";

juce::String readText (const juce::var& object, const char* name, const juce::String& fallback)
{
    if (auto* o = object.getDynamicObject(); o != nullptr && o->hasProperty (name))
        return vantor::ValueTreeReader::toText (o->getProperty (name));

    return fallback;
}

int readPort (const juce::var& object, const char* name, int fallback)
{
    if (auto* o = object.getDynamicObject(); o != nullptr && o->hasProperty (name))
        return vantor::ValueTreeReader::toInt (o->getProperty (name), -1, 65535, fallback);

    return fallback;
}
} // namespace

OSCConnectionData::OSCConnectionData (const juce::var& object)
{
    domain = readText (object, "Domain", "/vantor_osc_receiver");

    // The leading slash goes on before the trailing one comes off: "osc/" becomes "/osc/", then
    // "/osc". A bare "/" or an empty text ends as an empty domain.
    if (! domain.startsWithChar ('/'))
        domain = "/" + domain;

    if (domain.isNotEmpty() && domain.endsWithChar ('/'))
        domain = domain.upToLastOccurrenceOf ("/", false, false);

    sourceURL = readText (object, "SourceURL", loopback);
    sourcePort = readPort (object, "SourcePort", 9000);
    targetURL = readText (object, "TargetURL", loopback);
    targetPort = readPort (object, "TargetPort", -1);
    // Derived once here, so code that changes targetPort later must set this flag as well.
    receiveOnly = targetPort == -1;

    if (auto* o = object.getDynamicObject(); o != nullptr && o->hasProperty ("Parameters"))
    {
        if (auto* p = o->getProperty ("Parameters").getDynamicObject())
        {
            for (const auto& nv : p->getProperties())
                parameters.add ({ nv.name.toString(), ParameterRange::fromJSON (nv.value, ParameterRange::RangeIdentifier::nodalis) });
        }
    }
}

bool OSCConnectionData::operator== (const OSCConnectionData& other) const
{
    if (domain != other.domain || sourceURL != other.sourceURL || sourcePort != other.sourcePort
        || targetURL != other.targetURL || targetPort != other.targetPort || receiveOnly != other.receiveOnly)
        return false;

    // Entries are compared by position up to the longer list, so the same entries in another order
    // make the records unequal.
    const auto n = juce::jmax (parameters.size(), other.parameters.size());

    for (int i = 0; i < n; ++i)
    {
        const auto a = juce::isPositiveAndBelow (i, parameters.size()) ? parameters.getReference (i) : Parameter();
        const auto b = juce::isPositiveAndBelow (i, other.parameters.size()) ? other.parameters.getReference (i) : Parameter();

        if (a.id != b.id || a.range != b.range)
            return false;
    }

    return true;
}

ParameterRange OSCConnectionData::getRangeFor (const juce::String& cableId) const
{
    ParameterRange r;

    // The loop runs on after a match, which lets a later entry with the same id replace the
    // earlier range.
    for (const auto& p : parameters)
        if (p.id == cableId)
            r = p.range;

    return r;
}

} // namespace nodalis
