#pragma once

// The script references to complex data objects (ui/data): "SliderPackData",
// "Table", "AudioFile" and "DisplayBuffer", and the two module handles that
// hand them out, "SliderPackProcessor" and "DisplayBufferSource".
//
// ScriptComplexDataReferenceBase: a reference names an owner (an
// ostrin::ExternalDataHolder: the calling script module when none is given,
// or any module of the tree), a kind and an index. It keeps the owner and the
// data object weakly: a reference whose object went (its owner deleted, its
// slot replaced) answers 0, "" or an empty value and its setters do nothing.
// As an event listener of the data object it forwards display-index events
// to its display callback and every other event (content change, content
// redirect) to its content callback, each a low-priority job of the script
// thread pool with the event's value as its one argument and the reference
// as this; with no callback the event is dropped. A value that is no script
// function given to a callback setter keeps the previous callback. linkTo
// (another reference of the same kind whose owner holds an object there)
// makes this reference's owner share the other's object
// (ExternalDataHolder::linkTo) and follows the shared object; anything else
// changes nothing. "DisplayBuffer" registers no callback setters, so its
// events are dropped.
//
// ScriptSliderPackData: 17 methods and the index operator (sp[i] reads and
// writes one slider; undoable through the data's undo manager after
// setAssignIsUndoable (true)). setAllValues takes a Buffer, an Array or one
// number (repeated for every slider), writes at most the slider count
// straight into the sliders (no heap call) and posts one asynchronous
// content change -1 (a pending redirect stays);
// setAllValuesWithUndo does the same as one undoable step.
// setUsePreallocatedLength preallocates the given length (limited to
// SliderPackData::MaxNumSliders; 0 or less returns to an owned buffer).
// getDataAsBuffer shares the values' memory (writes reach the sliders
// without an event). Text form: SliderPackData's.
//
// ScriptTableData: the points of a lookup table as [x, y, curve] arrays;
// getTableValueNormalised limits its input to 0 ... 1 (NaN reads as 0) and
// posts it as the display index. reset, addTablePoint, setTablePoint and
// setTablePointsFromArray (the points written into the table's stage) in a
// MIDI callback on the audio thread take the table's real-time path
// (ui/data/Table.h: no heap call, the lock only tried, events left pending);
// an edit that the table dropped (its queue full, its stage taken) ends the
// callback with an error. getTablePointsAsArray makes a new array of one
// array per point (at most Table::MaxPoints + 1 arrays): it allocates on
// any thread, so a note callback reads the curve with
// getTableValueNormalised.
//
// ScriptAudioFile: the audio-file slot; setRange narrows the current range
// within the current data (a narrowed range widens again only with a new
// load), equal bounds unload; getContent shares the channels' memory.
//
// ScriptRingBuffer: the display ring buffer's read buffer (shared by
// getReadBuffer), resized copies (midpoints of min/max blocks when shrinking
// by 2 or more), copies into script Buffers, paths through its property
// object, properties and the active flag.
//
// ScriptSliderPackProcessor and ScriptDisplayBufferSource hold a module
// weakly and make a new reference object per call; once the module went
// getSliderPack answers undefined and getDisplayBuffer an empty value.
//
// Threads: methods run on the thread that runs the script (script thread or
// the compiling thread; the data objects' own rules apply). A note callback
// on the audio thread may use the slider pack's setValue, getValue,
// setAllValues, getNumSliders and getCurrentlyDisplayedIndex and the table's
// getTableValueNormalised: they neither allocate nor wait. Events reach the
// listener on the thread that delivered them (the data's editing thread or
// the message thread's updater tick); the callbacks are copied under a small
// lock of the reference there and queued for the script thread, never run.

#include "scripting/objects/ScriptingBaseObjects.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "ui/data/ComplexDataUIBase.h"
#include "ui/data/ExternalData.h"

