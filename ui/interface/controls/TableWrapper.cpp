/*
 * Puts a table editor on a script table's data and turns the editor's drag and curve events into
 * the text and place of the value popup. The constructor makes the editor the wrapper's widget,
 * applies the properties and picks what draws it; later property changes arrive in
 * updateComponent. The edit callbacks store popupText and popupPoint, which getTextForValuePopup
 * and getValuePopupPosition hand out. The editor's popup function and the drag callbacks both take
 * their text from getPopupText, which asks the script first.
 */
#include "ui/interface/controls/TableWrapper.h"

#include "frontend/controller/MainController.h"
#include "frontend/threads/LockHelpers.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "ui/interface/ScriptContentComponent.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <cmath>

namespace vantor::ScriptCreatedComponentWrappers
{

using ScriptTable = ScriptingApi::Content::ScriptTable;

TableWrapper::TableWrapper (ScriptContentComponent* content, ScriptTable* table, int index)
    : ScriptCreatedComponentWrapper (content, index)
{
    auto* jp = getProcessor();
    auto* mc = jp != nullptr ? jp->getScriptMainController() : nullptr;

    // The undo manager may be null, and the cast gives null when the current data is not a Table;
    // the editor is made with whatever results.
    auto* editor = new TableEditor (mc != nullptr ? mc->getControlUndoManager() : nullptr,
                                    dynamic_cast<Table*> (table->getCurrentData()));
    editor->setName (table->getName().toString());
    editor->setPopupTextFunction ([this] (float x, float y) { return getPopupText (x, y); });
    editor->setShowValueLabel (false);

    // The base follows the component's data source (its source listener).
    setWidget (editor);
    editor->addEditListener (this);
    // The editor is the widget by now, which updateComponent needs: it finds the editor through
    // getComponent() and stops without one.
    initAllProperties();

    // The drawing hooks: the local script look-and-feel's, else the global
    // engine look-and-feel's; otherwise the editor keeps its own.
    juce::LookAndFeel* drawing = getOwnedLookAndFeel();

    // A cast of a null look-and-feel is null too, so having no local one also leads to the global
    // one.
    if (dynamic_cast<TableEditor::LookAndFeelMethods*> (drawing) == nullptr)
    {
        drawing = mc != nullptr ? &mc->getGlobalLookAndFeel() : nullptr;

        if (dynamic_cast<GlobalVantorLookAndFeel*> (drawing) == nullptr)
            drawing = nullptr;
    }

    if (dynamic_cast<TableEditor::LookAndFeelMethods*> (drawing) != nullptr)
        editor->setSpecialLookAndFeel (drawing, false);
}

TableWrapper::~TableWrapper()
{
    // The popup function holds a plain pointer to this wrapper, so it is taken out before the
    // wrapper goes, as is the listener.
    if (auto* editor = getEditor())
    {
        editor->removeEditListener (this);
        editor->setPopupTextFunction (nullptr);
    }

    popupText = {};
}

TableEditor* TableWrapper::getEditor() const
{
    return dynamic_cast<TableEditor*> (getComponent());
}

ScriptTable* TableWrapper::getScriptTable() const
{
    return dynamic_cast<ScriptTable*> (getScriptComponent());
}

void TableWrapper::setEditorColour (int colourId, const juce::var& value)
{
    if (auto* editor = getEditor())
    {
        editor->setColour (colourId, juce::Colour (ApiHelpers::getColourFromVar (value)));
        editor->repaint();
    }
}

void TableWrapper::updateComponent (int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::updateComponent (propertyIndex, newValue);

    if (checkComplexDataProperty (propertyIndex))
        return;

    auto* editor = getEditor();

    if (editor == nullptr)
        return;

    using SC = ScriptingApi::Content::ScriptComponent;

    switch (propertyIndex)
    {
        case SC::tooltip:
            editor->setTooltip (newValue.toString());
            break;
        case SC::bgColour:
            setEditorColour (TableEditor::bgColour, newValue);
            break;
        case SC::itemColour:
            setEditorColour (TableEditor::fillColour, newValue);
            break;
        case SC::itemColour2:
            setEditorColour (TableEditor::lineColour, newValue);
            break;
        // The new value itself is not used: the snap positions are read afresh from the script
        // table.
        case SC::parameterId:
            if (auto* st = getScriptTable())
                editor->setSnapValues (st->getSnapValues());
            break;
        case ScriptTable::customColours:
            editor->setUseFlatDesign ((bool) newValue);
            break;
        default:
            break;
    }
}

juce::String TableWrapper::getPopupText (float x, float y)
{
    auto* st = getScriptTable();
    auto* jp = getProcessor();
    const auto function = st != nullptr ? st->getTablePopupFunction() : juce::var();

    // With no script table the function is a void var, which is neither method nor object, so the
    // default text is used.
    if (jp != nullptr && (function.isMethod() || function.isObject()))
    {
        // A script may wait for this thread while it holds the script lock:
        // the lock is only tried, and while a script holds it the popup
        // shows the default text until its next update.
        const LockHelpers::ScopedCheckedLock sl (jp->getScriptMainController(), LockHelpers::Type::ScriptLock, true,
                                                 LockHelpers::ScopedCheckedLock::onlyTry);

        if (auto* engine = sl.wasBusy() ? nullptr : jp->getEngine())
        {
            // The script function gets the point as two doubles and the script table as its this
            // object; a failed call falls through to the editor's text.
            juce::var args[] = { (double) x, (double) y };
            const juce::var thisObject (st);
            auto result = juce::Result::ok();
            const auto text = engine->callExternalFunction (function, juce::var::NativeFunctionArgs (thisObject, args, 2), &result);

            if (result.wasOk())
                return text.toString();
        }
    }

    auto* editor = getEditor();
    return editor != nullptr ? editor->getDefaultPopupText (x, y) : juce::String();
}

// popupPoint is relative to the editor, so the content position is added: bounds at (100, 50) and
// a drag at (30, 40) store (30, 20) and give (130, 70).
juce::Point<int> TableWrapper::getValuePopupPosition (juce::Rectangle<int> b) const
{
    return { b.getX() + popupPoint.x, b.getY() + popupPoint.y };
}

void TableWrapper::pointDragStarted (juce::Point<int> position, float x, float y)
{
    popupPoint = { position.x, position.y - 20 };
    popupText = getPopupText (x, y);

    if (auto* editor = getEditor(); editor != nullptr && ! editor->isShowingValueLabel() && getScriptTable() != nullptr)
        showValuePopup();
}

void TableWrapper::pointDragged (juce::Point<int> position, float x, float y)
{
    auto* editor = getEditor();

    if (editor == nullptr || editor->isShowingValueLabel())
        return;

    if (getScriptTable() != nullptr)
    {
        popupText = getPopupText (x, y);
        showValuePopup();
    }

    // The popup is shown before the new point is stored, so its position is updated afterwards;
    // otherwise it would stay at the previous point.
    popupPoint = { position.x, position.y - 20 };
    updatePopupPosition();
}

void TableWrapper::pointDragEnded()
{
    if (auto* editor = getEditor(); editor != nullptr && ! editor->isShowingValueLabel())
        getValuePopupHandler().startTimer (200);
}

// A curve change has no end callback here, so the timer starts at once, and a further change
// starts it anew. The text is the curve in percent, without the script's function, and the popup
// point is the position itself, not 20 px above it.
void TableWrapper::curveChanged (juce::Point<int> position, float curve)
{
    popupPoint = position;
    popupText = Table::toPercentText (curve);
    showValuePopup();
    getValuePopupHandler().startTimer (200);
}

} // namespace vantor::ScriptCreatedComponentWrappers
