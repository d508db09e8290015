/*
 * Keeps a module's id, bypass flag, editor states and display values, links it into the module
 * tree, and saves, restores and searches that tree. Changes are stored first and then sent through
 * the module's dispatcher, whose listeners map the source back to the module. Recursive work goes
 * through getNumChildProcessors and getChildProcessor, while upward walks follow the weak parent
 * link. Searches from the root take a snapshot under the iterator lock and walk it afterwards.
 * Voice states change in two passes over the tree, first prepared and then committed.
 */
#include "core/tree/Processor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "core/tree/ProcessorStateText.h"
#include "ui/infrastructure/messaging/WeakListenerList.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/Chain.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "core/tree/chains/ModuleFactoryTypes.h"
#include "frontend/threads/LockFreeDispatcher.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"
#include "core/tree/ProcessorHelpers.h"
#include "modules/generators/GlobalModulatorContainer.h"

namespace vantor
{

namespace
{

// The most bytes a module state's compressed text may inflate to. A module
// state is a tree of modules and their settings (sample maps and other
// large data live in pools): a few megabytes at most.
constexpr size_t maxStateSizeInBytes = (size_t) 64 << 20;

const juce::Identifier& baseEditorState (int index)
{
    // The order must match the editor state constants, because the constructor registers these
    // names by index and then sets BodyShown, Visible and Solo by index. The index is not checked
    // and must be 0 to 3.
    static const juce::Identifier states[] = { "Folded", "BodyShown", "Visible", "Solo" };
    return states[index];
}

// A modulator chain's factory: the one of every modulator type, or (for a
// voice-start-only chain) the voice-start modulator factory.
bool listsModulators (FactoryType* f)
{
    // A null factory fails both casts, so a chain without one counts as not listing modulators.
    return dynamic_cast<ModulatorChainFactoryType*> (f) != nullptr
           || dynamic_cast<VoiceStartModulatorFactoryType*> (f) != nullptr;
}

Processor* getRootProcessor (MainController* mc)
{
    if (mc == nullptr)
        return nullptr;

    return mc->getRootChain();
}

} // namespace

//==============================================================================
Processor::BypassListener::BypassListener (dispatch::RootObject& root, dispatch::ListenerOwner* owner)
    : listener (root, owner, [this] (dispatch::library::Processor* source, bool isBypassed)
                {
                    // The dispatcher reports its own source object, so the module is found through
                    // the owner; a source owned by something else is ignored.
                    if (source != nullptr)
                        if (auto* p = dynamic_cast<Processor*> (source->getOwner()))
                            bypassStateChanged (p, isBypassed);
                })
{
}

Processor::BypassListener::~BypassListener()
{
    // The callback captures this, so the connections are dropped before the members go.
    listener.removeAllConnections();
}

//==============================================================================
Processor::AttributeListener::AttributeListener (dispatch::RootObject& root, dispatch::ListenerOwner* owner)
    : listener (root, owner, [this] (dispatch::library::Processor* source, uint16_t index)
                {
                    if (source != nullptr)
                        if (auto* p = dynamic_cast<Processor*> (source->getOwner()))
                            onAttributeUpdate (p, index);
                })
{
}

Processor::AttributeListener::~AttributeListener()
{
    disconnect();
}

void Processor::AttributeListener::connectToProcessor (Processor& p, const uint16_t* indexes, int numIndexes, DispatchType n)
{
    // One listener follows one module at a time. Connecting to another module drops the old
    // connections first, while connecting to the same module again keeps them and adds the new
    // indexes.
    if (auto* previous = connected.get(); previous != nullptr && previous != &p)
        listener.removeFromSource (previous->getDispatcher(), dispatch::sendNotification);

    connected = &p;
    p.getDispatcher().addAttributeListener (&listener, indexes, numIndexes, n);
}

void Processor::AttributeListener::disconnect()
{
    if (auto* p = connected.get())
        listener.removeFromSource (p->getDispatcher(), dispatch::sendNotification);

    // Connections to a module that has gone went with its source.
    listener.removeAllConnections();
    connected = nullptr;
}

//==============================================================================
Processor::OtherListener::OtherListener (Processor* p, int slotSelection)
    : processor (p)
{
    // Leaves listener null, which the destructor checks for.
    if (p == nullptr || p->getMainController() == nullptr)
        return;

    listener = std::make_unique<dispatch::library::ProcessorHandler::OtherChangeListener> (
        p->getMainController()->getRootDispatcher(), &owner,
        [this] (dispatch::library::Processor* source)
        {
            if (source != nullptr)
                if (auto* m = dynamic_cast<Processor*> (source->getOwner()))
                    otherChange (m);
        },
        slotSelection);

    auto& source = p->getDispatcher();

    // A selection of 0 connects to the sender as a whole, so slot 0 cannot be picked alone; other
    // numbers connect to just that slot.
    if (slotSelection == 0)
        listener->connectToSlotSender (source, dispatch::library::Processor::otherSender, dispatch::sendNotificationAsync);
    else
        listener->connectToSingleSlot (source, dispatch::library::Processor::otherSender, (uint8_t) slotSelection, dispatch::sendNotificationAsync);
}

Processor::OtherListener::~OtherListener()
{
    if (listener == nullptr)
        return;

    // The weak pointer is null once the module has gone, and then there is no source left to
    // disconnect from.
    if (auto* p = processor.get())
        listener->removeFromSource (p->getDispatcher(), dispatch::sendNotification);

    listener.reset();
}

//==============================================================================
Processor::Processor (MainController* mc, const juce::String& id_, int numVoices)
    : ControlledObject (mc),
      dispatchIdText (id_),
      dispatcher (mc->getProcessorHandler(), this, dispatch::HashedId (dispatchIdText)),
      oldBroadcaster (*this),
      voiceAmount (numVoices),
      id (id_)
{
    for (auto& v : displayValues)
        v.store (0.0f);

    // Registers the fixed states first, so their indexes equal the constants and addEditorState
    // hands out numbers from numEditorStates on.
    for (int i = 0; i < numEditorStates; ++i)
        editorStateIdentifiers.add (baseEditorState (i));

    // Folded gets no value here and so reads as false, since getEditorState returns false for a
    // state that was not set.
    setEditorState (BodyShown, true);
    setEditorState (Visible, true);
    setEditorState (Solo, false);

    // Text that isValidId refuses, such as "Sine Wave" with its space, stays as the id but leaves
    // the identifier null.
    if (isValidId (id))
        idAsIdentifier = juce::Identifier (id);

    // The constructor uses mc without a check, here and in the initialisers, so a module cannot be
    // made without a controller.
    oldBroadcaster.enablePooledUpdate (mc->getGlobalUIUpdater());

    // The weak-reference master is made here and not by the first weak
    // reference: those are made on several threads at once (tree walks,
    // queued calls, listeners).
    masterReference.getSharedPointer (this);
}

Processor::~Processor()
{
    // The derived parts are already destroyed, so a virtual call made from here on reaches
    // Processor's own version.
    oldBroadcaster.removeAllChangeListeners();

    // The macro controls forget their connections to this module.
    if (auto* mc = getMainController())
        mc->removeMacroParametersFor (this);

    // Weak references still find the module while the macro controls let go of it; from here on
    // they give null.
    masterReference.clear();
}

//==============================================================================
float Processor::getDefaultValue (int) const
{
    return 1.0f;
}

std::optional<juce::Range<double>> Processor::getAttributeRange (int) const
{
    // No value means that the range is unknown, which callers must tell apart from a range of 0 to
    // 1.
    return std::nullopt;
}

void Processor::setBypassed (bool shouldBeBypassed, DispatchType n)
{
    // Setting the same state again sends no message and leaves the display values alone.
    if (bypassed.load() == shouldBeBypassed)
        return;

    // Stored before the message goes out, so a listener that reads the flag sees the new state.
    bypassed.store (shouldBeBypassed);

    // Cleared in both directions, so that no value from before the switch stays on display.
    for (auto& v : displayValues)
        v.store (0.0f);

    dispatcher.setBypassed (shouldBeBypassed, n);
}

void Processor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sampleRate.store (newSampleRate);
    largestBlockSize.store (samplesPerBlock);
}

