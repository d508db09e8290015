/*
 * Binds a panel to one module of the tree and an index within it, and rebuilds the content when
 * that pair changes. Selector choices, restored layouts and other panels go through connect(),
 * which runs a ProcessorConnection; that sets module and index and calls rebuildContent(), which
 * updates the selectors and creates the content. Choosing "Disconnect" skips the action and
 * changes the state directly. Both selectors share one numbering: id 1 is "Disconnect" and entry i
 * has id i + 2, so index -1 falls on id 1 as well.
 */
#include "ui/floating/module/PanelWithProcessorConnection.h"
#include "frontend/controller/ControlUndoManager.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/tiles/FloatingTileContainer.h"

namespace vantor
{

namespace
{

const char* const connectionIds[] = { "ProcessorId", "Index", "FollowWorkspace" };

// The largest index a layout object may store (far beyond any module's
// count of data objects or display kinds).
constexpr int maxStoredIndex = 1 << 20;

void hideSelectorBackground (juce::ComboBox& box, GlobalVantorLookAndFeel& laf)
{
    box.setWantsKeyboardFocus (false);
    box.setLookAndFeel (&laf);
    GlobalVantorLookAndFeel::setDefaultColours (box);

    // Set after the default colours, so that these ids end up transparent whatever the defaults
    // gave them.
    for (const auto id : { 0xff123533, 0xff123534, 0xff123535 })
        box.setColour ((int) id, juce::Colours::transparentBlack);
}

// The text after the last "/", or the whole entry without one.
juce::String lastSegment (const juce::String& entry)
{
    return entry.contains ("/") ? entry.fromLastOccurrenceOf ("/", false, false) : entry;
}

// Gives every item of the menu (sub-menus included) the id of the entry it
// shows: the entry that is its path ("Scripts/a" for the item a of the
// sub-menu "Scripts"; the item's own text at the top and in "Callbacks"),
// else the first entry whose text after its last "/" is the item's text.
// Items of entries that share a last part ("Scripts/a", "Other/a") so keep
// ids of their own. Items that show no entry ("Disconnect") keep theirs.
void assignEntryIds (juce::PopupMenu& menu, const juce::String& path, const juce::StringArray& entries)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();

        if (item.subMenu != nullptr)
        {
            // The iterator stays on one menu level, so the recursion carries the path down: an
            // item "b" in the sub-menu "a" of "Scripts" is looked up as "Scripts/a/b".
            assignEntryIds (*item.subMenu, path.isEmpty() ? item.text : path + "/" + item.text, entries);
            continue;
        }

        if (item.itemID == 0)
            continue;

        // For the entries "Scripts/a" and "Other/a", the item a of the sub-menu "Other" finds
        // index 1 and gets id 3. Searching by its text alone would stop at "Scripts/a" and give id
        // 2.
        auto index = entries.indexOf (path.isEmpty() ? item.text : path + "/" + item.text);

        // regroupItems() makes up the "Callbacks" group, so no entry carries that prefix and the
        // bare text has to be searched.
        if (index < 0 && path == "Callbacks")
            index = entries.indexOf (item.text);

        for (int i = 0; index < 0 && i < entries.size(); ++i)
            if (lastSegment (entries[i]) == item.text)
                index = i;

        if (index >= 0)
            item.itemID = index + 2;
    }
}

} // namespace

//==============================================================================
IndexComboBox::IndexComboBox()
    : SubmenuComboBox ("IndexSelector")
{
    setUseCustomPopup (true);
}

// Long lists come back with "Disconnect" first, then the entries starting with "on" in their given
// order, then the rest sorted without regard to case. "onInit" becomes "Callbacks::onInit" and
// "Scripts/a" becomes "Scripts::a". The order therefore no longer matches the entry indexes, which
// is why refreshIndexList() assigns the ids again.
juce::StringArray IndexComboBox::regroupItems (const juce::StringArray& itemTexts)
{
    if (itemTexts.size() <= maxPlainItems)
        return itemTexts;

    juce::StringArray regrouped ("Disconnect");
    juce::StringArray others;

    for (const auto& text : itemTexts)
    {
        if (text == "Disconnect")
            continue;

        if (text.startsWith ("on"))
            regrouped.add ("Callbacks::" + text);
        else
            others.add (text.replace ("/", "::"));
    }

    others.sort (true);
    regrouped.addArray (others);
    return regrouped;
}

