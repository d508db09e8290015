#pragma once

// ScriptingApi::Content::ScriptedViewport ("ScriptedViewport"): one
// component for three widgets: a table (after "setTableMode" in onInit it
// owns a ScriptTableListModel), a list of the lines of "items" (no model and
// "useList" true; a row clicked sets the value to its index) and, by
// default, a scroll container for the components whose "parentComponent"
// names it ("viewPositionX" and "viewPositionY", 0 to 1, are the scroll
// position; setting one sends (x, y) to the position broadcaster's
// listeners). Its 10 properties are indexes 27 to 36: "scrollBarThickness",
// "autoHide", "useList", "viewPositionX", "viewPositionY", "items",
// "fontName", "fontSize", "fontStyle", "alignment"; "macroControl", "max"
// and "min" are deactivated. A new viewport is 200 x 100.
//
// Table methods: "setTableMode", "setTableColumns" and "setTableCallback"
// only while onInit runs; "setTableRowData", "setTableSortFunction",
// "setEventTypesForValueCallback" and "getOriginalRowIndex" at any time
// after "setTableMode". Misuse is reported and does nothing (0 from
// "getOriginalRowIndex"). A two-element value [column, row] of a table
// viewport is a cell selection: an UndoableTableSelection (through the
// control undo manager with "useUndoManager") sends "SetValue" for the cell
// and its undo "Undo" for the previous one (nothing when the previous value
// was no array). In "MultiColumnMode" the model's value hook sets that
// value for the event types of its value-callback list.
//
// Threads: as the base (ScriptComponent.h). The model pointer and the item
// list are swapped under the viewport's spin lock, so the widget (message
// thread) and the value hook read them safely; the position broadcaster
// delivers on the message thread.

#include "scripting/content/ScriptComponent.h"
#include "scripting/content/components/controls/ScriptTableListModel.h"

namespace vantor
{
namespace ScriptingApi
{

class Content::ScriptedViewport : public Content::ScriptComponent
{
public:
    ScriptedViewport (ProcessorWithScriptingContent* owner, Content* content, const juce::Identifier& name, int x, int y);
    ~ScriptedViewport() override;

    juce::StringArray getPropertyOptions (const juce::Identifier& id) const override;
    ValueToTextConverter getHostTextConverter() const override;
    void resetValueToDefault() override;
    void setComponentProperty (const juce::Identifier& id, const juce::var& value, bool notify) override;
    void hideDefaultProperties() override;
    void setValue (const juce::var& newValue) override;
    void prepareForRecompile() override;
    juce::Array<std::pair<int, juce::var>> getLinkResetList() const override;

    // A viewport wrapper (list, table or scroll container).
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptContentComponent* contentComponent, int index) override;

    // "alignment" as a justification (centred for an unknown name).
    juce::Justification getItemJustification() const;

    ScriptTableListModel::Ptr getTableModel() const;
    juce::StringArray getItemList() const;
    LambdaBroadcaster<double, double>& getPositionBroadcaster() noexcept { return positionBroadcaster; }

private:
    // The script methods of the table.
    void setTableMode (const juce::var& metadata);
    void setTableColumns (const juce::var& columns);
    void setTableRowData (const juce::var& data);
    void setTableCallback (const juce::var& callback);
    int getOriginalRowIndex (const juce::var& rowIndex);
    void setTableSortFunction (const juce::var& sortFunction);
    void setEventTypesForValueCallback (const juce::var& eventTypes);

    // The model, or null with "You need to call setTableMode first".
    ScriptTableListModel::Ptr getModelOrReport() const;
    bool isInitWindowOpen() const;

    LambdaBroadcaster<double, double> positionBroadcaster;

    mutable juce::SpinLock modelLock;
    ScriptTableListModel::Ptr tableModel;
    juce::StringArray itemList;

    JUCE_DECLARE_NON_COPYABLE (ScriptedViewport)
};

} // namespace ScriptingApi

// A cell selection of a table viewport: perform sends "SetValue" for the new
// cell, undo "Undo" for the old one (nothing when it is (-1, -1)). Columns
// are positions from 0; the model numbers them from 1.
class UndoableTableSelection : public juce::UndoableAction
{
public:
    UndoableTableSelection (ScriptingApi::Content::ScriptedViewport* viewport, int oldColumn, int oldRow, int newColumn,
                            int newRow);

    bool perform() override;
    bool undo() override;

private:
    const int oldColumn, oldRow, newColumn, newRow;
    juce::WeakReference<ConstScriptingObject> viewport;
};

} // namespace vantor
