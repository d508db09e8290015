/*
 * Builds a label whose value is its "text" property: getValue reads that property and setValue
 * writes it, while the base's own value is set once to a fixed text. An export puts the text into
 * the tree as "value", and a restore passes it through getRestoredValue before setValue takes it.
 * For a label connected to a range, that step replaces a text whose number lies outside by the
 * text of the nearest end.
 */
#include "scripting/content/components/controls/ScriptLabel.h"

#include "frontend/controller/MainController.h"
#include "scripting/content/components/ComponentTypeHelpers.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/interface/controls/LabelWrapper.h"

#include <cmath>

namespace vantor
{
namespace ScriptingApi
{

namespace
{

const juce::Identifier textId ("text"), editableId ("editable"), valueId ("value");

} // namespace

Content::ScriptLabel::ScriptLabel (ProcessorWithScriptingContent* owner, Content* c, const juce::Identifier& n, int x, int y)
    : ScriptComponent (owner, c, n, "ScriptLabel", x, y)
{
    for (const auto* id : { "fontName", "fontSize", "fontStyle", "alignment", "editable", "multiline", "updateEachKey" })
        addPropertyId (id);

    setDefaultValue ("width", 128);
    setDefaultValue ("height", 28);
    setDefaultValue ("saveInPreset", false);
    setDefaultValue (textId, n.toString());
    // Colours are held as int64 because 0xFFFFFFFF does not fit a signed 32-bit int and a var has
    // no unsigned type.
    setDefaultValue ("bgColour", (juce::int64) 0);
    setDefaultValue ("itemColour", (juce::int64) 0);
    setDefaultValue ("textColour", (juce::int64) 0xFFFFFFFF);
    setDefaultValue ("fontStyle", "plain");
    setDefaultValue ("fontSize", 13.0);
    setDefaultValue ("fontName", "Arial");
    setDefaultValue ("alignment", "centred");
    setDefaultValue (editableId, true);
    setDefaultValue ("multiline", false);
    setDefaultValue ("updateEachKey", false);

    hideDefaultProperties();
    applyStoredOrDefault (getIndexOfId (textId), false);

    // The base's value is not the label's: its text is.
    ScriptComponent::setValue ("internal");

    addFunction1 ("setEditable", [] (juce::var&, ApiClass* o, juce::var shouldBeEditable)
    {
        auto* l = static_cast<ScriptLabel*> (o);
        auto* content = l->getContent();

        // Tested at each call, since the function stays registered after onInit; a late call
        // reports the error and leaves the property as it was.
        if (content == nullptr || ! content->isInitWindowOpen())
            return l->reportScriptError ("the editable state of a label can't be changed after onInit()");

        l->writeProperty (editableId, ApiHelpers::toBoolArgument (shouldBeEditable), false);
    });
}

void Content::ScriptLabel::hideDefaultProperties()
{
    // The value is a text, so a numeric default and limits have nothing to act on.
    for (const auto* id : { "isPluginParameter", "defaultValue", "min", "max", "automationID" })
        deactivateProperty (id);
}

juce::var Content::ScriptLabel::getValue() const
{
    return getPropertyByName (textId);
}

void Content::ScriptLabel::setValue (const juce::var& newValue)
{
    // Anything but a string is dropped without an error. Code that has a number to show must turn
    // it into text first, as setComponentProperty does.
    if (! newValue.isString())
        return;

    // The text is stored before the update is requested, so a widget that updates at once finds
    // the new text.
    writeProperty (textId, newValue, false);
    requestWidgetUpdate();
}

// A text arrives in two steps. For the number 5, setValue first stores "5" and asks for a widget
// update, then the base gets the number 5 itself with the caller's notify flag.
void Content::ScriptLabel::setComponentProperty (const juce::Identifier& id, const juce::var& value, bool notify)
{
    // Numbers become their text as the value; the property keeps what came.
    if (id == textId)
        setValue (ValueTreeReader::toText (value));

    ScriptComponent::setComponentProperty (id, value, notify);
}

void Content::ScriptLabel::resetValueToDefault()
{
    // The argument is an empty string and not an empty var, because setValue ignores whatever is
    // not a string.
    setValue (juce::String());
}

bool Content::ScriptLabel::isEnabled() const
{
    return (bool) getPropertyByName (editableId) && (bool) getPropertyByName ("enabled");
}

juce::ValueTree Content::ScriptLabel::exportAsValueTree() const
{
    auto v = ScriptComponent::exportAsValueTree();
    // Written after the base's export, so that the label's text replaces any value the base put
    // under the same name.
    v.setProperty (valueId, getPropertyByName (textId), nullptr);
    return v;
}

void Content::ScriptLabel::restoreFromValueTree (const juce::ValueTree& v)
{
    // A missing value becomes an empty string, which setValue accepts; a void var would leave the
    // old text standing.
    const auto stored = v.hasProperty (valueId) ? v.getProperty (valueId) : juce::var (juce::String());

    // A text whose number drives a module comes within the module's range;
    // any other text as it was saved.
    const auto restored = stored.isString() ? getRestoredValue (stored) : stored;
    // setValue ignores results that are not strings, so in that case the stored value is passed on
    // instead.
    setValue (restored.isString() ? restored : stored);
}

juce::var Content::ScriptLabel::getRestoredValue (const juce::var& stored) const
{
    const auto value = ScriptComponent::getRestoredValue (stored);

    if (value.isObject() || value.isArray())
        return value;

    // Without a connected range there is nothing to clamp to, and the base's result is returned as
    // it is.
    const auto range = getConnectedRange();

    if (! range.has_value())
        return value;

    if (value.isString())
    {
        const auto number = ValueTreeReader::leadingNumber (value.toString());

        // A number equal to its clipped self lies inside the range. Such a text keeps its
        // spelling, so "0.50" stays "0.50" for a range of 0 to 1, and so does a text without a
        // finite number; "1e30" becomes the text of the upper end.
        if (! std::isfinite (number) || range->clipValue (number) == number)
            return value;

        return juce::String (range->clipValue (number));
    }

    // Reached by values that are neither text, array nor object. The fallback 0.0 is clipped too,
    // so with a range of 20 to 20000 it comes out as 20.
    return toNormalFloat (range->clipValue (ValueTreeReader::toDouble (value, 0.0)));
}

juce::StringArray Content::ScriptLabel::getPropertyOptions (const juce::Identifier& id) const
{
    auto* owner = getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;

    if (id == literalIdentifier ("fontName"))
        return ComponentTypeHelpers::getFontNameOptions (mc);

    if (id == literalIdentifier ("fontStyle"))
    {
        auto options = ComponentTypeHelpers::getFontStyleOptions();
        // auto makes a local copy, so "Password" is offered for labels alone and the list that
        // combo boxes get is unaffected.
        options.add ("Password");
        return options;
    }

    if (id == literalIdentifier ("alignment"))
        return ApiHelpers::getJustificationNames();

    return ScriptComponent::getPropertyOptions (id);
}

ScriptCreatedComponentWrapper* Content::ScriptLabel::createComponentWrapper (ScriptContentComponent* contentComponent, int index)
{
    return new ScriptCreatedComponentWrappers::LabelWrapper (contentComponent, this, index);
}

} // namespace ScriptingApi
} // namespace vantor
