#pragma once

// ScriptCreatedComponentWrappers::TableWrapper: a script table shown as a
// TableEditor on the table's current data object, with the main
// controller's control undo manager. While a point is dragged the wrapper's
// value popup shows the point's text 20 px above it (the script's table
// popup function when it has one and it runs without error, else the
// editor's own "x | y") and fades 200 ms after the drag; the editor draws no
// value label of its own. "bgColour", "itemColour" and "itemColour2" become
// the editor's colour ids 1024, 1026 and 1025, "customColours" its flat
// look, "parameterId" (which the script's setSnapValues touches) its snap
// positions; "textColour" does not reach the editor. The editor draws
// through the wrapper's local script look-and-feel, else the controller's
// global one, when these implement the table editor's hooks.
//
// Threads: the message thread.

#include "scripting/content/components/controls/ScriptTable.h"
#include "ui/editors/TableEditor.h"
#include "ui/interface/ScriptCreatedComponentWrapper.h"

namespace vantor::ScriptCreatedComponentWrappers
{

class TableWrapper : public ScriptCreatedComponentWrapper,
                     public TableEditor::EditListener
{
public:
    TableWrapper (ScriptContentComponent* content, ScriptingApi::Content::ScriptTable* table, int index);
    ~TableWrapper() override;

    void updateComponent (int propertyIndex, const juce::var& newValue) override;

    // Nothing for tables.
    void updateComponent() override {}

    juce::Point<int> getValuePopupPosition (juce::Rectangle<int> componentBoundsInContent) const override;
    juce::String getTextForValuePopup() override { return popupText; }

    // The text for a point: the script's table popup function (x, y) when
    // it runs without error, else the editor's own text.
    juce::String getPopupText (float x, float y);

    void pointDragStarted (juce::Point<int> position, float x, float y) override;
    void pointDragEnded() override;
    void pointDragged (juce::Point<int> position, float x, float y) override;
    void curveChanged (juce::Point<int> position, float curve) override;

    TableEditor* getEditor() const;

private:
    ScriptingApi::Content::ScriptTable* getScriptTable() const;
    void setEditorColour (int colourId, const juce::var& value);

    juce::String popupText;
    juce::Point<int> popupPoint;

    JUCE_DECLARE_NON_COPYABLE (TableWrapper)
};

} // namespace vantor::ScriptCreatedComponentWrappers
