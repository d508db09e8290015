/*
 * Feeds modulators in ordinary chains with the values of a source modulator that lives in a global
 * modulator container. GlobalModulator resolves a text into two weak references, container and
 * source, and swaps them under the audio lock. The voice-start, time-variant and envelope classes
 * ask for both at each voice start or block, shape what they read with the table or the inversion,
 * and output a neutral value when either is missing. A text that can't be resolved on restore is
 * kept and retried from prepareToPlay(), so modules may load in any order.
 */
#include "modules/modulators/GlobalModulators.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "core/tree/ProcessorHelpers.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"
#include "modules/generators/GlobalModulatorContainer.h"
#include "modules/generators/ModulatorSynthGroup.h"

namespace vantor
{

namespace
{
// These ids name both the parameters and the saved properties, so changing one of the strings
// breaks the restore of existing trees.
const juce::Identifier useTableId ("UseTable");
const juce::Identifier invertedId ("Inverted");
const juce::Identifier tableDataId ("TableData");
const juce::Identifier connectionId ("Connection");

// A missing property reads as 0 and so gives false; any number other than 0 gives true.
bool readFlag (const juce::ValueTree& v, const juce::Identifier& id)
{
    return ValueTreeReader::toDouble (v.getProperty (id), 0.0) != 0.0;
}

Processor* rootOf (MainController* mc)
{
    return mc != nullptr ? mc->getMainSynthChain() : nullptr;
}
} // namespace

//==============================================================================
GlobalModulator::GlobalModulator (MainController* mc)
    : LookupTableProcessor (mc, 1)
{
    if (auto* table = getTable())
        table->setYTextConverter (Table::toPercentText);

    // Each container is remembered by weak reference, so that the destructor can unregister from
    // exactly the handlers this constructor registered with.
    ProcessorIterator<GlobalModulatorContainer> iter (rootOf (mc));

    while (auto* c = iter.getNextProcessor())
    {
        c->getGlobalModulatorChain()->getHandler()->addListener (this);
        watchedContainers.add (c);
    }
}

GlobalModulator::~GlobalModulator()
{
    // A container deleted before this module leaves a null reference here and is skipped; the
    // others must drop the listener, or they would call a dead object.
    for (auto& w : watchedContainers)
        if (auto* c = dynamic_cast<GlobalModulatorContainer*> (w.get()))
            c->getGlobalModulatorChain()->getHandler()->removeListener (this);

    container = nullptr;
    source = nullptr;
}

void GlobalModulator::processorChanged (Chain::Handler::EventType, Processor*)
{
    if (auto* p = getGlobalProcessor())
        p->sendOtherChangeMessage (0, dispatch::sendNotificationAsync);
}

bool GlobalModulator::connectToGlobalModulator (const juce::String& text)
{
    // Empty text leaves the references as they are and counts as success, so
    // restoreGlobalProperties() keeps nothing pending for it.
    if (text.isEmpty())
        return true;

    // "Globals:LFO1" splits into "Globals" and "LFO1". Text after a second colon is dropped, and
    // text without a colon gives an empty source id.
    const auto containerId = text.upToFirstOccurrenceOf (":", false, false);
    const auto sourceId = text.fromFirstOccurrenceOf (":", false, false).upToFirstOccurrenceOf (":", false, false);

    auto* self = getGlobalProcessor();
    auto* mc = self->getMainController();

    juce::WeakReference<Processor> newContainer, newSource;
    bool found = false;

    ProcessorIterator<GlobalModulatorContainer> iter (rootOf (mc));

    // There is no early exit on a match: with duplicate ids, each later container overwrites the
    // result of the one before.
    while (auto* c = iter.getNextProcessor())
    {
        if (c->getId() != containerId)
            continue;

        found = true;
        newContainer = c;
        // The cast gives null when the id isn't found below the container or belongs to something
        // other than a modulator.
        newSource = dynamic_cast<Modulator*> (Processor::findProcessorWithId (c, sourceId));
    }

    if (found)
    {
        // The search above runs before the lock is taken, so the audio thread is held up only for
        // the two assignments. Both references change under one lock, which keeps a block from
        // pairing a new container with an old source.
        LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock, self->isOnAir());
        container = newContainer;
        source = newSource;
    }

    return isConnected();
}

void GlobalModulator::disconnect()
{
    auto* self = getGlobalProcessor();
    LockHelpers::ScopedCheckedLock sl (self->getMainController(), LockHelpers::Type::AudioLock, self->isOnAir());
    container = nullptr;
    source = nullptr;
}

