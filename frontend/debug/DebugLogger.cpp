#if defined(__SANITIZE_THREAD__) && defined(__GNUC__) && ! defined(__clang__)
 // The fixed queues order their cells with acquire and release on each
 // cell's sequence; the thread sanitizer build of GCC warns about the
 // fences some of the standard library's atomics use.
 #pragma GCC diagnostic ignored "-Wtsan"
#endif

#include "frontend/debug/DebugLogger.h"

#include "core/files/FrontendHandler.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "core/tree/Processor.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/MainController.h"
#include "frontend/events/VantorEventBuffer.h"
#include "project/ProjectInfo.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "ui/infrastructure/DeviceTypeNames.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <thread>

namespace vantor
{

namespace
{

constexpr int numLocations = (int) DebugLogger::Location::numLocations;

// The times each location took, summed over every instance of the process,
// and the location that keeps the others quiet while it is over budget.
// Updated without a lock: the average need not be exact.
std::array<std::atomic<double>, numLocations> totalTimes {};
std::array<std::atomic<int>, numLocations> numMeasurements {};
std::atomic<int> currentWarningLocation { 0 };

// The default output of a double on a stream: general notation, six
// significant digits (44100, 512, 0.5, -1).
juce::String plainDouble (double value)
{
    std::ostringstream s;
    s.imbue (std::locale::classic());
    s << value;
    return juce::String (s.str());
}

// The value with exactly that many digits after the point, as many digits
// before it as it has (juce::String (double, decimals) writes into a buffer
// of 48 characters and cuts the digits of values from about 1e44 on).
juce::String fixedDouble (double value, int decimals)
{
    std::ostringstream s;
    s.imbue (std::locale::classic());
    s.setf (std::ios_base::fixed);
    s.precision (decimals);
    s << value;
    return juce::String (s.str());
}

// A share of the block time as a percentage that a float holds (a tiny
// block time can make the share larger than any float).
float toPercent (double share) noexcept
{
    constexpr auto largest = (double) std::numeric_limits<float>::max();
    return (float) juce::jlimit (-largest, largest, share * 100.0);
}

// What a queue holds now, oldest first.
template <typename Record>
juce::Array<Record> takeAll (FixedMultiProducerQueue<Record>& queue)
{
    juce::Array<Record> list;
    Record r;

    while (queue.pop (r))
        list.add (r);

    return list;
}

} // namespace

//==============================================================================
juce::String DebugLogger::getFailureTypeName (int type)
{
    static const char* const names[] = { "Empty", "SampleRateChange", "Assertion", "BufferSizeChange",
                                         "PerformanceWarning", "BurstLeft", "BurstRight", "ClickLeft",
                                         "ClickRight", "AudioThreadWasLocked", "Discontinuity",
                                         "PriorityInversion", "SampleLoadingError", "StreamingFailure",
                                         "SoftBypassFailure", "numFailureTypes" };

    static_assert (std::size (names) == (size_t) FailureType::numFailureTypes + 1);

    return juce::isPositiveAndBelow (type, (int) std::size (names)) ? juce::String (names[type])
                                                                     : juce::String ("Unknown failure");
}

juce::String DebugLogger::getLocationName (int location)
{
    static const char* const names[] = { "Empty",
                                         "MainRenderCallback",
                                         "SynthChainRendering",
                                         "SynthPreVoiceRendering",
                                         "SynthPostVoiceRenderingGainMod",
                                         "SynthPostVoiceRendering",
                                         "SynthRendering",
                                         "TimerCallback",
                                         "SynthVoiceRendering",
                                         "MultiMicSampleRendering",
                                         "SampleRendering",
                                         "SampleLoaderPreFillVoiceBufferRead",
                                         "SampleLoaderPreFillVoiceBufferWrite",
                                         "SampleLoaderPostFillVoiceBuffer",
                                         "SampleLoaderPostFillVoiceBufferWrapped",
                                         "SampleVoiceBufferFill",
                                         "SampleVoiceBufferFillPost",
                                         "SampleLoaderReadOperation",
                                         "MasterEffectRendering",
                                         "ConvolutionRendering",
                                         "VoiceEffectRendering",
                                         "ScriptFXRendering",
                                         "ScriptFXRenderingPost",
                                         "ModulatorChainVoiceRendering",
                                         "ModulatorChainTimeVariantRendering",
                                         "DspInstanceRendering",
                                         "DspInstanceRenderingPost",
                                         "NoteOnCallback",
                                         "NoteOffCallback",
                                         "ScriptMidiEventCallback",
                                         "SampleStart",
                                         "DeleteOneSample",
                                         "DeleteAllSamples",
                                         "AddOneSample",
                                         "AddMultipleSamples",
                                         "SampleMapLoading",
                                         "SampleMapLoadingFromFile",
                                         "SamplePreloadThread",
                                         "numLocations" };

    static_assert (std::size (names) == (size_t) Location::numLocations + 1);

    return juce::isPositiveAndBelow (location, (int) std::size (names)) ? juce::String (names[location])
                                                                         : juce::String ("Unknown Location");
}

double DebugLogger::getAllowedBlockFraction (int location) noexcept
{
    switch ((Location) location)
    {
        case Location::MainRenderCallback:                 return 0.7;
        case Location::SynthChainRendering:                return 0.5;
        case Location::SynthRendering:                     return 0.15;
        case Location::TimerCallback:                      return 0.04;
        case Location::SynthVoiceRendering:                return 0.2;
        case Location::MultiMicSampleRendering:            return 0.1;
        case Location::SampleRendering:                    return 0.1;
        case Location::MasterEffectRendering:              return 0.3;
        case Location::ConvolutionRendering:               return 0.1;
        case Location::VoiceEffectRendering:               return 0.1;
        case Location::ScriptFXRendering:                  return 0.15;
        case Location::ModulatorChainVoiceRendering:       return 0.05;
        case Location::ModulatorChainTimeVariantRendering: return 0.04;
        case Location::NoteOnCallback:                     return 0.05;
        case Location::ScriptMidiEventCallback:            return 0.04;
        case Location::SampleStart:                        return 0.02;
        default:                                           return 0.0;
    }
}

//==============================================================================
juce::String DebugLogger::Message::getTextForLogFile (int) const
{
    return {};
}

juce::String DebugLogger::Message::getTimeLine() const
{
    juce::String s;
    s << "- Time: **" << fixedDouble (time, 2) << "**  " << " / "
      << "CallbackIndex: **" << callbackIndex << "**  " << "\n";
    return s;
}

juce::String DebugLogger::Message::getLocationLine() const
{
    juce::String s;
    s << "- Location: `";

    if (auto* p = module.get())
        s << p->getId() << "::";

    if (locationDetail.isNotEmpty())
        s << locationDetail << "::";

    s << getLocationName (location) << "`  " << "\n";
    return s;
}

juce::String DebugLogger::StringMessage::getTextForLogFile (int) const
{
    juce::String s;
    s << text << "(CI: `" << callbackIndex << "`)  ";
    return s;
}

juce::String DebugLogger::Event::getTextForLogFile (int) const
{
    const auto type = event.getType();
    const auto number = event.getNumber();

    const auto firstValue = (type == VantorEvent::Type::NoteOn || type == VantorEvent::Type::NoteOff)
                                ? (number <= 127 ? juce::MidiMessage::getMidiNoteName (number, true, true, 3) : juce::String())
                                : juce::String (number);

    juce::String s;
    s << "**" << event.getTypeString() << "** CI: `" << callbackIndex
      << "` ID: `" << (int) event.getEventId()
      << "` TS: `" << event.getTimestamp() << "` "
      << "V1: `" << firstValue
      << "`, V2: `" << event.getValue()
      << "`, Ch: `" << event.getChannel() << "`  ";
    return s;
}

juce::String DebugLogger::ParameterChange::getTextForLogFile (int) const
{
    juce::String s;
    s << "**Parameter Change** " << "ID: `" << locationDetail << "` value: `" << value.toString() << "`  "
      << "CI: `" << callbackIndex << "`  ";
    return s;
}

juce::String DebugLogger::PerformanceWarning::getTextForLogFile (int) const
{
    juce::String s;
    s << "### PerformanceWarning" << "\n"
      << getTimeLine() << getLocationLine()
      << "- Voice Amount: **" << voiceAmount << "**  " << "\n"
      << "- Limit: `" << fixedDouble ((double) limit * 100.0, 1)
      << "%` Avg: `" << fixedDouble ((double) average, 2)
      << "%`, Peak: `" << fixedDouble ((double) peak, 1) << "%`  ";
    return s;
}

juce::String DebugLogger::AudioSettingChange::getTextForLogFile (int) const
{
    juce::String s;
    s << "### " << getFailureTypeName (changeType) << "\n" << getTimeLine();

    if (changeType == (int) FailureType::SampleRateChange || changeType == (int) FailureType::BufferSizeChange)
    {
        s << "- Old: **" << plainDouble (oldValue) << "**  " << "\n"
          << "- New: **" << plainDouble (newValue) << "**  " << "\n\n";
    }

    return s;
}

bool DebugLogger::Failure::hasStackTrace() const
{
    return failureType == (int) FailureType::PriorityInversion;
}

juce::String DebugLogger::Failure::getTextForLogFile (int listNumber) const
{
    if (failureType == (int) FailureType::Empty)
    {
        static const juce::String allOk ("All OK");
        return allOk;
    }

    juce::String s;

    if (listNumber == -1)
        s << "### " << getFailureTypeName (failureType) << "\n";
    else
        s << "### #" << listNumber << ": " << getFailureTypeName (failureType) << "\n";

    s << getTimeLine() << getLocationLine();

    // A value that is no number is shown too.
    if (! (value == 0.0))
        s << "- AdditionalInfo: **" << fixedDouble (value, 3) << "**  " << "\n";

    s << "\n";
    return s;
}

//==============================================================================
DebugLogger::ScopedPerformanceWarning::ScopedPerformanceWarning (Processor* m, Location l) noexcept
    : module (m),
      location ((int) l)
{
    if (currentWarningLocation.load (std::memory_order_relaxed) == location)
        currentWarningLocation.store (0, std::memory_order_relaxed);

    if (module == nullptr)
        return;

    if (auto* controller = module->getMainController())
    {
        auto& l2 = controller->getDebugLogger();

        if (l2.isLogging())
        {
            logger = &l2;
            startTime = juce::Time::getMillisecondCounterHiRes();
        }
    }
}

DebugLogger::ScopedPerformanceWarning::~ScopedPerformanceWarning()
{
    if (logger == nullptr || ! logger->isLogging() || ! juce::isPositiveAndBelow (location, numLocations))
        return;

    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - startTime;

    auto& total = totalTimes[(size_t) location];
    auto& count = numMeasurements[(size_t) location];
    total.store (total.load (std::memory_order_relaxed) + elapsed, std::memory_order_relaxed);
    count.store (count.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);

    if (currentWarningLocation.load (std::memory_order_relaxed) != 0)
        return;

    const auto sampleRate = module->getSampleRate();
    const auto blockSize = module->getLargestBlockSize();

    // A module that was never prepared, or prepared with a rate that is no
    // usable number, has no block time to measure against.
    if (! (sampleRate > 0.0) || blockSize <= 0)
        return;

    const auto blockMs = (double) blockSize * 1000.0 / sampleRate;

    if (! (blockMs > 0.0) || ! std::isfinite (blockMs))
        return;

    const auto allowed = logger->getWarningLevelFactor() * getAllowedBlockFraction (location);

    if (elapsed > allowed * blockMs)
    {
        currentWarningLocation.store (location, std::memory_order_relaxed);

        const auto n = juce::jmax (1, count.load (std::memory_order_relaxed));
        const auto average = (total.load (std::memory_order_relaxed) / n) / blockMs;

        logger->logPerformanceWarning (location, toPercent (elapsed / blockMs), toPercent (average), (float) allowed,
                                       module);
    }
}

DebugLogger::Location DebugLogger::ScopedPerformanceWarning::getCurrentWarningLocation() noexcept
{
    return (Location) currentWarningLocation.load (std::memory_order_relaxed);
}

void DebugLogger::ScopedPerformanceWarning::resetStatistics() noexcept
{
    for (auto& t : totalTimes)
        t.store (0.0, std::memory_order_relaxed);

    for (auto& c : numMeasurements)
        c.store (0, std::memory_order_relaxed);

    currentWarningLocation.store (0, std::memory_order_relaxed);
}

//==============================================================================
DebugLogger::DebugLogger (MainController* controller)
    : mc (controller)
{
}

DebugLogger::~DebugLogger()
{
    stopTimer();
}

bool DebugLogger::isLogging() const noexcept
{
    return enabled.load (std::memory_order_acquire) && errorCount.load (std::memory_order_acquire) < errorLimit;
}

juce::File DebugLogger::getLogFolder()
{
    auto folder = FrontendHandler::getEngineAppDataFolder().getChildFile ("Logs");

    if (! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

juce::File DebugLogger::getCurrentLogFile() const
{
    return logFile;
}

void DebugLogger::revealLogFolder()
{
    getLogFolder().revealToUser();
}

juce::String DebugLogger::getErrorSummary() const
{
    return "# Errors: " + juce::String (getErrorCount()) + ", Last Error Type: " + lastErrorType;
}

double DebugLogger::getWarningLevelFactor() const noexcept
{
    switch (warningLevel.load (std::memory_order_relaxed))
    {
        case 0:  return 3.0;
        case 1:  return 2.0;
        default: return 1.0;
    }
}

void DebugLogger::setWarningLevel (int newLevel)
{
    logMessage ("New Warning level selected: " + juce::String (newLevel));
    warningLevel.store (newLevel, std::memory_order_relaxed);
}

void DebugLogger::addListener (Listener* l)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (l != nullptr && ! listeners.contains (l))
        listeners.add (l);
}

void DebugLogger::removeListener (Listener* l)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.removeAllInstancesOf (l);
}

template <typename Function>
void DebugLogger::callListeners (Function f)
{
    // A listener may remove itself while it is told.
    const auto copy = listeners;

    for (auto& l : copy)
        if (auto* listener = l.get())
            f (*listener);
}

//==============================================================================
void DebugLogger::startLogging()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto folder = getLogFolder();
    auto file = folder.getChildFile ("Debuglog.txt");