namespace vantor
{
class Processor;
class SliderPackData;
class Table;
class MultiChannelAudioBuffer;
class SimpleRingBuffer;

namespace ScriptingObjects
{

class ScriptComplexDataReferenceBase : public ConstScriptingObject,
                                       public ComplexDataUIUpdaterBase::EventListener
{
public:
    using DataType = ostrin::ExternalData::DataType;
    using EventType = ComplexDataUIUpdaterBase::EventType;

    // owner null: the script processor itself (when it holds complex data).
    ScriptComplexDataReferenceBase (ProcessorWithScriptingContent* p, int index, DataType type,
                                    ostrin::ExternalDataHolder* owner);
    ~ScriptComplexDataReferenceBase() override;

    bool objectDeleted() const override { return complexObject.get() == nullptr; }
    bool objectExists() const override { return complexObject.get() != nullptr; }

    void onComplexDataEvent (EventType type, juce::var value) override;

    // The last display value the data object posted; 0 without an object.
    double getCurrentlyDisplayedIndex() const;
    void setDisplayCallback (const juce::var& f) { setCallback (true, f); }
    void setContentCallback (const juce::var& f) { setCallback (false, f); }
    void linkTo (const juce::var& other);

    DataType getDataType() const noexcept { return type; }
    int getIndex() const noexcept { return index; }
    ComplexDataUIBase* getDataObject() const noexcept { return complexObject.get(); }
    ostrin::ExternalDataHolder* getHolder() const noexcept { return holder.get(); }

    // Whether a callback of that kind holds a function (for tests).
    bool hasCallback (bool display) const;

    // The debugger's popup: a new editor of the data object (its kind's
    // editor, ComplexDataUIBase::createEditor) of 600 x 300; none for a
    // table, without an object or for a kind without an editor. Message
    // thread.
    std::unique_ptr<juce::Component> createPopupComponent (const juce::MouseEvent& event, juce::Component* requestingComponent) override;

    static constexpr int popupWidth = 600;
    static constexpr int popupHeight = 300;

protected:
    template <class T>
    T* getData() const noexcept { return dynamic_cast<T*> (complexObject.get()); }

    // The wrappers of the four shared methods, registered by the derived
    // classes in their own order.
    static void wrapGetCurrentlyDisplayedIndex (juce::var& r, ApiClass* o);
    static void wrapSetDisplayCallback (juce::var& r, ApiClass* o, juce::var f);
    static void wrapSetContentCallback (juce::var& r, ApiClass* o, juce::var f);
    static void wrapLinkTo (juce::var& r, ApiClass* o, juce::var other);

private:
    void setCallback (bool display, const juce::var& f);
    void follow (ComplexDataUIBase* newObject);

    juce::WeakReference<ComplexDataUIBase> complexObject;

    juce::CriticalSection callbackLock;
    WeakCallbackHolder displayCallback;
    WeakCallbackHolder contentCallback;

    const DataType type;
    juce::WeakReference<ostrin::ExternalDataHolder> holder;
    const int index;

    JUCE_DECLARE_NON_COPYABLE (ScriptComplexDataReferenceBase)
};

//==============================================================================
class ScriptSliderPackData : public ScriptComplexDataReferenceBase,
                             public AssignableObject
{
public:
    ScriptSliderPackData (ProcessorWithScriptingContent* p, int index, ostrin::ExternalDataHolder* owner = nullptr);
    ~ScriptSliderPackData() override;

    juce::Identifier getObjectName() const override { return "SliderPackData"; }

    void assign (int index, juce::var newValue) override;
    juce::var getValueAt (int index) const override;
    int getIndexFor (const juce::var& subscript) const override;

    void setValue (int sliderIndex, float value);
    void setValueWithUndo (int sliderIndex, float value);
    void setNumSliders (int numSliders);
    double getValue (int index) const;
    int getNumSliders() const;
    void setRange (double minValue, double maxValue, double stepSize);
    void setUsePreallocatedLength (int length);
    void setAllValues (const juce::var& value);
    void setAllValuesWithUndo (const juce::var& value);
    juce::var getDataAsBuffer() const;
    void setAssignIsUndoable (bool shouldBeUndoable) noexcept { assignIsUndoable = shouldBeUndoable; }
    juce::String toBase64() const;
    void fromBase64 (const juce::String& b64);

    SliderPackData* getSliderPackData() const noexcept;

    // The values of a set-all argument: a Buffer's samples, an Array's
    // elements as numbers, or the value repeated count times.
    static juce::Array<float> collectValues (const juce::var& value, int count);

    // The set-all write into a pack: a Buffer's samples, an Array's elements
    // or the one number for every slider, at most the slider count, then the
    // pack's content change -1 with the notification (none for
    // dontSendNotification). No heap call.
    static void writeAllValues (SliderPackData& d, const juce::var& value, juce::NotificationType n);

private:
    bool assignIsUndoable = false;
};

//==============================================================================
class ScriptTableData : public ScriptComplexDataReferenceBase
{
public:
    ScriptTableData (ProcessorWithScriptingContent* p, int index, ostrin::ExternalDataHolder* owner = nullptr);
    ~ScriptTableData() override;