// Called from the prepareToPlay() of each variant, since the container may be loaded after the
// module that refers to it. The text is cleared only on success, so a failed attempt can be
// repeated.
void GlobalModulator::retryPendingConnection()
{
    if (pendingConnection.isNotEmpty() && connectToGlobalModulator (pendingConnection))
        pendingConnection = {};
}

// Looks at the weak references alone. A module marked for deletion still counts as connected here
// until it is gone, while the two getters below already return null for it.
bool GlobalModulator::isConnected() const noexcept
{
    return container.get() != nullptr && source.get() != nullptr;
}

namespace
{
// A module marked for deletion is deleted once the block that began before
// the mark is over: a block must not start using it.
Processor* liveOrNull (const juce::WeakReference<Processor>& w) noexcept
{
    auto* p = w.get();
    return p != nullptr && ! p->isPendingDelete() ? p : nullptr;
}
} // namespace

GlobalModulatorContainer* GlobalModulator::getConnectedContainer() const noexcept
{
    // Both ends must be live before either is handed out: a source marked for deletion also hides
    // its container, and getOriginalModulator() does the same the other way round.
    return liveOrNull (source) != nullptr ? dynamic_cast<GlobalModulatorContainer*> (liveOrNull (container)) : nullptr;
}

Modulator* GlobalModulator::getOriginalModulator() const noexcept
{
    return liveOrNull (container) != nullptr ? dynamic_cast<Modulator*> (liveOrNull (source)) : nullptr;
}

juce::String GlobalModulator::getConnectionText() const
{
    if (! isConnected())
        return {};

    return container->getId() + ":" + source->getId();
}

float GlobalModulator::getGlobalAttribute (int index) const noexcept
{
    switch (index)
    {
        case UseTable: return isUsingTable() ? 1.0f : 0.0f;
        case Inverted: return isInverted() ? 1.0f : 0.0f;
        default:       return -1.0f;
    }
}

void GlobalModulator::setGlobalAttribute (int index, float value, bool useTableFromAnyValue) noexcept
{
    // A value of 0.3 switches the table on when useTableFromAnyValue is set and leaves it off
    // otherwise. Unknown indexes are ignored.
    if (index == UseTable)
        useTable.store (useTableFromAnyValue ? value != 0.0f : value > 0.5f);
    else if (index == Inverted)
        inverted.store (value > 0.5f);
}

float GlobalModulator::applyTable (float v) const
{
    // The input is passed as the fallback too, so without a table the value comes back unchanged.
    return withLookupTable (0, v, [v] (SampleLookupTable& t) { return t.getValueAt (v, juce::sendNotificationAsync); });
}

void GlobalModulator::applyTable (float* values, const float* sourceValues, int numValues) const
{
    if (numValues <= 0)
        return;

    // The return value only tells whether the table ran: the lambda returns 0, so -1 can only be
    // the fallback. Keep the two different, or the copy below would overwrite the looked-up
    // values.
    const auto fallback = withLookupTable (0, -1.0f, [=] (SampleLookupTable& t)
                                           {
                                               // Only the first value notifies the display, which
                                               // limits the messages to one for each call instead
                                               // of one for each value.
                                               values[0] = t.getValueAt (sourceValues[0], juce::sendNotificationAsync);

                                               for (int i = 1; i < numValues; ++i)
                                                   values[i] = t.getValueAt (sourceValues[i]);

                                               return 0.0f;
                                           });

    // No table: the values pass unchanged.
    if (fallback == -1.0f && values != sourceValues)
        juce::FloatVectorOperations::copy (values, sourceValues, numValues);
}

void GlobalModulator::exportGlobalProperties (juce::ValueTree& v) const
{
    v.setProperty (useTableId, isUsingTable(), nullptr);
    v.setProperty (invertedId, isInverted(), nullptr);

    auto* table = getTable();
    v.setProperty (tableDataId, table != nullptr ? table->exportPointData() : juce::String(), nullptr);
    v.setProperty (connectionId, getConnectionText(), nullptr);
}

void GlobalModulator::restoreGlobalProperties (const juce::ValueTree& v)
{
    useTable.store (readFlag (v, useTableId));
    inverted.store (readFlag (v, invertedId));

    // The table is restored before the connection, so a source connected below is already read
    // through the saved curve.
    if (auto* table = getTable())
        table->restorePointData (ValueTreeReader::toText (v.getProperty (tableDataId)));

    const auto text = ValueTreeReader::toText (v.getProperty (connectionId));

    // Failure is normal while a tree is still loading: the text waits in pendingConnection for the
    // next prepareToPlay().
    if (connectToGlobalModulator (text))
        pendingConnection = {};
    else
        pendingConnection = text;
}

