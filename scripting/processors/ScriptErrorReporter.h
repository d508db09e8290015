#pragma once

// ScriptErrorReporter: the errors of a script module's callbacks that run
// on the audio thread (a script MIDI processor's direct callbacks, a script
// effect's processBlock), on their way to the console, where the errors of
// onInit go as well. The thread that ran the callback hands the located text
// over without a heap call and without a lock: the text is shared with the
// callback's result (a juce::String copy), put into the one waiting slot and
// flagged; the message thread writes it within 30 ms as an error line of the
// module (through a LockfreeAsyncUpdater, which a suspended plug-in does not
// hold). An error whose text is one of the last numRecent texts handed over
// is counted, not handed over again (two callbacks that fail in turn,
// onNoteOn and onNoteOff, show one line each), and so is one that finds the
// slot still waiting; the
// count reaches the console as one line after the error, "<n> more errors
// of the script's callbacks (not shown)", a second after the last line at
// the earliest (and before the next error shown). restart (a new
// compilation) lets the next error through whatever its text.
//
// Threads: report from one thread at a time (the thread that runs the
// module's callbacks: the audio thread, or the preparing one while audio
// rests); restart while no callback runs (a compilation holds audio
// suspended); construction, destruction and the delivery on the message
// thread.

#include "ui/infrastructure/lockfree/LockfreeAsyncUpdater.h"

#include <atomic>

namespace vantor
{

class Processor;

class ScriptErrorReporter : private LockfreeAsyncUpdater
{
public:
    // The console's lines go out as the module's (source) errors.
    explicit ScriptErrorReporter (Processor& source);
    ~ScriptErrorReporter() override;

    // A callback failed with this located text. Takes no lock and asks the
    // heap for nothing.
    void report (const juce::String& locatedText) noexcept;

    // The next error is shown whatever its text.
    void restart() noexcept;

    // Whether a text waits in the slot for the message thread.
    bool isTextWaiting() const noexcept { return slotFull.load (std::memory_order_acquire); }

    // The line of a count of errors not shown.
    static juce::String describeNotShown (juce::uint32 count);

private:
    void handleAsyncUpdate() override;

    // The count of errors not shown, when there is one, as a line.
    void writeNotShown();
    void write (const juce::String& line);

    Processor& source;

    // The hand-over: the reporting thread fills the slot while it is not
    // full and then sets full; the message thread moves the text out and
    // clears it.
    juce::String slot;
    std::atomic<bool> slotFull { false };

    // The reporting thread's own: the texts handed over last (their
    // hashes, so that no text is kept there and none is freed there), the
    // oldest replaced first.
    static constexpr int numRecent = 8;
    juce::int64 recentHashes[numRecent] {};
    int numRecentUsed = 0;
    int nextRecent = 0;

    bool wasHandedOver (juce::int64 hash) const noexcept;

    std::atomic<juce::uint32> notShown { 0 };

    // The message thread's: errors counted but not written yet, and when
    // the last line went out.
    juce::uint32 pendingNotShown = 0;
    juce::uint32 lastLineTime = 0;

    JUCE_DECLARE_NON_COPYABLE (ScriptErrorReporter)
};

} // namespace vantor
