/*
 * Ties a widget to one parameter of a module: it follows the parameter's value, shows a tag for
 * the macro that controls it and offers a menu for MIDI, macro and modulation connections. setup
 * has to run first, since the module it stores leads to the main controller and the macro
 * broadcaster. The module can be deleted while the widget lives, so the methods fetch it anew.
 * With a custom automation id, connections are looked up by that id instead of the parameter
 * index.
 */
#include "ui/controls/MacroControlledObject.h"
#include "frontend/controller/ControlUndoManager.h"

#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/MainController.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "frontend/presets/UserPresetHandler.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

namespace vantor
{

// hadModule records whether there was a module at all, so that setValue can tell one deleted
// later, which passes as done, from an event created with null, which fails.
MacroControlledObject::UndoableControlEvent::UndoableControlEvent (Processor* p, int index, float nv, float ov)
    : processor (p),
      parameterIndex (index),
      newValue (nv),
      oldValue (ov),
      hadModule (p != nullptr)
{
}

MacroControlledObject::UndoableControlEvent::~UndoableControlEvent() = default;

bool MacroControlledObject::UndoableControlEvent::perform()
{
    return setValue (newValue);
}

bool MacroControlledObject::UndoableControlEvent::undo()
{
    return setValue (oldValue);
}

bool MacroControlledObject::UndoableControlEvent::setValue (float value)
{
    auto* p = processor.get();

    // A module deleted since the change leaves nothing to set: the step
    // passes as done, so the undo manager keeps the rest of its history
    // (JUCE's manager drops all of it after a step that fails).
    if (p == nullptr)
        return hadModule;

    p->setAttribute (parameterIndex, value, dispatch::sendNotificationAsync);
    return true;
}

//==============================================================================
MacroControlledObject::MacroControlledObject()
    : numberTag (std::make_unique<NumberTag> (3.0f, 14.0f, juce::Colour (0xff90ffb1)))
{
    // The tag shows over the widget, so it has to let clicks through to it.
    numberTag->setInterceptsMouseClicks (false, false);
}

MacroControlledObject::~MacroControlledObject()
{
    // The follower refers back to this object, so it goes first, before the members its callback
    // uses are destroyed.
    attributeListener.reset();

    if (auto* b = registeredBroadcaster.get())
        b->removeMacroConnectionListener (this);

    numberTag.reset();
}

void MacroControlledObject::useGlobalLookAndFeel (juce::Component& widget, Processor* p)
{
    if (p == nullptr)
        return;

    p->getMainController()->useGlobalLookAndFeel (widget);
}

MainController* MacroControlledObject::getMainController() const
{
    auto* p = processor.get();
    return p != nullptr ? p->getMainController() : nullptr;
}

// Null without a module, so callers that check the result need no check of their own for the
// module.
MacroControlBroadcaster* MacroControlledObject::getMacroBroadcaster() const
{
    auto* mc = getMainController();
    return mc != nullptr ? static_cast<MacroControlBroadcaster*> (mc->getMacroChain()) : nullptr;
}

void MacroControlledObject::setup (Processor* p, int newParameterIndex, const juce::String& parameterName)
{
    // setup may be called again for another parameter, so the connections to the former module are
    // taken down before processor changes.
    attributeListener.reset();

    if (auto* b = registeredBroadcaster.get())
        b->removeMacroConnectionListener (this);

    // This has to come before the calls below, as getMacroBroadcaster finds its way through
    // processor.
    processor = p;
    name = parameterName;

    // An index of -1 binds the module without following a parameter; parameterIndex then keeps its
    // former value.
    if (p != nullptr && newParameterIndex != -1)
    {
        parameterIndex = newParameterIndex;
        attributeListener = std::make_unique<AttributeFollower> (*this, p->getMainController()->getRootDispatcher());

        // The dispatcher takes 16-bit indexes, so the value is limited before the cast instead of
        // wrapping round.
        const auto index = (uint16_t) juce::jlimit (0, 65535, newParameterIndex);
        attributeListener->connectToProcessor (*p, &index, 1, dispatch::sendNotificationAsync);
    }

    if (auto* b = getMacroBroadcaster())
    {
        b->addMacroConnectionListener (this);
        registeredBroadcaster = b;
    }

    // Brings the widget to the parameter's present value at once, without waiting for a first
    // change.
    updateValue (juce::sendNotificationSync);
}

void MacroControlledObject::attributeChanged (Processor* p, int attributeIndex)
{
    // Changes of a module or parameter the widget is no longer bound to are ignored.
    if (p != nullptr && p == processor.get() && attributeIndex == parameterIndex)
        updateValue (juce::sendNotificationSync);
}

void MacroControlledObject::macroConnectionChanged (int newMacroIndex, Processor* module, int index, bool wasAdded)
{
    // The index is the custom automation's when the widget has a custom id and the parameter's
    // otherwise, so it is compared with getAutomationIndex and not with parameterIndex.
    if (module == nullptr || module != processor.get() || index != getAutomationIndex())
        return;

    // Parameter indexes and custom automation indexes are separate numberings that can share a
    // number: parameter 3 and custom automation 3 both pass the test above. The kind of the entry
    // settles which one is meant; when there is no entry to look at, the change is accepted.
    if (auto* b = getMacroBroadcaster())
        if (auto* slot = b->getMacroControlData (newMacroIndex))
            if (auto* entry = slot->getParameterWithProcessorAndIndex (module, index))
                if (entry->isCustomAutomation() != customAutomationId.isNotEmpty())
                    return;

    if (wasAdded)
        addToMacroController (newMacroIndex);
    else
        removeFromMacroController();

    if (auto* c = asComponent())
        c->repaint();

    updateValue (juce::dontSendNotification);
}

void MacroControlledObject::addToMacroController (int newMacroIndex)
{
    if (newMacroIndex == macroIndex)
        return;

    // Macros count from 0 inside and from 1 on the tag, so macro 0 shows as 1; 0 stands for no
    // macro in removeFromMacroController.
    numberTag->setNumber (newMacroIndex + 1);
    numberTag->setVisible (true);

    // The tag is a component with colours of its own, so it gets the widget's to match its look.
    if (auto* c = asComponent())
        for (const auto id : { componentOutlineColourId, componentFillTopColourId, componentFillBottomColourId,
                               componentTextColourId })
            numberTag->setColour (id, c->findColour (id));

    numberTag->repaint();
    // The remembered index decides which macro entries showLearnMenu offers and which slot the
    // remove item works on, so it has to change together with the tag.
    macroIndex = newMacroIndex;
}

void MacroControlledObject::removeFromMacroController()
{
    if (macroIndex == -1)
        return;

    numberTag->setNumber (0);
    numberTag->setVisible (false);
    macroIndex = -1;
}

void MacroControlledObject::setCustomAutomationId (const juce::String& newId)
{
    customAutomationId = newId;
    updateValue (juce::sendNotificationAsync);

    // The id decides which macro entry matches the widget, so the connection is searched again and
    // the tag brought in line with it.
    const auto index = getMacroIndex();

    if (index == -1)
        removeFromMacroController();
    else
        addToMacroController (index);
}

//==============================================================================
bool MacroControlledObject::setAttributeWithUndo (float newValue, bool useCustomOldValue, float customOldValue)
{
    auto* p = processor.get();

    if (p == nullptr)
        return false;

    if (useUndoManager)
    {
        if (auto* undoManager = p->getMainController()->getControlUndoManager())
        {
            // The old value has to be read before the event is performed, since that overwrites
            // it. A caller can name another value for undo to return to, in place of the
            // parameter's current one.
            const auto oldValue = useCustomOldValue ? customOldValue : p->getAttribute (parameterIndex);
            return ControlUndoManager::perform (undoManager, new UndoableControlEvent (p, parameterIndex, newValue, oldValue));
        }
    }

    // Reached when undo is switched off for this widget or the main controller has no undo
    // manager; the value is then set without a history step.
    p->setInternalAttribute (parameterIndex, newValue);
    return true;
}

int MacroControlledObject::getAutomationIndex() const
{
    if (customAutomationId.isEmpty())
        return parameterIndex;

    auto* mc = getMainController();
    // Without a module there is no handler to resolve the id, and -1 stands for no index.
    return mc != nullptr ? mc->getUserPresetHandler().getCustomAutomationIndex (customAutomationId) : -1;
}

int MacroControlledObject::getMacroIndex() const
{
    auto* p = processor.get();
    auto* b = getMacroBroadcaster();

    if (p == nullptr || b == nullptr)
        return -1;

    // Searches the macros themselves and doesn't rely on the remembered macroIndex. The first slot
    // with a matching entry wins.
    for (int i = 0; i < b->getNumMacroControls(); ++i)
    {
        auto* slot = b->getMacroControlData (i);

        for (int j = 0; j < slot->getNumParameters(); ++j)
        {
            auto* entry = slot->getParameter (j);

            if (entry == nullptr)
                continue;

            // A custom automation is matched by its id alone, whatever module the entry names; a
            // plain parameter needs both the module and the index. The two kinds never match each
            // other, even with equal indexes.
            const bool matches = customAutomationId.isNotEmpty()
                                     ? entry->isCustomAutomation() && entry->getParameterName() == customAutomationId
                                     : ! entry->isCustomAutomation() && entry->getProcessor() == p
                                           && entry->getParameterIndex() == parameterIndex;

            if (matches)
                return i;
        }
    }

    return -1;
}

bool MacroControlledObject::isReadOnly() const
{
    const auto index = getMacroIndex();

    if (index == -1)
        return false;

    // An index other than -1 means that getMacroIndex found both module and broadcaster, so the
    // pointers need no further check.
    auto* entry = getMacroBroadcaster()->getMacroControlData (index)->getParameterWithProcessorAndIndex (processor.get(),
                                                                                                       parameterIndex);
    // A connected macro without an entry for this module and parameter index counts as read-only.
    return entry == nullptr || entry->isReadOnly();
}

bool MacroControlledObject::isLocked() const
{
    return ! enabled || (getMacroIndex() != -1 && isReadOnly());
}

void MacroControlledObject::setMacroValueIfConnected (double normalisedValue)
{
    auto* p = processor.get();
    auto* b = getMacroBroadcaster();

    if (p == nullptr || b == nullptr)
        return;

    const auto index = b->getMacroIndexForControl (p, parameterIndex);

    // A read-only connection leaves the macro where it is, so moving the widget can't change it.
    if (index == -1 || isReadOnly())
        return;

    // Macro values run from 0 to 127, so the normalised value is scaled up: 0.5 becomes 63.5.
    b->getMacroControlData (index)->setValue ((float) (127.0 * normalisedValue));
    p->getMainController()->getMacroChain()->sendOtherChangeMessage (1, dispatch::sendNotificationAsync);
}

bool MacroControlledObject::checkLearnMode()
{
    auto* mc = getMainController();
    auto* b = getMacroBroadcaster();

    if (mc == nullptr || b == nullptr)
        return false;

    const auto learnIndex = mc->getMacroLearnIndex();

    // -1 means that no macro is learning; false then tells the caller that nothing was connected.
    if (learnIndex == -1)
        return false;

    // processor can be used unchecked here, because a main controller was found through it.
    b->addControlledParameter (learnIndex, processor->getId(), parameterIndex, name,
                               getValueToTextConverter().toString(), getRange());
    return true;
}

//==============================================================================
void MacroControlledObject::fillMidiControllerMenu (juce::PopupMenu& menu) const
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    auto& handler = mc->getMidiControlAutomationHandler();
    const auto assigned = handler.getControllerForParameter (processor.get(), getAutomationIndex());

