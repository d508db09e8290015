#pragma once

// DebugLogger: the diagnostic recorder of one plug-in instance; the main
// controller owns it and every module reaches it through the controller. It
// is off until the user starts a logging run. While a run is active the
// audio thread and the other threads hand it small records: free texts, the
// engine events of each block, changes of interface controls, failures found
// by the buffer, assertion and lock checks, sample-rate and block-size
// changes, and performance warnings when a section of the processing takes
// too large a share of the block. A 200 ms timer on the message thread
// writes the pending records as Markdown into the run's log file,
// "Debuglog.txt" in the log folder ("Logs" in the engine's application-data
// folder), or "Debuglog(2).txt" and so on when that exists.
//
// A run ends when the user stops it or when 200 failures and warnings were
// written; from then on only texts are recorded (the timer still writes
// them) until a new run starts with a new file.
//
// Handing over: every kind of record has its own fixed queue, made with the
// logger (failures, texts and performance warnings 256 each, events 2048,
// sample-rate and block-size changes 16); a record is copied into a cell
// without locking, allocating or waiting, and a record that finds its queue
// full is dropped. Texts are queued whether a run is active or not, so that
// a run starts with what was said before it. While a run is active a text
// of another thread than the audio thread that finds their queue full waits
// in an overflow list (under a lock) for the next flush, so the run loses
// none of them. Without a run, when the queue is full the oldest text gives
// way, so a session that never logs keeps at most 256 texts (texts that
// overflowed in a run join the queue that way when it ends). On the audio
// thread a text that finds the queue full is dropped: releasing the oldest
// could free its characters there. Parameter changes, which only the
// message thread records, wait in a list with one entry per control.
//
// The file is written only by startLogging and the timer, both on the
// message thread; a file that cannot be opened loses the records taken for
// it, and the logger reports nothing about itself.
//
// Threads: logMessage, the checks, the ready records, the audio-setting,
// event and performance records and the performance scope from any thread,
// the audio thread included (they never allocate, lock or wait there;
// logMessage's caller already owns the text); logParameterChange,
// setPendingStackTrace, the run control, the listeners, getCurrentLogFile,
// getErrorSummary and the timer on the message thread; the other getters
// from any thread. Construction and destruction on the message thread.

#include "frontend/events/VantorEvent.h"
#include "ui/infrastructure/lockfree/FixedMultiProducerQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>

namespace vantor
{

class MainController;
class Processor;
class VantorEventBuffer;

class DebugLogger : public juce::Timer
{
public:
    enum class FailureType : int
    {
        Empty = 0,
        SampleRateChange,
        Assertion,
        BufferSizeChange,
        PerformanceWarning,
        BurstLeft,
        BurstRight,
        ClickLeft,
        ClickRight,
        AudioThreadWasLocked,
        Discontinuity,
        PriorityInversion,
        SampleLoadingError,
        StreamingFailure,
        SoftBypassFailure,
        numFailureTypes
    };

    enum class Location : int
    {
        Empty = 0,
        MainRenderCallback,
        SynthChainRendering,
        SynthPreVoiceRendering,
        SynthPostVoiceRenderingGainMod,
        SynthPostVoiceRendering,
        SynthRendering,
        TimerCallback,
        SynthVoiceRendering,
        MultiMicSampleRendering,
        SampleRendering,
        SampleLoaderPreFillVoiceBufferRead,
        SampleLoaderPreFillVoiceBufferWrite,
        SampleLoaderPostFillVoiceBuffer,
        SampleLoaderPostFillVoiceBufferWrapped,
        SampleVoiceBufferFill,
        SampleVoiceBufferFillPost,
        SampleLoaderReadOperation,
        MasterEffectRendering,
        ConvolutionRendering,
        VoiceEffectRendering,
        ScriptFXRendering,
        ScriptFXRenderingPost,
        ModulatorChainVoiceRendering,
        ModulatorChainTimeVariantRendering,
        DspInstanceRendering,
        DspInstanceRenderingPost,
        NoteOnCallback,
        NoteOffCallback,
        ScriptMidiEventCallback,
        SampleStart,
        DeleteOneSample,
        DeleteAllSamples,
        AddOneSample,
        AddMultipleSamples,
        SampleMapLoading,
        SampleMapLoadingFromFile,
        SamplePreloadThread,
        numLocations
    };