// The regrouped menu is also stored as the box's root menu, because that is the one
// refreshIndexList() renumbers after rebuildPopupMenu().
void IndexComboBox::createPopupMenu (juce::PopupMenu& menu, const juce::StringArray& itemTexts, juce::Array<int>& ticked)
{
    if (itemTexts.size() <= maxPlainItems)
    {
        SubmenuComboBox::createPopupMenu (menu, itemTexts, ticked);
        return;
    }

    // getLookAndFeel: the nearest one set on the box or a parent, else the
    // default.
    menu = buildPopupMenu (regroupItems (itemTexts), ticked, &getLookAndFeel());
    *getRootMenu() = menu;
}

//==============================================================================
juce::Path PanelWithProcessorConnection::Factory::createPath (const juce::String& name) const
{
    ids.addIfNotAlreadyThere ("workspace");

    if (name != "workspace")
        return {};

    // A desk: a framed board with a marker in its upper left corner.
    juce::Path frame;
    frame.addRoundedRectangle (2.0f, 4.0f, 20.0f, 16.0f, 2.0f);

    auto outline = PathHelpers::strokedOutline (frame, 2.0f);
    outline.addEllipse (5.5f, 7.5f, 5.0f, 5.0f);
    outline.addRectangle (12.5f, 8.0f, 6.5f, 2.0f);
    outline.addRectangle (12.5f, 12.0f, 6.5f, 2.0f);
    outline.addRectangle (5.5f, 15.5f, 13.5f, 2.0f);
    return outline;
}

//==============================================================================
PanelWithProcessorConnection::ProcessorConnection::ProcessorConnection (PanelWithProcessorConnection* p,
                                                                        Processor* newModule_, int newIndex_,
                                                                        const juce::var& extraUndoData_)
    : panel (p),
      oldModule (p != nullptr ? p->currentModule.get() : nullptr),
      newModule (newModule_),
      oldIndex (p != nullptr ? p->currentIndex : -1),
      newIndex (newIndex_),
      extraUndoData (extraUndoData_)
{
}

// Runs for the first connection and again on redo. The panel may be gone by then; the step still
// reports success, because a JUCE UndoManager drops its history when an undo or redo step returns
// false.
bool PanelWithProcessorConnection::ProcessorConnection::perform()
{
    auto* p = panel.get();

    if (p == nullptr)
        return true;

    p->setCurrentModule (newModule.get());
    p->refreshIndexList();

    // Here -1 means "leave the index alone", not "disconnect". A module change from the selector
    // has already reset the index to -1 itself.
    if (newIndex != -1)
        p->currentIndex = newIndex;

    p->rebuildContent();
    return true;
}

bool PanelWithProcessorConnection::ProcessorConnection::undo()
{
    auto* p = panel.get();

    if (p == nullptr)
        return true;

    // Index and module must both be back before rebuildContent(), which reads them to update the
    // selectors and create the content. The extra data follows last, so that it is applied to the
    // rebuilt content and not to the one being replaced.
    p->currentIndex = oldIndex;
    p->setCurrentModule (oldModule.get());
    p->rebuildContent();
    p->restoreExtraUndoData (extraUndoData);
    return true;
}

//==============================================================================
PanelWithProcessorConnection::PanelWithProcessorConnection (FloatingTile* parent)
    : FloatingTileContent (parent)
{
    // connectionIds must keep the order of the ids that follow numPropertyIds, since both this
    // loop and getDefaultablePropertyId() index it by that offset. During construction the virtual
    // call reaches this class's getDefaultProperty(), even if a derived panel overrides it.
    for (int i = 0; i < numSpecialPanelIds - numPropertyIds; ++i)
        addDefaultableProperty (connectionIds[i], getDefaultProperty (numPropertyIds + i));

    followWorkspaceButton = std::make_unique<VantorShapeButton> ("workspace", nullptr, iconFactory);
    followWorkspaceButton->setToggleModeWithColourChange();
    followWorkspaceButton->setTooltip ("Enables updating the content when a workspace button is clicked in the patch browser");
    followWorkspaceButton->setWantsKeyboardFocus (false);
    addAndMakeVisible (*followWorkspaceButton);

    moduleSelector = std::make_unique<juce::ComboBox> ("ModuleSelector");
    moduleSelector->setTextWhenNothingSelected ("Disconnected");
    hideSelectorBackground (*moduleSelector, selectorLookAndFeel);
    moduleSelector->addListener (this);
    addAndMakeVisible (*moduleSelector);

    indexSelector = std::make_unique<IndexComboBox>();
    indexSelector->setTextWhenNothingSelected ("Disconnected");
    hideSelectorBackground (*indexSelector, selectorLookAndFeel);
    indexSelector->addListener (this);
    addAndMakeVisible (*indexSelector);

    // Registered last, because a tree notice leads to refreshModuleList(), which needs the module
    // selector.
    if (auto* mc = getMainController())
        mc->getProcessorChangeHandler().addProcessorChangeListener (this);
}

