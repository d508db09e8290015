#include "scripting/objects/modules/ScriptingModules.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/Processor.h"
#include "core/tree/ProcessorStateText.h"
#include "core/tree/ProcessorWithExternalData.h"
#include "core/tree/modulation/Modulator.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/Dispatchable.h"
#include "frontend/threads/KillStateHandler.h"
#include "modules/modulators/GlobalModulators.h"
#include "scripting/engine/CallDepth.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/data/ScriptComplexData.h"
#include "ui/data/MultiChannelAudioBuffer.h"
#include "ui/data/Table.h"
#include "scripting/objects/ScriptLockSlices.h"

namespace vantor
{
namespace ScriptingObjects
{

namespace
{
using juce::var;
using ThreadKind = MainController::KillStateHandler::ThreadKind;

int toInt (const var& v) noexcept { return ApiHelpers::toIntArgument (v); }
float toFloat (const var& v) noexcept { return ApiHelpers::toSanitizedFloat (v); }
bool toBool (const var& v) noexcept { return ApiHelpers::toBoolArgument (v); }
juce::String toName (const var& v) { return v.isString() ? v.toString() : ValueTreeReader::toText (v); }
juce::String toState (const var& v) { return v.isString() ? v.toString() : juce::String(); }

template <class T>
T& self (ApiClass* o) noexcept
{
    return *static_cast<T*> (o);
}

using Base = ScriptingModuleReference;

bool isAudioThread (Processor& m) noexcept
{
    auto* mc = m.getMainController();
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;
    return guard != nullptr && guard->getCurrentThreadKind() == ThreadKind::Audio;
}

constexpr int voiceKillTimeoutMs = 1000;
} // namespace

//==============================================================================
ScriptingModuleReference::ScriptingModuleReference (ProcessorWithScriptingContent* p, Processor* m, Constants constants,
                                                    const juce::String& invalidName, dispatch::DispatchType n)
    : ConstScriptingObject (p, getNumConstantsFor (m, constants)),
      module (m),
      attributeNotification (n)
{
    customName = m != nullptr ? m->getId() : invalidName;

    if (m == nullptr)
        return;

    if (constants == Constants::ScriptParametersAndAttributes)
        ApiHelpers::addScriptParametersConstant (*this, m);

    for (int i = 0; i < m->getNumAttributes(); ++i)
        addConstant (m->getIdentifierForParameterIndex (i).toString(), i);
}

ScriptingModuleReference::~ScriptingModuleReference() = default;

int ScriptingModuleReference::getNumConstantsFor (Processor* m, Constants constants)
{
    const int extra = constants == Constants::ScriptParametersAndAttributes ? 1 : 0;
    return (m != nullptr ? juce::jmax (0, m->getNumAttributes()) : 0) + extra;
}

dispatch::DispatchType ScriptingModuleReference::notificationOnThisThread (Processor& m, dispatch::DispatchType preferred) noexcept
{
    if (preferred == dispatch::sendNotification || preferred == dispatch::sendNotificationSync)
        if (isAudioThread (m))
            return dispatch::sendNotificationAsync;

    return preferred;
}

juce::String ScriptingModuleReference::getId() const
{
    return checkValidObject() ? getModule()->getId() : juce::String();
}

void ScriptingModuleReference::setAttribute (int index, const juce::var& value)
{
    if (! checkValidObject())
        return;

    auto& m = *getModule();
    m.setAttribute (index, toFloat (value), notificationOnThisThread (m, attributeNotification));
}

double ScriptingModuleReference::getAttribute (int index) const
{
    return checkValidObject() ? (double) getModule()->getAttribute (index) : 0.0;
}

juce::String ScriptingModuleReference::getAttributeId (int index) const
{
    if (! checkValidObject() || ! juce::isPositiveAndBelow (index, getModule()->getNumAttributes()))
        return {};

    return getModule()->getIdentifierForParameterIndex (index).toString();
}

int ScriptingModuleReference::getAttributeIndex (const juce::String& name) const
{
    if (! checkValidObject())
        return -1;

    auto& m = *getModule();

    for (int i = 0; i < m.getNumAttributes(); ++i)
        if (m.getIdentifierForParameterIndex (i).toString() == name)
            return i;

    return -1;
}

int ScriptingModuleReference::getNumAttributes() const
{
    return checkValidObject() ? getModule()->getNumAttributes() : 0;
}

void ScriptingModuleReference::setBypassed (bool shouldBeBypassed)
{
    if (! checkValidObject())
        return;

    auto& m = *getModule();
    m.setBypassed (shouldBeBypassed, notificationOnThisThread (m, dispatch::sendNotification));
}

bool ScriptingModuleReference::isBypassed() const
{
    return checkValidObject() && getModule()->isBypassed();
}

juce::String ScriptingModuleReference::exportState() const
{
    return checkValidObject() ? Processor::exportStateAsBase64 (getModule(), false) : juce::String();
}

void ScriptingModuleReference::restoreState (const juce::String& state)
{
    if (! checkValidObject())
        return;

    auto* m = getModule();

    // A chain's restore deletes and creates its children: never while the
    // audio thread renders them, and never from it (no ticket may be taken
    // there).
    if (isAudioThread (*m))
        return;

    // A text that holds no module tree would empty a chain, and so would the
    // tree of another module type (a chain recreates the children it lists,
    // and stops, emptied, at the first one its factory cannot make): either
    // changes nothing.
    const auto tree = ProcessorStateText::read (state);

    if (! tree.isValid() || ! tree.hasType ("Processor")
        || ValueTreeReader::toText (tree.getProperty ("Type")) != m->getType().toString())
        return;

    auto* mc = m->getMainController();
    const bool suspend = SuspendHelpers::isTicketingActive (mc);
    SuspendHelpers::ScopedTicket ticket (mc);

    // The guard refused a ticket (too many are out): no restore unsuspended.
    if (suspend && ! ticket.holdsTicket())
        return;

    if (ticket.holdsTicket())
    {
        int waitedMs = voiceKillTimeoutMs;

        // A thread that holds the script lock in slices lets it go for the
        // wait (what follows finds the module again).
        const ScriptLockSlices::WaitScope unlocked;

        // The wait does not count against the running script's time limit.
        if (mc->getKillStateHandler().waitForVoicesKilled (&waitedMs) && waitedMs > 0)
            ScriptDeadline::extend (waitedMs * 0.001);
    }

    // The module may have gone while the thread waited.
    if (auto* live = getModule())
        ProcessorStateText::restoreKeepingId (live, tree);
}

juce::String ScriptingModuleReference::exportScriptControls() const
{
    return checkValidObject() ? Processor::exportStateAsBase64 (getModule(), true) : juce::String();
}

void ScriptingModuleReference::restoreScriptControls (const juce::String& state)
{
    if (checkValidObject())
        Processor::restoreStateFromBase64 (getModule(), state, true);
}

juce::var ScriptingModuleReference::getModulatorChain (int chainIndex) const
{
    if (! checkValidObject())
        return var::undefined();

    auto* m = getModule();
    Modulator* chain = nullptr;

    if (juce::isPositiveAndBelow (chainIndex, m->getNumChildProcessors()))
        chain = dynamic_cast<Modulator*> (m->getChildProcessor (chainIndex));

    return var (new ScriptingModulator (getScriptProcessor(), chain));
}

ProcessorWithExternalData* ScriptingModuleReference::getDataHolder() const
{
    auto* holder = checkValidObject() ? dynamic_cast<ProcessorWithExternalData*> (getModule()) : nullptr;

    if (holder == nullptr && composesMisuseTexts())
        dropMisuseText ("Not a valid object");

    return holder;
}

//==============================================================================
void Base::wrapGetId (var& r, ApiClass* o) { r = self<Base> (o).getId(); }
void Base::wrapSetAttribute (var& r, ApiClass* o, var i, var v) { self<Base> (o).setAttribute (toInt (i), v); r = var::undefined(); }
void Base::wrapGetAttribute (var& r, ApiClass* o, var i) { r = self<Base> (o).getAttribute (toInt (i)); }
void Base::wrapGetAttributeId (var& r, ApiClass* o, var i) { r = self<Base> (o).getAttributeId (toInt (i)); }
void Base::wrapGetAttributeIndex (var& r, ApiClass* o, var n) { r = self<Base> (o).getAttributeIndex (toName (n)); }
void Base::wrapGetNumAttributes (var& r, ApiClass* o) { r = self<Base> (o).getNumAttributes(); }
void Base::wrapSetBypassed (var& r, ApiClass* o, var b) { self<Base> (o).setBypassed (toBool (b)); r = var::undefined(); }
void Base::wrapIsBypassed (var& r, ApiClass* o) { r = self<Base> (o).isBypassed(); }
void Base::wrapExportState (var& r, ApiClass* o) { r = self<Base> (o).exportState(); }
void Base::wrapRestoreState (var& r, ApiClass* o, var s) { self<Base> (o).restoreState (toState (s)); r = var::undefined(); }
void Base::wrapExportScriptControls (var& r, ApiClass* o) { r = self<Base> (o).exportScriptControls(); }
void Base::wrapRestoreScriptControls (var& r, ApiClass* o, var s) { self<Base> (o).restoreScriptControls (toState (s)); r = var::undefined(); }
void Base::wrapGetModulatorChain (var& r, ApiClass* o, var i) { r = self<Base> (o).getModulatorChain (toInt (i)); }
void Base::wrapNotYet3 (var& r, ApiClass*, var, var, var) { r = var::undefined(); }

//==============================================================================
ScriptingModulator::ScriptingModulator (ProcessorWithScriptingContent* p, Modulator* m)
    : ScriptingModuleReference (p, m, Constants::ScriptParametersAndAttributes, "Invalid Modulator", dispatch::sendNotificationAsync),
      modulation (dynamic_cast<Modulation*> (m))
{
    using S = ScriptingModulator;

    // In the order scripts see them.
    addFunction0 ("getId", wrapGetId);
    addFunction0 ("getType", [] (var& r, ApiClass* o) { r = self<S> (o).getType(); });
    addFunction2 ("setAttribute", wrapSetAttribute);
    addFunction1 ("setBypassed", wrapSetBypassed);
    addFunction0 ("isBypassed", wrapIsBypassed);
    addFunction1 ("setIntensity", [] (var& r, ApiClass* o, var v) { self<S> (o).setIntensity (v); r = var::undefined(); });
    addFunction0 ("getIntensity", [] (var& r, ApiClass* o) { r = self<S> (o).getIntensity(); });
    addFunction1 ("setIsBipolar", [] (var& r, ApiClass* o, var b) { self<S> (o).setIsBipolar (toBool (b)); r = var::undefined(); });
    addFunction0 ("isBipolar", [] (var& r, ApiClass* o) { r = self<S> (o).isBipolar(); });
    addFunction1 ("getAttribute", wrapGetAttribute);
    addFunction1 ("getAttributeId", wrapGetAttributeId);
    addFunction1 ("getAttributeIndex", wrapGetAttributeIndex);
    addFunction0 ("getCurrentLevel", [] (var& r, ApiClass* o) { r = self<S> (o).getCurrentLevel(); });
    addFunction0 ("exportState", wrapExportState);
    addFunction1 ("restoreState", wrapRestoreState);
    addFunction0 ("getNumAttributes", wrapGetNumAttributes);
    addFunction1 ("restoreScriptControls", wrapRestoreScriptControls);
    addFunction0 ("exportScriptControls", wrapExportScriptControls);
    addFunction3 ("addModulator", wrapNotYet3);
    addFunction1 ("getModulatorChain", wrapGetModulatorChain);
    addFunction3 ("addGlobalModulator", wrapNotYet3);
    addFunction3 ("addStaticGlobalModulator", wrapNotYet3);
    addFunction0 ("asTableProcessor", [] (var& r, ApiClass* o) { r = self<S> (o).asTableProcessor(); });
    addFunction2 ("connectToGlobalModulator", [] (var& r, ApiClass* o, var c, var id)
                  { r = self<S> (o).connectToGlobalModulator (toName (c), toName (id)); });
    addFunction0 ("getGlobalModulatorId", [] (var& r, ApiClass* o) { r = self<S> (o).getGlobalModulatorId(); });
}

ScriptingModulator::~ScriptingModulator() = default;

juce::String ScriptingModulator::getDisplayName() const
{
    return checkValidObject() ? getModule()->getId() : juce::String ("Invalid");
}

juce::String ScriptingModulator::getValueText() const
{
    return checkValidObject() ? juce::String (getCurrentLevel(), 2) : juce::String ("0.0");
}

void ScriptingModulator::assign (int index, juce::var newValue)
{
    setAttribute (index, newValue);
}

juce::var ScriptingModulator::getValueAt (int) const
{
    return 1.0;
}

int ScriptingModulator::getIndexFor (const juce::var& subscript) const
{
    if (! checkValidObject())
        throw juce::String ("Modulator does not exist");

    return getAttributeIndex (toName (subscript));
}

juce::String ScriptingModulator::getType() const
{
    return checkValidObject() ? getModule()->getType().toString() : juce::String();
}

void ScriptingModulator::setIntensityInModeUnits (Modulation& m, float value)
{
    if (! std::isfinite (value))
        value = 0.0f;

    switch (m.getMode())
    {
        case Modulation::GainMode:  m.setIntensity (juce::jlimit (0.0f, 1.0f, value)); break;
        case Modulation::PitchMode: m.setIntensity (juce::jlimit (-12.0f, 12.0f, value) / 12.0f); break;
        default:                    m.setIntensity (juce::jlimit (-1.0f, 1.0f, value)); break;
    }
}

double ScriptingModulator::getIntensityInModeUnits (const Modulation& m)
{
    const auto i = (double) m.getIntensity();
    return m.getMode() == Modulation::PitchMode ? i * 12.0 : i;
}

void ScriptingModulator::setIntensity (const juce::var& newIntensity)
{
    if (checkValidObject() && modulation != nullptr)
        setIntensityInModeUnits (*modulation, toFloat (newIntensity));
}

double ScriptingModulator::getIntensity() const
{
    return checkValidObject() && modulation != nullptr ? getIntensityInModeUnits (*modulation) : 0.0;
}

void ScriptingModulator::setIsBipolar (bool shouldBeBipolar)
{
    if (checkValidObject() && modulation != nullptr)
        modulation->setBipolar (shouldBeBipolar);
}

bool ScriptingModulator::isBipolar() const
{
    return checkValidObject() && modulation != nullptr && modulation->isBipolar();
}

double ScriptingModulator::getCurrentLevel() const
{
    return checkValidObject() ? (double) getModule()->getDisplayValue (1) : 0.0;
}

juce::var ScriptingModulator::asTableProcessor() const
{
    if (! checkValidObject())
        return var (new ScriptingTableProcessor (getScriptProcessor(), nullptr));

    if (auto* tables = dynamic_cast<LookupTableProcessor*> (getModule()))
        return var (new ScriptingTableProcessor (getScriptProcessor(), tables));

    return var::undefined();
}

bool ScriptingModulator::connectToGlobalModulator (const juce::String& containerId, const juce::String& modulatorId)
{
    if (! checkValidObject())
        return false;

    if (auto* g = dynamic_cast<GlobalModulator*> (getModule()))
        return g->connectToGlobalModulator (containerId + ":" + modulatorId);

    return false;
}

juce::String ScriptingModulator::getGlobalModulatorId() const
{
    if (! checkValidObject() || ! getModule()->getType().toString().startsWith ("Global"))
        return {};

    if (auto* g = dynamic_cast<GlobalModulator*> (getModule()))
        return g->getConnectionText();

    return {};
}

//==============================================================================
ScriptingTableProcessor::ScriptingTableProcessor (ProcessorWithScriptingContent* p, ostrin::ExternalDataHolder* holder)
    : ScriptingModuleReference (p, dynamic_cast<Processor*> (holder), Constants::AttributesOnly, "Invalid Processor",
                                dispatch::sendNotificationAsync)
{
    using S = ScriptingTableProcessor;

    addFunction3 ("addTablePoint", [] (var& r, ApiClass* o, var t, var x, var y)
                  { self<S> (o).addTablePoint (toInt (t), toFloat (x), toFloat (y)); r = var::undefined(); });
    addFunction5 ("setTablePoint", [] (var& r, ApiClass* o, var t, var i, var x, var y, var c)
                  { self<S> (o).setTablePoint (toInt (t), toInt (i), toFloat (x), toFloat (y), toFloat (c)); r = var::undefined(); });
    addFunction1 ("reset", [] (var& r, ApiClass* o, var t) { self<S> (o).reset (toInt (t)); r = var::undefined(); });
    addFunction1 ("exportAsBase64", [] (var& r, ApiClass* o, var t) { r = self<S> (o).exportAsBase64 (toInt (t)); });
    addFunction2 ("restoreFromBase64", [] (var& r, ApiClass* o, var t, var s)
                  { self<S> (o).restoreFromBase64 (toInt (t), toState (s)); r = var::undefined(); });
    addFunction1 ("getTable", [] (var& r, ApiClass* o, var t) { r = self<S> (o).getTable (toInt (t)); });
}

ScriptingTableProcessor::~ScriptingTableProcessor() = default;

Table* ScriptingTableProcessor::findTable (int tableIndex) const
{
    auto* holder = dynamic_cast<ostrin::ExternalDataHolder*> (getModule());

    if (holder == nullptr || ! juce::isPositiveAndBelow (tableIndex, holder->getNumDataObjects (ostrin::ExternalData::DataType::Table)))
    {
        if (composesMisuseTexts())
            dropMisuseText ("No table");

        return nullptr;
    }

    return holder->getTable (tableIndex);
}

void ScriptingTableProcessor::addTablePoint (int tableIndex, float x, float y)
{
    if (auto* t = findTable (tableIndex))
        t->addTablePoint (x, y, 0.5f);
}

void ScriptingTableProcessor::setTablePoint (int tableIndex, int pointIndex, float x, float y, float curve)
{
    if (auto* t = findTable (tableIndex))
        t->setTablePoint (pointIndex, x, y, curve);
}

void ScriptingTableProcessor::reset (int tableIndex)
{
    if (auto* t = findTable (tableIndex))
        t->reset();
}

juce::String ScriptingTableProcessor::exportAsBase64 (int tableIndex) const
{
    auto* t = findTable (tableIndex);
    return t != nullptr ? t->toBase64String() : juce::String();
}

void ScriptingTableProcessor::restoreFromBase64 (int tableIndex, const juce::String& state)
{
    auto* t = findTable (tableIndex);

    if (t == nullptr)
        return;

    if (state.isEmpty())
        t->reset();
    else
        t->fromBase64String (state);
}

juce::var ScriptingTableProcessor::getTable (int tableIndex) const
{
    auto* holder = getDataHolder();
    return holder != nullptr ? var (new ScriptTableData (getScriptProcessor(), tableIndex, holder)) : var();
}

//==============================================================================
ScriptingAudioSampleProcessor::ScriptingAudioSampleProcessor (ProcessorWithScriptingContent* p, Processor* m)
    : ScriptingModuleReference (p, m, Constants::AttributesOnly, "Invalid Processor", dispatch::sendNotification)
{
    using S = ScriptingAudioSampleProcessor;

    addFunction2 ("setAttribute", wrapSetAttribute);
    addFunction1 ("getAttribute", wrapGetAttribute);
    addFunction1 ("getAttributeId", wrapGetAttributeId);
    addFunction1 ("getAttributeIndex", wrapGetAttributeIndex);
    addFunction0 ("getNumAttributes", wrapGetNumAttributes);
    addFunction1 ("setBypassed", wrapSetBypassed);
    addFunction0 ("isBypassed", wrapIsBypassed);
    addFunction1 ("setFile", [] (var& r, ApiClass* o, var f) { self<S> (o).setFile (toState (f)); r = var::undefined(); });
    addFunction0 ("getFilename", [] (var& r, ApiClass* o) { r = self<S> (o).getFilename(); });
    addFunction2 ("setSampleRange", [] (var& r, ApiClass* o, var s, var e)
                  { self<S> (o).setSampleRange (toInt (s), toInt (e)); r = var::undefined(); });
    addFunction0 ("getSampleStart", [] (var& r, ApiClass* o) { r = self<S> (o).getSampleStart(); });
    addFunction0 ("getSampleLength", [] (var& r, ApiClass* o) { r = self<S> (o).getSampleLength(); });
    addFunction1 ("getAudioFile", [] (var& r, ApiClass* o, var i) { r = self<S> (o).getAudioFile (toInt (i)); });
}

ScriptingAudioSampleProcessor::~ScriptingAudioSampleProcessor() = default;

MultiChannelAudioBuffer* ScriptingAudioSampleProcessor::findAudioFile() const
{
    if (! checkValidObject())
        return nullptr;

    auto* holder = dynamic_cast<ProcessorWithExternalData*> (getModule());

    if (holder == nullptr || holder->getNumDataObjects (ostrin::ExternalData::DataType::AudioFile) < 1)
        return nullptr;

    return holder->getAudioFile (0);
}

void ScriptingAudioSampleProcessor::setFile (const juce::String& reference)
{
    if (auto* b = findAudioFile())
        b->fromBase64String (reference);
}

juce::String ScriptingAudioSampleProcessor::getFilename() const
{
    auto* b = findAudioFile();
    return b != nullptr ? b->toBase64String() : juce::String();
}

void ScriptingAudioSampleProcessor::setSampleRange (int start, int end)
{
    if (auto* b = findAudioFile())
        b->setRange ({ start, juce::jmax (start, end) });
}

int ScriptingAudioSampleProcessor::getSampleStart() const
{
    auto* b = findAudioFile();
    return b != nullptr ? b->getCurrentRange().getStart() : 0;
}

int ScriptingAudioSampleProcessor::getSampleLength() const
{
    auto* b = findAudioFile();
    return b != nullptr ? b->getCurrentRange().getLength() : 0;
}

juce::var ScriptingAudioSampleProcessor::getAudioFile (int slotIndex) const
{
    auto* holder = getDataHolder();
    return holder != nullptr ? var (new ScriptAudioFile (getScriptProcessor(), slotIndex, holder)) : var();
}

} // namespace ScriptingObjects
} // namespace vantor
