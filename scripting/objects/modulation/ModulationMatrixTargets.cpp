// The targets of the script modulation matrix (see ScriptModulationMatrix.h).

#include "scripting/objects/modulation/ScriptModulationMatrix.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/KillStateHandler.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/content/components/controls/ScriptComboBox.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <cmath>
#include <limits>

namespace vantor
{
namespace ScriptingObjects
{

namespace
{
using juce::var;
using Matrix = ScriptModulationMatrix;
using ScriptComponent = ScriptingApi::Content::ScriptComponent;

} // namespace

// Reports a missing property and hands back an undefined var, so a caller that calls toString on
// it goes on with an empty string.
juce::var Matrix::TargetDataBase::required (const juce::var& data, const char* name) const
{
    if (! data.hasProperty (name))
    {
        matrix.report (juce::String ("JSON must have property ") + name);
        return {};
    }

    return data[name];
}

// Accepts the intensity as a plain number or as an object whose "Value" holds the number; a
// missing property counts as 0.
double Matrix::TargetDataBase::readIntensity (const juce::var& record)
{
    auto v = record.getProperty ("Intensity", var());

    if (v.getDynamicObject() != nullptr)
        v = v.getProperty ("Value", var());

    // Held within the float range: the targets keep intensities as floats
    // (a larger stored number would not convert).
    const auto d = ValueTreeReader::toDouble (v, 0.0);
    const auto floatMax = (double) std::numeric_limits<float>::max();
    // isnormal turns NaN, infinity, zero and subnormal numbers into 0.0, and the limit applies to
    // what is left: 1e300 becomes floatMax, while infinity becomes 0.0.
    return std::isnormal (d) ? juce::jlimit (-floatMax, floatMax, d) : 0.0;
}

//==============================================================================
Matrix::TargetDataBase::TargetDataBase (ScriptModulationMatrix& m, bool modulatorTarget)
    : SimpleTimer (m.getMainController() != nullptr ? m.getMainController()->getGlobalUIUpdater() : nullptr, false),
      isModulatorTarget (modulatorTarget),
      matrix (m)
{
}

Matrix::TargetDataBase::~TargetDataBase()
{
    // No display tick reads the target from here on.
    detachFromUpdater();
    // The popup functions hold weak references to the target; from here on they get null and do
    // nothing.
    masterReference.clear();

    // The component keeps no popup functions of a target that is gone (a
    // recompiled script's new target may have given it its own already).
    if (auto* sc = dynamic_cast<ScriptComponent*> (component.getObject()))
        if (auto data = sc->getModulationPopupData(); data != nullptr && data.get() == givenPopupData)
            sc->setModulationPopupData (nullptr);
}

void Matrix::TargetDataBase::givePopupData (ModulationPopupData::Ptr data)
{
    // Kept only to compare identities in the destructor, which takes back the component's popup
    // data only if it is still this one.
    givenPopupData = data.get();

    if (auto* sc = dynamic_cast<ScriptComponent*> (component.getObject()))
        sc->setModulationPopupData (data);
}

// Resolves the module and the component by name and derives the range and the base value from the
// component. On false the target has no usable component, so a derived init must stop there.
bool Matrix::TargetDataBase::init (const juce::var& targetData)
{
    id = required (targetData, "ID").toString();
    const auto targetId = required (targetData, "Target").toString();
    componentId = required (targetData, "Component").toString();

    auto* mc = matrix.getMainController();
    auto* root = mc != nullptr ? static_cast<Processor*> (mc->getRootChain()) : nullptr;
    module = root != nullptr ? Processor::findProcessorWithId (root, targetId) : nullptr;

    auto* owner = matrix.getScriptProcessor();
    auto* content = owner != nullptr ? owner->getScriptingContent() : nullptr;
    auto* sc = content != nullptr && componentId.isNotEmpty() ? content->getComponentWithName (componentId) : nullptr;

    if (module == nullptr)
    {
        matrix.report (targetId + " does not exist");
        return false;
    }

    if (sc == nullptr)
    {
        matrix.report (componentId + " does not exist");
        return false;
    }

    // Set only once both lookups have succeeded; until then repaintComponent and givePopupData
    // find no component and do nothing.
    component = var (sc);

    const auto start = ValueTreeReader::toDouble (sc->getPropertyByName ("min"), 0.0);
    const auto end = ValueTreeReader::toDouble (sc->getPropertyByName ("max"), 1.0);
    range = nodalis::ParameterRange (start, end);

    // The skew that puts the middle position at 0.5, only strictly inside
    // the range (a middle at an end has no such skew).
    if (sc->getIndexOfId ("middlePosition") != -1)
    {
        const auto middle = ValueTreeReader::toDouble (sc->getPropertyByName ("middlePosition"), std::numeric_limits<double>::quiet_NaN());

        // For a range of 0 to 100, a middle of 30 sets a skew, while 0, 100 or a value that is not
        // a number leaves the range linear.
        if (std::isfinite (middle) && start < middle && middle < end)
            range.rng.skew = nodalis::ParameterRange::getSkewForMidpoint (start, end, middle);
    }

    // Only asked of components that have the property. A negative step becomes 0.
    if (sc->getIndexOfId ("stepSize") != -1)
        range.rng.interval = juce::jmax (0.0, ValueTreeReader::toDouble (sc->getPropertyByName ("stepSize"), 0.0));

    // Comes after the step size so that a combo box steps by whole numbers whatever was set above.
    if (dynamic_cast<ScriptingApi::Content::ScriptComboBox*> (sc) != nullptr)
        range.rng.interval = 1.0;

    // The base value is kept normalised, not in the component's units: with a linear range of 0 to
    // 200, a control at 50 stores 0.25.
    baseValue.store ((float) juce::jlimit (0.0, 1.0, range.convertTo0to1 (sc->getValueAsDouble(), true)));
    return true;
}

// Builds the functions the component's popup calls. They capture weak references only, since the
// component can hold on to the data longer than the target or the matrix lives.
ModulationPopupData::Ptr Matrix::TargetDataBase::createPopupData()
{
    ModulationPopupData::Ptr data (new ModulationPopupData());
    data->targetName = id;

    // Same order as the matrix's source list, because the functions below take an index into that
    // list.
    for (const auto& s : matrix.getSources())
        data->sources.add (s.id);

    juce::WeakReference<TargetDataBase> weak (this);
    juce::WeakReference<ScriptModulationMatrix> weakMatrix (&matrix);

    data->queryFunction = [weak, weakMatrix] (int sourceIndex, bool connected)
    {
        auto* m = weakMatrix.get();

        if (m == nullptr)
            return false;

        // The target is looked up after the lock is taken, so the lookup and the query happen
        // under the same hold of the matrix lock.
        const juce::ScopedLock sl (m->getMatrixLock());
        auto* t = weak.get();
        return t != nullptr && t->isSourceSelectable (sourceIndex, connected);
    };

    // Copied so that the toggle function can name the target without reading its members.
    const auto targetId = id;

    data->toggleFunction = [weak, weakMatrix, targetId] (int sourceIndex, bool add)
    {
        auto* m = weakMatrix.get();

        // The index comes from the popup and is checked against the current source list before
        // getReference, which does no bounds check of its own in release builds.
        if (m == nullptr || weak.get() == nullptr || ! juce::isPositiveAndBelow (sourceIndex, m->getSources().size()))
            return;

        m->connect (m->getSources().getReference (sourceIndex).id, targetId, add);
    };

    // Decided when the data is built: without an edit callback at that time the function stays
    // empty.
    if (matrix.hasEditCallback())
    {
        data->editCallback = [weakMatrix] (juce::String targetName)
        {
            if (auto* m = weakMatrix.get())
                m->callEditCallback (targetName);
        };
    }

    // Takes the value in the component's own units; setControlValue normalises it.
    data->valueCallback = [weak, weakMatrix] (double value)
    {
        if (auto* m = weakMatrix.get())
        {
            const juce::ScopedLock sl (m->getMatrixLock());

            if (auto* t = weak.get())
                t->setControlValue (value);
        }
    };

    return data;
}

// Polls the display value and repaints only on a change. This is how the component follows writes
// made on the rendering thread, for which computeAndApply asks for no repaint.
void Matrix::TargetDataBase::timerCallback()
{
    const auto v = getDisplayValue();

    if (v != lastDisplayValue)
    {
        lastDisplayValue = v;
        repaintComponent();
    }
}

bool Matrix::TargetDataBase::hasAnyConnection() const
{
    const auto& sources = matrix.getSources();

    for (int i = 0; i < sources.size(); ++i)
        if (isSourceSelectable (i, true))
            return true;

    return false;
}

void Matrix::TargetDataBase::repaintComponent() const
{
    if (auto* sc = dynamic_cast<ScriptComponent*> (component.getObject()))
        sc->sendRepaintMessage();
}

//==============================================================================
Matrix::ParameterTargetCable::ParameterTargetCable (ParameterTargetData& o, const juce::String& source,
                                                    Manager::Cable::Ptr cable)
    : sourceId (source), sourceCable (std::move (cable)), owner (o)
{
}

// The flag keeps a cable that was never registered from being taken off its source.
Matrix::ParameterTargetCable::~ParameterTargetCable()
{
    if (registered && sourceCable != nullptr)
        sourceCable->unregisterTarget (this);
}

// Separate from the constructor because registering can send a value straight back into sendValue,
// and connect must have released the connection lock by then. A second call does nothing.
void Matrix::ParameterTargetCable::registerAtSource()
{
    if (sourceCable == nullptr || registered)
        return;

    registered = true;
    sourceCable->registerTarget (this);
}

// Stores the source's value and recomputes the target only if it changed. It can run on the
// rendering thread, hence the true, which leaves the repaint to the timer.
void Matrix::ParameterTargetCable::sendValue (double v)
{
    if (value.exchange (v, std::memory_order_acq_rel) != v)
        owner.updateValue (true);
}

//==============================================================================
Matrix::ParameterTargetData::ParameterTargetData (ScriptModulationMatrix& m)
    : TargetDataBase (m, false)
{
}

Matrix::ParameterTargetData::~ParameterTargetData()
{
    // Each cable leaves its source (no walk calls it afterwards) before the
    // list goes.
    juce::ReferenceCountedArray<ParameterTargetCable> old;

    {
        const SpinReadWriteLock::ScopedWrite sl (connectionLock);
        old.swapWith (connections);
    }

    old.clear();
}

// The base init comes first: it finds the module that the parameter lookup needs and the component
// that receives the popup data.
bool Matrix::ParameterTargetData::init (const juce::var& targetData)
{
    if (! TargetDataBase::init (targetData))
        return false;

    const auto parameter = required (targetData, "Parameter");

    if (parameter.isString())
        if (auto* p = getModule())
            index = p->getParameterIndexForIdentifier (juce::Identifier (parameter.toString()));

    // Reported, but init goes on: with an index of -1 computeAndApply fails its range check and
    // writes nothing.
    if (index == -1)
        matrix.report ("Parameter does not exist");

    valueMode = getValueModeIndex (required (targetData, "Mode").toString());

    // With an undefined target mode, connections set to Default leave the value as it is; those
    // with a mode of their own still work.
    if (valueMode == Undefined)
        matrix.report ("Mode does not exist");

    givePopupData (createPopupData());

    updateValue (false);
    return true;
}

// The caller must hold connectionLock, for reading or writing, and may use the returned pointer
// only while it does, unless it takes a reference.
Matrix::ParameterTargetCable* Matrix::ParameterTargetData::findCable (const juce::String& source) const
{
    for (auto* c : connections)
        if (c->sourceId == source)
            return c;

    return nullptr;
}

int Matrix::ParameterTargetData::getNumConnections() const
{
    const SpinReadWriteLock::ScopedRead sl (connectionLock);
    return connections.size();
}

// False for an unknown source and for one that is already connected, whereas connect accepts the
// latter and returns true.
bool Matrix::ParameterTargetData::canConnect (const juce::String& source) const
{
    if (matrix.findSourceIndex (source) == -1)
        return false;

    const SpinReadWriteLock::ScopedRead sl (connectionLock);
    return findCable (source) == nullptr;
}

// Returns false only when asked to add an unknown source. Removing a source that is not connected
// returns true and sends no event.
bool Matrix::ParameterTargetData::connect (const juce::String& source, bool add)
{
    const auto sourceIndex = matrix.findSourceIndex (source);

    if (add)
    {
        if (sourceIndex == -1)
            return false;

        ParameterTargetCable::Ptr cable;

        {
            const SpinReadWriteLock::ScopedWrite sl (connectionLock);

            // One cable per source: a repeated add keeps the existing cable with its settings and
            // sends no event.
            if (findCable (source) != nullptr)
                return true;

            cable = new ParameterTargetCable (*this, source, matrix.getSources().getReference (sourceIndex).cable);
            connections.add (cable);
        }

        // Outside the write side: the cable sends its current value, which
        // recomputes the target.
        cable->registerAtSource();
        matrix.sendConnectionEvent (source, id, ConnectionEvent::Add);
    }
    else
    {
        // Holds a reference past the removal from the list, so that the cable is not destroyed,
        // and does not unregister from its source, while the write lock is held.
        ParameterTargetCable::Ptr removed;

        {
            const SpinReadWriteLock::ScopedWrite sl (connectionLock);

            if (auto* c = findCable (source))
            {
                removed = c;
                connections.removeObject (c);
            }
        }

        if (removed != nullptr)
        {
            removed = nullptr;
            repaintComponent();
            matrix.sendConnectionEvent (source, id, ConnectionEvent::Delete);
        }
    }

    // Needed after an add as well: registering triggers no update if there is no source cable or
    // if the value sent equals the one the new cable already holds.
    updateValue (false);
    return true;
}

// The read side is enough because the list stays as it is and the intensity is atomic. The lock
// ends before updateValue, which takes it again itself. False means the source is not connected.
bool Matrix::ParameterTargetData::setIntensity (const juce::String& source, float value)
{
    {
        const SpinReadWriteLock::ScopedRead sl (connectionLock);
        auto* c = findCable (source);

        if (c == nullptr)
            return false;

        c->intensity.store ((double) value);
    }

    updateValue (false);
    return true;
}

// Also returns false when the connection already has this mode, so true means that something
// changed.
bool Matrix::ParameterTargetData::setValueMode (const juce::String& source, int mode)
{
    {
        const SpinReadWriteLock::ScopedRead sl (connectionLock);
        auto* c = findCable (source);

        if (c == nullptr || c->valueMode.exchange (mode) == mode)
            return false;
    }

    updateValue (false);
    return true;
}

juce::var Matrix::ParameterTargetData::getIntensitySliderData (const juce::String& source) const
{
    var obj (new juce::DynamicObject());
    bool bipolarRange = valueMode == Bipolar;
    double value = 0.0;

    {
        const SpinReadWriteLock::ScopedRead sl (connectionLock);

        if (auto* c = findCable (source))
        {
            auto m = c->valueMode.load();

            // Default follows the target: on a Unipolar target it gives a slider from -1 to 1,
            // while a connection set to Scale gets 0 to 1 on any target.
            if (m == Default || m == Undefined)
                m = valueMode;

            bipolarRange = m == Unipolar || m == Bipolar;
            value = c->intensity.load();
        }
    }

    nodalis::ParameterRange r (bipolarRange ? -1.0 : 0.0, 1.0);
    nodalis::ParameterRange::storeInJSON (obj, r, nodalis::ParameterRange::RangeIdentifier::nodalis);
    obj.getDynamicObject()->setProperty ("Value", value);
    obj.getDynamicObject()->setProperty ("defaultValue", 0);
    return obj;
}

// Gives the mode as stored, so Default shows as Default. "Value" is left out when the source is
// not connected.
juce::var Matrix::ParameterTargetData::getValueModeData (const juce::String& source) const
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("items", juce::Array<var> { "Default", "Scale", "Unipolar", "Bipolar" });