PanelWithProcessorConnection::~PanelWithProcessorConnection()
{
    // From here on nothing reaches the panel: undo steps and notices that
    // arrive while its parts go find it gone.
    destroying = true;
    masterReference.clear();

    if (auto* mc = getMainController())
        mc->getProcessorChangeHandler().removeProcessorChangeListener (this);

    // The content goes before the module reference and the selectors are cleared, so its
    // destructor still finds them.
    content = nullptr;

    if (auto* p = currentModule.get())
        p->removeDeleteListener (this);

    currentModule = nullptr;
    shownModule = nullptr;

    indexSelector->removeListener (this);
    moduleSelector->removeListener (this);
    // Both boxes use the panel's own look-and-feel; JUCE asserts when one is destroyed while a
    // component still refers to it.
    indexSelector->setLookAndFeel (nullptr);
    moduleSelector->setLookAndFeel (nullptr);
    indexSelector = nullptr;
    moduleSelector = nullptr;
}

//==============================================================================
juce::Identifier PanelWithProcessorConnection::getDefaultablePropertyId (int index) const
{
    if (index < (int) numPropertyIds)
        return FloatingTileContent::getDefaultablePropertyId (index);

    // The range check guards the array: a derived panel numbers its own ids from
    // numSpecialPanelIds on, and those give a null identifier here.
    return juce::isPositiveAndBelow (index - numPropertyIds, numSpecialPanelIds - numPropertyIds)
               ? juce::Identifier (connectionIds[index - numPropertyIds])
               : juce::Identifier();
}

juce::var PanelWithProcessorConnection::getDefaultProperty (int index) const
{
    switch (index)
    {
        case ProcessorId:     return juce::String();
        case Index:           return -1;
        case FollowWorkspace: return false;
        default:              return FloatingTileContent::getDefaultProperty (index);
    }
}

juce::var PanelWithProcessorConnection::toDynamicObject() const
{
    auto object = FloatingTileContent::toDynamicObject();

    // Always written, also at their defaults.
    auto* shown = shownModule.get();
    // Without a module the stored id is empty, which fromDynamicObject() takes as no connection to
    // make.
    storePropertyInObject (object, ProcessorId, shown != nullptr ? shown->getId() : juce::String());
    storePropertyInObject (object, Index, currentIndex);
    storePropertyInObject (object, FollowWorkspace, followWorkspaceButton->getToggleState());
    return object;
}

void PanelWithProcessorConnection::fromDynamicObject (const juce::var& object)
{
    FloatingTileContent::fromDynamicObject (object);

    const auto storedId = getPropertyFromObject (object, ProcessorId);
    // A stored value of another type is not converted to text; it counts as an empty id, so no
    // module is looked up.
    const auto id = storedId.isString() ? storedId.toString() : juce::String();
    const auto index = ValueTreeReader::toInt (getPropertyFromObject (object, Index), -1, maxStoredIndex, -1);

    // An id that matches no module leaves the present connection as it is. Restoring a layout
    // passes false, so it adds no undo step.
    if (id.isNotEmpty())
        if (auto* root = getRootModule())
            if (auto* module = Processor::findProcessorWithId (root, id))
                connect (module, index, false);

    const auto follow = ValueTreeReader::toInt (getPropertyFromObject (object, FollowWorkspace), 0, 1, 0) != 0;

    if (follow != followWorkspaceButton->getToggleState())
        followWorkspaceButton->setToggleStateAndUpdateIcon (follow);
}

//==============================================================================
bool PanelWithProcessorConnection::followsWorkspaceOf (const juce::Identifier& moduleTypeId) const
{
    return isFollowingWorkspace() && getModuleTypeId() == moduleTypeId;
}

bool PanelWithProcessorConnection::isFollowingWorkspace() const
{
    return followWorkspaceButton->getToggleState();
}

Processor* PanelWithProcessorConnection::getRootModule() const
{
    auto* mc = getMainController();
    return mc != nullptr ? mc->getMainSynthChain() : nullptr;
}

void PanelWithProcessorConnection::connectPanelTo (Processor* newModule, int newIndex)
{
    connect (newModule, newIndex, true);
}