    for (int number = 2; file.exists(); ++number)
        file = folder.getChildFile ("Debuglog(" + juce::String (number) + ").txt");

    logFile = file;
    logFile.getParentDirectory().createDirectory();

    callbackIndex.store (0, std::memory_order_relaxed);
    lastSampleRate.store (-1.0, std::memory_order_relaxed);
    lastBlockSize.store (-1, std::memory_order_relaxed);
    startTime.store (juce::Time::getMillisecondCounterHiRes(), std::memory_order_relaxed);

    // The gate opens last (the error count reopens a run at its limit), so
    // that a thread that finds the run recording also finds its start time,
    // the callbacks counted from 0 and the last rate and size at -1.
    errorCount.store (0, std::memory_order_release);
    enabled.store (true, std::memory_order_release);

    {
        juce::FileOutputStream out (logFile, 16384);

        if (out.openedOk())
            out << createHeader() << createSystemSummary();
    }

    startTimer (flushIntervalMs);
    callListeners ([] (Listener& l) { l.logStarted(); });
}

void DebugLogger::stopLogging()
{
    JUCE_ASSERT_MESSAGE_THREAD

    enabled.store (false, std::memory_order_relaxed);
    stopTimer();

    // Without a run the queue's bound holds again: texts that overflowed
    // join it, the oldest giving way.
    returnOverflowTexts();

    callListeners ([] (Listener& l) { l.logEnded(); });
}

