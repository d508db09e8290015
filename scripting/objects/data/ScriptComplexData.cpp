/*
 * Gives scripts handles to the tables, slider packs, audio files and display buffers of a data
 * holder. A handle finds its data object by type and index, listens to that object's updater and
 * passes the events on to two script functions, which one lock guards. The registered lambdas
 * convert the script's arguments and call typed methods, which do nothing or give an empty or zero
 * answer when there is no data object. Handles are made by createComplexDataReference at the end
 * or by the two source objects before it, a new one for each successful call.
 */
#include "scripting/objects/data/ScriptComplexData.h"
#include "scripting/objects/data/TableEdits.h"

#include "core/tree/Processor.h"
#include "core/tree/ProcessorWithExternalData.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/api/ApiThreadCalls.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/data/MultiChannelAudioBuffer.h"
#include "ui/data/RelaxedFloat.h"
#include "ui/data/SimpleRingBuffer.h"
#include "ui/data/SliderPackData.h"
#include "ui/data/Table.h"
#include "ui/data/VariantBuffer.h"
#include "ui/infrastructure/audio/FloatSanitizers.h"

#include <cmath>
#include <limits>

namespace vantor
{
namespace ScriptingObjects
{

namespace
{
using juce::var;

int toInt (const var& v) noexcept { return ApiHelpers::toIntArgument (v); }
double toDouble (const var& v) noexcept { return ApiHelpers::toDoubleArgument (v); }
float toFloat (const var& v) noexcept { return ApiHelpers::toSanitizedFloat (v); }
bool toBool (const var& v) noexcept { return ApiHelpers::toBoolArgument (v); }

// A value that is not a string becomes an empty text instead of its printed form, so a number
// passed by mistake is not read as a path or as encoded data.
juce::String toText (const var& v)
{
    return v.isString() ? v.toString() : juce::String();
}

// Unchecked cast for the registered lambdas and wrappers; T must be the class of the object the
// function was registered on, or a base of it.
template <class T>
T& self (ApiClass* o) noexcept
{
    return *static_cast<T*> (o);
}

// An explicit owner wins. Without one the script's own processor is used if it holds external
// data, otherwise the result is null.
ostrin::ExternalDataHolder* ownerOrProcessor (ProcessorWithScriptingContent* p, ostrin::ExternalDataHolder* owner)
{
    return owner != nullptr ? owner : dynamic_cast<ostrin::ExternalDataHolder*> (p);
}

// Four finite floats of an array of exactly four numbers; zeros otherwise.
std::array<float, 4> readRectangle (const var& v)
{
    // Starts as four zeros, which stay when the value is no array or has another size: [0, 0, 200]
    // gives 0, 0, 0, 0 and not a partly filled result.
    std::array<float, 4> r {};

    if (auto* a = v.getArray(); a != nullptr && a->size() == 4)
        for (int i = 0; i < 4; ++i)
            r[(size_t) i] = toFloat (a->getReference (i));

    return r;
}
} // namespace

//==============================================================================
ScriptComplexDataReferenceBase::ScriptComplexDataReferenceBase (ProcessorWithScriptingContent* p, int dataIndex,
                                                                DataType dataType, ostrin::ExternalDataHolder* owner)
    : ConstScriptingObject (p, 0),
      displayCallback (p, nullptr, var(), 1),
      contentCallback (p, nullptr, var(), 1),
      type (dataType),
      holder (ownerOrProcessor (p, owner)),
      index (dataIndex)
{
    // Without a holder nothing is followed, and the handle exists without a data object.
    if (auto* h = holder.get())
        follow (h->getComplexBaseType (type, index));
}

ScriptComplexDataReferenceBase::~ScriptComplexDataReferenceBase()
{
    // Listening ends first, so the updater does not keep a pointer to a handle that is being
    // destroyed. The callbacks are then cleared under the lock that onComplexDataEvent takes to
    // copy them.
    follow (nullptr);

    const juce::ScopedLock sl (callbackLock);
    displayCallback.clear();
    contentCallback.clear();
}

// Moves the listener registration from the old data object to the new one. Null only detaches, and
// an old object that no longer exists needs no removal. Setting complexObject anywhere else would
// leave the registration on the wrong object.
void ScriptComplexDataReferenceBase::follow (ComplexDataUIBase* newObject)
{
    if (auto* old = complexObject.get())
        old->getUpdater().removeEventListener (this);

    complexObject = newObject;

    if (newObject != nullptr)
        newObject->getUpdater().addEventListener (this);
}

void ScriptComplexDataReferenceBase::onComplexDataEvent (EventType eventType, juce::var value)
{
    // Copied under the lock (the script thread may set a new function
    // meanwhile) and queued outside it; the copy decides on the thread that
    // runs it whether its engine still lives.
    std::unique_ptr<WeakCallbackHolder> copy;

    {
        const juce::ScopedLock sl (callbackLock);
        // Display index events have their own callback; every other event type goes to the content
        // callback. The copy is made only if a function is set, so an event without a listener in
        // the script costs no allocation.
        auto& chosen = eventType == EventType::DisplayIndex ? displayCallback : contentCallback;

        if (chosen.hasFunction())
            copy = std::make_unique<WeakCallbackHolder> (chosen);
    }

    if (copy != nullptr)
        copy->callWithValue (value);
}

double ScriptComplexDataReferenceBase::getCurrentlyDisplayedIndex() const
{
    auto* d = complexObject.get();
    return d != nullptr ? (double) d->getUpdater().getLastDisplayIndex() : 0.0;
}

// Replaces one of the two callbacks, the display callback if the flag is true. There is no way to
// clear one through here, since a value that is not callable returns early.
void ScriptComplexDataReferenceBase::setCallback (bool display, const juce::var& f)
{
    // Anything but a script function keeps the callback as it was.
    if (dynamic_cast<WeakCallbackHolder::CallableObject*> (f.getObject()) == nullptr)
        return;

    // The new holder is set up completely before the lock is taken, so an event arriving meanwhile
    // still copies the old callback and never a half prepared one.
    WeakCallbackHolder replacement (getScriptProcessor(), this, f, 1);
    replacement.incRefCount();
    replacement.setThisObjectRefCounted (this);
    replacement.setSourceName (this, "onComplexDataEvent");

    // The swap leaves the old callback in the local variable. That variable was declared before
    // the lock and is therefore destroyed after it, so the old function is released with the lock
    // already open.
    const juce::ScopedLock sl (callbackLock);
    std::swap (display ? displayCallback : contentCallback, replacement);

    // The debugger lists the functions the two callbacks hold now: the one
    // replaced goes (the holder listed the new one).
    keepDebugChildren ([this] (const juce::var& child) { return displayCallback.matches (child) || contentCallback.matches (child); });
}

// Gives null for a table, for a missing data object and for an editor that is not a
// juce::Component. In the last case the unique_ptr still owns the editor and deletes it; ownership
// moves to the component pointer only after the cast has succeeded.
std::unique_ptr<juce::Component> ScriptComplexDataReferenceBase::createPopupComponent (const juce::MouseEvent&, juce::Component*)
{
    auto* data = complexObject.get();

    if (data == nullptr || type == DataType::Table)
        return {};

    std::unique_ptr<ComplexDataUIBase::EditorBase> editor (data->createEditor());
    auto* component = dynamic_cast<juce::Component*> (editor.get());

    if (component == nullptr)
        return {};

    // The component owns the whole editor from here on.
    editor.release();
    std::unique_ptr<juce::Component> popup (component);
    popup->setSize (popupWidth, popupHeight);
    return popup;
}

bool ScriptComplexDataReferenceBase::hasCallback (bool display) const
{
    const juce::ScopedLock sl (callbackLock);
    return (display ? displayCallback : contentCallback).hasFunction();
}

// Makes this handle's slot in its own holder share the data of another handle. Values that are no
// handle, the handle itself and handles of another data type are ignored.
void ScriptComplexDataReferenceBase::linkTo (const juce::var& other)
{
    auto* o = dynamic_cast<ScriptComplexDataReferenceBase*> (other.getObject());

    if (o == nullptr || o == this || o->type != type)
        return;

    auto* myHolder = holder.get();
    auto* otherHolder = o->holder.get();

    // Both holders must still exist and the other one must have data at its index; otherwise the
    // present data object stays followed.
    if (myHolder == nullptr || otherHolder == nullptr || otherHolder->getComplexBaseType (type, o->index) == nullptr)
        return;

    // Linking may change which object the holder has at this index. The handle therefore lets go
    // of the old object first and afterwards asks the holder again, instead of taking the other
    // handle's object directly.
    follow (nullptr);
    myHolder->linkTo (type, *otherHolder, o->index, index);
    follow (myHolder->getComplexBaseType (type, index));
}

// The four wrappers work on the base class, so the slider pack, table and audio file constructors
// can register the same functions.
void ScriptComplexDataReferenceBase::wrapGetCurrentlyDisplayedIndex (juce::var& r, ApiClass* o)
{
    r = self<ScriptComplexDataReferenceBase> (o).getCurrentlyDisplayedIndex();
}

void ScriptComplexDataReferenceBase::wrapSetDisplayCallback (juce::var& r, ApiClass* o, juce::var f)
{
    self<ScriptComplexDataReferenceBase> (o).setDisplayCallback (f);
    r = var::undefined();
}

void ScriptComplexDataReferenceBase::wrapSetContentCallback (juce::var& r, ApiClass* o, juce::var f)
{
    self<ScriptComplexDataReferenceBase> (o).setContentCallback (f);
    r = var::undefined();
}

void ScriptComplexDataReferenceBase::wrapLinkTo (juce::var& r, ApiClass* o, juce::var other)
{
    self<ScriptComplexDataReferenceBase> (o).linkTo (other);
    r = var::undefined();
}

//==============================================================================
ScriptSliderPackData::ScriptSliderPackData (ProcessorWithScriptingContent* p, int dataIndex, ostrin::ExternalDataHolder* owner)
    : ScriptComplexDataReferenceBase (p, dataIndex, DataType::SliderPack, owner)
{
    using S = ScriptSliderPackData;

    // Lambdas for setters answer undefined, those for getters pass on the method's result. Numbers
    // are converted here; the methods that fill all sliders take the raw value because they accept
    // a buffer, an array or a number.
    addFunction2 ("setValue", [] (var& r, ApiClass* o, var i, var v) { self<S> (o).setValue (toInt (i), toFloat (v)); r = var::undefined(); });
    addFunction1 ("setNumSliders", [] (var& r, ApiClass* o, var n) { self<S> (o).setNumSliders (toInt (n)); r = var::undefined(); });
    addFunction1 ("getValue", [] (var& r, ApiClass* o, var i) { r = self<S> (o).getValue (toInt (i)); });
    addFunction0 ("getNumSliders", [] (var& r, ApiClass* o) { r = self<S> (o).getNumSliders(); });
    addFunction3 ("setRange", [] (var& r, ApiClass* o, var a, var b, var c)
                  { self<S> (o).setRange (toDouble (a), toDouble (b), toDouble (c)); r = var::undefined(); });
    addFunction0 ("getCurrentlyDisplayedIndex", wrapGetCurrentlyDisplayedIndex);
    addFunction1 ("setDisplayCallback", wrapSetDisplayCallback);
    addFunction1 ("setContentCallback", wrapSetContentCallback);
    addFunction1 ("setUsePreallocatedLength", [] (var& r, ApiClass* o, var n)
                  { self<S> (o).setUsePreallocatedLength (toInt (n)); r = var::undefined(); });
    addFunction1 ("linkTo", wrapLinkTo);
    addFunction1 ("setAllValuesWithUndo", [] (var& r, ApiClass* o, var v) { self<S> (o).setAllValuesWithUndo (v); r = var::undefined(); });
    addFunction1 ("setAllValues", [] (var& r, ApiClass* o, var v) { self<S> (o).setAllValues (v); r = var::undefined(); });
    addFunction2 ("setValueWithUndo", [] (var& r, ApiClass* o, var i, var v)
                  { self<S> (o).setValueWithUndo (toInt (i), toFloat (v)); r = var::undefined(); });
    addFunction0 ("getDataAsBuffer", [] (var& r, ApiClass* o) { r = self<S> (o).getDataAsBuffer(); });
    addFunction1 ("setAssignIsUndoable", [] (var& r, ApiClass* o, var b) { self<S> (o).setAssignIsUndoable (toBool (b)); r = var::undefined(); });
    addFunction0 ("toBase64", [] (var& r, ApiClass* o) { r = self<S> (o).toBase64(); });
    addFunction1 ("fromBase64", [] (var& r, ApiClass* o, var t) { self<S> (o).fromBase64 (toText (t)); r = var::undefined(); });
}

ScriptSliderPackData::~ScriptSliderPackData() = default;

SliderPackData* ScriptSliderPackData::getSliderPackData() const noexcept
{
    return getData<SliderPackData>();
}

void ScriptSliderPackData::assign (int sliderIndex, juce::var newValue)
{
    // Writing through the index operator is undoable only if the script asked for it with
    // setAssignIsUndoable, whereas setValue never is and setValueWithUndo always is.
    if (auto* d = getSliderPackData())
        d->setValue (sliderIndex, toFloat (newValue), juce::sendNotification, assignIsUndoable);
}

juce::var ScriptSliderPackData::getValueAt (int sliderIndex) const
{
    return getValue (sliderIndex);
}

int ScriptSliderPackData::getIndexFor (const juce::var& subscript) const
{
    return toInt (subscript);
}

void ScriptSliderPackData::setValue (int sliderIndex, float value)
{
    if (auto* d = getSliderPackData())
        d->setValue (sliderIndex, value, juce::sendNotification, false);
}

void ScriptSliderPackData::setValueWithUndo (int sliderIndex, float value)
{
    if (auto* d = getSliderPackData())
        d->setValue (sliderIndex, value, juce::sendNotification, true);
}

void ScriptSliderPackData::setNumSliders (int numSliders)
{
    if (auto* d = getSliderPackData())
        d->setNumSliders (numSliders);
}

double ScriptSliderPackData::getValue (int sliderIndex) const
{
    auto* d = getSliderPackData();
    return d != nullptr ? (double) d->getValue (sliderIndex) : 0.0;
}

int ScriptSliderPackData::getNumSliders() const
{
    auto* d = getSliderPackData();
    return d != nullptr ? d->getNumSliders() : 0;
}

void ScriptSliderPackData::setRange (double minValue, double maxValue, double stepSize)
{
    // A maximum below the minimum is raised to it, so 0.5 and 0.2 are passed on as 0.5 and 0.5.
    if (auto* d = getSliderPackData())
        d->setRange (minValue, juce::jmax (minValue, maxValue), stepSize);
}

void ScriptSliderPackData::setUsePreallocatedLength (int length)
{
    // Only the upper end is limited here; zero and negative lengths go to the data object as they
    // are.
    if (auto* d = getSliderPackData())
        d->setUsePreallocatedLength (juce::jmin (length, SliderPackData::MaxNumSliders));
}

namespace
{
// An element of a set-all Array as a slider value (an Array element is 0).
float elementValue (const juce::var& element) noexcept
{
    return element.isArray() ? 0.0f : toFloat (element);
}
} // namespace

// Builds the list for the undoable path. A buffer or an array determines the length itself, and
// count matters only for a single value, which is repeated: 0.5 with a count of 4 gives four times
// 0.5. A buffer without samples gives an empty list.
juce::Array<float> ScriptSliderPackData::collectValues (const juce::var& value, int count)
{
    juce::Array<float> values;

    if (auto* b = VariantBuffer::getBuffer (value))
    {
        if (const auto* samples = b->getReadPointer())
            for (int i = 0; i < b->getNumSamples(); ++i)
                values.add (relaxed::load (samples[i]));
    }
    else if (auto* a = value.getArray())
    {
        values.ensureStorageAllocated (a->size());

        for (const auto& element : *a)
            values.add (elementValue (element));
    }
    else
    {
        values.insertMultiple (0, toFloat (value), juce::jmax (0, count));
    }

    return values;
}

void ScriptSliderPackData::setAllValues (const juce::var& value)
{
    // One pending content change -1, which a pending redirect outweighs.
    if (auto* d = getSliderPackData())
        writeAllValues (*d, value, juce::sendNotificationAsync);
}

void ScriptSliderPackData::writeAllValues (SliderPackData& d, const juce::var& value, juce::NotificationType n)
{
    // The values go straight into at most the slider count of sliders
    // (sanitised) under the read side of the data's lock, without a heap
    // call (a note callback may set them on the audio thread).
    if (auto* b = VariantBuffer::getBuffer (value))
    {
        const auto* samples = b->getReadPointer();
        // The getter is a lambda without captures and receives its source through the context
        // pointer, so no closure has to be stored. A buffer without sample memory is passed with a
        // count of 0, which leaves no index to read.
        d.setFromValues (samples != nullptr ? b->getNumSamples() : 0,
                         [] (const void* c, int i) { return relaxed::load (static_cast<const float*> (c)[i]); }, samples, n);
    }
    else if (auto* a = value.getArray())
    {
        d.setFromValues (
            a->size(), [] (const void* c, int i) { return elementValue (static_cast<const juce::Array<var>*> (c)->getReference (i)); }, a, n);
    }
    else
    {
        // A single number has no length of its own, so the largest int is passed as the count and
        // the number of sliders becomes the limit. The getter reads the local variable through its
        // address, whatever the index.
        const auto v = toFloat (value);
        d.setFromValues (std::numeric_limits<int>::max(), [] (const void* c, int) { return *static_cast<const float*> (c); }, &v, n);
    }
}

void ScriptSliderPackData::setAllValuesWithUndo (const juce::var& value)
{
    // Unlike setAllValues this builds an array on the heap first, because the undoable call takes
    // the complete list of values.
    if (auto* d = getSliderPackData())
        d->setFromFloatArray (collectValues (value, d->getNumSliders()), juce::sendNotificationAsync, true);
}

juce::var ScriptSliderPackData::getDataAsBuffer() const
{
    auto* d = getSliderPackData();
    return d != nullptr ? d->getDataArray() : var();
}

juce::String ScriptSliderPackData::toBase64() const
{
    auto* d = getSliderPackData();
    return d != nullptr ? d->toBase64String() : juce::String();
}

void ScriptSliderPackData::fromBase64 (const juce::String& b64)
{
    // An empty text is ignored. As toText turns anything but a string into an empty text, a wrong
    // argument leaves the sliders as they are.
    if (auto* d = getSliderPackData(); d != nullptr && b64.isNotEmpty())
        d->fromBase64String (b64);
}

//==============================================================================
ScriptTableData::ScriptTableData (ProcessorWithScriptingContent* p, int dataIndex, ostrin::ExternalDataHolder* owner)
    : ScriptComplexDataReferenceBase (p, dataIndex, DataType::Table, owner)
{
    using S = ScriptTableData;

    addFunction0 ("reset", [] (var& r, ApiClass* o) { self<S> (o).reset(); r = var::undefined(); });
    addFunction2 ("addTablePoint", [] (var& r, ApiClass* o, var x, var y) { self<S> (o).addTablePoint (toFloat (x), toFloat (y)); r = var::undefined(); });
    addFunction4 ("setTablePoint", [] (var& r, ApiClass* o, var i, var x, var y, var c)
                  { self<S> (o).setTablePoint (toInt (i), toFloat (x), toFloat (y), toFloat (c)); r = var::undefined(); });
    addFunction1 ("getTableValueNormalised", [] (var& r, ApiClass* o, var x)
                  { r = self<S> (o).getTableValueNormalised (toDouble (x)); });
    addFunction0 ("getCurrentlyDisplayedIndex", wrapGetCurrentlyDisplayedIndex);
    addFunction1 ("setDisplayCallback", wrapSetDisplayCallback);
    addFunction1 ("setContentCallback", wrapSetContentCallback);
    addFunction1 ("setTablePointsFromArray", [] (var& r, ApiClass* o, var a) { self<S> (o).setTablePointsFromArray (a); r = var::undefined(); });
    addFunction0 ("getTablePointsAsArray", [] (var& r, ApiClass* o) { r = self<S> (o).getTablePointsAsArray(); });
    addFunction1 ("linkTo", wrapLinkTo);
}

ScriptTableData::~ScriptTableData() = default;

Table* ScriptTableData::getTable() const noexcept
{
    return getData<Table>();
}

namespace
{
using table_edits::throwIfDropped;

Table::EditThread tableEditThread (bool audio) noexcept
{
    return table_edits::editThread (audio);
}
} // namespace

// Tells the edits below which kind of thread they run on. Without a script processor the answer is
// false, and the edit is handled like one from any other thread.
bool ScriptTableData::editsFromAudioThread() const noexcept
{
    auto* p = getScriptProcessor();
    const bool audio = p != nullptr && ScriptingApi::ApiThreadCalls::isOnAudioThread (p->getScriptMainController());
    return audio;
}

void ScriptTableData::reset()
{
    // The table learns the kind of thread with each edit, and the outcome goes to throwIfDropped.
    // addTablePoint and setTablePoint follow the same pattern.
    if (auto* t = getTable())
        throwIfDropped (t->reset (tableEditThread (editsFromAudioThread())));
}

void ScriptTableData::addTablePoint (float x, float y)
{
    // A new point starts with a curve of 0.5; setTablePoint can change it later.
    if (auto* t = getTable())
        throwIfDropped (t->addTablePoint (x, y, 0.5f, tableEditThread (editsFromAudioThread())));
}

void ScriptTableData::setTablePoint (int pointIndex, float x, float y, float curve)
{
    if (auto* t = getTable())
        throwIfDropped (t->setTablePoint (pointIndex, x, y, curve, tableEditThread (editsFromAudioThread())));
}

double ScriptTableData::getTableValueNormalised (double normalisedInput)
{
    // Only a SampleLookupTable can be read, any other table answers 0. NaN has its own test below
    // because the comparisons in juce::jlimit are false for it and would let it through.
    auto* t = dynamic_cast<SampleLookupTable*> (getTable());

    if (t == nullptr)
        return 0.0;

    // Limited before the lookup, NaN as 0: no input reads outside the
    // table's values.
    const auto position = std::isnan (normalisedInput) ? 0.0 : juce::jlimit (0.0, 1.0, normalisedInput);
    // Reading is not silent: the lookup is also given an asynchronous notification type.
    return (double) t->getValueAt (position, juce::sendNotificationAsync);
}

namespace
{
// [x, y, curve] elements (others skipped) limited to 0 ... 1, the first x
// 0 and the last element's x 1, the first capacity points kept: what the
// other threads' path gives. Fewer than two points change nothing and
// leave the stage untouched (a replacement that waits may still read it).
// No heap call.
struct ArrayToStage
{
    // Borrowed from the caller, whose array must stay alive and unchanged while fill runs.
    const juce::Array<var>* list;