// Builds one action from the panel's present state and the new target, then runs it directly or
// through the undo manager. A call that comes in while this panel is already connecting is
// dropped, so panels that connect each other in response to a change cannot loop.
void PanelWithProcessorConnection::connect (Processor* newModule, int newIndex, bool recordUndo)
{
    if (changingConnection || destroying)
        return;

    refreshIndexList();

    const juce::ScopedValueSetter<bool> guard (changingConnection, true);
    // Lets connectPanelsOfType(), when called in the course of this connection, treat the other
    // panels the same way: recorded if this one is, silent if not.
    const juce::ScopedValueSetter<bool> recording (recordingConnection, recordUndo);

    // Must be made before anything changes, since the constructor copies the current module and
    // index, and getExtraUndoData() supplies what undo() later hands back.
    auto action = std::make_unique<ProcessorConnection> (this, newModule, newIndex, getExtraUndoData());
    auto* mc = getMainController();
    auto* undoManager = mc != nullptr ? mc->getControlUndoManager() : nullptr;

    // JUCE refuses new actions while it is undoing or redoing, so a connection triggered by such a
    // step is carried out directly. There the unique_ptr deletes the action on return; on the
    // other path release() hands it over to the undo manager.
    if (! recordUndo || undoManager == nullptr || undoManager->isPerformingUndoRedo())
        action->perform();
    else
        ControlUndoManager::perform (undoManager, action.release());

    if (newIndex != -1)
    {
        indexSelector->setSelectedId (newIndex + 2, juce::dontSendNotification);
        indexSelector->refreshTickState();
    }
}

void PanelWithProcessorConnection::connectPanelsOfType (const juce::Identifier& moduleTypeId)
{
    auto* tile = getParentShell();
    auto* container = tile != nullptr ? tile->getParentContainer() : nullptr;

    if (container == nullptr)
        return;

    // The search covers the whole branch below the container that holds this panel's tile; a panel
    // outside a container has nothing to connect.
    auto* branch = container->getParentShell();
    auto* module = currentModule.get();

    FloatingTile::Iterator<PanelWithProcessorConnection> iter (branch);

    while (auto* panel = iter.getNextPanel())
    {
        if (panel == this || panel->getModuleTypeId() != moduleTypeId)
            continue;

        // Each panel keeps its own index. One without an index (-1) gets 0, because -1 would leave
        // it unchanged and a panel with an index list would then show no content.
        panel->connect (module, juce::jmax (0, panel->getCurrentIndex()), recordingConnection);
    }
}

//==============================================================================
void PanelWithProcessorConnection::setCurrentModule (Processor* p)
{
    // Only the old module's listener is handled here. The new one is added in rebuildContent(), so
    // a call to this method has to be followed by that one.
    if (auto* old = currentModule.get())
        old->removeDeleteListener (this);

    currentModule = p;
    shownModule = p;
}

void PanelWithProcessorConnection::rebuildContent()
{
    // Set as text, so the id is shown even when the list has no item for it yet.
    if (auto* shown = shownModule.get())
        moduleSelector->setText (shown->getId(), juce::dontSendNotification);
    else
        moduleSelector->setSelectedId (1, juce::dontSendNotification);

    indexSelector->setSelectedId (currentIndex + 2, juce::dontSendNotification);
    indexSelector->refreshTickState();

    auto* module = currentModule.get();

    // A panel with an index list needs both a module and an index; one without a list needs only
    // the module and may stay at -1.
    if (module == nullptr || (usesIndexList() && currentIndex == -1))
    {
        content = nullptr;
    }
    else
    {
        module->addDeleteListener (this);
        // Cleared first so that the old content is gone before the new one is created; a plain
        // assignment would build the new one while the old one still exists.
        content = nullptr;
        content = createContentFor (currentIndex);

        if (content != nullptr)
            addAndMakeVisible (*content);
    }

    // New content has no size until resized() gives it the panel's bounds. onContentRebuilt()
    // comes last and so sees the finished state.
    refreshTitle();
    resized();
    repaint();
    onContentRebuilt();
}

void PanelWithProcessorConnection::refreshTitle()
{
    auto title = getCustomTitle();

    // A custom title is used as it is. Otherwise a panel titled "Table" on the module "LFO1" reads
    // "Table: LFO1", and just "Table" while no module is connected.
    if (title.isEmpty())
    {
        title = FloatingTileContent::getTitle();

        if (currentModule.get() != nullptr)
            if (auto* shown = shownModule.get())
                title << ": " << shown->getId();
    }

    setDynamicTitle (title);
}

