/*
 * Builds an icon outline from a sanitised id: the id is compared with three fixed cases, and each
 * match draws into a fresh path.
 */
#include "modules/midi/MidiPlayerBaseType.h"

#include "docs/MarkdownLink.h"

namespace vantor
{

juce::Path MidiPlayerBaseType::TransportPaths::createPath (const juce::String& name) const
{
    static const juce::StringArray names { "start", "stop", "record" };

    const auto id = name.startsWith ("http") ? name : MarkdownLink::Helpers::getSanitizedName (name);

    // The list is filled on each call, so a name already in it is skipped and repeated calls don't
    // lengthen it.
    for (const auto& n : names)
        ids.addIfNotAlreadyThere (n);

    juce::Path path;

    if (id == "start")
    {
        path.startNewSubPath (0.0f, 0.0f);
        path.lineTo (0.0f, 1.0f);
        path.lineTo (1.0f, 0.5f);
        path.closeSubPath();
    }
    else if (id == "stop")
    {
        path.addRectangle (0.0f, 0.0f, 1.0f, 1.0f);
    }
    else if (id == "record")
    {
        path.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
    }

    return path;
}

} // namespace vantor