    const SpinReadWriteLock::ScopedRead sl (connectionLock);

    if (auto* c = findCable (source))
        o->setProperty ("Value", getValueModeName (c->valueMode.load()));

    return var (o);
}

void Matrix::ParameterTargetData::clearConnections()
{
    juce::ReferenceCountedArray<ParameterTargetCable> old;

    {
        const SpinReadWriteLock::ScopedWrite sl (connectionLock);
        // Swapped out under the lock and destroyed after it, so the cables leave their sources
        // without the list being locked.
        old.swapWith (connections);
    }

    old.clear();
    repaintComponent();
    updateValue (false);
}

// A parameter target takes any number of sources, so all are selectable for adding; only the
// connected query looks at the index and the list.
bool Matrix::ParameterTargetData::isSourceSelectable (int sourceIndex, bool connected) const
{
    if (! connected)
        return true;

    const auto& s = matrix.getSources();
    return juce::isPositiveAndBelow (sourceIndex, s.size()) && isConnected (s.getReference (sourceIndex).id);
}

bool Matrix::ParameterTargetData::isConnected (const juce::String& source) const
{
    const SpinReadWriteLock::ScopedRead sl (connectionLock);
    return findCable (source) != nullptr;
}

// Sets an existing connection from a stored record and never creates one. Fields missing from the
// record are reset, not kept: intensity 0, not inverted, mode Default.
bool Matrix::ParameterTargetData::updateConnection (const juce::var& record)
{
    const auto source = record.getProperty ("Source", var()).toString();

    {
        const SpinReadWriteLock::ScopedRead sl (connectionLock);
        auto* c = findCable (source);

        if (c == nullptr)
            return false;

        c->intensity.store (readIntensity (record));
        c->inverted.store (record.hasProperty ("Inverted") && ValueTreeReader::toInt (record["Inverted"], 0) != 0);
        c->valueMode.store (getValueModeIndex (record.getProperty ("Mode", "Default").toString()));
    }

    // The three stores above are separate, so a computation running meanwhile may see a mix of old
    // and new; this request makes one follow that sees them all.
    updateValue (false);
    return true;
}

juce::var Matrix::ParameterTargetData::getConnectionList() const
{
    juce::Array<var> list;
    const SpinReadWriteLock::ScopedRead sl (connectionLock);

    for (auto* c : connections)
    {
        auto* o = new juce::DynamicObject();
        auto m = c->valueMode.load();

        // The list names the mode in effect: a Default connection on a Scale target is listed as
        // Scale.
        if (m == Default || m == Undefined)
            m = valueMode;

        o->setProperty ("Source", c->sourceId);
        o->setProperty ("Target", id);
        o->setProperty ("Intensity", c->intensity.load());
        o->setProperty ("Inverted", c->inverted.load());
        o->setProperty ("Mode", getValueModeName (m));
        list.add (var (o));
    }

    return var (list);
}

// Moves the base value that the connections work on, not the parameter itself; updateValue then
// writes the modulated result.
void Matrix::ParameterTargetData::setControlValue (double value)
{
    const auto normalised = range.convertTo0to1 (value, true);
    baseValue.store ((float) juce::jlimit (0.0, 1.0, std::isfinite (normalised) ? normalised : 0.0));
    updateValue (false);
}

// Reads the parameter back, so the display shows the modulated value rather than the base value.
// Without a module or a valid index it is 0.
float Matrix::ParameterTargetData::getDisplayValue() const
{
    auto* p = getModule();

    if (p == nullptr || ! juce::isPositiveAndBelow (index, p->getNumParameters()))
        return 0.0f;

    return (float) range.convertTo0to1 ((double) p->getAttribute (index), true);
}

// Folds the connections into the base value in list order. The limits at each step make the order
// matter: from 0.8, adding 0.5 and then subtracting 0.5 gives 0.5, the reverse gives 0.8.
double Matrix::ParameterTargetData::computeNormalised (double base, int targetMode, const Contribution* c, int num) noexcept
{
    auto b = base;

    for (int i = 0; i < num; ++i)
    {
        const auto h = c[i].inverted ? 1.0 - c[i].value : c[i].value;
        const auto k = c[i].intensity;
        auto m = c[i].mode;

        if (m == Default || m == Undefined)
            m = targetMode;

        switch (m)
        {
            // Intensity blends between no effect and full scaling: b 0.8, k 0.5 and h 0.4 give 0.8
            // * 0.7 = 0.56.
            case Scale: b = b * (k * h + (1.0 - k)); break;
            case Unipolar: b = juce::jlimit (0.0, 1.0, b + k * h); break;
            // A source at 0.5 changes nothing: b 0.5 and k 0.5 stay at 0.5 there, and go down to
            // 0.25 when h is 0.25.
            case Bipolar: b = juce::jlimit (0.0, 1.0, b + 2.0 * k * (h - 0.5)); break;
            default: break;
        }
    }

    return b;
}

void Matrix::ParameterTargetData::updateValue (bool tryOnly) noexcept
{
    // One thread at a time computes and writes the parameter. A caller that
    // finds another one at it leaves its request pending and returns at
    // once (nobody waits, so a call from inside a synchronous notification
    // of the write returns as well); the one writing sees the request when
    // it ends and computes again from the latest state. So the last write
    // always follows the last change of the base value, a source value or
    // the list: a computation that read an older state never overwrites a
    // newer one.
    updatePending.store (true);

    while (updatePending.load())
    {
        bool expected = false;

        if (! applying.compare_exchange_strong (expected, true))
            return;

        // Cleared before the computation, not after it, so a request that arrives meanwhile sets
        // it again and gets another round.
        if (updatePending.exchange (false))
            computeAndApply (tryOnly);

        // Released before the loop tests the flag again. A caller turned away until now has
        // already set the flag, so the test sees its request.
        applying.store (false);
    }
}

void Matrix::ParameterTargetData::computeAndApply (bool tryOnly) noexcept
{
    // The connections in a fixed-size batch (no heap call on the rendering
    // thread); a longer list folds batch after batch, which the formulas
    // allow (each connection works on the previous result).
    constexpr int batchSize = 16;
    Contribution batch[batchSize];
    auto b = (double) baseValue.load();

    {
        const SpinReadWriteLock::ScopedTryRead sl (connectionLock);

        // A writer changes the list; it asks for an update after its change.
        if (! sl.holdsLock())
            return;

        int n = 0;

        for (auto* c : connections)
        {
            batch[n++] = { c->value.load(), c->intensity.load(), c->inverted.load(), c->valueMode.load() };

            // With 20 connections, 16 are folded here and the other 4 after the loop; with exactly
            // 16 the last call gets none and returns b unchanged.
            if (n == batchSize)
            {
                b = computeNormalised (b, valueMode, batch, n);
                n = 0;
            }
        }

        b = computeNormalised (b, valueMode, batch, n);
    }

    auto* p = getModule();

    if (p == nullptr || ! juce::isPositiveAndBelow (index, p->getNumParameters()))
        return;

    // Back to the parameter's units: 0.56 on a linear range of 0 to 100 without steps gives 56. A
    // result that is not finite counts as 0 before and after the conversion.
    const auto c = range.convertFrom0to1 (juce::jlimit (0.0, 1.0, std::isfinite (b) ? b : 0.0), true);
    const auto f = (float) juce::jlimit ((double) -std::numeric_limits<float>::max(), (double) std::numeric_limits<float>::max(),
                                         std::isfinite (c) ? c : 0.0);

    // Compares with the last value written here, not with the parameter's present one. The applied
    // flag lets the first write through whatever lastAppliedValue holds. Both are touched only by
    // the thread that has set applying.
    if (applied && lastAppliedValue == f)
        return;

    lastAppliedValue = f;
    applied = true;

    // The rendering thread announces asynchronously (a synchronous delivery
    // takes the sender's lock) and leaves the repaint to the display.
    const bool onAudioThread = MainController::KillStateHandler::isAudioThread (matrix.getMainController());
    p->setAttribute (index, f, onAudioThread ? dispatch::sendNotificationAsync : dispatch::sendNotification);

    if (! tryOnly && ! onAudioThread)
        repaintComponent();
}

} // namespace ScriptingObjects
} // namespace vantor
