/*
 * Implements a scripted viewport that can act as a table, an item list or a scroll container. The
 * constructor registers properties, defaults and script methods; later property writes refresh the
 * cached item lines or broadcast a new scroll position. The table methods work on a model that
 * setTableMode creates, so that call has to come first. A value that names a cell becomes an
 * undoable selection, which tells the model about it through an event. The model pointer and the
 * item lines share one spin lock, held only to copy or swap them.
 */
#include "scripting/content/components/displays/ScriptedViewport.h"
#include "frontend/controller/ControlUndoManager.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "scripting/content/components/ComponentTypeHelpers.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/interface/displays/ViewportWrapper.h"

namespace vantor
{
namespace ScriptingApi
{

namespace
{

const juce::Identifier itemsId ("items");
const juce::Identifier useListId ("useList");
const juce::Identifier viewPositionXId ("viewPositionX");
const juce::Identifier viewPositionYId ("viewPositionY");

} // namespace

// The ids must be added before their defaults are set and before the index of "items" is looked
// up. The call to hideDefaultProperties runs this class's version, since an override in a derived
// class is not reachable during construction.
Content::ScriptedViewport::ScriptedViewport (ProcessorWithScriptingContent* owner, Content* c, const juce::Identifier& n,
                                             int x, int y)
    : ScriptComponent (owner, c, n, "ScriptedViewport", x, y)
{
    deactivateProperty ("macroControl");

    // The order of this list sets the property indexes, from 27 for "scrollBarThickness" to 36 for
    // "alignment". Inserting an id in the middle would shift those after it.
    for (const auto* id : { "scrollBarThickness", "autoHide", "useList", "viewPositionX", "viewPositionY", "items",
                            "fontName", "fontSize", "fontStyle", "alignment" })
        addPropertyId (id);

    setDefaultValue ("width", 200);
    setDefaultValue ("height", 100);
    setDefaultValue ("defaultValue", 0);
    setDefaultValue ("scrollBarThickness", 16.0);
    setDefaultValue ("autoHide", true);
    setDefaultValue (useListId, false);
    setDefaultValue (viewPositionXId, 0.0);
    setDefaultValue (viewPositionYId, 0.0);
    setDefaultValue (itemsId, "");
    setDefaultValue ("fontName", "Arial");
    setDefaultValue ("fontSize", 13.0);
    setDefaultValue ("fontStyle", "plain");
    setDefaultValue ("alignment", "centred");

    hideDefaultProperties();

    // A restored item text fills the item list.
    applyStoredOrDefault (getIndexOfId (itemsId), false);

    using V = ScriptedViewport;

    // Each lambda casts without a check, which holds because the functions are registered on this
    // viewport itself. Only "getOriginalRowIndex" writes the result argument; the others leave it
    // as they got it.
    addFunction1 ("setTableMode", [] (juce::var&, ApiClass* o, juce::var a) { static_cast<V*> (o)->setTableMode (a); });
    addFunction1 ("setTableColumns", [] (juce::var&, ApiClass* o, juce::var a) { static_cast<V*> (o)->setTableColumns (a); });
    addFunction1 ("setTableRowData", [] (juce::var&, ApiClass* o, juce::var a) { static_cast<V*> (o)->setTableRowData (a); });
    addFunction1 ("setTableCallback", [] (juce::var&, ApiClass* o, juce::var a) { static_cast<V*> (o)->setTableCallback (a); });
    addFunction1 ("getOriginalRowIndex", [] (juce::var& r, ApiClass* o, juce::var a) { r = static_cast<V*> (o)->getOriginalRowIndex (a); });
    addFunction1 ("setTableSortFunction", [] (juce::var&, ApiClass* o, juce::var a) { static_cast<V*> (o)->setTableSortFunction (a); });
    addFunction1 ("setEventTypesForValueCallback",
                  [] (juce::var&, ApiClass* o, juce::var a) { static_cast<V*> (o)->setEventTypesForValueCallback (a); });
}

ScriptCreatedComponentWrapper* Content::ScriptedViewport::createComponentWrapper (ScriptContentComponent* contentComponent, int index)
{
    return new ScriptCreatedComponentWrappers::ViewportWrapper (contentComponent, index);
}

// Model and items are swapped into locals declared outside the locked scope, so nothing is freed
// while the spin lock is held. The hook is cleared because another holder of the counted pointer
// may keep the model alive longer than the viewport.
Content::ScriptedViewport::~ScriptedViewport()
{
    ScriptTableListModel::Ptr oldModel;
    juce::StringArray oldItems;

    {
        const juce::SpinLock::ScopedLockType sl (modelLock);
        std::swap (oldModel, tableModel);
        oldItems.swapWith (itemList);
    }

    if (oldModel != nullptr)
        oldModel->setValueCallbackHook ({});
}

void Content::ScriptedViewport::hideDefaultProperties()
{
    deactivateProperty ("max");
    deactivateProperty ("min");
}

juce::Array<std::pair<int, juce::var>> Content::ScriptedViewport::getLinkResetList() const
{
    auto list = ScriptComponent::getLinkResetList();
    list.add ({ getIndexOfId (itemsId), juce::var::undefined() });
    list.add ({ getIndexOfId (useListId), juce::var::undefined() });
    return list;
}

juce::StringArray Content::ScriptedViewport::getPropertyOptions (const juce::Identifier& id) const
{
    if (id == literalIdentifier ("fontName"))
    {
        auto* owner = getScriptProcessor();
        return ComponentTypeHelpers::getFontNameOptions (owner != nullptr ? owner->getScriptMainController() : nullptr);
    }

    if (id == literalIdentifier ("fontStyle"))
        return ComponentTypeHelpers::getFontStyleOptions();

    if (id == literalIdentifier ("alignment"))
        return ApiHelpers::getJustificationNames();

    return ScriptComponent::getPropertyOptions (id);
}

// Built from the "items" property itself and not from the cached line list, so it needs no lock.
ValueToTextConverter Content::ScriptedViewport::getHostTextConverter() const
{
    return ComponentTypeHelpers::createItemConverter (getPropertyByName (itemsId));
}

void Content::ScriptedViewport::resetValueToDefault()
{
    // The default goes through this class's setValue as a plain integer. It is no array, so a
    // reset sends no cell selection even when a table model exists.
    setValue (ValueTreeReader::toInt (getPropertyByName ("defaultValue"), 0));
}

juce::Justification Content::ScriptedViewport::getItemJustification() const
{
    auto result = juce::Result::ok();
    const auto j = ApiHelpers::getJustification (ValueTreeReader::toText (getPropertyByName ("alignment")), &result);
    return result.wasOk() ? juce::Justification (j) : juce::Justification (juce::Justification::centred);
}

// The counted pointer is copied under the lock, so a caller can go on using its model after
// setTableMode has swapped in another one.
ScriptTableListModel::Ptr Content::ScriptedViewport::getTableModel() const
{
    const juce::SpinLock::ScopedLockType sl (modelLock);
    return tableModel;
}

juce::StringArray Content::ScriptedViewport::getItemList() const
{
    const juce::SpinLock::ScopedLockType sl (modelLock);
    return itemList;
}

void Content::ScriptedViewport::setComponentProperty (const juce::Identifier& id, const juce::var& value, bool notify)
{
    if (id == itemsId)
    {
        // The text is split before the lock is taken. As the lock object is declared after the
        // lines, it is released first, and the old items are freed outside it.
        auto lines = juce::StringArray::fromLines (ValueTreeReader::toText (value));
        const juce::SpinLock::ScopedLockType sl (modelLock);
        itemList.swapWith (lines);
    }
    else if (id == viewPositionXId || id == viewPositionYId)
    {
        const auto newValue = ValueTreeReader::toDouble (value, 0.0);
        // Listeners get both coordinates, so the one not being written is read from its property.
        // With a stored y of 0.25, writing 0.5 to "viewPositionX" sends (0.5, 0.25). The written
        // one must come from the argument, as the base has not been given it yet.
        const auto x = id == viewPositionXId ? newValue : getNumberProperty (viewPositionXId, 0.0);
        const auto y = id == viewPositionYId ? newValue : getNumberProperty (viewPositionYId, 0.0);
        positionBroadcaster.sendMessage (positionBroadcaster.getNumListeners() > 0 ? juce::sendNotificationAsync
                                                                                   : juce::dontSendNotification,
                                         x, y);
    }

    ScriptComponent::setComponentProperty (id, value, notify);
}

void Content::ScriptedViewport::setValue (const juce::var& newValue)
{
    auto* cell = newValue.getArray();

    // Without a model, or with an array of another size, the value is no cell and only the base
    // call at the end handles it.
    if (getTableModel() != nullptr && cell != nullptr && cell->size() == 2)
    {
        const auto newColumn = ValueTreeReader::toInt (cell->getReference (0), -1);
        const auto newRow = ValueTreeReader::toInt (cell->getReference (1), -1);
        const auto useUndo = (bool) getPropertyByName ("useUndoManager");

        int oldColumn = -1, oldRow = -1;
        // Has to be read before the base call below replaces the value, or undo would return to
        // the new cell. If the old value is no array, both old positions stay -1.
        const auto oldValue = getValue();

        if (auto* old = oldValue.getArray())
        {
            oldColumn = ValueTreeReader::toInt ((*old)[0], -1);
            oldRow = ValueTreeReader::toInt ((*old)[1], -1);
        }

        auto action = std::make_unique<UndoableTableSelection> (this, oldColumn, oldRow, newColumn, newRow);
        auto* owner = getScriptProcessor();
        auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;

        // With the undo manager, release hands the action over. Otherwise it is performed once
        // here and deleted at the end of this block.
        if (useUndo && mc != nullptr && mc->getControlUndoManager() != nullptr)
            ControlUndoManager::perform (mc->getControlUndoManager(), action.release());
        else
            action->perform();
    }

    ScriptComponent::setValue (newValue);
}

void Content::ScriptedViewport::prepareForRecompile()
{
    ScriptComponent::prepareForRecompile();

    // A sort function that names this viewport would keep it, and so
    // itself, alive.
    if (auto model = getTableModel())
        model->releaseSortFunction();
}

//==============================================================================
bool Content::ScriptedViewport::isInitWindowOpen() const
{
    auto* c = getContent();
    return c != nullptr && c->isInitWindowOpen();
}

// Reports the error itself, so callers need only test for null and must not report again.
ScriptTableListModel::Ptr Content::ScriptedViewport::getModelOrReport() const
{
    auto model = getTableModel();

    if (model == nullptr)
        reportScriptError ("You need to call setTableMode first");

    return model;
}

void Content::ScriptedViewport::setTableMode (const juce::var& metadata)
{
    if (! isInitWindowOpen())
    {
        reportScriptError ("Table Metadata must be set in the onInit callback");
        return;
    }

    // The new model gets its tooltip and hook while still local and is published only by the swap,
    // so another thread never picks up one without them.
    ScriptTableListModel::Ptr model (new ScriptTableListModel (getScriptProcessor(), metadata));
    model->setTooltip (ValueTreeReader::toText (getPropertyByName ("tooltip")));

    if (model->isMultiColumn())
    {
        // The viewport owns the model and the model keeps this hook, so a strong reference would
        // form a cycle that is never freed. Once the viewport is gone, the cast yields null and
        // the hook does nothing.
        juce::WeakReference<ConstScriptingObject> self (this);

        model->setValueCallbackHook ([self] (int column, int row)
        {
            // The pair takes the cell branch of setValue, so a selection coming from the model is
            // sent and made undoable like one set by a script.
            if (auto* v = dynamic_cast<ScriptedViewport*> (self.get()))
                v->setValue (juce::var (juce::Array<juce::var> { column, row }));
        });
    }

    {
        const juce::SpinLock::ScopedLockType sl (modelLock);
        std::swap (model, tableModel);
    }

    // The previous model goes here, outside the lock.
    if (model != nullptr)
        model->setValueCallbackHook ({});
}

void Content::ScriptedViewport::setTableColumns (const juce::var& columns)
{
    // The window is tested before the model here, so a late call reports the onInit error even if
    // setTableMode was never called. setTableCallback tests in the opposite order.
    if (! isInitWindowOpen())
    {
        reportScriptError ("Table Metadata must be set in the onInit callback");
        return;
    }

    if (auto model = getModelOrReport())
        model->setTableColumns (columns);
}

void Content::ScriptedViewport::setTableRowData (const juce::var& data)
{
    if (auto model = getModelOrReport())
        model->setRowData (data);
}

void Content::ScriptedViewport::setTableCallback (const juce::var& callback)
{
    auto model = getModelOrReport();

    if (model == nullptr)
        return;

    if (! isInitWindowOpen())
    {
        reportScriptError ("Table callback must be set in the onInit callback");
        return;
    }

    model->setTableCallback (callback);
}

int Content::ScriptedViewport::getOriginalRowIndex (const juce::var& rowIndex)
{
    if (auto model = getModelOrReport())
        return model->getOriginalRowIndex (ValueTreeReader::toInt (rowIndex, -1));

    return 0;
}

void Content::ScriptedViewport::setTableSortFunction (const juce::var& sortFunction)
{
    if (auto model = getModelOrReport())
        model->setTableSortFunction (sortFunction);
}

void Content::ScriptedViewport::setEventTypesForValueCallback (const juce::var& eventTypes)
{
    // The model's failure texts are not reported; the list stays as the
    // model left it.
    if (auto model = getModelOrReport())
        model->setEventTypesForValueCallback (eventTypes);
}

} // namespace ScriptingApi

//==============================================================================
UndoableTableSelection::UndoableTableSelection (ScriptingApi::Content::ScriptedViewport* v, int oc, int orow, int nc, int nrow)
    : oldColumn (oc), oldRow (orow), newColumn (nc), newRow (nrow), viewport (v)
{
}

// The model is looked up when the action runs, so an action kept in the undo history reaches the
// model in use at that time. Column 0 is sent as 1. The result is true even if the viewport is
// gone, because an undo manager takes false as a failed action.
bool UndoableTableSelection::perform()
{
    if (auto* v = dynamic_cast<ScriptingApi::Content::ScriptedViewport*> (viewport.get()))
        if (auto model = v->getTableModel())
            model->sendCallback (newRow, newColumn + 1, true, ScriptTableListModel::EventType::SetValue,
                                 juce::sendNotificationAsync);

    return true;
}

bool UndoableTableSelection::undo()
{
    // The viewport had no array value before this selection, so there is no earlier cell to
    // announce. Returning true still counts the step as undone; false would make a JUCE undo
    // manager clear its history.
    if (oldColumn == -1 && oldRow == -1)
        return true;

    if (auto* v = dynamic_cast<ScriptingApi::Content::ScriptedViewport*> (viewport.get()))
        if (auto model = v->getTableModel())
            model->sendCallback (oldRow, oldColumn + 1, true, ScriptTableListModel::EventType::Undo,
                                 juce::sendNotificationAsync);

    return true;
}

} // namespace vantor