void DebugLogger::toggleLogging()
{
    if (isLogging())
        stopLogging();
    else
        startLogging();
}

juce::String DebugLogger::createHeader() const
{
    juce::String s;
    s << "# Debug Log file" << "\n\n\n"
      << "Product: **" << ProjectInfo::getMakerName() << " - " << ProjectInfo::getProductName() << "**  " << "\n"
      << "Version: **" << ProjectInfo::getProductVersion() << "**  " << "\n"
      << "Time created: **" << juce::Time::getCurrentTime().formatted ("%d.%B %Y - %H:%M:%S") << "**  " << "\n\n";
    return s;
}

juce::String DebugLogger::createSystemSummary()
{
    using SS = juce::SystemStats;

    juce::String s;
    // The heading the file's readers look for.
    s << "## System specifi" "cation" << "\n\n";

    const auto line = [&s] (const char* label, const juce::String& value)
    {
        s << label << value << "**  " << "\n";
    };

    line ("Device: **", SS::getOperatingSystemName().upToFirstOccurrenceOf (" ", false, false)
                            + " (" + getDeviceName (getCurrentDeviceType()) + ")");
    line ("User name: **", SS::getLogonName());
    line ("CPU vendor: **", SS::getCpuVendor());
    line ("CPU cores: **", juce::String (SS::getNumCpus()));
    line ("CPU speed: **", juce::String (SS::getCpuSpeedInMegahertz()));
    line ("Memory size: **", juce::String (SS::getMemorySizeInMegabytes() + 1));
    line ("Page size: **", juce::String (SS::getPageSize()));
    line ("OS: **", SS::getOperatingSystemName() + (SS::isOperatingSystem64Bit() ? " 64bit" : " 32bit"));

    // The VST3 build writes no plug-in format line.

    const juce::PluginHostType host;
    line ("Host: **", host.getHostDescription());
    line ("Host Path: **", juce::PluginHostType::getHostPath());
    line ("Process bit architecture: **", sizeof (void*) == 8 ? "64 bit" : "32 bit");
    // Linux has no application sandbox.
    s << "Sandboxed: **" << " No" << "**  " << "\n\n";
    return s;
}