void PanelWithProcessorConnection::refreshModuleList()
{
    // The text is remembered, not the item id, because ids are list positions: in A, B, C the
    // module C has id 4, and once A is gone it has id 3. If the module is no longer listed,
    // nothing stays selected. No notification is sent, so the connection itself does not change.
    const auto remembered = moduleSelector->getText();
    moduleSelector->clear (juce::dontSendNotification);

    juce::StringArray ids;
    listModules (ids);

    moduleSelector->addItem ("Disconnect", 1);

    for (int i = 0; i < ids.size(); ++i)
        moduleSelector->addItem (ids[i], i + 2);

    if (const auto position = ids.indexOf (remembered); position >= 0)
        moduleSelector->setSelectedId (position + 2, juce::dontSendNotification);
}

void PanelWithProcessorConnection::refreshIndexList()
{
    const auto remembered = indexSelector->getText();
    indexSelector->clear (juce::dontSendNotification);

    juce::StringArray entries;
    listIndexes (entries);
    // Looked up by text for the same reason as in the module list; an entry text that occurs twice
    // resolves to its first position.
    const auto position = entries.indexOf (remembered);

    indexSelector->addItem ("Disconnect", 1);

    for (int i = 0; i < entries.size(); ++i)
        indexSelector->addItem (entries[i], i + 2);

    // Built now and not on opening, so that the item ids can be corrected before anyone picks from
    // the menu.
    indexSelector->rebuildPopupMenu();

    // The regrouped menu numbered its items in menu order: each item takes
    // the id of the entry it shows again.
    assignEntryIds (*indexSelector->getRootMenu(), {}, entries);

    if (position >= 0)
        indexSelector->setSelectedId (position + 2, juce::dontSendNotification);

    // Ticks depend on both the item ids and the selected id, so they are refreshed once both are
    // final.
    indexSelector->refreshTickState();
}

//==============================================================================
void PanelWithProcessorConnection::comboBoxChanged (juce::ComboBox* box)
{
    // Called before any state changes, so an override still finds the old module and index.
    onSelectorChanged (box);

    if (box == moduleSelector.get())
    {
        // The old index counted the entries of the previous module and means nothing for the next
        // one.
        indexSelector->clear (juce::dontSendNotification);
        currentIndex = -1;

        if (moduleSelector->getSelectedId() == 1)
        {
            setCurrentModule (nullptr);
            rebuildContent();
            return;
        }

        auto* root = getRootModule();
        auto* module = root != nullptr ? Processor::findProcessorWithId (root, moduleSelector->getText()) : nullptr;
        // Only shownModule moves ahead. currentModule has to keep the old module until the action
        // has stored it for undo and setCurrentModule() has taken the delete listener off it.
        shownModule = module;

        auto newIndex = -1;

        if (usesIndexList())
        {
            refreshIndexList();
            // A newly chosen module opens at its first entry; without an index list the index
            // stays at the -1 set above.
            newIndex = 0;
        }

        connectPanelTo (module, newIndex);
        return;
    }

    if (box == indexSelector.get())
    {
        // Disconnecting the index keeps the module selected and removes only the content. For
        // other entries the id is turned back into an index: id 5 is index 3.
        if (indexSelector->getSelectedId() == 1)
        {
            currentIndex = -1;
            rebuildContent();
        }
        else
        {
            connectPanelTo (shownModule.get(), indexSelector->getSelectedId() - 2);
        }

        indexSelector->refreshTickState();
    }
}

void PanelWithProcessorConnection::processorDeleted (Processor* deletedProcessor)
{
    // Only the connected module matters. The -1 passed below leaves the stored index untouched;
    // the content goes because there is no module.
    if (destroying || deletedProcessor != currentModule.get())
        return;

    // Made at once: a recorded step could only return to a module that is
    // about to be gone.
    connect (nullptr, -1, false);
}

void PanelWithProcessorConnection::treeChanged (Processor*, int)
{
    if (destroying)
        return;

    // Which module changed and how is ignored: the list is read afresh, and the selector keeps its
    // module if it is still there.
    refreshModuleList();
}

void PanelWithProcessorConnection::resized()
{
    // The selectors hold the state of the connection but take no room here; the content gets the
    // panel's full bounds.
    moduleSelector->setVisible (false);
    indexSelector->setVisible (false);
    followWorkspaceButton->setVisible (false);

    if (content != nullptr)
        content->setBounds (getLocalBounds());
}

} // namespace vantor
