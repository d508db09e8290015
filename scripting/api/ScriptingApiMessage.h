#pragma once

// Message: the global script object through which a script reads and changes
// the engine event that its processor is handling ("Message.getNoteNumber()"
// ...). Every script processor that handles events makes one and, before each
// callback that concerns an event, binds it to that event: writable
// (setCurrentEvent: the MIDI callbacks run on the audio thread) or read-only
// (setCurrentEventReadOnly: deferred MIDI callbacks, modulators). The
// processor unbinds it (clearCurrentEvent) when the callback returns, so no
// call ever reaches an event that is gone.
//
// Methods: 39, registered in a fixed order (getMethodList), and 11 integer
// constants ("PITCH_BEND_CC" 128, "AFTERTOUC_CC" 129, "Empty " 0 with its
// trailing blank, then the event types NoteOn 1 ... AllNotesOff 6,
// VolumeFade 10, PitchFade 11). Setters change the bound event in place;
// numbers are cut to the field's width (setNoteNumber caps at 127, setGain
// clamps to -100 ... 36, delayEvent clamps the timestamp to 0 ...
// 0x3FFFFFFF and keeps the ignored and artificial flags).
//
// Without the event a method needs (no event bound, as in onInit, or a
// setter while the event is read-only): the method reports an illegal call
// (its name with "()", callback "midi event"), answers undefined and touches
// nothing; isArtificial answers false, makeArtificial and
// makeArtificialOrLocal answer 0, store and sendToMidiOut do nothing.
// setNoteNumber on an event that is no note reports an illegal call and
// writes all the same; the poly-aftertouch setter on an event that is no
// aftertouch reports and writes nothing.
//
// Artificial events: makeArtificialEvent marks the event artificial; a
// note-on gets a fresh id from the main controller's event-id handler and is
// stored there (makeArtificial keeps the id of a note-on that is already
// artificial, makeArtificialOrLocal always gives a fresh one); a note-off
// pairs by note number with the note-on that this object last made
// artificial, taking it out of the handler's table (none waiting: the
// note-off is ignored, with id 0). Ignoring a note-off right after it was
// paired puts its note-on back.
//
// store copies the event into a message holder; no message-holder object
// exists yet, so every argument is ignored for now.
//
// Threads: no lock. Binding and every event method run on the thread that
// runs the processor's event callbacks (the audio thread for direct MIDI
// callbacks, the message thread for deferred ones); there they allocate
// nothing and lock nothing, apart from sendToMidiOut's writer side of the
// MIDI output lock (illegal-call texts are only composed while a test sink is
// installed). setAllNotesOffCallback builds a callback holder and belongs in
// onInit. rememberArtificialNoteOn: any thread. Construction on the
// compiling thread.

#include "frontend/events/VantorEvent.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "scripting/objects/WeakCallbackHolder.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace vantor
{

class MainController;

namespace ScriptingApi
{

class Message : public ScriptingObject,
                public ApiClass
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Message>;

    // owner may be null (then nothing reaches the event-id handler or the
    // MIDI output).
    explicit Message (ProcessorWithScriptingContent* owner);
    ~Message() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName() { return "Message"; }

    // Every method in registration order.
    static const juce::Array<MethodInfo>& getMethodList();

    //==========================================================================
    // Binding, on the thread that runs the callback.
    void setCurrentEvent (VantorEvent& e) noexcept;
    void setCurrentEventReadOnly (const VantorEvent& e) noexcept;
    void clearCurrentEvent() noexcept;

    const VantorEvent* getReadEvent() const noexcept { return readEvent; }

    // Binds the object to the event for one callback run and unbinds it on
    // every way out (writable, or read-only with the flag argument).
    struct ScopedBinding
    {
        ScopedBinding (Message& m, VantorEvent& e) noexcept : message (m) { message.setCurrentEvent (e); }
        ScopedBinding (Message& m, const VantorEvent& e, bool) noexcept : message (m) { message.setCurrentEventReadOnly (e); }
        ~ScopedBinding() { message.clearCurrentEvent(); }

        Message& message;

        JUCE_DECLARE_NON_COPYABLE (ScopedBinding)
    };
    VantorEvent* getWritableEvent() const noexcept { return writableEvent; }

    // Runs the all-notes-off function (when it and its engine still live).
    void onAllNotesOff();

    //==========================================================================
    // The operations that the built-in scripts call directly too.
    void ignoreEvent (bool shouldBeIgnored);
    int makeArtificialEvent (bool makeLocal);

    // The Synth object of the same module made an artificial note-on with
    // that id: a later artificial note-off of the note number pairs with it.
    // Any thread (the Synth calls it from onInit and deferred callbacks too,
    // while direct callbacks on the audio thread read the table).
    void rememberArtificialNoteOn (int noteNumber, std::uint16_t eventId) noexcept
    {
        if (noteNumber >= 0 && noteNumber < 128)
            noteOnIdsByNumber[noteNumber].store (eventId, std::memory_order_relaxed);
    }

    //==========================================================================
    // Script methods (results as scripts see them).
    void setNoteNumber (int newNoteNumber);
    void setVelocity (int newVelocity);
    void setControllerNumber (int newControllerNumber);
    void setControllerValue (int newControllerValue);
    void delayEvent (int samplesToDelay);
    void setChannel (int newChannel);
    void setGain (int gainInDecibels);
    void setTransposeAmount (int transposeValue);
    void setCoarseDetune (int semiToneDetune);
    void setFineDetune (int cents);
    void setStartOffset (int newStartOffset);
    void store (const juce::var& messageEventHolder) const;
    void setAllNotesOffCallback (const juce::var& onAllNotesOffCallback);
    juce::var getControllerNumber() const;
    juce::var getControllerValue() const;
    juce::var isProgramChange() const;
    juce::var getProgramChangeNumber() const;
    juce::var getNoteNumber() const;
    juce::var getVelocity() const;
    juce::var getEventId() const;
    juce::var getChannel() const;
    juce::var isMonophonicAfterTouch() const;
    juce::var getMonophonicAftertouchPressure() const;
    void setMonophonicAfterTouchPressure (int pressure);
    juce::var isPolyAftertouch() const;
    juce::var getPolyAfterTouchNoteNumber() const;
    juce::var getPolyAfterTouchPressureValue() const;
    void setPolyAfterTouchNoteNumberAndPressureValue (int noteNumber, int aftertouchAmount);
    juce::var getGain() const;
    juce::var getTransposeAmount() const;
    juce::var getCoarseDetune() const;
    juce::var getFineDetune() const;
    juce::var getTimestamp() const;
    juce::var getStartOffset() const;
    juce::var isArtificial() const;
    void sendToMidiOut();

private:
    MainController* getMainController() const noexcept;

    // The writable event, or null after reporting the illegal call.
    VantorEvent* writable (const char* callName) const;

    // The read event, or null after reporting the illegal call.
    const VantorEvent* readable (const char* callName) const;

    void report (const char* callName, const char* callbackName) const;

    WeakCallbackHolder allNotesOffCallback;

    VantorEvent* writableEvent = nullptr;
    const VantorEvent* readEvent = nullptr;

    // Per note number, the id of the note-on this object (or its Synth
    // object) last made artificial; written from several threads.
    std::atomic<std::uint16_t> noteOnIdsByNumber[128] {};
    VantorEvent lastPairedNoteOn;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Message)
    JUCE_DECLARE_NON_COPYABLE (Message)
};

} // namespace ScriptingApi
} // namespace vantor