    juce::Identifier getObjectName() const override { return "Table"; }

    void reset();
    void addTablePoint (float x, float y);
    void setTablePoint (int pointIndex, float x, float y, float curve);
    double getTableValueNormalised (double normalisedInput);
    void setTablePointsFromArray (const juce::var& pointList);
    juce::var getTablePointsAsArray() const;

    Table* getTable() const noexcept;

private:
    // The point edits of a MIDI callback on the audio thread take the
    // table's real-time path (Table.h).
    bool editsFromAudioThread() const noexcept;
};

//==============================================================================
class ScriptAudioFile : public ScriptComplexDataReferenceBase
{
public:
    ScriptAudioFile (ProcessorWithScriptingContent* p, int index, ostrin::ExternalDataHolder* owner = nullptr);
    ~ScriptAudioFile() override;

    juce::Identifier getObjectName() const override { return "AudioFile"; }

    void setRange (int min, int max);
    void loadFile (const juce::String& filePath);
    juce::var getContent();
    void update();
    int getNumSamples() const;
    double getSampleRate() const;
    juce::String getCurrentlyLoadedFile() const;

    MultiChannelAudioBuffer* getBuffer() const noexcept;
};

//==============================================================================
class ScriptRingBuffer : public ScriptComplexDataReferenceBase
{
public:
    // The most values getResizedBuffer makes (a script's Buffer bound).
    static constexpr int MaxResizedSamples = 1 << 22;

    ScriptRingBuffer (ProcessorWithScriptingContent* p, int index, ostrin::ExternalDataHolder* owner = nullptr);
    ~ScriptRingBuffer() override;

    juce::Identifier getObjectName() const override { return "DisplayBuffer"; }

    juce::var getReadBuffer() const;
    juce::var createPath (const juce::var& dstArea, const juce::var& sourceRange, const juce::var& normalisedStartValue);
    juce::var getResizedBuffer (int numDestSamples, int resampleMode) const;
    void setRingBufferProperties (const juce::var& propertyData);
    void copyReadBuffer (const juce::var& targetBuffer) const;
    void setActive (bool shouldBeActive);

    SimpleRingBuffer* getRingBuffer() const noexcept;

    // n values of a channel of numSamples values: samples at the positions
    // of stride numSamples / n, or (stride 2 or more) the midpoints of the
    // minimum and maximum of each block of round (stride) samples.
    static void resample (const float* source, int numSamples, float* dest, int n) noexcept;
};

//==============================================================================
class ScriptSliderPackProcessor : public ConstScriptingObject
{
public:
    // module may be null (an empty reference).
    ScriptSliderPackProcessor (ProcessorWithScriptingContent* p, ostrin::ExternalDataHolder* module);
    ~ScriptSliderPackProcessor() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }

    static juce::Identifier getStaticObjectName()
    {
        static const juce::Identifier name ("SliderPackProcessor");
        return name;
    }
    bool objectDeleted() const override { return module.get() == nullptr; }
    bool objectExists() const override { return module.get() != nullptr; }

    // A new slider-pack reference on the module's pack at the index, or
    // undefined once the module went.
    juce::var getSliderPack (int sliderPackIndex);

private:
    juce::WeakReference<Processor> module;
};

//==============================================================================
class ScriptDisplayBufferSource : public ConstScriptingObject
{
public:
    // module may be null (an empty reference).
    ScriptDisplayBufferSource (ProcessorWithScriptingContent* p, ostrin::ExternalDataHolder* module);
    ~ScriptDisplayBufferSource() override;

    juce::Identifier getObjectName() const override { return "DisplayBufferSource"; }
    bool objectDeleted() const override { return source.get() == nullptr; }
    bool objectExists() const override { return source.get() != nullptr; }

    // A new display-buffer reference for an index below the module's count
    // of display buffers; an empty value otherwise and once the module went.
    juce::var getDisplayBuffer (int index);

private:
    juce::WeakReference<ostrin::ExternalDataHolder> source;
};

// The reference object of the kind (Table, SliderPack, AudioFile,
// DisplayBuffer) on the holder's object at the index; void for the filter
// kind, other kinds and a holder without such an object.
juce::var createComplexDataReference (ProcessorWithScriptingContent* p, ostrin::ExternalData::DataType type, int index,
                                      ostrin::ExternalDataHolder* owner);

} // namespace ScriptingObjects
} // namespace vantor