juce::Identifier Processor::getIdentifierForParameterIndex (int index) const
{
    return juce::isPositiveAndBelow (index, parameterNames.size()) ? parameterNames.getReference (index)
                                                                   : juce::Identifier();
}

int Processor::getParameterIndexForIdentifier (const juce::Identifier& parameterId) const
{
    // With duplicate names the lowest index wins.
    for (int i = 0; i < parameterNames.size(); ++i)
        if (parameterNames.getReference (i) == parameterId)
            return i;

    return -1;
}

//==============================================================================
void Processor::setAttribute (int index, float value, DispatchType n)
{
    // The value is set for any index, even if no message follows, so setInternalAttribute has to
    // cope with unknown indexes itself.
    setInternalAttribute (index, value);

    // The dispatcher takes 16-bit indexes. Without the check, 65536 would wrap to 0 and the
    // listeners of attribute 0 would be told instead.
    if (n == dispatch::dontSendNotification || ! juce::isPositiveAndBelow (index, 65536))
        return;

    dispatcher.setAttribute ((uint16_t) index, n);
}

void Processor::updateParameterSlots (int numParameters)
{
    // Passing -1 takes the module's own parameter count. The limit keeps the cast from wrapping:
    // 65536 would become 0 slots.
    const auto n = numParameters == -1 ? getNumParameters() : numParameters;
    dispatcher.setNumAttributes ((uint16_t) juce::jlimit (0, 65535, n));
}