//==============================================================================
double DebugLogger::getCurrentTime() const noexcept
{
    return (juce::Time::getMillisecondCounterHiRes() - startTime.load (std::memory_order_relaxed)) * 0.001;
}

void DebugLogger::fillBase (Message& m, Processor* p, int location) noexcept
{
    m.messageIndex = nextMessageIndex();
    m.callbackIndex = callbackIndex.load (std::memory_order_relaxed);
    m.time = getCurrentTime();
    m.module = p;
    m.location = location;
}

template <typename Record>
void DebugLogger::push (FixedMultiProducerQueue<Record>& queue, const Record& r) noexcept
{
    if (! queue.push (r))
        numDropped.fetch_add (1, std::memory_order_relaxed);
}

bool DebugLogger::isCallerOnAudioThread() const noexcept
{
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;
    return guard != nullptr && guard->isAudioThread();
}

void DebugLogger::logMessage (const juce::String& text)
{
    StringMessage m;
    fillBase (m, nullptr, 0);
    m.text = text;

    const auto onAudioThread = isCallerOnAudioThread();

    if (! onAudioThread)
    {
        if (isEnabled())
        {
            // While a run is active a text of a thread that may wait is never
            // lost: one that finds the queue full, and every one after it
            // until the next flush (so that they keep their order), waits in
            // the overflow list.
            if (numOverflowTexts.load (std::memory_order_acquire) == 0 && pendingTexts.push (m))
                return;

            const juce::ScopedLock sl (overflowLock);
            overflowTexts.add (m);
            numOverflowTexts.store (overflowTexts.size(), std::memory_order_release);
            return;
        }

        // Texts that overflowed in a run that has ended since.
        if (numOverflowTexts.load (std::memory_order_acquire) != 0)
            returnOverflowTexts();
    }

    if (pendingTexts.push (m))
        return;

    // Full: the oldest text gives way, except on the audio thread, where
    // releasing it could free its characters.
    if (! onAudioThread)
        pushDroppingOldest (m);
    else
        numDropped.fetch_add (1, std::memory_order_relaxed);
}