//==============================================================================
GlobalVoiceStartBase::GlobalVoiceStartBase (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : Modulation (m), VoiceStartModulator (mc, id, numVoices, m), GlobalModulator (mc)
{
    // The order must follow the Parameters enum, UseTable at 0 and Inverted at 1, because
    // getGlobalAttribute() and setGlobalAttribute() address the flags by those indexes.
    addParameterName (useTableId);
    addParameterName (invertedId);
    updateParameterSlots();
}

void GlobalVoiceStartBase::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    VoiceStartModulator::prepareToPlay (sampleRate, samplesPerBlock);
    retryPendingConnection();
}

// The inversion works on the table's output, not its input: if the table maps 0.2 to 0.7, the
// inverted result is 0.3.
float GlobalVoiceStartBase::shape (float v) const
{
    if (isUsingTable())
        v = applyTable (v);

    return isInverted() ? 1.0f - v : v;
}

juce::ValueTree GlobalVoiceStartBase::exportAsValueTree() const
{
    auto v = VoiceStartModulator::exportAsValueTree();
    exportGlobalProperties (v);
    return v;
}

void GlobalVoiceStartBase::restoreFromValueTree (const juce::ValueTree& v)
{
    VoiceStartModulator::restoreFromValueTree (v);
    restoreGlobalProperties (v);
}

juce::String GlobalVoiceStartModulator::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String GlobalVoiceStartModulator::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

float GlobalVoiceStartModulator::calculateVoiceStartValue (const VantorEvent& e)
{
    // The two getters check the references separately, so both results are tested before use.
    auto* c = getConnectedContainer();
    auto* s = getOriginalModulator();

    if (c == nullptr || s == nullptr)
        return 1.0f;

    // The value is looked up by note number, so it does not depend on which voice this module's
    // synthesiser gave the note. The unconnected 1.0 above skips shape() and is not inverted.
    return shape (c->getVoiceStartValue (s, e.getNoteNumber()));
}

juce::String GlobalStaticTimeVariantModulator::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String GlobalStaticTimeVariantModulator::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

// Samples a moving source once at the start of the voice. The cast also turns away connected
// sources of another kind, which then give 1.0 like a missing connection.
float GlobalStaticTimeVariantModulator::calculateVoiceStartValue (const VantorEvent&)
{
    auto* s = dynamic_cast<TimeVariantModulator*> (getOriginalModulator());

    if (getConnectedContainer() == nullptr || s == nullptr)
        return 1.0f;

    return shape (s->getLastValue());
}

//==============================================================================
GlobalTimeVariantModulator::GlobalTimeVariantModulator (MainController* mc, const juce::String& id, Modulation::Mode m)
    : Modulation (m), TimeVariantModulator (mc, id, m), GlobalModulator (mc)
{
    addParameterName (useTableId);
    addParameterName (invertedId);
    updateParameterSlots();
}

juce::String GlobalTimeVariantModulator::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String GlobalTimeVariantModulator::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

void GlobalTimeVariantModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    retryPendingConnection();
    TimeVariantModulator::prepareToPlay (sampleRate, samplesPerBlock);
}

void GlobalTimeVariantModulator::calculateBlock (int startIndex, int numValues)
{
    if (numValues <= 0)
        return;

    // The same startIndex addresses this module's buffer and the container's data, so the two line
    // up value for value within the block.
    auto* data = internalBuffer.getWritePointer (0) + startIndex;
    auto* c = getConnectedContainer();
    auto* s = getOriginalModulator();
    const float* values = (c != nullptr && s != nullptr) ? c->getTimeVariantData (s, startIndex) : nullptr;

    if (values == nullptr)
    {
        juce::FloatVectorOperations::fill (data, 1.0f, numValues);
    }
    else if (isUsingTable())
    {
        // The table branch comes before the inversion and excludes it, so Inverted has an effect
        // only while the table is off.
        applyTable (data, values, numValues);
    }
    else if (isInverted())
    {
        for (int i = 0; i < numValues; ++i)
            data[i] = 1.0f - values[i];
    }
    else
    {
        juce::FloatVectorOperations::copy (data, values, numValues);
    }

    // Reading data[0] relies on the early return for empty blocks at the top.
    setDisplayValue (1, data[0]);
}

juce::ValueTree GlobalTimeVariantModulator::exportAsValueTree() const
{
    auto v = TimeVariantModulator::exportAsValueTree();
    exportGlobalProperties (v);
    return v;
}

void GlobalTimeVariantModulator::restoreFromValueTree (const juce::ValueTree& v)
{
    TimeVariantModulator::restoreFromValueTree (v);
    restoreGlobalProperties (v);
}