    // Controllers 1 to 126 are offered. handleMenuResult accepts the same span and subtracts
    // controllerOffset to get the number back, so both have to change together.
    for (int n = 1; n < 127; ++n)
    {
        if (! handler.isControllerAllowed (n))
            continue;

        // In exclusive mode a controller that can't be learned stays in the list but is greyed
        // out.
        const bool isEnabled = ! handler.isExclusiveMode() || handler.canLearn (n);
        menu.addItem (controllerOffset + n, handler.getControllerName (n), isEnabled, n == assigned);
    }
}

void MacroControlledObject::showLearnMenu()
{
    auto* mc = getMainController();

    if (! midiLearnEnabled || mc == nullptr)
        return;

    auto& handler = mc->getMidiControlAutomationHandler();
    auto* p = processor.get();
    const auto index = getAutomationIndex();
    // Taken before the menu opens, so that the choice is judged by the state the tick showed:
    // picking the ticked learn item cancels, picking the unticked one begins.
    const bool isLearnTarget = handler.isLearning (p, index);

    juce::PopupMenu menu;
    menu.setLookAndFeel (&mc->getGlobalLookAndFeel());

    // MIDI assignment is offered only while no macro controls the widget. Once the presets use
    // custom automation, a widget without a custom id doesn't get it either.
    if (getMacroIndex() == -1
        && (! mc->getUserPresetHandler().isUsingCustomAutomation() || customAutomationId.isNotEmpty()))
    {
        const auto controllerText = handler.getControllerNamePrefix();

        // With a filter the allowed controllers are listed directly in the menu; without one the
        // long list goes into a submenu and a learn item is added.
        if (handler.hasControllerFilter())
        {
            menu.addSectionHeader ("Assign " + controllerText);
            fillMidiControllerMenu (menu);
        }
        else
        {
            menu.addItem (learnItem, "Learn " + controllerText, true, isLearnTarget);

            juce::PopupMenu controllers;
            fillMidiControllerMenu (controllers);
            menu.addSubMenu ("Assign " + controllerText, controllers);
        }
    }

    const auto assigned = handler.getControllerForParameter (p, index);

    if (assigned != -1)
        menu.addItem (removeMidiItem, "Remove " + handler.getControllerName (assigned));

    auto* b = getMacroBroadcaster();
    const bool offersMacros = mc->hasMacroControlsInFrontEnd();

    if (macroIndex == -1 && offersMacros && b != nullptr)
    {
        menu.addSectionHeader ("Assign Macro");

        // Macros without a name are left out, but the item id keeps the slot's number, so the
        // result still leads to the right macro.
        for (int k = 0; k < MacroControlBroadcaster::numMacroControls; ++k)
            if (auto* slot = b->getMacroControlData (k); slot != nullptr && slot->getMacroName().isNotEmpty())
                menu.addItem (connectMacroOffset + k, "Connect to " + slot->getMacroName());
    }
    else if (macroIndex != -1 && b != nullptr)
    {
        auto* slot = b->getMacroControlData (macroIndex);
        // An existing connection can be removed even when the interface offers no macros; the text
        // then goes without the macro's name.
        menu.addItem (removeMacroItem, offersMacros && slot != nullptr ? "Remove " + slot->getMacroName()
                                                                       : juce::String ("Remove Macro control"));
    }

    fillModulationMenu (menu);

    const auto result = PopupLookAndFeel::showPopupMenuAtComponent (menu, asComponent(), true);

    // The modulation items are tried first, and a result they take doesn't reach the other
    // handler. Results are told apart by number alone, so the id ranges of all items must not
    // overlap.
    if (! handleModulationResult (result))
        handleMenuResult (result, isLearnTarget);
}