void DebugLogger::pushDroppingOldest (const StringMessage& m)
{
    // The oldest text gives way only while the queue is full: a writer that
    // lost the freed cell to another writer finds it full again. A push can
    // also fail while the queue is not full, when the cell it needs is still
    // being emptied by a pop of another thread: the writer then lets that
    // thread go on and tries again, without taking out a further text (each
    // one it took would stay a gap). After a few tries the new text is
    // dropped.
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        if (pendingTexts.sizeApprox() >= pendingTexts.getCapacity())
        {
            StringMessage oldest;

            if (pendingTexts.pop (oldest))
                numDropped.fetch_add (1, std::memory_order_relaxed);
        }

        if (pendingTexts.push (m))
            return;

        std::this_thread::yield();
    }

    numDropped.fetch_add (1, std::memory_order_relaxed);
}

void DebugLogger::returnOverflowTexts()
{
    const juce::ScopedLock sl (overflowLock);

    for (const auto& t : overflowTexts)
        if (! pendingTexts.push (t))
            pushDroppingOldest (t);

    overflowTexts.clear();
    numOverflowTexts.store (0, std::memory_order_release);
}

void DebugLogger::checkAudioCallbackProperties (double sampleRate, int blockSize) noexcept
{
    if (! isLogging())
        return;

    callbackIndex.fetch_add (1, std::memory_order_relaxed);

    const auto lastRate = lastSampleRate.load (std::memory_order_relaxed);

    // A rate that is no number is one change, not one for every block.
    const auto sameRate = sampleRate == lastRate || (std::isnan (sampleRate) && std::isnan (lastRate));

    if (! sameRate)
    {
        logAudioSettingChange ((int) FailureType::SampleRateChange, lastRate, sampleRate);
        lastSampleRate.store (sampleRate, std::memory_order_relaxed);
    }

    const auto lastSize = lastBlockSize.load (std::memory_order_relaxed);

    if (blockSize != lastSize)
    {
        logAudioSettingChange ((int) FailureType::BufferSizeChange, (double) lastSize, (double) blockSize);
        lastBlockSize.store (blockSize, std::memory_order_relaxed);
    }
}

