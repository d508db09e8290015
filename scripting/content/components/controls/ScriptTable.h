#pragma once

// ScriptingApi::Content::ScriptTable ("ScriptTable"): the component behind a
// curve editor, a complex-data component of the table kind
// (ComplexDataScriptComponent.h). Its own properties: "tableIndex" (27, the
// data index) and "customColours" (28, stored for the widget). A new table
// is 100 x 50; besides the base's, "max", "min", "defaultValue" and
// "textColour" are deactivated. The stored "processorId" and "tableIndex"
// connect it when it is made.
//
// Script methods: "getTableValue" (the curve at the input, which the table
// shows as its display position; 0 without a lookup table),
// "connectToOtherTable" (writes "processorId" and "tableIndex" only; they
// connect when next applied, e.g. by "set"), "setSnapValues" and
// "setTablePopupFunction" (stored for the widget, which hears a property
// change of "parameterId"), "referToData", "registerAtParent". A reset (a
// restored control state without the component) sets the curve back to
// (0, 0)-(1, 1) with curve 0.5.
//
// The widget is a TableEditor made by ScriptCreatedComponentWrappers::
// TableWrapper (ui/interface/controls/TableWrapper.h).
//
// Threads: as the base; the snap values and the popup function are set by
// the script and read by the widget under the table's own lock.

#include "scripting/content/components/ComplexDataScriptComponent.h"

namespace vantor
{
namespace ScriptingApi
{

class Content::ScriptTable : public Content::ComplexDataScriptComponent
{
public:
    enum Properties
    {
        tableIndex = ScriptComponent::numProperties,
        customColours
    };

    ScriptTable (ProcessorWithScriptingContent* owner, Content* content, const juce::Identifier& name, int x, int y);
    ~ScriptTable() override;

    int dataIndexProperty() const override { return tableIndex; }

    // The table editor's wrapper (ui/interface/controls/TableWrapper.h).
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptContentComponent* contentComponent, int index) override;
    void resetValueToDefault() override;
    void hideDefaultProperties() override;

    // The curve at the input (posted as display position), 0 without a
    // lookup table.
    double getTableValue (float input);
    void connectToOtherTable (const juce::String& moduleId, int index);
    void setSnapValues (const juce::var& values);
    void setTablePopupFunction (const juce::var& f);

    juce::var getSnapValues() const;
    juce::var getTablePopupFunction() const;

private:
    mutable juce::CriticalSection widgetDataLock;
    juce::var snapValues;
    juce::var popupFunction;

    JUCE_DECLARE_NON_COPYABLE (ScriptTable)
};

} // namespace ScriptingApi
} // namespace vantor