void MacroControlledObject::fillModulationMenu (juce::PopupMenu& menu) const
{
    // A copy: the menu's functions may replace the widget's data.
    const ModulationPopupData::Ptr data = modulationData;

    if (data == nullptr)
        return;

    menu.addSeparator();
    menu.addSectionHeader ("Modulation for " + data->targetName);

    for (int i = 0; i < data->sources.size(); ++i)
    {
        // The query answers two questions: with true whether the source is connected, with false
        // whether it may be. A connected source stays selectable so that it can be disconnected,
        // and without a query function no source can be picked.
        const bool ticked = data->queryFunction && data->queryFunction (i, true);
        const bool selectable = ticked || (data->queryFunction && data->queryFunction (i, false));
        menu.addItem (modulationSourceOffset + i, "Connect to " + data->sources[i], selectable, ticked);
    }

    if (data->editCallback)
    {
        menu.addSeparator();
        menu.addItem (editConnectionsItem, "Edit connections");
    }
}

bool MacroControlledObject::handleModulationResult (int result)
{
    // The local pointer keeps the data alive while its callbacks run, even if one of them gives
    // the widget new data.
    const ModulationPopupData::Ptr data = modulationData;

    if (data == nullptr)
        return false;

    if (result == editConnectionsItem && data->editCallback)
    {
        data->editCallback (data->targetName);
        return true;
    }

    // Reverses the numbering of fillModulationMenu; a result outside the sources, including 0 for
    // a dismissed menu, is left to handleMenuResult.
    const auto index = result - modulationSourceOffset;

    if (! juce::isPositiveAndBelow (index, data->sources.size()))
        return false;

    if (data->toggleFunction)
    {
        // The state is asked again after the menu has closed, and the opposite is passed on, so
        // one item both connects and disconnects.
        const bool ticked = data->queryFunction && data->queryFunction (index, true);
        data->toggleFunction (index, ! ticked);
    }

    return true;
}