void DebugLogger::logAudioSettingChange (int changeType, double oldValue, double newValue) noexcept
{
    if (! isLogging())
        return;

    AudioSettingChange c;
    fillBase (c, nullptr, (int) Location::MainRenderCallback);
    c.changeType = changeType;
    c.oldValue = oldValue;
    c.newValue = newValue;
    push (pendingSettingChanges, c);
}

void DebugLogger::checkPriorityInversion (juce::CriticalSection& audioLock) noexcept
{
    if (! isLogging())
        return;

    if (audioLock.tryEnter())
    {
        audioLock.exit();
        return;
    }

    Failure f;
    fillBase (f, nullptr, (int) Location::MainRenderCallback);
    f.callbackIndex -= 1;
    f.failureType = (int) FailureType::PriorityInversion;

    // The trace pending now is the one of the message thread's audio-lock
    // call that may hold the lock; claimed, it outlives newer traces.
    f.stackTraceNumber = pendingStackTraceNumber.load (std::memory_order_acquire);

    if (f.stackTraceNumber != 0)
        claimedStackTraceNumber.store (f.stackTraceNumber, std::memory_order_release);

    push (pendingFailures, f);
}

void DebugLogger::logEvents (const VantorEventBuffer& events) noexcept
{
    if (! isLogging())
        return;

    const auto ci = callbackIndex.load (std::memory_order_relaxed);

    for (int i = 0; i < events.getNumUsed(); ++i)
    {
        const auto e = events.getEvent (i);

        if (e.getType() == VantorEvent::Type::Aftertouch)
            continue;

        Event r;
        r.messageIndex = nextMessageIndex();
        r.callbackIndex = ci;
        r.location = (int) Location::MainRenderCallback;
        r.event = e;
        push (pendingEvents, r);
    }
}