    // Matches the plain function pointer that the table takes, with the struct itself as the
    // context. Gives the number of points written, or -1 to refuse. With room for all points, x
    // values of 0.2, 0.5 and 0.8 become 0, 0.5 and 1, and a y of 2 becomes 1.
    static int fill (void* context, Table::CurvePoint* stage, int capacity) noexcept
    {
        const auto& list = *static_cast<ArrayToStage*> (context)->list;
        // The valid elements are counted in a pass of their own. The refusal must come before the
        // first write to the stage, and the total later shows whether the last point was kept.
        int numValid = 0;

        for (const auto& element : list)
            if (element.isArray())
                ++numValid;

        if (numValid < 2 || capacity < 2)
            return -1;

        int n = 0;

        for (const auto& element : list)
        {
            if (n >= capacity)
                break;

            if (! element.isArray())
                continue;

            const auto limited = [&] (int i) { return juce::jlimit (0.0f, 1.0f, ApiHelpers::getFloatElement (element, i)); };
            stage[n++] = { limited (0), limited (1), limited (2) };
        }

        // At least two points were written by now, since both numValid and capacity are 2 or more.
        // The first and the last point are therefore different elements.
        stage[0].x = 0.0f;

        // Beyond the capacity the last element is not kept, nor its x.
        if (numValid <= capacity)
            stage[n - 1].x = 1.0f;

        return n;
    }
};
} // namespace

// Replaces all points. Values that are not an array are ignored, and the thread decides between
// two routes that apply the same limits: one writes into the table's own stage, the other collects
// an array first.
void ScriptTableData::setTablePointsFromArray (const juce::var& pointList)
{
    auto* t = getTable();
    auto* list = pointList.getArray();

    if (t == nullptr || list == nullptr)
        return;

    if (editsFromAudioThread())
    {
        // The source lives on the stack and only points at the script's array, so this route
        // builds no list of its own.
        ArrayToStage source { list };
        throwIfDropped (t->setPointsOnAudioThread (&ArrayToStage::fill, &source));
        return;
    }

    juce::Array<Table::CurvePoint> points;

    for (const auto& element : *list)
    {
        if (! element.isArray())
            continue;

        const auto limited = [&] (int i) { return juce::jlimit (0.0f, 1.0f, ApiHelpers::getFloatElement (element, i)); };
        points.add ({ limited (0), limited (1), limited (2) });
    }

    // Matches the refusal in ArrayToStage: a list with fewer than two usable points leaves the
    // table as it was.
    if (points.size() < 2)
        return;

    // The ends are pinned by position in the list, not by the size of x, so that the points span 0
    // to 1. Nothing is sorted here.
    points.getReference (0).x = 0.0f;
    points.getReference (points.size() - 1).x = 1.0f;
    t->setPoints (points);
}

juce::var ScriptTableData::getTablePointsAsArray() const
{
    auto* t = getTable();
    return t != nullptr ? t->getPointsAsArray() : var();
}

//==============================================================================
ScriptAudioFile::ScriptAudioFile (ProcessorWithScriptingContent* p, int dataIndex, ostrin::ExternalDataHolder* owner)
    : ScriptComplexDataReferenceBase (p, dataIndex, DataType::AudioFile, owner)
{
    using S = ScriptAudioFile;

    addFunction2 ("setRange", [] (var& r, ApiClass* o, var a, var b) { self<S> (o).setRange (toInt (a), toInt (b)); r = var::undefined(); });
    addFunction1 ("loadFile", [] (var& r, ApiClass* o, var f) { self<S> (o).loadFile (toText (f)); r = var::undefined(); });
    addFunction0 ("getContent", [] (var& r, ApiClass* o) { r = self<S> (o).getContent(); });
    addFunction0 ("update", [] (var& r, ApiClass* o) { self<S> (o).update(); r = var::undefined(); });
    addFunction0 ("getNumSamples", [] (var& r, ApiClass* o) { r = self<S> (o).getNumSamples(); });
    addFunction0 ("getSampleRate", [] (var& r, ApiClass* o) { r = self<S> (o).getSampleRate(); });
    addFunction0 ("getCurrentlyLoadedFile", [] (var& r, ApiClass* o) { r = self<S> (o).getCurrentlyLoadedFile(); });
    addFunction0 ("getCurrentlyDisplayedIndex", wrapGetCurrentlyDisplayedIndex);
    addFunction1 ("setDisplayCallback", wrapSetDisplayCallback);
    addFunction1 ("setContentCallback", wrapSetContentCallback);
    addFunction1 ("linkTo", wrapLinkTo);
}

ScriptAudioFile::~ScriptAudioFile() = default;

MultiChannelAudioBuffer* ScriptAudioFile::getBuffer() const noexcept
{
    return getData<MultiChannelAudioBuffer>();
}

// Narrows the audio file to a range of samples, with both bounds limited to the data that is
// there.
void ScriptAudioFile::setRange (int min, int max)
{
    auto* b = getBuffer();

    if (b == nullptr)
        return;

    // The sizes are copied under the read lock and the lock is released at once, so it is not held
    // during the calls below that change the buffer.
    int numChannels = 0, numSamples = 0;

    {
        const SpinReadWriteLock::ScopedRead sl (b->getDataLock());
        numChannels = b->getBuffer().getNumChannels();
        numSamples = b->getBuffer().getNumSamples();
    }

    if (numChannels == 0)
    {
        b->fromBase64String ({});
        return;
    }

    // The bounds come from the current data: a narrowed range widens again
    // only with a new load.
    const auto start = juce::jmax (min, 0);
    // With 1000 samples, -50 and 5000 become 0 and 1000. Equal bounds take the branch with the
    // empty text, and the larger of start and end is passed on so that a range never ends before
    // it starts.
    const auto end = juce::jmin (max, numSamples);

    if (start == end)
        b->fromBase64String ({});
    else
        b->setRange ({ start, juce::jmax (start, end) });
}

void ScriptAudioFile::loadFile (const juce::String& filePath)
{
    // Here an empty text is passed on, unlike in ScriptSliderPackData::fromBase64, so an argument
    // that is no string reaches the buffer as an empty one.
    if (auto* b = getBuffer())
        b->fromBase64String (filePath);
}

// Gives an array with one buffer per channel, or an empty array when there is no audio data.
juce::var ScriptAudioFile::getContent()
{
    juce::Array<var> channels;

    if (auto* b = getBuffer())
    {
        int numChannels = 0;

        {
            // Only the channel count is read under the lock. The data may change before the loop
            // asks for the channels, so void answers are left out and the array can be shorter
            // than the count.
            const SpinReadWriteLock::ScopedRead sl (b->getDataLock());
            numChannels = b->getBuffer().getNumChannels();
        }

        for (int c = 0; c < numChannels; ++c)
        {
            auto channel = b->getChannelBuffer (c, false);

            if (! channel.isVoid())
                channels.add (channel);
        }
    }

    return var (channels);
}

void ScriptAudioFile::update()
{
    // Changes no sample; it only makes the updater announce a content change to its listeners.
    if (auto* b = getBuffer())
        b->getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, -1);
}

int ScriptAudioFile::getNumSamples() const
{
    auto* b = getBuffer();

    if (b == nullptr)
        return 0;

    // Taken even for this single number, because the buffer may be exchanged on another thread
    // while its size is read.
    const SpinReadWriteLock::ScopedRead sl (b->getDataLock());
    return b->getBuffer().getNumSamples();
}

double ScriptAudioFile::getSampleRate() const
{
    auto* b = getBuffer();
    return b != nullptr ? b->getSampleRate() : 0.0;
}

juce::String ScriptAudioFile::getCurrentlyLoadedFile() const
{
    auto* b = getBuffer();
    return b != nullptr ? b->toBase64String() : juce::String();
}

//==============================================================================
ScriptRingBuffer::ScriptRingBuffer (ProcessorWithScriptingContent* p, int dataIndex, ostrin::ExternalDataHolder* owner)
    : ScriptComplexDataReferenceBase (p, dataIndex, DataType::DisplayBuffer, owner)
{
    using S = ScriptRingBuffer;

    // Display buffers register none of the shared wrappers, so scripts cannot set callbacks, read
    // the displayed index or link through this type.
    addFunction0 ("getReadBuffer", [] (var& r, ApiClass* o) { r = self<S> (o).getReadBuffer(); });
    addFunction3 ("createPath", [] (var& r, ApiClass* o, var a, var s, var v) { r = self<S> (o).createPath (a, s, v); });
    addFunction2 ("getResizedBuffer", [] (var& r, ApiClass* o, var n, var m) { r = self<S> (o).getResizedBuffer (toInt (n), toInt (m)); });
    addFunction1 ("setRingBufferProperties", [] (var& r, ApiClass* o, var d) { self<S> (o).setRingBufferProperties (d); r = var::undefined(); });
    addFunction1 ("copyReadBuffer", [] (var& r, ApiClass* o, var t) { self<S> (o).copyReadBuffer (t); r = var::undefined(); });
    addFunction1 ("setActive", [] (var& r, ApiClass* o, var b) { self<S> (o).setActive (toBool (b)); r = var::undefined(); });
}

ScriptRingBuffer::~ScriptRingBuffer() = default;

SimpleRingBuffer* ScriptRingBuffer::getRingBuffer() const noexcept
{
    return getData<SimpleRingBuffer>();
}

juce::var ScriptRingBuffer::getReadBuffer() const
{
    auto* rb = getRingBuffer();

    if (rb == nullptr)
        return {};

    // Only the first channel is given; copyReadBuffer reaches the others. An existing ring buffer
    // without storage gives a buffer of length 0, while a missing ring buffer gives void.
    const auto storage = rb->getReadBufferStorage();
    return storage.isEmpty() ? var (new VariantBuffer (0)) : storage.getFirst();
}

juce::var ScriptRingBuffer::createPath (const juce::var& dstArea, const juce::var& sourceRange, const juce::var& normalisedStartValue)
{
    // The var takes ownership at once, so each early return below hands the script a valid but
    // empty path and nothing leaks.
    auto* path = new PathObject (getScriptProcessor());
    var result (path);

    auto* rb = getRingBuffer();

    if (rb == nullptr)
        return result;

    const auto area = readRectangle (dstArea);
    const auto source = readRectangle (sourceRange);
    const auto startValue = toDouble (normalisedStartValue);

    // Held until the path is finished, so that a writer using this lock cannot change or resize
    // the read buffer while it is drawn.
    const juce::ScopedLock sl (rb->getWriterLock());
    const auto numSamples = rb->getReadBuffer().getNumSamples();

    // A start beyond the read buffer gives an empty path.
    const auto start = juce::jlimit (0, numSamples, (int) juce::jlimit (-2.0e9f, 2.0e9f, source[2]));
    // The path runs from the start sample to the end of the read buffer: with 1024 samples, a
    // start of 1000 covers 24 samples, and a start of 5000 is limited to 1024 and gives an empty
    // path. The start is limited to 2.0e9 either way while it is still a float, because converting
    // a float outside the int range is undefined.
    const auto end = juce::jmax (start, numSamples);

    if (start >= end)
        return result;

    // The value range is kept in order: -3 and 5 become -1 and 1, while 0.5 and 0.2 become 0.5 and
    // 0.5.
    const auto lower = juce::jmax (source[0], -1.0f);
    const auto upper = juce::jmax (juce::jmin (source[1], 1.0f), lower);

    // How the samples become a path is up to the property object; without one the path stays
    // empty.
    if (auto props = rb->getPropertyObject())
        path->getPath() = props->createPath ({ start, end }, { lower, upper }, { area[0], area[1], area[2], area[3] }, startValue);

    return result;
}

// Fills n values from numSamples values. Below a stride of 2 it picks single samples without
// interpolation: 4 samples to 8 have a stride of 0.5 and read the indices 0, 0, 1, 1, 2, 2, 3, 3.
// From 2 on, each value is the middle between the lowest and highest sample of its section. The
// caller must hold the writer lock if the source is the read buffer.
void ScriptRingBuffer::resample (const float* source, int numSamples, float* dest, int n) noexcept
{
    if (numSamples <= 0 || n <= 0)
        return;

    const auto stride = (float) numSamples / (float) n;
    auto position = 0.0f;

    for (int i = 0; i < n; ++i, position += stride)
    {
        // The position is a sum of rounded float steps, so it is limited to the last sample in
        // case it drifts past the end.
        const auto start = juce::jlimit (0, numSamples - 1, (int) position);
        float value;

        if (stride < 2.0f)
        {
            value = source[start];
        }
        else
        {
            // The section is cut at the end of the source but has at least one sample. For 1000
            // samples to 100 it covers 10 samples; a minimum of -0.2 and a maximum of 0.6 give
            // -0.2 + 0.8 * 0.5 = 0.2.
            const auto count = juce::jmax (1, juce::jmin (juce::roundToInt (stride), numSamples - start));
            const auto range = juce::FloatVectorOperations::findMinAndMax (source + start, count);
            value = range.getStart() + range.getLength() * 0.5f;
        }

        dest[i] = FloatSanitizers::sanitizeFloatNumber (value);
    }
}

juce::var ScriptRingBuffer::getResizedBuffer (int numDestSamples, int resampleMode) const
{
    juce::ignoreUnused (resampleMode);

    if (numDestSamples < 1)
        return var (new VariantBuffer (0));

    auto* rb = getRingBuffer();

    if (rb == nullptr)
        return var (new VariantBuffer (0));

    // Limits the allocation that a script can ask for with one call.
    const auto n = juce::jmin (numDestSamples, MaxResizedSamples);
    VariantBuffer::Ptr result;

    {
        const juce::ScopedLock sl (rb->getWriterLock());
        const auto& readBuffer = rb->getReadBuffer();
        const auto numSamples = readBuffer.getNumChannels() > 0 ? readBuffer.getNumSamples() : 0;

        // If the sizes are equal nothing is resampled, and the read buffer itself is returned
        // further down instead of a new one. A read buffer without channels counts as 0 samples,
        // so it always takes this branch, and the new buffer is returned as constructed.
        if (n != numSamples)
        {
            result = new VariantBuffer (n);

            if (numSamples > 0)
                resample (readBuffer.getReadPointer (0), numSamples, result->getWritePointer(), n);
        }
    }

    // Reached after the writer lock has been released, so getReadBuffer runs without it.
    return result != nullptr ? var (result.get()) : getReadBuffer();
}

void ScriptRingBuffer::setRingBufferProperties (const juce::var& propertyData)
{
    auto* rb = getRingBuffer();
    auto* object = propertyData.getDynamicObject();

    if (rb == nullptr || object == nullptr || propertyData.isArray())
        return;

    // A copy: a property may reach the script again.
    const auto properties = object->getProperties();

    for (const auto& p : properties)
        rb->setProperty (p.name, p.value);
}

// Copies the current contents into buffers that the script supplies, without creating new ones.
void ScriptRingBuffer::copyReadBuffer (const juce::var& targetBuffer) const
{
    auto* rb = getRingBuffer();

    if (rb == nullptr)
        return;

    // One lock covers all channels, so they come from the same state of the read buffer.
    const juce::ScopedLock sl (rb->getWriterLock());
    const auto& readBuffer = rb->getReadBuffer();
    const auto numSamples = readBuffer.getNumSamples();
    const auto numChannels = readBuffer.getNumChannels();

    // A target is written only if its length matches exactly. With 512 samples per channel, an
    // array of a 512 and a 256 sample buffer gets its first entry filled and the second left
    // alone.
    const auto copyChannel = [&] (const juce::var& target, int channel)
    {
        if (auto* b = VariantBuffer::getBuffer (target); b != nullptr && b->getNumSamples() == numSamples && numSamples > 0)
            juce::FloatVectorOperations::copy (b->getWritePointer(), readBuffer.getReadPointer (channel), numSamples);
    };

    // A single buffer receives the first channel. An array must have as many entries as there are
    // channels, otherwise none of them is written.
    if (VariantBuffer::isBuffer (targetBuffer))
    {
        if (numChannels > 0)
            copyChannel (targetBuffer, 0);
    }
    else if (auto* a = targetBuffer.getArray(); a != nullptr && a->size() == numChannels)
    {
        for (int c = 0; c < numChannels; ++c)
            copyChannel (a->getReference (c), c);
    }
}

void ScriptRingBuffer::setActive (bool shouldBeActive)
{
    if (auto* rb = getRingBuffer())
        rb->setActive (shouldBeActive);
}

//==============================================================================
ScriptSliderPackProcessor::ScriptSliderPackProcessor (ProcessorWithScriptingContent* p, ostrin::ExternalDataHolder* m)
    : ConstScriptingObject (p, 0),
      module (dynamic_cast<Processor*> (m))
{
    addFunction1 ("getSliderPack", [] (var& r, ApiClass* o, var i) { r = self<ScriptSliderPackProcessor> (o).getSliderPack (toInt (i)); });
}

ScriptSliderPackProcessor::~ScriptSliderPackProcessor() = default;

// Gives a new handle for a slider pack of the module, or undefined if the module is gone or holds
// no external data.
juce::var ScriptSliderPackProcessor::getSliderPack (int sliderPackIndex)
{
    if (! checkValidObject())
        return var::undefined();

    auto* holder = dynamic_cast<ProcessorWithExternalData*> (module.get());

    if (holder == nullptr)
        return var::undefined();

    // The module is passed as the owner, so the handle follows the module's data and not that of
    // the script's own processor. The index is not checked here; if no data is found for it, the
    // handle answers 0 sliders and ignores writes.
    return var (new ScriptSliderPackData (getScriptProcessor(), sliderPackIndex, holder));
}

//==============================================================================
ScriptDisplayBufferSource::ScriptDisplayBufferSource (ProcessorWithScriptingContent* p, ostrin::ExternalDataHolder* m)
    : ConstScriptingObject (p, 0),
      source (m)
{
    addFunction1 ("getDisplayBuffer", [] (var& r, ApiClass* o, var i) { r = self<ScriptDisplayBufferSource> (o).getDisplayBuffer (toInt (i)); });
}

ScriptDisplayBufferSource::~ScriptDisplayBufferSource() = default;

juce::var ScriptDisplayBufferSource::getDisplayBuffer (int index)
{
    auto* m = source.get();

    // The index is checked against the holder's present number of display buffers, so a wrong one
    // gives void instead of a handle without data.
    if (m == nullptr || index < 0 || index >= m->getNumDataObjects (ostrin::ExternalData::DataType::DisplayBuffer))
        return {};

    return var (new ScriptRingBuffer (getScriptProcessor(), index, m));
}

//==============================================================================
juce::var createComplexDataReference (ProcessorWithScriptingContent* p, ostrin::ExternalData::DataType type, int index,
                                      ostrin::ExternalDataHolder* owner)
{
    using T = ostrin::ExternalData::DataType;

    // Resolved before anything is made, so the data can be looked up first. The handles below
    // receive this holder and need not fall back to the processor themselves.
    auto* holder = ownerOrProcessor (p, owner);

    // The order matters: the holder must exist before it is asked, and filter data is refused
    // before the lookup. A slot without data gives void, so a handle made here had a data object
    // at the time of the check.
    if (holder == nullptr || type == T::Filter || holder->getComplexBaseType (type, index) == nullptr)
        return {};

    switch (type)
    {
        case T::Table: return var (new ScriptTableData (p, index, holder));
        case T::SliderPack: return var (new ScriptSliderPackData (p, index, holder));
        case T::AudioFile: return var (new ScriptAudioFile (p, index, holder));
        case T::DisplayBuffer: return var (new ScriptRingBuffer (p, index, holder));
        default: return {};
    }
}

} // namespace ScriptingObjects
} // namespace vantor
