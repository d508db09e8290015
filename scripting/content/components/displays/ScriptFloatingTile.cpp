/*
 * Keeps a JSON description of a stock panel in step with the component's properties and hands out
 * copies of it. Property writes and setContentData change `jsonData` under jsonLock, then publish
 * a detached copy before the lock is released. getJsonData reads only that published copy and
 * copies it once more for its caller. The base class stores and announces a property after the
 * description is up to date, so whoever reacts to the change reads the new state.
 */
#include "scripting/content/components/displays/ScriptFloatingTile.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "scripting/content/components/ComponentTypeHelpers.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/interface/displays/FloatingTileWrapper.h"

#include <typeinfo>

namespace vantor
{
namespace ScriptingApi
{

namespace
{

const juce::Identifier contentTypeId ("ContentType");
const juce::Identifier dataId ("Data");
const juce::Identifier fontId ("Font");
const juce::Identifier fontSizeId ("FontSize");
const juce::Identifier itemColour3Id ("itemColour3");
// The names above are component properties, while these two are keys inside the description: the
// property "ContentType" ends up under "Type", and the colours are gathered in the object
// "ColourData".
const juce::Identifier typeKey ("Type");
const juce::Identifier colourDataKey ("ColourData");

// The key in "ColourData" a colour property writes, or an invalid id for
// another property.
juce::Identifier colourKeyOf (const juce::Identifier& id)
{
    // The one colour whose key differs from its property name; the four below are stored under
    // their own names.
    if (id == literalIdentifier ("itemColour"))
        return "itemColour1";

    for (const auto* name : { "bgColour", "textColour", "itemColour2", "itemColour3" })
        if (id == juce::Identifier (name))
            return id;

    return {};
}

// A copy that shares nothing another thread may change: plain objects and
// arrays are copied, at most maxDepth deep and `budget` elements in all
// (what lies beyond becomes void); other objects (script API objects,
// functions) become void; texts, numbers and binary blocks are values.
juce::var copyDescription (const juce::var& v, int depth, int& budget)
{
    // Every value visited costs one, containers included: an array of three numbers uses four. The
    // budget is passed by reference, so sibling branches draw on the same count.
    if (--budget < 0)
        return {};

    if (auto* array = v.getArray())
    {
        if (depth >= ValueTreeReader::maxDepth)
            return {};

        juce::Array<juce::var> copy;

        for (const auto& element : *array)
        {
            // Without this stop a huge array would still be walked to its end, adding a void for
            // each element.
            if (budget <= 0)
                break;

            copy.add (copyDescription (element, depth + 1, budget));
        }

        return copy;
    }

    if (v.isObject())
    {
        auto* object = v.getDynamicObject();

        // The exact type is compared because a class derived from DynamicObject also comes back
        // from getDynamicObject, though its property set alone does not describe it. The null test
        // must stay first, as typeid on a dereferenced null pointer throws.
        if (object == nullptr || typeid (*object) != typeid (juce::DynamicObject) || depth >= ValueTreeReader::maxDepth)
            return {};

        // The names go over in one piece (set one by one, each would search
        // the names before it: quadratic in a large object); the values are
        // then copied in place while the budget lasts, and those past it
        // stay void.
        juce::DynamicObject::Ptr copy (new juce::DynamicObject());
        auto& properties = copy->getProperties();
        // After this assignment the nested values still refer to the source's own objects. The
        // loop below must therefore overwrite every entry, also those past the budget, or the copy
        // would share them.
        properties = object->getProperties();

        for (int i = 0; i < properties.size(); ++i)
        {
            auto* value = properties.getVarPointerAt (i);
            *value = budget > 0 ? copyDescription (*value, depth + 1, budget) : juce::var();
        }

        // The var takes its own reference, so the object lives on when `copy` goes out of scope.
        return juce::var (copy.get());
    }

    if (v.isMethod())
        return {};

    if (auto* block = v.getBinaryData())
        return juce::var (*block);

    return v;
}

juce::var copyDescription (const juce::var& v)
{
    // Each outside call starts with a full budget, which then limits the tree as a whole and not
    // each branch.
    int budget = Content::ScriptFloatingTile::maxCopiedElements;
    return copyDescription (v, 0, budget);
}

} // namespace

Content::ScriptFloatingTile::ScriptFloatingTile (ProcessorWithScriptingContent* owner, Content* c, const juce::Identifier& n, int x, int y)
    : ScriptComponent (owner, c, n, "ScriptFloatingTile", x, y)
{
    for (const auto& id : { itemColour3Id, juce::Identifier ("updateAfterInit"), contentTypeId, fontId, fontSizeId, dataId })
        addPropertyId (id);

    addPriorityId (contentTypeId);

    setDefaultValue (itemColour3Id, 0);
    setDefaultValue ("updateAfterInit", true);
    setDefaultValue (contentTypeId, "Empty");
    setDefaultValue (fontId, "Default");
    setDefaultValue (fontSizeId, 14.0);
    setDefaultValue (dataId, "{\n}");
    setDefaultValue ("width", 200);
    setDefaultValue ("height", 100);
    setDefaultValue ("saveInPreset", false);

    hideDefaultProperties();

    // A restored design: its stored panel properties fill the description,
    // the type first. A new tile keeps it empty.
    for (const auto* id : { "ContentType", "Data", "bgColour", "itemColour", "itemColour2", "itemColour3", "textColour",
                            "Font", "FontSize" })
        if (hasStoredProperty (id))
            applyStoredOrDefault (getIndexOfId (id), false);

    addFunction1 ("setContentData", [] (juce::var&, ApiClass* o, juce::var data)
    {
        static_cast<ScriptFloatingTile*> (o)->setContentData (data);
    });
}

Content::ScriptFloatingTile::~ScriptFloatingTile()
{
    // The trees are released under the same lock that guards their use elsewhere.
    const juce::ScopedLock sl (jsonLock);
    jsonData = juce::var();
    published = juce::var();
}

const juce::StringArray& Content::ScriptFloatingTile::getPanelTypeIds()
{
    static const juce::StringArray ids {
        "Empty", "PresetBrowser", "AboutPagePanel", "Keyboard", "PerformanceLabel", "MidiOverlayPanel", "ActivityLed",
        "CustomSettings", "MidiSources", "MidiChannelList", "TooltipPanel", "MidiLearnPanel", "FrontendMacroPanel",
        "Plotter", "AudioAnalyser", "Waveform", "FilterDisplay", "DraggableFilterPanel", "WavetableWaterfall",
        "MPEPanel", "AHDSRGraph", "MarkdownPanel", "MatrixPeakMeter"
    };

    return ids;
}

void Content::ScriptFloatingTile::hideDefaultProperties()
{
    for (const auto* id : { "saveInPreset", "macroControl", "isPluginParameter", "min", "max", "defaultValue",
                            "pluginParameterName", "text", "tooltip", "useUndoManager", "processorId", "parameterId",
                            "isMetaParameter", "linkedTo", "automationID" })
        deactivateProperty (id);
}

// The reference points into `jsonData` and is good only while the lock is held and `jsonData` is
// not reassigned. After setContentData with a plain object this is the script's own object, so
// later property writes are visible to the script as well.
juce::DynamicObject& Content::ScriptFloatingTile::descriptionForWrite()
{
    if (jsonData.getDynamicObject() == nullptr)
        jsonData = new juce::DynamicObject();

    return *jsonData.getDynamicObject();
}

// Replaces the published tree as a whole. Each change to `jsonData` has to end here before the
// lock is released, otherwise getJsonData keeps returning the earlier state.
void Content::ScriptFloatingTile::publish()
{
    published = copyDescription (jsonData);
}

void Content::ScriptFloatingTile::setComponentProperty (const juce::Identifier& id, const juce::var& newValue, bool notify)
{
    const auto colourKey = colourKeyOf (id);

    if (id == contentTypeId || id == dataId || id == fontId || id == fontSizeId || colourKey.isValid())
    {
        // The text is read before the lock: the reader may take a while.
        const auto parsed = id == dataId ? ValueTreeReader::readJson (ValueTreeReader::toText (newValue)) : juce::var();
        // Held from the first edit through publish, so a reader gets the description from before
        // or after the write, never one half changed.
        const juce::ScopedLock sl (jsonLock);

        if (id == contentTypeId)
        {
            descriptionForWrite().setProperty (typeKey, ValueTreeReader::toText (newValue));
        }
        else if (id == dataId)
        {
            // Merges at the top level only. {"Type": "Keyboard", "A": 1} with the text {"A": 2,
            // "B": 3} gives Type "Keyboard", A 2 and B 3. A nested object such as "ColourData" is
            // replaced whole, and a "Type" in the text overrides the one "ContentType" wrote.
            if (auto* object = parsed.getDynamicObject())
            {
                auto& description = descriptionForWrite();

                for (const auto& property : object->getProperties())
                    description.setProperty (property.name, property.value);
            }
        }
        else if (colourKey.isValid())
        {
            auto& description = descriptionForWrite();

            // Also replaces a "ColourData" that is no object, for example a text merged in through
            // "Data"; the lookup below relies on finding an object. Writing "itemColour" then sets
            // "itemColour1" in it.
            if (description.getProperty (colourDataKey).getDynamicObject() == nullptr)
                description.setProperty (colourDataKey, new juce::DynamicObject());

            description.getProperty (colourDataKey).getDynamicObject()->setProperty (colourKey, newValue);
        }
        else
        {
            // Only "Font" and "FontSize" get here, and their property names are also their keys.
            descriptionForWrite().setProperty (id, newValue);
        }

        publish();
    }

    // Comes last and outside the lock, so a listener told of the change can call getJsonData and
    // finds the new description.
    ScriptComponent::setComponentProperty (id, newValue, notify);
}

void Content::ScriptFloatingTile::setContentData (const juce::var& data)
{
    {
        // The inner block ends the lock before the property writes below, which may notify others.
        const juce::ScopedLock sl (jsonLock);
        jsonData = data;
        publish();
    }

    if (auto* object = data.getDynamicObject())
    {
        const auto type = ValueTreeReader::toText (object->getProperty (typeKey));
        // The raw write leaves `jsonData` alone, whereas setComponentProperty would write "Type"
        // into it again. The first write is silent and only the second notifies: a tile on
        // "Keyboard" given "Keyboard" goes through "" and so still counts as changed.
        writeProperty (contentTypeId, "", false);
        writeProperty (contentTypeId, type, true);
    }
}

juce::var Content::ScriptFloatingTile::getJsonData() const
{
    const juce::ScopedLock sl (jsonLock);
    // Handing out `published` itself would let callers share its objects, and one that edits its
    // result would change what the others read.
    return copyDescription (published);
}

juce::var Content::ScriptFloatingTile::getValue() const
{
    const juce::ScopedLock sl (jsonLock);
    return value;
}

void Content::ScriptFloatingTile::setValue (const juce::var& newValue)
{
    // Declared outside the locked block so that the previous value is destroyed after the lock is
    // released; dropping the last reference to an object can run a destructor of any length.
    juce::var old;

    {
        const juce::ScopedLock sl (jsonLock);
        old = value;
        value = newValue;
    }
}

juce::StringArray Content::ScriptFloatingTile::getPropertyOptions (const juce::Identifier& id) const
{
    if (id == contentTypeId)
        return getPanelTypeIds();

    // The font list is fetched on each call through the script processor's controller, which is
    // passed as null when there is no processor.
    if (id == fontId)
    {
        auto* owner = getScriptProcessor();
        return ComponentTypeHelpers::getFontNameOptions (owner != nullptr ? owner->getScriptMainController() : nullptr);
    }

    return ScriptComponent::getPropertyOptions (id);
}

ScriptCreatedComponentWrapper* Content::ScriptFloatingTile::createComponentWrapper (ScriptContentComponent* contentComponent, int index)
{
    return new ScriptCreatedComponentWrappers::FloatingTileWrapper (contentComponent, this, index);
}

} // namespace ScriptingApi
} // namespace vantor
