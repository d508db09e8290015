/*
 * Registers a table component's properties and script functions and answers them from the data the
 * table is connected to. The registered lambdas turn script arguments into plain types and call
 * the member of the same name, which reads the current data, writes properties or stores a value
 * for the widget. Stored values are swapped under widgetDataLock and followed by a property change
 * message; the getters copy them out under the same lock.
 */
#include "scripting/content/components/controls/ScriptTable.h"

#include "scripting/objects/ApiHelpers.h"
#include "ui/data/Table.h"
#include "ui/interface/controls/TableWrapper.h"

namespace vantor
{
namespace ScriptingApi
{

Content::ScriptTable::ScriptTable (ProcessorWithScriptingContent* owner, Content* c, const juce::Identifier& n, int x, int y)
    : ComplexDataScriptComponent (owner, c, n, "ScriptTable", x, y, DataType::Table)
{
    addPropertyId ("tableIndex");
    addPropertyId ("customColours");

    setDefaultValue ("width", 100);
    setDefaultValue ("height", 50);
    setDefaultValue ("tableIndex", 0);
    setDefaultValue ("customColours", 0);

    hideDefaultProperties();

    // A stored connection takes effect.
    applyStoredOrDefault (processorId, false);
    applyStoredOrDefault (tableIndex, false);
    // Comes after both properties, since a connection is named by the module and the index
    // together.
    refreshCurrentData();

    using juce::var;

    addFunction1 ("getTableValue", [] (var& r, ApiClass* o, var input)
                  { r = static_cast<ScriptTable*> (o)->getTableValue (ApiHelpers::toFloatArgument (input)); });
    addFunction2 ("connectToOtherTable", [] (var& r, ApiClass* o, var id, var index)
    {
        static_cast<ScriptTable*> (o)->connectToOtherTable (ValueTreeReader::toText (id), ApiHelpers::toIntArgument (index));
        r = var::undefined();
    });
    addFunction1 ("setSnapValues", [] (var& r, ApiClass* o, var values)
    {
        static_cast<ScriptTable*> (o)->setSnapValues (values);
        r = var::undefined();
    });
    addReferToDataMethod();
    addFunction1 ("setTablePopupFunction", [] (var& r, ApiClass* o, var f)
    {
        static_cast<ScriptTable*> (o)->setTablePopupFunction (f);
        r = var::undefined();
    });
    addRegisterAtParentMethod();
}

ScriptCreatedComponentWrapper* Content::ScriptTable::createComponentWrapper (ScriptContentComponent* contentComponent, int index)
{
    return new ScriptCreatedComponentWrappers::TableWrapper (contentComponent, this, index);
}

Content::ScriptTable::~ScriptTable()
{
    detachFromData();

    // Declared before the lock and so destroyed after it is released: if the last reference to a
    // script function or array goes here, its clean-up runs outside the lock.
    juce::var oldSnap, oldPopup;
    const juce::ScopedLock sl (widgetDataLock);
    std::swap (oldPopup, popupFunction);
    std::swap (oldSnap, snapValues);
}

void Content::ScriptTable::hideDefaultProperties()
{
    ComplexDataScriptComponent::hideDefaultProperties();

    for (const auto* id : { "max", "min", "defaultValue", "textColour" })
        deactivateProperty (id);
}

void Content::ScriptTable::resetValueToDefault()
{
    if (auto* t = getCurrentAs<Table>())
        t->reset();
}

double Content::ScriptTable::getTableValue (float input)
{
    // Data of another kind than a lookup table ends in the 0.0 below, just as a missing connection
    // does.
    if (auto* t = getCurrentAs<SampleLookupTable>())
        return t->getValueAt (input, juce::sendNotificationAsync);

    return 0.0;
}

void Content::ScriptTable::connectToOtherTable (const juce::String& moduleId, int index)
{
    setScriptObjectPropertyWithChangeMessage (processorId, moduleId, false);
    setScriptObjectPropertyWithChangeMessage (tableIndex, index, true);
}

void Content::ScriptTable::setSnapValues (const juce::var& values)
{
    if (! values.isArray())
        reportScriptError ("You must call setSnapValues with an array");

    // Outlives the lock scope below, so the replaced value is released once the lock is free
    // again.
    juce::var old;

    {
        const juce::ScopedLock sl (widgetDataLock);
        old = std::exchange (snapValues, values);
    }

    sendPropertyChangeMessage ("parameterId");
}

void Content::ScriptTable::setTablePopupFunction (const juce::var& f)
{
    juce::var old;

    {
        const juce::ScopedLock sl (widgetDataLock);
        old = std::exchange (popupFunction, f);
    }

    // Sent with the lock already released, so a widget that answers on another thread by reading
    // the function need not wait for this one.
    sendPropertyChangeMessage ("parameterId");
}

juce::var Content::ScriptTable::getSnapValues() const
{
    const juce::ScopedLock sl (widgetDataLock);
    return snapValues;
}

juce::var Content::ScriptTable::getTablePopupFunction() const
{
    const juce::ScopedLock sl (widgetDataLock);
    return popupFunction;
}

} // namespace ScriptingApi
} // namespace vantor