void DebugLogger::logParameterChange (Processor* processor, const juce::String& componentName, const juce::var& value)
{
    if (! isLogging() || componentName.isEmpty())
        return;

    auto* script = dynamic_cast<JavascriptMidiProcessor*> (processor);

    if (script == nullptr || ! script->isFrontInterface())
        return;

    ParameterChange c;
    fillBase (c, processor, 0);
    c.locationDetail = componentName;
    c.value = value;

    const juce::ScopedLock sl (parameterLock);

    for (auto& pending : pendingParameterChanges)
    {
        if (pending.locationDetail == componentName)
        {
            pending.callbackIndex = c.callbackIndex;
            pending.location = c.location;
            pending.time = c.time;
            pending.value = c.value;
            pending.module = c.module;
            return;
        }
    }

    pendingParameterChanges.add (c);
}

void DebugLogger::logPerformanceWarning (int location, float peak, float average, float limit, Processor* module) noexcept
{
    if (! isLogging())
        return;

    PerformanceWarning w;
    fillBase (w, module, location);
    w.peak = peak;
    w.average = average;
    w.limit = limit;

    // The tree is walked only under the audio lock, which keeps it as it is.
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;
    auto* root = mc != nullptr ? mc->getRootChain() : nullptr;

    if (guard != nullptr && root != nullptr && guard->isLockOwnedByCurrentThread (LockHelpers::Type::AudioLock))
        setVoiceAmount (root->getNumActiveVoices());

    w.voiceAmount = voiceAmount.load (std::memory_order_relaxed);

    push (pendingWarnings, w);
}

void DebugLogger::addFailure (const Failure& failure) noexcept
{
    if (isLogging())
        push (pendingFailures, failure);
}

void DebugLogger::addPerformanceWarning (const PerformanceWarning& warning) noexcept
{
    if (isLogging())
        push (pendingWarnings, warning);
}

void DebugLogger::checkAssertion (Processor* processor, int location, bool condition, double value) noexcept
{
    if (condition || ! isLogging())
        return;

    Failure f;
    fillBase (f, processor, location);
    f.failureType = (int) FailureType::Assertion;
    f.value = value;
    push (pendingFailures, f);
}

bool DebugLogger::checkAudioBuffer (Processor* processor, int location, bool isLeftChannel, const float* samples,
                                    int numSamples, const juce::String& id) noexcept
{
    if (! isLogging() || samples == nullptr || numSamples <= 0)
        return true;

    constexpr float bound = 32.0f;
    const auto range = juce::FloatVectorOperations::findMinAndMax (samples, numSamples);

    int count = 0;
    double value = 0.0;

    if (range.getEnd() > bound)
    {
        for (int i = 0; i < numSamples; ++i)
            count += samples[i] > bound ? 1 : 0;

        value = range.getEnd();
    }

    if (range.getStart() < -bound)
    {
        for (int i = 0; i < numSamples; ++i)
            count += samples[i] < -bound ? 1 : 0;

        value = range.getStart();
    }

    if (count == 0)
        return true;

    Failure f;
    fillBase (f, processor, location);
    f.locationDetail = id;
    f.value = value;

    if (isLeftChannel)
        f.failureType = (int) (count == 1 ? FailureType::ClickLeft : FailureType::BurstLeft);
    else
        f.failureType = (int) (count == 1 ? FailureType::ClickRight : FailureType::BurstRight);

    push (pendingFailures, f);
    return false;
}

DebugLogger* DebugLogger::getActiveLogger (Processor* module) noexcept
{
    auto* controller = module != nullptr ? module->getMainController() : nullptr;

    if (controller == nullptr)
        return nullptr;

    auto& logger = controller->getDebugLogger();
    return logger.isLogging() ? &logger : nullptr;
}