    static constexpr int errorLimit = 200;
    static constexpr int flushIntervalMs = 200;

    static constexpr int numPendingFailures = 256;
    static constexpr int numPendingTexts = 256;
    static constexpr int numPendingWarnings = 256;
    static constexpr int numPendingEvents = 2048;
    static constexpr int numPendingSettingChanges = 16;

    // "Unknown failure" and "Unknown Location" for numbers outside the tables.
    static juce::String getFailureTypeName (int type);
    static juce::String getLocationName (int location);

    // The share of one block's duration a section at that location may take
    // before it warns (at the highest warning level); 0 where none is given.
    static double getAllowedBlockFraction (int location) noexcept;

    //==========================================================================
    // The records. Plain values: copying one shares its texts and module
    // reference (the reference stays weak) and copies everything else.
    struct Message
    {
        virtual ~Message() = default;

        // Only a PriorityInversion failure carries the stack back trace of
        // the message thread's last audio-lock call.
        virtual bool hasStackTrace() const { return false; }

        // The record's Markdown text. listNumber -1 (what the log file uses)
        // writes no number; only failures use it.
        virtual juce::String getTextForLogFile (int listNumber) const;

        // "- Time: **1.23**   / CallbackIndex: **5**  " and a line feed.
        juce::String getTimeLine() const;

        // "- Location: `" + module id + "::" (while it lives) + detail + "::"
        // (when there is one) + the location's name + "`  " and a line feed.
        juce::String getLocationLine() const;

        // Records created since the last flush (not written).
        int messageIndex = 0;
        int callbackIndex = 0;

        // Seconds since the run started.
        double time = 0.0;

        // The control's name of a parameter change, the caller's text of a
        // checked failure; mostly empty.
        juce::String locationDetail;
        juce::WeakReference<Processor> module;
        int location = 0;
    };

    struct StringMessage : public Message
    {
        juce::String getTextForLogFile (int listNumber) const override;

        juce::String text;
    };

    struct Event : public Message
    {
        juce::String getTextForLogFile (int listNumber) const override;

        VantorEvent event;
    };

    struct ParameterChange : public Message
    {
        juce::String getTextForLogFile (int listNumber) const override;

        juce::var value;
    };

    struct PerformanceWarning : public Message
    {
        juce::String getTextForLogFile (int listNumber) const override;

        // Voices playing when it was raised.
        int voiceAmount = 0;

        // Percent of the block's duration.
        float peak = 0.0f;
        float average = 0.0f;

        // The allowed share, a fraction (0.7 is 70 percent).
        float limit = 0.0f;
    };

    struct AudioSettingChange : public Message
    {
        juce::String getTextForLogFile (int listNumber) const override;

        // SampleRateChange or BufferSizeChange.
        int changeType = 0;
        double oldValue = 0.0;
        double newValue = 0.0;
    };

    struct Failure : public Message
    {
        bool hasStackTrace() const override;
        juce::String getTextForLogFile (int listNumber) const override;

        int failureType = 0;

        // The "additional info", 0 when there is none.
        double value = 0.0;

        // A PriorityInversion's number of the message thread's back trace
        // that was pending when it was found (0: none yet).
        int stackTraceNumber = 0;
    };

    //==========================================================================
    // Hears of runs and written failures on the message thread.
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void logStarted() {}
        virtual void logEnded() {}
        virtual void errorDetected() {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    //==========================================================================
    // Measures one section of the processing of a module: while a run is
    // active, a section that takes longer than its location's share of the
    // module's block (3, 2 or 1 times the share for warning level 0, 1 or
    // any other) records a performance warning with its peak and the
    // running average of the location. While one location is over budget,
    // warnings of all others keep quiet until a section of that location
    // starts again. The times per location and that location are shared by
    // every instance of the process. Without a run it costs two atomic
    // loads. The module must live until the scope ends.
    class ScopedPerformanceWarning
    {
    public:
        ScopedPerformanceWarning (Processor* module, Location location) noexcept;
        ~ScopedPerformanceWarning();

        // The location that silences the others now (Empty when none).
        static Location getCurrentWarningLocation() noexcept;

        // Forgets the shared times and the silencing location (tests).
        static void resetStatistics() noexcept;

    private:
        Processor* const module;
        DebugLogger* logger = nullptr;
        const int location;
        double startTime = 0.0;

        JUCE_DECLARE_NON_COPYABLE (ScopedPerformanceWarning)
    };

    //==========================================================================
    explicit DebugLogger (MainController* mc);
    ~DebugLogger() override;

    //==========================================================================
    // Runs (message thread).

    // A new file, counters back to 0 and the last rate and size to -1, the
    // header and the description of the machine written, the timer started, the
    // listeners told. Records that waited are written by the first flush.
    void startLogging();

    // Pending records stay for the next run.
    void stopLogging();

    // Stops an active run, otherwise starts one (also after the limit).
    void toggleLogging();

    // A run is active and fewer than 200 failures and warnings were written.
    // Any thread.
    bool isLogging() const noexcept;

    // Whether a run was started and not stopped (also past the limit).
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }

    juce::File getCurrentLogFile() const;

    // "Logs" in the engine's application-data folder, created when missing.
    static juce::File getLogFolder();

    // Shows the log folder in the system's file browser.
    void revealLogFolder();

    // "# Errors: " + error count + ", Last Error Type: " + the last type.
    juce::String getErrorSummary() const;

    // 3 for level 0, 2 for level 1, 1 for any other. Any thread.
    double getWarningLevelFactor() const noexcept;

    // Records "New Warning level selected: " + level, then takes it.
    void setWarningLevel (int newLevel);
    int getWarningLevel() const noexcept { return warningLevel.load (std::memory_order_relaxed); }

    // Failures and warnings written in this run.
    int getErrorCount() const noexcept { return errorCount.load (std::memory_order_relaxed); }
    int getCallbackIndex() const noexcept { return callbackIndex.load (std::memory_order_relaxed); }

    // A listener is added once; both on the message thread.
    void addListener (Listener* l);
    void removeListener (Listener* l);

    //==========================================================================
    // Recording. Everything but logMessage does nothing unless isLogging.

    // A text with the callback index and the time; also without a run.
    void logMessage (const juce::String& text);

    // Once per block on the audio thread: counts the callback and records a
    // change of the sample rate (SampleRateChange) or the block size
    // (BufferSizeChange) against the last block (-1 at a run's start).
    void checkAudioCallbackProperties (double sampleRate, int blockSize) noexcept;
    void logAudioSettingChange (int changeType, double oldValue, double newValue) noexcept;

    // Once per block on the audio thread (block processing asks for the
    // blocks that are to render, not for those the engine holds): tries the
    // lock without waiting; when another thread holds it, a
    // PriorityInversion failure is recorded.
    // The log adds the message thread's audio-lock back trace that was
    // pending when the failure was found, after the first such failure of
    // a flush.
    void checkPriorityInversion (juce::CriticalSection& audioLock) noexcept;

    // Every event of the block but aftertouch, in buffer order.
    void logEvents (const VantorEventBuffer& events) noexcept;

    // A change of the interface control with that name (empty: none) of the
    // interface script processor; other modules are ignored. A change of a
    // control whose earlier change waits updates that record. Message thread.
    void logParameterChange (Processor* processor, const juce::String& componentName, const juce::var& value);

    // A warning with the voices the instrument plays now: counted in the
    // tree when the caller holds the audio lock (its owner record says so),
    // else the number block processing noted last.
    void logPerformanceWarning (int location, float peak, float average, float limit, Processor* module) noexcept;

    // Block processing notes the root chain's voices while it holds the
    // audio lock, for warnings raised where the tree may change meanwhile
    // (the whole block's, ended after the lock is left). Any thread.
    void setVoiceAmount (int numVoices) noexcept { voiceAmount.store (numVoices, std::memory_order_relaxed); }

    // Ready records (their fields as given), only while isLogging.
    void addFailure (const Failure& failure) noexcept;
    void addPerformanceWarning (const PerformanceWarning& warning) noexcept;

    // An Assertion failure with the value when the condition is false.
    void checkAssertion (Processor* processor, int location, bool condition, double value) noexcept;

    // Looks for samples beyond +-32: one is a click (ClickLeft, ClickRight),
    // more a burst (BurstLeft, BurstRight); the value is the largest, or the
    // smallest when samples below -32 were found. True when nothing was
    // recorded.
    bool checkAudioBuffer (Processor* processor, int location, bool isLeftChannel, const float* samples, int numSamples,
                           const juce::String& id = {}) noexcept;