void Processor::sendOtherChangeMessage (int slot, DispatchType n)
{
    // Slots run from 0 to 5 inclusive; other numbers are ignored.
    if (! juce::isPositiveAndNotGreaterThan (slot, 5))
        return;

    if (auto* sender = dispatcher.getSlotSender (dispatch::library::Processor::otherSender))
        sender->sendChangeMessage ((uint8_t) slot, n);
}

//==============================================================================
void Processor::setEditorState (int index, bool value)
{
    if (juce::isPositiveAndBelow (index, editorStateIdentifiers.size()))
        editorStateValues.set (editorStateIdentifiers.getReference (index), value);
}

void Processor::setEditorState (const juce::Identifier& state, const juce::var& value)
{
    if (state.isValid())
        editorStateValues.set (state, value);
}

bool Processor::getEditorState (int index) const
{
    return juce::isPositiveAndBelow (index, editorStateIdentifiers.size())
           && getEditorState (editorStateIdentifiers.getReference (index));
}

bool Processor::getEditorState (const juce::Identifier& state) const
{
    if (auto* v = editorStateValues.getVarPointer (state))
        return (bool) *v;

    return false;
}

juce::Identifier Processor::getEditorStateForIndex (int index) const
{
    return juce::isPositiveAndBelow (index, editorStateIdentifiers.size()) ? editorStateIdentifiers.getReference (index)
                                                                           : juce::Identifier();
}

int Processor::addEditorState (const juce::Identifier& state)
{
    // Names are not checked for duplicates. Adding one twice gives two indexes that share one
    // value, because the values are kept by name.
    editorStateIdentifiers.add (state);
    return editorStateIdentifiers.size() - 1;
}

//==============================================================================
void Processor::addBypassListener (BypassListener* l, DispatchType t)
{
    if (l != nullptr)
        l->getDispatchListener().connectToSlotSender (dispatcher, dispatch::library::Processor::bypassedSender, t);
}

void Processor::removeBypassListener (BypassListener* l)
{
    if (l != nullptr)
        l->getDispatchListener().removeFromSource (dispatcher, dispatch::sendNotification);
}

void Processor::addDeleteListener (DeleteListener* l)
{
    addWeakListenerOnce (deleteListeners, l);
}

void Processor::removeDeleteListener (DeleteListener* l)
{
    if (removeWeakListener (deleteListeners, l) > 0)
        deleteListeners.minimiseStorageOverheads();
}

void Processor::sendDeleteMessage()
{
    // A listener may remove itself (or others) while it is told.
    const auto listeners = deleteListeners;

    // The copy holds weak references, so a listener deleted during the loop is skipped. One that
    // was only removed meanwhile is still told.
    for (int i = listeners.size(); --i >= 0;)
        if (auto* l = listeners.getReference (i).get())
            l->processorDeleted (this);
}

void Processor::sendChildListChangeMessage()
{
    // A message is already on its way for this module or for one above it.
    for (auto* p = this; p != nullptr; p = p->parent.get())
        if (p->childListChangePending.load())
            return;

    // Set before the call is queued, so further changes in this subtree join it: adding three
    // children in a row queues one message.
    childListChangePending.store (true);

    getMainController()->getLockFreeDispatcher().callOnMessageThread (this, [] (Dispatchable* d)
                                                                      {
                                                                          static_cast<Processor*> (d)->deliverChildListChange();
                                                                          return Dispatchable::Status::Done;
                                                                      });
}