//==============================================================================
GlobalEnvelopeModulator::GlobalEnvelopeModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : Modulation (m), EnvelopeModulator (mc, id, numVoices, m), GlobalModulator (mc)
{
    // Scripts and the getter address UseTable and Inverted at 0 and 1.
    parameterNames.clearQuick();
    addParameterName (useTableId);
    addParameterName (invertedId);
    updateParameterSlots();

    createVoiceStates<ModulatorState> (numVoices);
}

juce::String GlobalEnvelopeModulator::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String GlobalEnvelopeModulator::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

void GlobalEnvelopeModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    retryPendingConnection();
    EnvelopeModulator::prepareToPlay (sampleRate, samplesPerBlock);
}

// A connected voice leaves its bit unset, because isPlaying() then asks the source. The bit is
// needed only for voices that have no source to end them.
float GlobalEnvelopeModulator::startVoice (int voiceIndex)
{
    if (getConnectedContainer() != nullptr)
        return 0.0f;

    if (juce::isPositiveAndBelow (voiceIndex, (int) playingVoices.size()))
        playingVoices.set ((size_t) voiceIndex);

    return getUnconnectedValue();
}

void GlobalEnvelopeModulator::stopVoice (int voiceIndex)
{
    // The bit is cleared whether connected or not, so a voice started before a connection was made
    // leaves no stale bit behind.
    if (juce::isPositiveAndBelow (voiceIndex, (int) playingVoices.size()))
        playingVoices.reset ((size_t) voiceIndex);
}

// While connected, the source envelope decides how long the voice lasts; otherwise it lasts from
// startVoice() to stopVoice(). Indexes outside the bitset's 256 voices report false.
bool GlobalEnvelopeModulator::isPlaying (int voiceIndex) const
{
    if (auto* s = dynamic_cast<EnvelopeModulator*> (getOriginalModulator()); s != nullptr && getConnectedContainer() != nullptr)
        return s->isPlaying (voiceIndex);

    return juce::isPositiveAndBelow (voiceIndex, (int) playingVoices.size()) && playingVoices.test ((size_t) voiceIndex);
}

int GlobalEnvelopeModulator::getContainerVoiceIndex (int voiceIndex) const
{
    auto* owner = dynamic_cast<const ModulatorSynth*> (getParentProcessor (true));

    if (owner != nullptr && owner->isInGroup())
        if (auto* group = dynamic_cast<const ModulatorSynthGroup*> (owner->getGroup()))
            return voiceIndex / juce::jmax (1, group->getUnisonVoiceAmount());

    return voiceIndex;
}

void GlobalEnvelopeModulator::calculateBlock (int startIndex, int numValues)
{
    if (numValues <= 0)
        return;

    auto* data = internalBuffer.getWritePointer (0) + startIndex;
    auto* c = getConnectedContainer();
    auto* s = getOriginalModulator();
    const float* values = nullptr;

    // The values belong to the voice being rendered, so getCurrentVoice() is mapped to the
    // container's numbering first.
    if (c != nullptr && s != nullptr)
        values = c->getEnvelopeData (s, startIndex, getContainerVoiceIndex (getCurrentVoice()));

    // A source without data (another kind, or a voice beyond the container's
    // 256) gives the unconnected value rather than last block's leftovers.
    if (values == nullptr)
        juce::FloatVectorOperations::fill (data, getUnconnectedValue(), numValues);
    else if (isUsingTable())
        applyTable (data, values, numValues);
    else
        juce::FloatVectorOperations::copy (data, values, numValues);

    setDisplayValue (1, data[0]);
}

juce::ValueTree GlobalEnvelopeModulator::exportAsValueTree() const
{
    auto v = EnvelopeModulator::exportAsValueTree();

    // The base writes attributes 0 and 1 under its names: they are its own
    // flags here.
    v.setProperty ("Monophonic", isMonophonic() ? 1.0 : 0.0, nullptr);
    v.setProperty ("Retrigger", shouldRetrigger() ? 1.0 : 0.0, nullptr);

    // Written after the base's properties, so that UseTable and Inverted end up with this module's
    // flags.
    exportGlobalProperties (v);
    return v;
}

void GlobalEnvelopeModulator::restoreFromValueTree (const juce::ValueTree& v)
{
    // The base's restore would apply "Monophonic" and "Retrigger" to indexes
    // 0 and 1; the global properties below set both flags by name.
    EnvelopeModulator::restoreFromValueTree (v);
    restoreGlobalProperties (v);
}

} // namespace vantor
