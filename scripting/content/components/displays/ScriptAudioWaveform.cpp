/*
 * Connects a scripted audio-file display to the MultiChannelAudioBuffer it currently refers to.
 * The constructor registers the properties, their defaults and the script methods; these methods
 * then read or change the buffer directly. The buffer is fetched again through getCurrentAs on
 * each use, and a missing one is an ordinary state in which getters return 0 and setters do
 * nothing. Saving adds the buffer's range to the base's tree. Restoring runs the base first, then
 * loads a file if needed, and sets the range last.
 */
#include "scripting/content/components/displays/ScriptAudioWaveform.h"

#include "core/tree/ProcessorHelpers.h"
#include "sampler/module/ModulatorSampler.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/files/ScriptFile.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/data/MultiChannelAudioBuffer.h"
#include "ui/interface/displays/AudioWaveformWrapper.h"

#include <cmath>
#include <limits>

namespace vantor
{
namespace ScriptingApi
{

Content::ScriptAudioWaveform::ScriptAudioWaveform (ProcessorWithScriptingContent* owner, Content* c, const juce::Identifier& n, int x,
                                                   int y)
    : ComplexDataScriptComponent (owner, c, n, "ScriptAudioWaveform", x, y, DataType::AudioFile)
{
    // The order must match the Properties enum, whose values serve as indexes in setDefaultValue
    // and dataIndexProperty. If "opaque" and "showLines" changed places here, each would receive
    // the other's default.
    for (const auto* id : { "itemColour3", "opaque", "showLines", "showFileName", "sampleIndex", "enableRange", "loadWithLeftClick" })
        addPropertyId (id);

    setDefaultValue ("width", 200);
    setDefaultValue ("height", 100);
    setDefaultValue (itemColour3, 0x22ffffff);
    // A colour whose alpha is 0x80 or more does not fit a signed int, so its literal is unsigned,
    // a type juce::var has no constructor for. The cast to int64 keeps the value positive;
    // 0x22ffffff above fits an int and needs none.
    setDefaultValue (bgColour, (juce::int64) 0xff555555);
    setDefaultValue (itemColour2, (juce::int64) 0xffcccccc);
    setDefaultValue (itemColour, (juce::int64) 0xa2181818);
    setDefaultValue (opaque, true);
    setDefaultValue (showLines, false);
    setDefaultValue (showFileName, true);
    setDefaultValue (sampleIndex, 0);
    setDefaultValue (enableRange, true);
    setDefaultValue (loadWithLeftClick, false);

    hideDefaultProperties();
    refreshCurrentData();

    using juce::var;
    using S = ScriptAudioWaveform;

    addReferToDataMethod();
    // The lambdas capture nothing and get the component back by a static_cast from ApiClass, so
    // they must be registered only on an object of this class.
    addFunction0 ("getRangeStart", [] (var& r, ApiClass* o) { r = static_cast<S*> (o)->getRangeStart(); });
    addFunction0 ("getRangeEnd", [] (var& r, ApiClass* o) { r = static_cast<S*> (o)->getRangeEnd(); });
    addFunction1 ("setDefaultFolder", [] (var& r, ApiClass* o, var folder)
    {
        static_cast<S*> (o)->setDefaultFolder (folder);
        r = var::undefined();
    });
    addRegisterAtParentMethod();
    addFunction1 ("setPlaybackPosition", [] (var& r, ApiClass* o, var position)
    {
        static_cast<S*> (o)->setPlaybackPosition (ApiHelpers::toDoubleArgument (position));
        r = var::undefined();
    });
}

Content::ScriptAudioWaveform::~ScriptAudioWaveform()
{
    // Runs while the object is still a complete ScriptAudioWaveform; once the base destructor is
    // reached, virtual calls no longer arrive at this class's overrides.
    detachFromData();
}

ScriptCreatedComponentWrapper* Content::ScriptAudioWaveform::createComponentWrapper (ScriptContentComponent* contentComponent, int index)
{
    return new ScriptCreatedComponentWrappers::AudioWaveformWrapper (contentComponent, this, index);
}

void Content::ScriptAudioWaveform::hideDefaultProperties()
{
    ComplexDataScriptComponent::hideDefaultProperties();

    for (const auto* id : { "text", "min", "max", "defaultValue", "macroControl" })
        deactivateProperty (id);
}

// A script cannot tell a missing buffer from a range that starts at 0, since both give 0.
int Content::ScriptAudioWaveform::getRangeStart() const
{
    auto* b = getCurrentAs<MultiChannelAudioBuffer>();
    return b != nullptr ? b->getCurrentRange().getStart() : 0;
}

int Content::ScriptAudioWaveform::getRangeEnd() const
{
    auto* b = getCurrentAs<MultiChannelAudioBuffer>();
    return b != nullptr ? b->getCurrentRange().getEnd() : 0;
}

void Content::ScriptAudioWaveform::setDefaultFolder (const juce::var& folder)
{
    // The buffer is looked up before the argument is checked, so without a buffer a wrong argument
    // is ignored and not reported.
    auto* b = getCurrentAs<MultiChannelAudioBuffer>();

    if (b == nullptr)
        return;

    // A number, a text or an undefined value holds no object; the cast then gives null and ends in
    // the same error as an object of another class.
    auto* file = dynamic_cast<ScriptingObjects::ScriptFile*> (folder.getObject());

    if (file == nullptr)
    {
        reportScriptError ("newDefaultFolder must be a File object");
        return;
    }

    // A buffer may have no provider, in which case the folder is dropped silently.
    if (auto provider = b->getProvider())
        provider->setRootDirectory (file->getFile());
}

void Content::ScriptAudioWaveform::setPlaybackPosition (double normalisedPosition)
{
    if (auto* b = getCurrentAs<MultiChannelAudioBuffer>())
    {
        // The position counts from the start of the range, not of the file. With a range from 1000
        // to 5000 the length is 4000, so 0.25 sends 1000, which is sample 2000 of the file.
        const auto length = (double) b->getCurrentRange().getLength();
        const auto position = ValueTreeReader::clampToFloat (std::round (length * normalisedPosition), 0.0f);
        b->sendDisplayIndexMessage (position);
    }
}

ModulatorSampler* Content::ScriptAudioWaveform::getSampler() const
{
    return dynamic_cast<ModulatorSampler*> (getConnectedProcessor());
}

juce::ValueTree Content::ScriptAudioWaveform::exportAsValueTree() const
{
    auto v = ComplexDataScriptComponent::exportAsValueTree();

    // Without a buffer both properties are left out, so the tree does not claim a range of 0 to 0.
    if (auto* b = getCurrentAs<MultiChannelAudioBuffer>())
    {
        const auto range = b->getCurrentRange();
        v.setProperty ("rangeStart", range.getStart(), nullptr);
        v.setProperty ("rangeEnd", range.getEnd(), nullptr);
    }

    return v;
}

void Content::ScriptAudioWaveform::restoreFromValueTree (const juce::ValueTree& v)
{
    ComplexDataScriptComponent::restoreFromValueTree (v);

    auto* b = getCurrentAs<MultiChannelAudioBuffer>();

    if (b == nullptr)
        return;

    // Has to come before setRange: the buffer clamps the range to what it holds, so a range set
    // first would be measured against the previous content.
    if (v.hasProperty ("fileName") && ! v.hasProperty ("data"))
        b->fromBase64String (ValueTreeReader::toText (v.getProperty ("fileName")));

    // Stored numbers of any size: clamped to int first, then by the buffer.
    constexpr auto maxInt = std::numeric_limits<int>::max();
    const auto start = ValueTreeReader::toInt (v.getProperty ("rangeStart"), 0, maxInt, 0);
    // Keeps the end from lying before the start: a stored start of 500 with an end of 200 becomes
    // 500 to 500, an empty range.
    const auto end = juce::jmax (start, ValueTreeReader::toInt (v.getProperty ("rangeEnd"), 0, maxInt, 0));
    b->setRange ({ start, end });
}

juce::StringArray Content::ScriptAudioWaveform::getPropertyOptions (const juce::Identifier& id) const
{
    auto options = ComplexDataScriptComponent::getPropertyOptions (id);

    // Only the module list is extended; the other properties keep the base's options as they are.
    if (getIndexOfId (id) != processorId)
        return options;

    auto* owner = dynamic_cast<Processor*> (getScriptProcessor());

    // The snapshot's weak references skip a sampler deleted meanwhile.
    ProcessorIterator<ModulatorSampler> samplers (owner != nullptr ? owner->findParentProcessor (true) : nullptr);

    // The sampler ids are appended after the base's entries, so those keep their positions in the
    // list.
    while (auto* s = samplers.getNextProcessor())
        options.add (s->getId());

    return options;
}

void Content::ScriptAudioWaveform::resetValueToDefault()
{
    // Uses the same loading call as restoreFromValueTree; with no buffer there is nothing to
    // reset.
    if (auto* b = getCurrentAs<MultiChannelAudioBuffer>())
        b->fromBase64String ({});
}

} // namespace ScriptingApi
} // namespace vantor