void Processor::clearChildListChangeMarks() noexcept
{
    // Goes all the way up, because a mark left on any ancestor would make
    // sendChildListChangeMessage return early for the whole subtree below it.
    for (auto* p = this; p != nullptr; p = p->parent.get())
        p->childListChangePending.store (false);
}

void Processor::deliverChildListChange()
{
    // The topmost module that is flagged (or lies below a flagged one) tells
    // its listeners: a change of a child shows in its parent's list.
    Processor* topmost = this;

    // The walk does not stop at the first unmarked module. If this module and its grandparent are
    // marked but the parent is not, the grandparent's listeners are told.
    for (auto* p = this; p != nullptr; p = p->parent.get())
        if (p->childListChangePending.load())
            topmost = p;

    const auto listeners = topmost->deleteListeners;

    for (const auto& r : listeners)
        if (auto* l = r.get())
            l->updateChildEditorList (true);

    if (childListChangePending.load())
    {
        // Clears only the unbroken run of marks from here upwards. In the case of a marked
        // grandparent above an unmarked parent, the grandparent keeps its mark for the delivery it
        // queued itself.
        for (auto* p = this; p != nullptr && p->childListChangePending.load(); p = p->parent.get())
            p->childListChangePending.store (false);
    }
}

juce::String Processor::getAttributeDisplayName (const Processor* p, int index)
{
    if (p == nullptr)
        return {};

    // A module with script content names an attribute after its
    // component's "pluginParameterName" when that is set.
    // The component is held while its property is read: a compilation on
    // another thread may replace the list meanwhile.
    if (auto* sp = dynamic_cast<const ProcessorWithScriptingContent*> (p))
        if (auto* content = sp->getScriptingContent())
        {
            ScriptingApi::Content::ScriptComponent::Ptr c;
            // The attribute index is used as the component index. The Ptr taken inside the
            // callback keeps the component alive after withComponent returns.
            content->withComponent (index, [&c] (auto& sc) { c = &sc; });

            if (c != nullptr)
                if (const auto name = c->getPropertyByName ("pluginParameterName").toString(); name.isNotEmpty())
                    return name;
        }

    // An index without a parameter name gives a null identifier and so an empty text.
    return p->getIdentifierForParameterIndex (index).toString();
}

//==============================================================================
bool Processor::isValidId (const juce::String& text)
{
    // Empty text fails, and so does text with a space or a dot.
    return text.isNotEmpty()
           && text.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-:#@$%");
}

void Processor::setId (const juce::String& newId)
{
    id = newId;
    // Reset to null for an invalid id, so that the identifier of the previous id does not live on.
    idAsIdentifier = isValidId (newId) ? juce::Identifier (newId) : juce::Identifier();

    // The source points into dispatchIdText: keep the old text alive until
    // the source has the new one.
    const auto previousText = dispatchIdText;
    dispatchIdText = newId;
    dispatcher.setIdAndNotify (dispatch::HashedId (dispatchIdText));
}

float Processor::getDisplayValue (int index) const noexcept
{
    // Must agree with the size of displayValues. Other indexes read as 0, and setDisplayValue
    // ignores them.
    return juce::isPositiveAndBelow (index, 4) ? displayValues[index].load() : 0.0f;
}

void Processor::setDisplayValue (int index, float value) noexcept
{
    if (juce::isPositiveAndBelow (index, 4))
        displayValues[index].store (value);
}

void Processor::setPendingDeleteRecursive (bool shouldBePending)
{
    pendingDeletion.store (shouldBePending);

    for (int i = 0; i < getNumChildProcessors(); ++i)
        if (auto* c = getChildProcessor (i))
            c->setPendingDeleteRecursive (shouldBePending);
}

//==============================================================================
juce::ValueTree Processor::exportAsValueTree() const
{
    juce::ValueTree v ("Processor");

    // Restoring looks up "ID", "Bypassed" and "ChildProcessors" by these exact names, so renaming
    // one makes saved states lose that part.
    v.setProperty ("Type", getType().toString(), nullptr);
    v.setProperty ("ID", id, nullptr);
    v.setProperty ("Bypassed", isBypassed(), nullptr);

    juce::XmlElement editorStates ("EditorStates");
    editorStateValues.copyToXmlAttributes (editorStates);
    v.addChild (juce::ValueTree::fromXml (editorStates), -1, nullptr);

    juce::ValueTree children ("ChildProcessors");

    // Null children are skipped, so i can run past the number of children added. ValueTree then
    // appends, which keeps the order.
    for (int i = 0; i < getNumChildProcessors(); ++i)
        if (auto* c = getChildProcessor (i))
            children.addChild (c->exportAsValueTree(), i, nullptr);

    v.addChild (children, -1, nullptr);
    return v;
}

