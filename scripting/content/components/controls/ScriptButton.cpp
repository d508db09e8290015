/*
 * Builds a two-state button on top of ScriptComponent: the constructor registers the button's
 * properties, gives them defaults and adds the script call that stores popup data. Property writes
 * pass through setComponentProperty, which hands the filmstrip text to the image holder before the
 * base gets it. A restored number is reduced to 0.0 or 1.0, while arrays and objects pass through.
 * Popup data and position are replaced by the script call and read by the getters, and these
 * accesses take popupLock.
 */
#include "scripting/content/components/controls/ScriptButton.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/interface/controls/ButtonWrapper.h"

namespace vantor
{
namespace ScriptingApi
{

namespace
{

const juce::Identifier filmstripImageId ("filmstripImage");

} // namespace

Content::ScriptButton::ScriptButton (ProcessorWithScriptingContent* owner, Content* c, const juce::Identifier& n, int x, int y)
    : ScriptComponent (owner, c, n, "ScriptButton", x, y)
{
    // The order here fixes the property indexes that the header comment counts from 27, so a new
    // id belongs at the end.
    for (const auto* id : { "filmstripImage", "numStrips", "isVertical", "scaleFactor", "radioGroup", "isMomentary",
                            "enableMidiLearn", "setValueOnClick", "mouseCursor" })
        addPropertyId (id);

    hideDefaultProperties();

    setDefaultValue ("width", 128);
    setDefaultValue ("height", 28);
    setDefaultValue (filmstripImageId, "");
    setDefaultValue ("numStrips", "2");
    setDefaultValue ("isVertical", true);
    setDefaultValue ("scaleFactor", 1.0);
    setDefaultValue ("radioGroup", 0);
    setDefaultValue ("isMomentary", 0);
    setDefaultValue ("enableMidiLearn", true);
    setDefaultValue ("setValueOnClick", false);
    setDefaultValue ("mouseCursor", "ParentCursor");

    // A stored filmstrip loads its image.
    applyStoredOrDefault (getIndexOfId (filmstripImageId), false);

    addFunction2 ("setPopupData", [] (juce::var&, ApiClass* o, juce::var jsonData, juce::var position)
    {
        auto* b = static_cast<ScriptButton*> (o);
        auto error = juce::Result::ok();
        const auto area = ApiHelpers::getIntRectangleFromVar (position, &error);
        // Declared outside the locked block: the previous data is released after the lock is gone,
        // so an object's destructor does not run while a reader waits.
        juce::var old;

        {
            const juce::ScopedLock sl (b->popupLock);
            old = std::exchange (b->popupData, jsonData);
            b->popupPosition = area;
        }

        // Thrown once the block above has released the lock; the new data and the converted area
        // are already stored by then.
        if (error.failed())
            throw juce::String ("position must be an array with this structure: [x, y, w, h]");
    });
}

Content::ScriptButton::~ScriptButton()
{
    filmstrip.clear();

    // Locals die in reverse order, so the lock is released before the data swapped into old is
    // freed.
    juce::var old;
    const juce::ScopedLock sl (popupLock);
    std::swap (old, popupData);
}

void Content::ScriptButton::hideDefaultProperties()
{
    // The range of a button is fixed at 0 to 1 by getValueRange, which reads neither "min" nor
    // "max".
    for (const auto* id : { "max", "min", "isPluginParameter" })
        deactivateProperty (id);
}

void Content::ScriptButton::setComponentProperty (const juce::Identifier& id, const juce::var& value, bool notify)
{
    if (id == filmstripImageId)
    {
        auto* owner = getScriptProcessor();
        filmstrip.setFromProperty (owner != nullptr ? owner->getScriptMainController() : nullptr, ValueTreeReader::toText (value));
    }

    ScriptComponent::setComponentProperty (id, value, notify);
}

juce::StringArray Content::ScriptButton::getPropertyOptions (const juce::Identifier& id) const
{
    if (id == filmstripImageId)
    {
        auto* owner = getScriptProcessor();
        return ComponentTypeHelpers::FilmstripImage::getOptions (owner != nullptr ? owner->getScriptMainController() : nullptr);
    }

    if (id == literalIdentifier ("mouseCursor"))
        return ApiHelpers::getMouseCursorNames();

    return ScriptComponent::getPropertyOptions (id);
}

ValueToTextConverter Content::ScriptButton::getHostTextConverter() const
{
    // The names stand in value order, "Off" for 0 and "On" for 1.
    return ValueToTextConverter::createForItems ({ "Off", "On" });
}

void Content::ScriptButton::resetValueToDefault()
{
    setValue (ValueTreeReader::toInt (getPropertyByName ("defaultValue"), 0));
}

juce::var Content::ScriptButton::getRestoredValue (const juce::var& stored) const
{
    // A script's array or object value comes back as it was saved.
    if (const auto value = ScriptComponent::getRestoredValue (stored); value.isObject() || value.isArray())
        return value;

    const auto number = ValueTreeReader::toDouble (stored, (double) ValueTreeReader::toInt (getPropertyByName ("defaultValue"), 0));
    // The threshold itself counts as off: 0.5 gives 0.0, while 0.51 and 127 both give 1.0.
    return number > 0.5 ? 1.0 : 0.0;
}

juce::var Content::ScriptButton::getPopupData() const
{
    // The copy is made under the lock, but a var copies only the reference to an object or array,
    // so its contents are still shared with the script.
    const juce::ScopedLock sl (popupLock);
    return popupData;
}

juce::Rectangle<int> Content::ScriptButton::getPopupPosition() const
{
    const juce::ScopedLock sl (popupLock);
    return popupPosition;
}

ScriptCreatedComponentWrapper* Content::ScriptButton::createComponentWrapper (ScriptContentComponent* contentComponent, int index)
{
    return new ScriptCreatedComponentWrappers::ButtonWrapper (contentComponent, this, index);
}

} // namespace ScriptingApi
} // namespace vantor