void MacroControlledObject::handleMenuResult (int result, bool wasLearnTarget)
{
    // Module and controller are fetched again, because the module may have gone while the menu was
    // open.
    auto* p = processor.get();
    auto* mc = getMainController();

    if (result == 0 || p == nullptr || mc == nullptr)
        return;

    auto& handler = mc->getMidiControlAutomationHandler();
    const auto index = getAutomationIndex();
    const auto converter = getValueToTextConverter().toString();

    if (result == learnItem)
    {
        if (wasLearnTarget)
            handler.cancelLearning();
        else
            handler.beginLearning (p, index, getRange(), converter, getMacroIndex());
    }
    else if (result > controllerOffset && result < controllerOffset + 127)
    {
        // A direct choice runs as a learning that is completed at once: a pending one is dropped,
        // the old mapping removed, a new one begun and then given the chosen number. Item
        // controllerOffset + 7 therefore assigns controller 7. The removal comes first so that the
        // parameter doesn't keep its former controller.
        handler.cancelLearning();
        handler.removeMapping (p, index, juce::sendNotificationAsync);
        handler.beginLearning (p, index, getRange(), converter, -1);
        handler.completeLearning (result - controllerOffset);
    }
    else if (result == removeMidiItem)
    {
        handler.removeMapping (p, index, juce::sendNotification);
    }
    else if (result == removeMacroItem)
    {
        if (auto* b = getMacroBroadcaster())
            if (auto* slot = b->getMacroControlData (macroIndex))
                slot->removeParameter (customAutomationId.isNotEmpty() ? customAutomationId : name, p);
    }
    else if (result >= connectMacroOffset && result < connectMacroOffset + MacroControlBroadcaster::numMacroControls)
    {
        if (auto* b = getMacroBroadcaster())
            if (auto* slot = b->getMacroControlData (result - connectMacroOffset))
                slot->addParameter (p, index, customAutomationId.isNotEmpty() ? customAutomationId : name, getRange(),
                                    false, converter);
    }
}

} // namespace vantor