void Processor::restoreFromValueTree (const juce::ValueTree& v)
{
    // Made once: a name made from text is looked up in the process's string
    // pool under its lock, and every module of a restored tree passes here.
    static const juce::Identifier bypassedId ("Bypassed"), childProcessorsId ("ChildProcessors"), idId ("ID");

    // A state without the property means not bypassed. No message is sent, so bypass listeners do
    // not hear of a restore.
    setBypassed ((bool) v.getProperty (bypassedId, false), dispatch::dontSendNotification);

    const auto childProcessors = v.getChildWithName (childProcessorsId);

    // Comes before the loop, which restores only children that exist: the chain must first have
    // rebuilt its modules from the state. If that fails, the children are left alone.
    if (auto* chain = dynamic_cast<Chain*> (this))
        if (! chain->restoreChain (childProcessors))
            return;

    for (int i = 0; i < getNumChildProcessors(); ++i)
    {
        auto* child = getChildProcessor (i);

        if (child == nullptr)
            continue;

        // Children are matched by id, not by position. One without a saved state keeps its
        // settings, and two siblings with the same id would both get the first matching state.
        const auto childState = childProcessors.getChildWithProperty (idId, child->getId());

        if (childState.isValid())
            child->restoreFromValueTree (childState);
    }
}

juce::String Processor::exportStateAsBase64 (const Processor* p, bool contentOnly)
{
    if (p == nullptr)
        return {};

    // The content-only state: the control values of a script processor's
    // content; other modules have none.
    juce::ValueTree v;

    if (contentOnly)
    {
        auto* scripted = dynamic_cast<const ProcessorWithScriptingContent*> (p);

        if (scripted == nullptr)
            return {};

        v = scripted->exportContentValues();
    }
    else
    {
        v = p->exportAsValueTree();
    }

    juce::MemoryOutputStream compressed;

    {
        // The inner scope ends the zipper before the block is read, so that the end of the
        // compressed stream has been written. 9 is the strongest compression level.
        juce::GZIPCompressorOutputStream zipper (compressed, 9);
        v.writeToStream (zipper);
        zipper.flush();
    }

    // This is JUCE's own text form, which puts the size in front, and not standard Base64; other
    // decoders will not read it.
    return compressed.getMemoryBlock().toBase64Encoding();
}

juce::ValueTree ProcessorStateText::read (const juce::String& state)
{
    // The text may come from anywhere (a script, a downloaded preset): the
    // tree is read through the checked reader, and what the stream inflates
    // to is bounded. Text that gives no readable tree gives an invalid one.
    juce::ValueTree v;
    juce::MemoryBlock mb;

    // The same limit, 64 << 20 = 67,108,864 bytes, is passed for the decoded bytes and again for
    // the inflated tree, because a short compressed text can inflate to far more than its own
    // size.
    if (ValueTreeReader::fromBase64 (state, mb, maxStateSizeInBytes))
    {
        // Reads mb in place without copying it, so mb must outlive both streams.
        juce::MemoryInputStream compressed (mb, false);
        juce::GZIPDecompressorInputStream inflated (compressed);
        v = ValueTreeReader::readFromStream (inflated, maxStateSizeInBytes);
    }

    return v;
}

void ProcessorStateText::restoreKeepingId (Processor* p, const juce::ValueTree& v)
{
    if (p == nullptr)
        return;

    // Has to be a copy, since the setId below overwrites the module's id.
    const auto ownId = p->getId();
    const auto stateId = v.getProperty ("ID").toString();

    // The module bears the state's id while it is restored and gets its own back afterwards. Each
    // setId notifies, so id listeners can hear of both changes.
    if (stateId.isNotEmpty())
        p->setId (stateId);

    p->restoreFromValueTree (v);

    if (stateId.isNotEmpty())
        p->setId (ownId);
}