void DebugLogger::checkAudioBuffer (Processor* processor, int location, const juce::AudioSampleBuffer& buffer,
                                    int startSample, int numSamples) noexcept
{
    if (startSample < 0 || numSamples <= 0 || numSamples > buffer.getNumSamples() - startSample)
        return;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        checkAudioBuffer (processor, location, c % 2 == 0, buffer.getReadPointer (c, startSample), numSamples);
}

void DebugLogger::setPendingStackTrace (const juce::String& trace)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto number = pendingStackTraceNumber.load (std::memory_order_relaxed);

    // A failure found the trace about to be replaced: it stays for the next
    // flush (the first one kept, as only one is written per flush).
    if (number != 0 && keptStackTraceNumber == 0
        && claimedStackTraceNumber.load (std::memory_order_acquire) == number)
    {
        keptStackTrace = pendingStackTrace;
        keptStackTraceNumber = number;
    }

    pendingStackTrace = trace;
    pendingStackTraceNumber.store (number == std::numeric_limits<int>::max() ? 1 : number + 1,
                                   std::memory_order_release);
}

juce::String DebugLogger::findStackTrace (int number) const
{
    if (number == 0)
        return {};

    if (number == keptStackTraceNumber)
        return keptStackTrace;

    if (number == pendingStackTraceNumber.load (std::memory_order_relaxed))
        return pendingStackTrace;

    return {};
}

//==============================================================================
void DebugLogger::timerCallback()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto failures = takeAll (pendingFailures);
    auto texts = takeAll (pendingTexts);

    {
        // After the queue's: they overflowed it.
        const juce::ScopedLock sl (overflowLock);
        texts.addArray (overflowTexts);
        overflowTexts.clear();
        numOverflowTexts.store (0, std::memory_order_release);
    }
    const auto events = takeAll (pendingEvents);
    const auto warnings = takeAll (pendingWarnings);
    const auto settingChanges = takeAll (pendingSettingChanges);
    juce::Array<ParameterChange> parameterChanges;

    {
        const juce::ScopedLock sl (parameterLock);
        parameterChanges.swapWith (pendingParameterChanges);
    }

    messageIndex.store (0, std::memory_order_relaxed);

    const auto numTaken = failures.size() + texts.size() + events.size() + warnings.size()
                          + settingChanges.size() + parameterChanges.size();

    if (numTaken == 0)
        return;

    {
        juce::FileOutputStream out (logFile, 512);

        if (out.openedOk())
        {
            const auto writeAll = [&out] (const auto& list)
            {
                for (const auto& r : list)
                    out << r.getTextForLogFile (-1) << juce::newLine;
            };

            writeAll (warnings);
            writeAll (events);

            bool traceWritten = false;

            for (const auto& f : failures)
            {
                out << f.getTextForLogFile (-1) << juce::newLine;

                // The trace that the first failure wanting one found pending.
                if (f.hasStackTrace() && ! traceWritten)
                {
                    const auto trace = findStackTrace (f.stackTraceNumber);

                    if (trace.isNotEmpty())
                    {
                        out << "#### Stack back trace" << juce::newLine << juce::newLine << "```" << juce::newLine
                            << trace << "```" << juce::newLine << juce::newLine;
                        traceWritten = true;
                    }
                }
            }

            writeAll (texts);
            writeAll (settingChanges);
            writeAll (parameterChanges);
        }
    }

    // The traces the taken failures found are served: a kept one goes, and
    // a claim that no newer failure made again no longer keeps a trace.
    for (const auto& f : failures)
    {
        if (! f.hasStackTrace() || f.stackTraceNumber == 0)
            continue;

        if (f.stackTraceNumber == keptStackTraceNumber)
        {
            keptStackTrace = {};
            keptStackTraceNumber = 0;
        }

        auto claimed = f.stackTraceNumber;
        claimedStackTraceNumber.compare_exchange_strong (claimed, 0, std::memory_order_acq_rel);
    }

    const auto numErrors = failures.size() + warnings.size();

    if (numErrors > 0)
    {
        callListeners ([] (Listener& l) { l.errorDetected(); });
        errorCount.fetch_add (numErrors, std::memory_order_relaxed);
    }
}

} // namespace vantor