    // The logger of the module's controller while it records, else null.
    // Any thread.
    static DebugLogger* getActiveLogger (Processor* module) noexcept;

    // checkAudioBuffer on every channel of the buffer (even channels count
    // as left, odd ones as right).
    void checkAudioBuffer (Processor* processor, int location, const juce::AudioSampleBuffer& buffer, int startSample,
                           int numSamples) noexcept;

    // The back trace of the message thread's last audio-lock call while a
    // run is active (the main controller's getAudioLock). A trace that a
    // failure found pending is kept for the next flush even when newer ones
    // follow before it. Message thread.
    void setPendingStackTrace (const juce::String& trace);

    // What the bar shows; nothing sets it yet.
    juce::String getLastErrorType() const { return lastErrorType; }

    // Records dropped because their queue was full, since construction.
    int getNumDroppedRecords() const noexcept { return numDropped.load (std::memory_order_relaxed); }

    // Texts waiting for the next flush (a snapshot).
    int getNumPendingTexts() const noexcept
    {
        return (int) pendingTexts.sizeApprox() + numOverflowTexts.load (std::memory_order_relaxed);
    }

    // The flush: moves the pending records into the file. Message thread.
    void timerCallback() override;

private:
    int nextMessageIndex() noexcept { return messageIndex.fetch_add (1, std::memory_order_relaxed); }
    double getCurrentTime() const noexcept;
    void fillBase (Message& m, Processor* p, int location) noexcept;

    template <typename Record>
    void push (FixedMultiProducerQueue<Record>& queue, const Record& r) noexcept;

    // A text into the full queue, the oldest giving way (not the audio
    // thread); the overflow list back into the queue that way.
    void pushDroppingOldest (const StringMessage& m);
    void returnOverflowTexts();

    bool isCallerOnAudioThread() const noexcept;

    juce::String createHeader() const;
    juce::String findStackTrace (int number) const;
    static juce::String createSystemSummary();

    template <typename Function>
    void callListeners (Function f);

    MainController* const mc;

    std::atomic<bool> enabled { false };
    std::atomic<int> errorCount { 0 };
    std::atomic<int> callbackIndex { 0 };
    std::atomic<int> messageIndex { 0 };
    std::atomic<double> lastSampleRate { -1.0 };
    std::atomic<int> lastBlockSize { -1 };
    std::atomic<double> startTime { 0.0 };
    std::atomic<int> warningLevel { 2 };
    std::atomic<int> numDropped { 0 };
    std::atomic<int> voiceAmount { 0 };

    FixedMultiProducerQueue<Failure> pendingFailures { numPendingFailures };
    FixedMultiProducerQueue<StringMessage> pendingTexts { numPendingTexts };

    // Texts of threads other than the audio thread that found the queue
    // full while a run was active (and the ones after them until the next
    // flush); without a run they join the queue.
    juce::CriticalSection overflowLock;
    juce::Array<StringMessage> overflowTexts;
    std::atomic<int> numOverflowTexts { 0 };
    FixedMultiProducerQueue<PerformanceWarning> pendingWarnings { numPendingWarnings };
    FixedMultiProducerQueue<Event> pendingEvents { numPendingEvents };
    FixedMultiProducerQueue<AudioSettingChange> pendingSettingChanges { numPendingSettingChanges };

    // Message-thread records; the lock keeps a stray caller of another
    // thread safe (the audio thread never takes it).
    juce::CriticalSection parameterLock;
    juce::Array<ParameterChange> pendingParameterChanges;

    // The pending back trace and its number (counted from 1), the number the
    // last PriorityInversion found pending, and the trace kept for the next
    // flush because a failure found it (keptStackTraceNumber 0: none). The
    // audio thread reads and writes only the two atomic numbers; the texts
    // are the message thread's.
    juce::String pendingStackTrace;
    std::atomic<int> pendingStackTraceNumber { 0 };
    std::atomic<int> claimedStackTraceNumber { 0 };
    juce::String keptStackTrace;
    int keptStackTraceNumber = 0;

    juce::Array<juce::WeakReference<Listener>> listeners;
    juce::File logFile;
    juce::String lastErrorType;

    JUCE_DECLARE_NON_COPYABLE (DebugLogger)
};

} // namespace vantor