void Processor::restoreStateFromBase64 (Processor* p, const juce::String& state, bool contentOnly)
{
    // Without script content there is nothing to restore content-only: the
    // text is not even read (a script may pass any text, on any thread).
    if (p == nullptr)
        return;

    if (contentOnly)
    {
        auto* scripted = dynamic_cast<ProcessorWithScriptingContent*> (p);

        if (scripted == nullptr)
            return;

        const auto values = ProcessorStateText::read (state);

        // A full module state has the type "Processor", so passing one as content-only changes
        // nothing.
        if (values.isValid() && values.hasType ("Content"))
            scripted->restoreContentValues (values);

        return;
    }

    ProcessorStateText::restoreKeepingId (p, ProcessorStateText::read (state));
}

//==============================================================================
Processor* Processor::getParentProcessor (bool getOwnerSynth)
{
    auto* p = parent.get();

    if (! getOwnerSynth)
        return p;

    // The search starts at the parent, so a sound generator does not find itself. For a modulator
    // in a chain of a synth, the plain call gives the chain and this loop goes on to the synth.
    while (p != nullptr && dynamic_cast<ModulatorSynth*> (p) == nullptr)
        p = p->parent.get();

    return p;
}

const Processor* Processor::getParentProcessor (bool getOwnerSynth) const
{
    // Casting const away is harmless here, as the other overload only reads the parent links.
    return const_cast<Processor*> (this)->getParentProcessor (getOwnerSynth);
}

void Processor::setParentProcessor (Processor* newParent)
{
    parent = newParent;

    // Links the whole subtree again, so modules put together before they were attached get their
    // parents as well.
    for (int i = 0; i < getNumChildProcessors(); ++i)
        if (auto* c = getChildProcessor (i))
            c->setParentProcessor (this);
}

void Processor::setLiveRecursive (bool isLive)
{
    live.store (isLive);

    for (int i = 0; i < getNumChildProcessors(); ++i)
        if (auto* c = getChildProcessor (i))
            c->setLiveRecursive (isLive);
}

void Processor::setConstrainerForAllInternalChains (FactoryType::Constrainer* c)
{
    for (int i = 0; i < getNumChildProcessors(); ++i)
    {
        auto* chain = dynamic_cast<Chain*> (getChildProcessor (i));

        // Child chains of other kinds, such as effects or MIDI processors, keep their own
        // constrainer.
        if (chain == nullptr || ! listsModulators (chain->getFactoryType()))
            continue;

        chain->getFactoryType()->setConstrainer (c, false);

        // Modulators can have modulator chains of their own, so the same constrainer is passed
        // down through the modules each chain holds.
        if (auto* handler = chain->getHandler())
            for (int j = 0; j < handler->getNumProcessors(); ++j)
                if (auto* m = handler->getProcessor (j))
                    m->setConstrainerForAllInternalChains (c);
    }
}

Processor* Processor::findParentProcessor (bool getParentSynth)
{
    auto* root = getRootProcessor (getMainController());

    if (root == this)
        return nullptr;

    // The parent link is the quick way. The tree walk below serves a module whose link gives no
    // answer, and needs the root.
    if (auto* p = getParentProcessor (getParentSynth))
        return p;

    if (root == nullptr)
        return nullptr;

    // Made empty outside the scope, so that the snapshot can be taken under the lock and still be
    // used after its release.
    Iterator<Processor> iter (nullptr);

    {
        LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::IteratorLock, root->isOnAir());
        iter = Iterator<Processor> (root);
    }

    const bool isSoundGenerator = dynamic_cast<ModulatorSynth*> (this) != nullptr;
    Processor* lastSoundGenerator = nullptr;

    while (auto* p = iter.getNextProcessor())
    {
        if (! getParentSynth)
        {
            for (int i = 0; i < p->getNumChildProcessors(); ++i)
                if (p->getChildProcessor (i) == this)
                    return p;
        }
        else if (! isSoundGenerator)
        {
            // Depends on the walk order: the owner is taken to be the sound generator met last
            // before this module. If the walk gives synth A, its gain chain and then this
            // modulator, the answer is A.
            if (p == this)
                return lastSoundGenerator;

            if (dynamic_cast<ModulatorSynth*> (p) != nullptr)
                lastSoundGenerator = p;
        }
        else if (auto* chain = dynamic_cast<Chain*> (p))
        {
            // A sound generator's owner is the chain whose handler lists it, not simply the
            // generator met before it, which may be a sibling.
            if (auto* handler = chain->getHandler())
                for (int i = 0; i < handler->getNumProcessors(); ++i)
                    if (handler->getProcessor (i) == this)
                        return p;
        }
    }

    return nullptr;
}

