/*
 * Builds a drop-down list whose items are one text property, split at line ends, and whose value
 * is a 1-based position among the selectable items. Writing the items through setComponentProperty
 * or addItem also updates "max", while getValueRange counts the selectable items afresh at each
 * call. getItemList splits the text, getSelectableItems filters it for the custom popup, and
 * getItemText and getValueRange build on the filtered list. Restored numbers are clamped to that
 * range and rounded.
 */
#include "scripting/content/components/controls/ScriptComboBox.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "scripting/content/components/ComponentTypeHelpers.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/interface/controls/ComboBoxWrapper.h"

#include <cmath>

namespace vantor
{
namespace ScriptingApi
{

namespace
{

const juce::Identifier itemsId ("items"), maxId ("max"), minId ("min"), useCustomPopupId ("useCustomPopup");

} // namespace

Content::ScriptComboBox::ScriptComboBox (ProcessorWithScriptingContent* owner, Content* c, const juce::Identifier& n, int x, int y)
    : ScriptComponent (owner, c, n, "ScriptComboBox", x, y)
{
    for (const auto* id : { "items", "fontName", "fontSize", "fontStyle", "enableMidiLearn", "popupAlignment", "useCustomPopup" })
        addPropertyId (id);

    addPriorityId (itemsId);

    setDefaultValue ("width", 128);
    setDefaultValue ("height", 32);
    setDefaultValue (itemsId, "");
    setDefaultValue ("popupAlignment", "bottom");
    setDefaultValue ("fontStyle", "plain");
    setDefaultValue ("fontSize", 13.0);
    setDefaultValue ("fontName", "Default");
    setDefaultValue ("defaultValue", 1);
    // Item numbers start at 1, which leaves 0 free for no choice.
    setDefaultValue (minId, 1.0);
    setDefaultValue ("enableMidiLearn", false);
    setDefaultValue (useCustomPopupId, false);

    hideDefaultProperties();

    // "max" follows the stored items (0 for a new combo box).
    applyStoredOrDefault (getIndexOfId (itemsId), false);

    addFunction1 ("addItem", [] (juce::var&, ApiClass* o, juce::var name)
                  { static_cast<ScriptComboBox*> (o)->addItem (ValueTreeReader::toText (name)); });

    addFunction0 ("getItemText", [] (juce::var& result, ApiClass* o) { result = static_cast<ScriptComboBox*> (o)->getItemText(); });
}

void Content::ScriptComboBox::hideDefaultProperties()
{
    // "max" is computed from the items, so a value set by hand would be overwritten by the next
    // change of "items".
    for (const auto* id : { "max", "min", "isPluginParameter" })
        deactivateProperty (id);
}

juce::StringArray Content::ScriptComboBox::getItemList() const
{
    juce::StringArray list;
    list.addTokens (ValueTreeReader::toText (getPropertyByName (itemsId)), "\n", "");
    // The argument true also drops entries made of white space only: the lines "A", "", " " and
    // "B" give two items, and "B" is number 2.
    list.removeEmptyStrings (true);
    return list;
}

void Content::ScriptComboBox::setComponentProperty (const juce::Identifier& id, const juce::var& value, bool notify)
{
    if (id == itemsId)
    {
        // The items go in first because getItemList reads them back for the count; in the other
        // order "max" would hold the size of the previous list.
        writeProperty (itemsId, value, true);
        writeProperty (maxId, getItemList().size(), true);
    }

    ScriptComponent::setComponentProperty (id, value, notify);
}

void Content::ScriptComboBox::addItem (const juce::String& newName)
{
    // With no items yet, the text starts with a line break; getItemList drops the empty first
    // line, so the new item still becomes number 1.
    const auto text = ValueTreeReader::toText (getPropertyByName (itemsId)) + "\n" + newName.substring (0, 128);
    writeProperty (itemsId, text, true);

    const auto n = ValueTreeReader::toInt (getPropertyByName (maxId), 0);
    writeProperty (minId, 1, false);
    // At the largest int "max" stays as it is, since adding one would overflow.
    writeProperty (maxId, n < std::numeric_limits<int>::max() ? n + 1 : n, false);
}

juce::StringArray Content::ScriptComboBox::getSelectableItems() const
{
    auto list = getItemList();

    // The loop runs backwards so that a removal does not shift entries still to be tested. The
    // items "**Osc", "Sine", "___" and "Saw" leave "Sine" and "Saw", so the value 2 means "Saw"
    // with the custom popup and "Sine" without it.
    if ((bool) getPropertyByName (useCustomPopupId))
        for (int i = list.size(); --i >= 0;)
            if (list[i].startsWith ("**") || list[i].startsWith ("___"))
                list.remove (i);

    return list;
}

juce::String Content::ScriptComboBox::getItemText() const
{
    const auto list = getSelectableItems();
    const bool customPopup = (bool) getPropertyByName (useCustomPopupId);

    // Negative values such as -5 end up at -1, the same number as the fallback, and so take the
    // "No options" branch.
    const auto v = ValueTreeReader::clampToInt (getValueAsDouble(), -1, std::numeric_limits<int>::max(), -1);

    // The size itself is a valid value because counting starts at 1: with three items 3 picks the
    // last one and 4 gives "No options".
    if (v < 0 || v > list.size())
        return "No options";

    if (v == 0)
        return {};

    // The two tests above leave v between 1 and the size, which getReference needs. The text is
    // returned by value, so it outlives the local list.
    const auto& text = list.getReference (v - 1);

    // Groups may be nested, and only the part after the last "::" is shown: "Bass::Sub::Deep"
    // reads "Deep".
    if (customPopup && text.contains ("::"))
        return text.fromLastOccurrenceOf ("::", false, false);

    return text;
}

ValueToTextConverter Content::ScriptComboBox::getHostTextConverter() const
{
    return ComponentTypeHelpers::createItemConverter (getPropertyByName (itemsId));
}

juce::var Content::ScriptComboBox::getRestoredValue (const juce::var& stored) const
{
    // A script's array or object value comes back as it was saved.
    if (const auto value = ScriptComponent::getRestoredValue (stored); value.isObject() || value.isArray())
        return value;

    const auto number = ValueTreeReader::toDouble (stored, (double) ValueTreeReader::toInt (getPropertyByName ("defaultValue"), 1));
    // Both ends of the range are whole numbers, so rounding after the clamp can't leave it. With
    // three items 7.2 gives 3, 0 gives 1 and 1.5 gives 2. getValueRange of this class returns a
    // range in every case, so it is dereferenced without a test.
    return std::round (getValueRange()->clipValue (number));
}

std::optional<juce::Range<double>> Content::ScriptComboBox::getValueRange() const
{
    // The lower limit of 1 keeps the range at 1 to 1 when there is nothing to select; otherwise
    // the end would fall below the start.
    return juce::Range<double> (1.0, (double) juce::jmax (1, getSelectableItems().size()));
}

void Content::ScriptComboBox::resetValueToDefault()
{
    setValue (ValueTreeReader::toInt (getPropertyByName ("defaultValue"), 1));
}

juce::Array<std::pair<int, juce::var>> Content::ScriptComboBox::getLinkResetList() const
{
    // Extends the base's list instead of replacing it, so what the base resets for a link is kept
    // and the items come last.
    auto list = ScriptComponent::getLinkResetList();
    list.add ({ getIndexOfId (itemsId), juce::var::undefined() });
    return list;
}

juce::StringArray Content::ScriptComboBox::getPropertyOptions (const juce::Identifier& id) const
{
    // The owner may be null; the font list is then asked for with a null controller.
    auto* owner = getScriptProcessor();

    if (id == literalIdentifier ("fontName"))
        return ComponentTypeHelpers::getFontNameOptions (owner != nullptr ? owner->getScriptMainController() : nullptr);

    if (id == literalIdentifier ("fontStyle"))
        return ComponentTypeHelpers::getFontStyleOptions();

    if (id == literalIdentifier ("popupAlignment"))
        return { "bottom", "top", "topRight", "bottomRight" };

    return ScriptComponent::getPropertyOptions (id);
}

ScriptCreatedComponentWrapper* Content::ScriptComboBox::createComponentWrapper (ScriptContentComponent* contentComponent, int index)
{
    return new ScriptCreatedComponentWrappers::ComboBoxWrapper (contentComponent, this, index);
}

} // namespace ScriptingApi
} // namespace vantor