Processor* Processor::findProcessorWithId (Processor* root, const juce::String& idToFind)
{
    if (root == nullptr)
        return nullptr;

    // The root is compared first, which saves the lock and the snapshot when it is the module
    // sought.
    if (root->getId() == idToFind)
        return root;

    Iterator<Processor> iter (nullptr);

    {
        LockHelpers::ScopedCheckedLock sl (root->getMainController(), LockHelpers::Type::IteratorLock, root->isOnAir());
        iter = Iterator<Processor> (root);
    }

    // With duplicate ids the first one in walk order is returned.
    while (auto* p = iter.getNextProcessor())
        if (p->getId() == idToFind)
            return p;

    return nullptr;
}

GlobalModulatorContainer* Processor::findGlobalModulatorContainer()
{
    // The snapshot is taken under the lock; the walk runs without it and
    // skips a module deleted meanwhile.
    return ProcessorHelpers::getFirstProcessorWithType<GlobalModulatorContainer> (this);
}

//==============================================================================
juce::String Processor::getBaseName (const juce::String& moduleId)
{
    int end = moduleId.length();

    // Strips the trailing number and then at most one hyphen: "Sine12" gives "Sine", "LFO-3" gives
    // "LFO" and "A--2" gives "A-". An id made of digits alone gives an empty name.
    while (end > 0 && juce::CharacterFunctions::isDigit (moduleId[end - 1]))
        --end;

    // Without a trailing number the id is returned whole, so "LFO-" keeps its hyphen.
    if (end == moduleId.length())
        return moduleId;

    if (end > 0 && moduleId[end - 1] == '-')
        --end;

    return moduleId.substring (0, end);
}

int Processor::countSameNamedModules (const Processor* start, const Processor* stop, const juce::String& baseName)
{
    int count = 0;
    bool stopped = false;

    // A std::function, because the lambda has to call itself by name.
    std::function<void (const Processor*)> walk = [&] (const Processor* p)
    {
        if (stopped || p == nullptr)
            return;

        // Counted before the stop test, so stop itself is included. With Sine1, Sine2 and Sine3 in
        // a row and stop at Sine2, the base name "Sine" gives 2. If stop is null or not met, the
        // whole tree is counted.
        if (getBaseName (p->getId()) == baseName)
            ++count;

        if (p == stop)
        {
            // Makes the calls still open further up the recursion return at once for their
            // remaining children.
            stopped = true;
            return;
        }

        for (int i = 0; i < p->getNumChildProcessors(); ++i)
            walk (p->getChildProcessor (i));
    };

    walk (start);
    return count;
}

//==============================================================================
namespace
{
template <class F>
bool forEachModuleInTree (Processor& p, bool isRoot, F&& f)
{
    // A nested sound generator is left out together with everything below it. Returning true keeps
    // it from spoiling the overall result.
    if (! isRoot && dynamic_cast<ModulatorSynth*> (&p) != nullptr)
        return true;

    auto ok = f (p);

    // The recursive call stands to the left of && on purpose: with ok first, one failure would
    // skip all the modules after it.
    for (int i = 0; i < p.getNumChildProcessors(); ++i)
        if (auto* c = p.getChildProcessor (i))
            ok = forEachModuleInTree (*c, false, f) && ok;

    return ok;
}
} // namespace

bool Processor::prepareVoiceStatesInTree (Processor& root, int numVoices)
{
    // Nothing takes effect in this pass. The result is false if any module failed, though the
    // others have been asked to prepare too.
    return forEachModuleInTree (root, true, [numVoices] (Processor& p) { return p.prepareVoiceStates (numVoices); });
}

void Processor::commitVoiceStatesInTree (Processor& root, int numVoices) noexcept
{
    forEachModuleInTree (root, true, [numVoices] (Processor& p)
    {
        // Switches to what prepareVoiceStates made ready, so prepareVoiceStatesInTree must have
        // run on the same tree with the same numVoices. The relaxed store after it gives other
        // threads no ordering between the count and the states.
        p.commitVoiceStates();
        p.voiceAmount.store (numVoices, std::memory_order_relaxed);
        return true;
    });
}

} // namespace vantor
