// The debug logger: the texts of its records, the logging runs and their
// files, the recording operations and checks, the performance scope, and
// the hand-over from several threads.

#include "frontend/debug/DebugLogger.h"

#include "core/files/FrontendHandler.h"
#include "frontend/controller/CodeHandler.h"
#include "frontend/events/VantorEventBuffer.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace vantor
{
namespace
{

using FailureType = DebugLogger::FailureType;
using Location = DebugLogger::Location;

int countOf (const juce::String& text, const juce::String& part)
{
    int n = 0;

    for (auto i = text.indexOf (part); i >= 0; i = text.indexOf (i + part.length(), part))
        ++n;

    return n;
}

DebugLogger::Failure makeFailure (FailureType type, double value = 0.0, int location = 1)
{
    DebugLogger::Failure f;
    f.failureType = (int) type;
    f.value = value;
    f.location = location;
    f.time = 1.234;
    f.callbackIndex = 5;
    return f;
}

//==============================================================================
// The texts of the records, case by case.
TEST (DebugLoggerRecords, TextsOfEveryKind)
{
    struct Case
    {
        const char* what;
        juce::String text;
        juce::String expected;
    };

    DebugLogger::StringMessage message;
    message.text = "Hello";
    message.callbackIndex = 3;

    DebugLogger::Event note;
    note.callbackIndex = 4;
    note.event = VantorEvent (VantorEvent::Type::NoteOn, 60, 100, 1);
    note.event.setEventId (7);
    note.event.setTimestamp (16);

    DebugLogger::Event controller;
    controller.event = VantorEvent (VantorEvent::Type::Controller, 74, 10, 2);

    // The timestamp word keeps 30 bits; the text shows the 28 that make the
    // timestamp.
    DebugLogger::Event late;
    late.event = VantorEvent (VantorEvent::Type::NoteOff, 66, 0, 1);
    late.event.setTimestamp ((int) VantorEvent::maxStoredTimestamp);

    DebugLogger::ParameterChange change;
    change.locationDetail = "Knob";
    change.value = 0.5;
    change.callbackIndex = 2;

    DebugLogger::AudioSettingChange rate;
    rate.changeType = (int) FailureType::SampleRateChange;
    rate.oldValue = 44100.0;
    rate.newValue = 48000.0;
    rate.time = 0.5;

    auto size = rate;
    size.changeType = (int) FailureType::BufferSizeChange;
    size.oldValue = -1.0;
    size.newValue = 512.0;

    auto other = rate;
    other.changeType = (int) FailureType::Assertion;

    DebugLogger::PerformanceWarning warning;
    warning.limit = 0.7f;
    warning.average = 12.346f;
    warning.peak = 80.26f;
    warning.voiceAmount = 3;
    warning.location = (int) Location::SynthRendering;
    warning.time = 2.0;
    warning.callbackIndex = 9;

    auto okWithFields = makeFailure (FailureType::Empty, 3.0, 6);
    okWithFields.locationDetail = "something";

    const Case cases[] = {
        { "text", message.getTextForLogFile (-1), "Hello(CI: `3`)  " },
        { "note-on", note.getTextForLogFile (-1), "**NoteOn** CI: `4` ID: `7` TS: `16` V1: `C3`, V2: `100`, Ch: `1`  " },
        { "controller", controller.getTextForLogFile (-1), "**Controller** CI: `0` ID: `0` TS: `0` V1: `74`, V2: `10`, Ch: `2`  " },
        { "28-bit timestamp", late.getTextForLogFile (-1), "**NoteOff** CI: `0` ID: `0` TS: `268435455` V1: `F#3`, V2: `0`, Ch: `1`  " },
        { "parameter change", change.getTextForLogFile (-1), "**Parameter Change** ID: `Knob` value: `0.5`  CI: `2`  " },
        { "sample rate", rate.getTextForLogFile (-1),
          "### SampleRateChange\n- Time: **0.50**   / CallbackIndex: **0**  \n- Old: **44100**  \n- New: **48000**  \n\n" },
        { "block size", size.getTextForLogFile (-1),
          "### BufferSizeChange\n- Time: **0.50**   / CallbackIndex: **0**  \n- Old: **-1**  \n- New: **512**  \n\n" },
        { "other setting", other.getTextForLogFile (-1), "### Assertion\n- Time: **0.50**   / CallbackIndex: **0**  \n" },
        { "performance warning", warning.getTextForLogFile (-1),
          "### PerformanceWarning\n- Time: **2.00**   / CallbackIndex: **9**  \n- Location: `SynthRendering`  \n"
          "- Voice Amount: **3**  \n- Limit: `70.0%` Avg: `12.35%`, Peak: `80.3%`  " },
        { "empty failure", okWithFields.getTextForLogFile (-1), "All OK" },
        { "empty failure with a number", okWithFields.getTextForLogFile (3), "All OK" },
        { "failure", makeFailure (FailureType::BurstLeft).getTextForLogFile (-1),
          "### BurstLeft\n- Time: **1.23**   / CallbackIndex: **5**  \n- Location: `MainRenderCallback`  \n\n" },
        { "numbered failure", makeFailure (FailureType::BurstLeft).getTextForLogFile (3),
          "### #3: BurstLeft\n- Time: **1.23**   / CallbackIndex: **5**  \n- Location: `MainRenderCallback`  \n\n" },
        { "failure with a value", makeFailure (FailureType::ClickRight, 0.5).getTextForLogFile (-1),
          "### ClickRight\n- Time: **1.23**   / CallbackIndex: **5**  \n- Location: `MainRenderCallback`  \n"
          "- AdditionalInfo: **0.500**  \n\n" },
        { "failure of an unknown type", makeFailure ((FailureType) 99).getTextForLogFile (-1),
          "### Unknown failure\n- Time: **1.23**   / CallbackIndex: **5**  \n- Location: `MainRenderCallback`  \n\n" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.text, c.expected) << c.what;

    // A value that is no number is not 0.
    const auto nan = makeFailure (FailureType::Assertion, std::numeric_limits<double>::quiet_NaN()).getTextForLogFile (-1);
    EXPECT_TRUE (nan.contains ("- AdditionalInfo: **")) << nan;

    EXPECT_FALSE (makeFailure (FailureType::Assertion).getTextForLogFile (-1).contains ("AdditionalInfo"));
    EXPECT_TRUE (makeFailure (FailureType::PriorityInversion).hasStackTrace());
    EXPECT_FALSE (makeFailure (FailureType::Assertion).hasStackTrace());
    EXPECT_FALSE (message.hasStackTrace());
}

// Figures far beyond what a host or a check normally gives are written with
// all their digits, not cut after the first 48 characters.
TEST (DebugLoggerRecords, HugeFiguresAreWrittenInFull)
{
    const auto huge = std::ldexp (1.0, 200);

    auto failure = makeFailure (FailureType::Assertion, huge);
    failure.time = -std::ldexp (1.0, 170);

    auto largest = makeFailure (FailureType::Assertion, -std::numeric_limits<double>::max());

    DebugLogger::PerformanceWarning warning;
    warning.peak = std::numeric_limits<float>::max();
    warning.average = -std::numeric_limits<float>::max();

    const struct
    {
        const char* what;
        juce::String text;
        juce::String expected;
    } cases[] = {
        { "value", failure.getTextForLogFile (-1),
          "- AdditionalInfo: **1606938044258990275541962092341162602522202993782792835301376.000**  \n" },
        { "time", failure.getTextForLogFile (-1),
          "- Time: **-1496577676626844588240573268701473812127674924007424.00**   / CallbackIndex: **5**  \n" },
        { "peak", warning.getTextForLogFile (-1), "Peak: `340282346638528859811704183484516925440.0%`" },
        { "average", warning.getTextForLogFile (-1), "Avg: `-340282346638528859811704183484516925440.00%`" },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (c.text.contains (c.expected)) << c.what << ": " << c.text;

    // The largest double: 309 digits before the point.
    const auto text = largest.getTextForLogFile (-1);
    const auto digits = text.fromFirstOccurrenceOf ("- AdditionalInfo: **-", false, false).upToFirstOccurrenceOf (".", false, false);
    EXPECT_EQ (digits.length(), 309) << text;
    EXPECT_TRUE (digits.containsOnly ("0123456789")) << text;
    EXPECT_TRUE (text.contains (digits + ".000**  \n\n")) << text;
}

// The location line names the module while it lives and the detail when
// there is one; a deleted module drops out.
TEST (DebugLoggerRecords, TheLocationLineFollowsTheModule)
{
    test::TestMainController mc;
    auto module = std::make_unique<test::TestModule> (&mc, "Gain");

    DebugLogger::Failure f;
    f.location = (int) Location::MasterEffectRendering;
    EXPECT_EQ (f.getLocationLine(), "- Location: `MasterEffectRendering`  \n");

    f.module = module.get();
    f.locationDetail = "Left";
    EXPECT_EQ (f.getLocationLine(), "- Location: `Gain::Left::MasterEffectRendering`  \n");

    // A copy shares the module reference, which stays weak.
    const auto copy = f;
    module.reset();
    EXPECT_EQ (copy.getLocationLine(), "- Location: `Left::MasterEffectRendering`  \n");

    f.location = 38;
    f.locationDetail = {};
    EXPECT_EQ (f.getLocationLine(), "- Location: `numLocations`  \n");
    f.location = 39;
    EXPECT_EQ (f.getLocationLine(), "- Location: `Unknown Location`  \n");
}

TEST (DebugLoggerRecords, NamesAndShares)
{
    EXPECT_EQ (DebugLogger::getFailureTypeName (0), "Empty");
    EXPECT_EQ (DebugLogger::getFailureTypeName (11), "PriorityInversion");
    EXPECT_EQ (DebugLogger::getFailureTypeName (15), "numFailureTypes");
    EXPECT_EQ (DebugLogger::getFailureTypeName (16), "Unknown failure");
    EXPECT_EQ (DebugLogger::getFailureTypeName (-1), "Unknown failure");
    EXPECT_EQ (DebugLogger::getLocationName (29), "ScriptMidiEventCallback");
    EXPECT_EQ (DebugLogger::getLocationName (-1), "Unknown Location");

    const std::pair<Location, double> shares[] = {
        { Location::MainRenderCallback, 0.7 }, { Location::SynthChainRendering, 0.5 },
        { Location::SynthRendering, 0.15 },    { Location::TimerCallback, 0.04 },
        { Location::SynthVoiceRendering, 0.2 }, { Location::MasterEffectRendering, 0.3 },
        { Location::VoiceEffectRendering, 0.1 }, { Location::NoteOnCallback, 0.05 },
        { Location::SampleStart, 0.02 },       { Location::SynthPreVoiceRendering, 0.0 },
        { Location::numLocations, 0.0 }
    };

    for (const auto& [location, share] : shares)
        EXPECT_EQ (DebugLogger::getAllowedBlockFraction ((int) location), share) << (int) location;
}

//==============================================================================
// A controller whose logger writes into the test home's log folder, which
// each test starts empty.
class DebugLoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DebugLogger::getLogFolder().deleteRecursively();
        DebugLogger::ScopedPerformanceWarning::resetStatistics();
    }

    void TearDown() override
    {
        logger.stopLogging();
        DebugLogger::ScopedPerformanceWarning::resetStatistics();
    }

    // One flush, then the file as it is.
    juce::String flushAndRead()
    {
        logger.timerCallback();
        return logger.getCurrentLogFile().loadFileAsString();
    }

    struct Listener : public DebugLogger::Listener
    {
        void logStarted() override { ++started; }
        void logEnded() override { ++ended; }
        void errorDetected() override { ++errors; }

        int started = 0, ended = 0, errors = 0;
    };

    test::TreeTestController mc;
    DebugLogger& logger = mc.getDebugLogger();
};

// The files of two runs, the header and the description of the machine, and a
// text logged before the run written after them.
TEST_F (DebugLoggerTest, ARunWritesItsHeaderAndTheTextsThatWaited)
{
    const auto folder = FrontendHandler::getEngineAppDataFolder().getChildFile ("Logs");
    EXPECT_TRUE (folder.isAChildOf (test::testHome()));
    EXPECT_EQ (DebugLogger::getLogFolder(), folder);

    logger.logMessage ("Said before the run");
    EXPECT_FALSE (logger.isLogging());

    logger.startLogging();
    EXPECT_TRUE (logger.isLogging());
    EXPECT_TRUE (logger.isTimerRunning());
    EXPECT_EQ (logger.getCurrentLogFile(), folder.getChildFile ("Debuglog.txt"));
    EXPECT_EQ (logger.getCurrentLogFile().getFullPathName().fromFirstOccurrenceOf ("/Vantor/", true, false), "/Vantor/Logs/Debuglog.txt");

    const auto text = flushAndRead();

    EXPECT_TRUE (text.startsWith ("# Debug Log file\n\n\n"
                                  "Product: **VelmoraSounds - Corvane**  \n"
                                  "Version: **1.0.1**  \n"
                                  "Time created: **")) << text;

    const juce::String heading ("**  \n\n## System specifi" "cation\n\n");
    ASSERT_TRUE (text.contains (heading)) << text;
    const auto machine = "\n" + text.fromFirstOccurrenceOf (heading, false, false);

    const char* labels[] = { "Device: **", "User name: **", "CPU vendor: **", "CPU cores: **", "CPU speed: **",
                             "Memory size: **", "Page size: **", "OS: **", "Host: **", "Host Path: **",
                             "Process bit architecture: **", "Sandboxed: **" };
    int previous = -1;

    for (auto* label : labels)
    {
        const auto at = machine.indexOf (juce::String ("\n") + label);
        EXPECT_GT (at, previous) << label;
        previous = at;
    }

    EXPECT_TRUE (machine.startsWith ("\nDevice: **Linux (Desktop)**  \n"));
    EXPECT_TRUE (machine.contains ("\nCPU cores: **" + juce::String (juce::SystemStats::getNumCpus()) + "**  \n"));
    EXPECT_TRUE (machine.contains ("\nProcess bit architecture: **64 bit**  \n"));
    EXPECT_FALSE (machine.contains ("Plugin Format"));

    const auto afterHeader = machine.fromFirstOccurrenceOf ("Sandboxed: ** No**  \n\n", false, false);
    EXPECT_TRUE (afterHeader.startsWith ("Said before the run(CI: `0`)  \r\n")) << text;

    // A second run takes the next free name; the first file stays.
    logger.stopLogging();
    EXPECT_FALSE (logger.isTimerRunning());
    logger.startLogging();
    EXPECT_EQ (logger.getCurrentLogFile(), folder.getChildFile ("Debuglog(2).txt"));
    logger.toggleLogging();
    logger.toggleLogging();
    EXPECT_EQ (logger.getCurrentLogFile(), folder.getChildFile ("Debuglog(3).txt"));
    EXPECT_EQ (folder.getChildFile ("Debuglog.txt").loadFileAsString(), text);
}

// A flush that took nothing leaves the file alone; records wait over a
// stop for the next run.
TEST_F (DebugLoggerTest, RecordsWaitForTheNextRun)
{
    logger.startLogging();
    const auto header = flushAndRead();

    EXPECT_EQ (flushAndRead(), header);

    logger.checkAssertion (nullptr, 1, false, 2.0);
    logger.stopLogging();

    const auto first = logger.getCurrentLogFile();
    EXPECT_EQ (first.loadFileAsString(), header);

    logger.startLogging();
    EXPECT_TRUE (flushAndRead().contains ("### Assertion\n"));
    EXPECT_FALSE (first.loadFileAsString().contains ("Assertion"));
}

// Without a run the texts are kept, at most the queue's 256, the oldest
// giving way; a run starts with the newest.
TEST_F (DebugLoggerTest, WithoutARunOnlyTheNewestTextsAreKept)
{
    const auto droppedBefore = logger.getNumDroppedRecords();

    for (int i = 0; i < 1000; ++i)
        logger.logMessage ("Text " + juce::String (i) + ".");

    EXPECT_EQ (logger.getNumPendingTexts(), DebugLogger::numPendingTexts);
    EXPECT_EQ (logger.getNumDroppedRecords() - droppedBefore, 1000 - DebugLogger::numPendingTexts);

    logger.startLogging();
    const auto text = flushAndRead();

    EXPECT_FALSE (text.contains ("Text 743."));

    for (int i = 1000 - DebugLogger::numPendingTexts; i < 1000; ++i)
        ASSERT_TRUE (text.contains ("Text " + juce::String (i) + ".(CI: `0`)  \r\n")) << i;

    // In order.
    EXPECT_LT (text.indexOf ("Text 744."), text.indexOf ("Text 999."));
    EXPECT_EQ (logger.getNumPendingTexts(), 0);
}

// While a run is active no text of a thread that may wait is lost, also
// when more come between two flushes than the queue holds, and they keep
// their order. A run that ends with more waiting keeps the newest 256.
TEST_F (DebugLoggerTest, ARunLosesNoTextsBetweenTwoFlushes)
{
    logger.startLogging();
    flushAndRead();
    const auto droppedBefore = logger.getNumDroppedRecords();

    for (int i = 0; i < 1000; ++i)
        logger.logMessage ("Run text " + juce::String (i) + ".");

    EXPECT_EQ (logger.getNumPendingTexts(), 1000);

    const auto text = flushAndRead();
    EXPECT_EQ (logger.getNumDroppedRecords(), droppedBefore);
    EXPECT_EQ (logger.getNumPendingTexts(), 0);
    EXPECT_EQ (countOf (text, "Run text "), 1000);

    for (int i = 1; i < 1000; ++i)
        ASSERT_LT (text.indexOf ("Run text " + juce::String (i - 1) + "."), text.indexOf ("Run text " + juce::String (i) + "."))
            << i;

    for (int i = 0; i < 600; ++i)
        logger.logMessage ("Late text " + juce::String (i) + ".");

    logger.stopLogging();
    EXPECT_EQ (logger.getNumPendingTexts(), DebugLogger::numPendingTexts);

    logger.logMessage ("After the run.");
    EXPECT_EQ (logger.getNumPendingTexts(), DebugLogger::numPendingTexts);

    logger.startLogging();
    const auto next = flushAndRead();

    EXPECT_FALSE (next.contains ("Late text 344."));
    EXPECT_EQ (countOf (next, "Late text "), DebugLogger::numPendingTexts - 1);

    for (int i = 346; i < 600; ++i)
        ASSERT_LT (next.indexOf ("Late text " + juce::String (i - 1) + "."), next.indexOf ("Late text " + juce::String (i) + "."))
            << i;

    EXPECT_LT (next.indexOf ("Late text 599."), next.indexOf ("After the run."));
}

// What the gate lets through: nothing but texts without a run; after 200
// failures and warnings only texts, while the timer still writes them; a
// toggle then starts a new file.
TEST_F (DebugLoggerTest, TheErrorLimitEndsTheRunButNotTheTexts)
{
    test::TestScriptProcessor script (&mc, "Interface", true);

    VantorEventBuffer events;
    events.addEvent (VantorEvent (VantorEvent::Type::NoteOn, 60, 100, 1));

    const float loud[] = { 40.0f, 0.0f };

    const auto recordEverything = [&] (const juce::String& text)
    {
        logger.checkAudioCallbackProperties (44100.0, 512);
        logger.logEvents (events);
        logger.checkAssertion (nullptr, 1, false, 1.0);
        logger.logParameterChange (&script, "Knob", 1.0);
        logger.logPerformanceWarning (1, 90.0f, 10.0f, 0.7f, nullptr);
        logger.logAudioSettingChange (1, 1.0, 2.0);
        logger.logMessage (text);
        logger.addFailure (makeFailure (FailureType::Discontinuity));
        logger.addPerformanceWarning (DebugLogger::PerformanceWarning());
        return logger.checkAudioBuffer (nullptr, 1, true, loud, 2);
    };

    // No run: only the text waits.
    EXPECT_TRUE (recordEverything ("No run yet"));

    Listener listener;
    logger.addListener (&listener);
    logger.addListener (&listener);

    logger.startLogging();
    EXPECT_EQ (listener.started, 1);

    auto text = flushAndRead();
    EXPECT_TRUE (text.contains ("No run yet"));
    EXPECT_FALSE (text.contains ("### Assertion"));
    EXPECT_EQ (listener.errors, 0);

    for (int i = 0; i < DebugLogger::errorLimit; ++i)
        logger.checkAssertion (nullptr, 1, false, 1.0);

    text = flushAndRead();
    EXPECT_EQ (countOf (text, "### Assertion"), DebugLogger::errorLimit);
    EXPECT_EQ (logger.getErrorCount(), DebugLogger::errorLimit);
    EXPECT_EQ (listener.errors, 1);
    EXPECT_FALSE (logger.isLogging());
    EXPECT_TRUE (logger.isEnabled());
    EXPECT_TRUE (logger.isTimerRunning());
    EXPECT_EQ (logger.getErrorSummary(), "# Errors: 200, Last Error Type: ");

    EXPECT_TRUE (recordEverything ("Past the limit"));

    const auto past = flushAndRead();
    EXPECT_TRUE (past.startsWith (text));
    EXPECT_EQ (past.substring (text.length()), "Past the limit(CI: `0`)  \r\n");

    // The toggle starts a new run rather than stopping the one at its limit.
    const auto full = logger.getCurrentLogFile();
    logger.toggleLogging();
    EXPECT_TRUE (logger.isLogging());
    EXPECT_NE (logger.getCurrentLogFile(), full);
    EXPECT_EQ (logger.getCurrentLogFile().getFileName(), "Debuglog(2).txt");
    EXPECT_EQ (listener.started, 2);

    EXPECT_FALSE (recordEverything ("New run"));
    text = flushAndRead();

    for (auto* part : { "**NoteOn**", "### Assertion", "**Parameter Change**", "### PerformanceWarning",
                        "### SampleRateChange", "New run", "### ClickLeft", "### Discontinuity" })
        EXPECT_TRUE (text.contains (part)) << part;

    EXPECT_EQ (countOf (text, "### PerformanceWarning"), 2);

    logger.stopLogging();
    EXPECT_EQ (listener.ended, 1);

    logger.removeListener (&listener);
    logger.startLogging();
    EXPECT_EQ (listener.started, 2);
}

// The first block of a run reports the rate and size from -1; later blocks
// only their changes.
TEST_F (DebugLoggerTest, AudioSettingsAreReportedFromTheFirstBlockOn)
{
    logger.startLogging();

    logger.checkAudioCallbackProperties (44100.0, 512);
    logger.checkAudioCallbackProperties (44100.0, 512);
    logger.checkAudioCallbackProperties (48000.0, 256);
    EXPECT_EQ (logger.getCallbackIndex(), 3);

    const auto text = flushAndRead();
    EXPECT_EQ (countOf (text, "### SampleRateChange\n"), 2);
    EXPECT_EQ (countOf (text, "### BufferSizeChange\n"), 2);

    for (auto* part : { "CallbackIndex: **1**  \n- Old: **-1**  \n- New: **44100**  \n\n",
                        "CallbackIndex: **1**  \n- Old: **-1**  \n- New: **512**  \n\n",
                        "CallbackIndex: **3**  \n- Old: **44100**  \n- New: **48000**  \n\n",
                        "CallbackIndex: **3**  \n- Old: **512**  \n- New: **256**  \n\n" })
        EXPECT_TRUE (text.contains (part)) << part;

    // A new run starts from -1 again.
    logger.startLogging();
    logger.checkAudioCallbackProperties (48000.0, 256);
    EXPECT_TRUE (flushAndRead().contains ("- Old: **-1**  \n- New: **48000**  \n\n"));
}

// Events in buffer order without aftertouch; the kinds in the order the
// flush writes them.
TEST_F (DebugLoggerTest, EventsAndTheOrderOfKinds)
{
    logger.startLogging();
    flushAndRead();

    VantorEventBuffer events;
    auto on = VantorEvent (VantorEvent::Type::NoteOn, 66, 90, 1);
    on.setEventId (3);
    on.setTimestamp (16);
    events.addEvent (on);
    auto touch = VantorEvent (VantorEvent::Type::Aftertouch, 66, 20, 1);
    touch.setTimestamp (24);
    events.addEvent (touch);
    auto cc = VantorEvent (VantorEvent::Type::Controller, 74, 64, 1);
    cc.setTimestamp (32);
    events.addEvent (cc);

    // Recorded in an order the flush does not keep.
    logger.logMessage ("A text");
    logger.logAudioSettingChange (3, 256.0, 512.0);
    logger.checkAssertion (nullptr, 2, false, 0.0);
    logger.logEvents (events);
    logger.logPerformanceWarning (1, 90.0f, 10.0f, 0.7f, nullptr);

    const auto text = flushAndRead();

    EXPECT_TRUE (text.contains ("**NoteOn** CI: `0` ID: `3` TS: `16` V1: `F#3`, V2: `90`, Ch: `1`  \r\n")) << text;
    EXPECT_TRUE (text.contains ("**Controller** CI: `0` ID: `0` TS: `32` V1: `74`, V2: `64`, Ch: `1`  \r\n"));
    EXPECT_FALSE (text.contains ("Aftertouch"));

    const int order[] = { text.indexOf ("### PerformanceWarning"), text.indexOf ("**NoteOn**"), text.indexOf ("**Controller**"),
                          text.indexOf ("### Assertion"), text.indexOf ("A text"), text.indexOf ("### BufferSizeChange") };

    for (size_t i = 1; i < std::size (order); ++i)
        EXPECT_LT (order[i - 1], order[i]) << i;

    // Voices of the root chain at the time of the warning (none here).
    EXPECT_TRUE (text.contains ("- Voice Amount: **0**  \n"));
}

// Only the interface script's controls are recorded, one record per control
// with its last value.
TEST_F (DebugLoggerTest, ParameterChangesKeepTheLastValuePerControl)
{
    test::TestScriptProcessor interfaceScript (&mc, "Interface", true);
    test::TestScriptProcessor otherScript (&mc, "Other", false);
    test::TestModule module (&mc, "Module");

    logger.startLogging();
    flushAndRead();

    logger.logParameterChange (&interfaceScript, "Knob", 0.25);
    logger.logParameterChange (&interfaceScript, "Button", true);
    logger.logParameterChange (&interfaceScript, "Knob", 0.75);
    logger.logParameterChange (&otherScript, "Foreign", 1.0);
    logger.logParameterChange (&module, "NotAScript", 1.0);
    logger.logParameterChange (&interfaceScript, {}, 1.0);
    logger.logParameterChange (nullptr, "Nothing", 1.0);

    auto text = flushAndRead();
    EXPECT_EQ (countOf (text, "**Parameter Change**"), 2);
    EXPECT_TRUE (text.contains ("**Parameter Change** ID: `Knob` value: `0.75`  CI: `0`  \r\n")) << text;
    EXPECT_TRUE (text.contains ("ID: `Button` value: `1`"));
    EXPECT_FALSE (text.contains ("0.25"));

    // After a flush a further change is a new record.
    logger.logParameterChange (&interfaceScript, "Knob", 0.5);
    text = flushAndRead();
    EXPECT_EQ (countOf (text, "ID: `Knob`"), 2);
}

// The buffer check, case by case.
TEST_F (DebugLoggerTest, TheBufferCheckFindsClicksAndBursts)
{
    struct Case
    {
        std::vector<float> samples;
        bool left;
        const char* heading; // null: nothing recorded
        const char* value;
    };

    const Case cases[] = {
        { { 0.0f, 40.0f, 0.0f }, true, "### ClickLeft\n", "40.000" },
        { { 40.0f, 40.0f, 0.0f }, true, "### BurstLeft\n", "40.000" },
        { { 40.0f, -50.0f, 0.0f }, true, "### BurstLeft\n", "-50.000" },
        { { 40.0f, -50.0f, 0.0f }, false, "### BurstRight\n", "-50.000" },
        { { 0.0f, -33.0f }, false, "### ClickRight\n", "-33.000" },
        { { 32.0f, -32.0f, 31.9f, 0.0f }, true, nullptr, nullptr },
        { { 0.0f, 0.0f }, false, nullptr, nullptr },
    };

    test::TestModule module (&mc, "Synth");
    logger.startLogging();
    flushAndRead();

    for (const auto& c : cases)
    {
        const auto recorded = ! logger.checkAudioBuffer (&module, (int) Location::SynthRendering, c.left, c.samples.data(),
                                                          (int) c.samples.size(), "Voice");
        const auto text = flushAndRead();
        const auto last = text.fromLastOccurrenceOf ("###", true, false);

        EXPECT_EQ (recorded, c.heading != nullptr) << c.samples[1];

        if (c.heading == nullptr)
            continue;

        EXPECT_TRUE (last.startsWith (c.heading)) << last;
        EXPECT_TRUE (last.contains ("- Location: `Synth::Voice::SynthRendering`  \n")) << last;
        EXPECT_TRUE (last.contains ("- AdditionalInfo: **" + juce::String (c.value) + "**  \n")) << last;
    }

    // The assertion check records only a false condition.
    logger.checkAssertion (&module, 10, true, 1.0);
    logger.checkAssertion (&module, 10, false, 0.0);
    const auto text = flushAndRead();
    EXPECT_EQ (countOf (text, "### Assertion\n"), 1);
    EXPECT_TRUE (text.fromLastOccurrenceOf ("###", true, false).startsWith ("### Assertion\n"));
    EXPECT_TRUE (text.fromLastOccurrenceOf ("###", true, false).contains ("- Location: `Synth::SampleRendering`  \n\n"));
}

// Warning levels: level 2 allows the location's share of the block, level 0
// three times as much; the factor of each level.
TEST_F (DebugLoggerTest, TheWarningLevelScalesTheAllowedShare)
{
    EXPECT_EQ (logger.getWarningLevel(), 2);

    const std::pair<int, double> factors[] = { { 0, 3.0 }, { 1, 2.0 }, { 2, 1.0 }, { 7, 1.0 } };

    for (const auto& [level, factor] : factors)
    {
        logger.setWarningLevel (level);
        EXPECT_EQ (logger.getWarningLevelFactor(), factor) << level;
    }

    // Blocks of 200 ms: a main-callback section may take 140 ms at level 2
    // and 420 ms at level 0. Each section takes 200 ms (and then some).
    test::TestModule module (&mc, "Root");
    module.prepareToPlay (44100.0, 8820);

    logger.startLogging();
    auto text = flushAndRead();

    for (int level = 0; level < 3; ++level)
        EXPECT_TRUE (text.contains ("New Warning level selected: " + juce::String (level) + "(CI: `0`)  "));

    const auto slowSection = [&]
    {
        const DebugLogger::ScopedPerformanceWarning scope (&module, Location::MainRenderCallback);
        juce::Thread::sleep (200);
    };

    logger.setWarningLevel (0);
    slowSection();
    text = flushAndRead();
    EXPECT_FALSE (text.contains ("### PerformanceWarning"));

    logger.setWarningLevel (2);
    slowSection();
    text = flushAndRead();
    ASSERT_TRUE (text.contains ("### PerformanceWarning"));

    const auto warning = text.fromLastOccurrenceOf ("### PerformanceWarning", true, false);
    EXPECT_TRUE (warning.contains ("- Location: `Root::MainRenderCallback`  \n"));
    EXPECT_TRUE (warning.contains ("- Limit: `70.0%` Avg: `"));
    EXPECT_EQ (logger.getErrorCount(), 1);

    // The peak is this section's share, over 100 percent of the block.
    const auto peak = warning.fromFirstOccurrenceOf ("Peak: `", false, false).upToFirstOccurrenceOf ("%", false, false);
    EXPECT_GE (peak.getDoubleValue(), 100.0) << warning;
}

// While one location is over its share, the warnings of the others keep
// quiet until a section of that location starts again. Locations without a
// share warn at any measured time.
TEST_F (DebugLoggerTest, OneSlowLocationSilencesTheOthers)
{
    test::TestModule module (&mc, "Module");
    module.prepareToPlay (44100.0, 512);

    logger.startLogging();
    flushAndRead();

    const auto section = [&] (Location l)
    {
        const DebugLogger::ScopedPerformanceWarning scope (&module, l);
        juce::Thread::sleep (1);
    };

    section (Location::SynthPreVoiceRendering);
    EXPECT_EQ (DebugLogger::ScopedPerformanceWarning::getCurrentWarningLocation(), Location::SynthPreVoiceRendering);

    section (Location::SynthPostVoiceRendering);
    EXPECT_EQ (countOf (flushAndRead(), "### PerformanceWarning"), 1);

    // The silencing location starts again: its own end warns once more.
    section (Location::SynthPreVoiceRendering);
    const auto text = flushAndRead();
    EXPECT_EQ (countOf (text, "### PerformanceWarning"), 2);
    EXPECT_EQ (countOf (text, "`Module::SynthPostVoiceRendering`"), 0);

    // Without a run nothing is measured, and a scope without a module does
    // nothing.
    logger.stopLogging();
    DebugLogger::ScopedPerformanceWarning::resetStatistics();
    section (Location::SynthPostVoiceRendering);
    EXPECT_EQ (DebugLogger::ScopedPerformanceWarning::getCurrentWarningLocation(), Location::Empty);

    logger.startLogging();
    {
        const DebugLogger::ScopedPerformanceWarning scope (nullptr, Location::SynthPostVoiceRendering);
        juce::Thread::sleep (1);
    }
    EXPECT_FALSE (flushAndRead().contains ("### PerformanceWarning"));
}

// A warning raised where the tree may change (the whole block's ends after
// the audio lock is left) takes the voices block processing noted; under
// the audio lock it counts them in the tree and notes them.
TEST_F (DebugLoggerTest, AWarningCountsTheTreesVoicesOnlyUnderTheAudioLock)
{
    logger.startLogging();
    flushAndRead();

    const auto voicesOfNextWarning = [&]
    {
        const auto before = flushAndRead();
        logger.logPerformanceWarning (1, 90.0f, 10.0f, 0.7f, nullptr);
        return flushAndRead().substring (before.length()).fromFirstOccurrenceOf ("- Voice Amount: **", false, false)
                                                         .upToFirstOccurrenceOf ("**", false, false);
    };

    logger.setVoiceAmount (5);
    EXPECT_EQ (voicesOfNextWarning(), "5");

    auto& guard = mc.getKillStateHandler();
    guard.setLockOwnedByCurrentThread (LockHelpers::Type::AudioLock);
    EXPECT_EQ (voicesOfNextWarning(), "0");
    guard.clearLockOwner (LockHelpers::Type::AudioLock);

    EXPECT_EQ (voicesOfNextWarning(), "0");
}

// Rates and sizes a host may hand over that are no usable block time: the
// performance scope measures nothing against them, a tiny block time gives
// a peak that is still a number, and a rate that is no number is reported
// once rather than at every block.
TEST_F (DebugLoggerTest, HostRatesThatAreNoUsableNumbers)
{
    struct Case
    {
        double sampleRate;
        int blockSize;
        bool warns;
    };

    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();

    const Case cases[] = {
        { nan, 512, false }, { inf, 512, false }, { -inf, 512, false }, { 0.0, 512, false },
        { -44100.0, 512, false }, { 44100.0, 0, false }, { 44100.0, -5, false },
        { std::numeric_limits<double>::max(), 1, true }, { 44100.0, 512, true },
    };

    test::TestModule module (&mc, "Module");
    logger.startLogging();

    for (const auto& c : cases)
    {
        DebugLogger::ScopedPerformanceWarning::resetStatistics();
        module.prepareToPlay (c.sampleRate, c.blockSize);
        const auto before = flushAndRead();

        {
            // A location without a share warns at any measured time.
            const DebugLogger::ScopedPerformanceWarning scope (&module, Location::SynthPreVoiceRendering);
            juce::Thread::sleep (1);
        }

        const auto warning = flushAndRead().substring (before.length());
        EXPECT_EQ (warning.startsWith ("### PerformanceWarning\n"), c.warns) << c.sampleRate << " " << c.blockSize;

        if (c.warns)
        {
            for (auto* figure : { "Avg: `", "Peak: `" })
            {
                const auto value = warning.fromFirstOccurrenceOf (figure, false, false).upToFirstOccurrenceOf ("%", false, false);
                EXPECT_TRUE (value.isNotEmpty() && value.containsOnly ("0123456789.")) << value;
                EXPECT_GT (value.getDoubleValue(), 0.0) << value;
            }
        }
    }

    // The block records: a rate that is no number is one change.
    logger.startLogging();
    logger.checkAudioCallbackProperties (nan, 512);
    logger.checkAudioCallbackProperties (nan, 512);
    logger.checkAudioCallbackProperties (44100.0, 512);
    const auto text = flushAndRead();
    EXPECT_EQ (countOf (text, "### SampleRateChange\n"), 2) << text;
    EXPECT_EQ (countOf (text, "### BufferSizeChange\n"), 1);
    EXPECT_TRUE (text.contains ("- New: **44100**  \n\n"));
}

// The buffer check of a whole buffer looks only at the samples asked for,
// and at nothing when they lie outside the buffer (far out included).
TEST_F (DebugLoggerTest, TheBufferCheckStaysInsideTheBuffer)
{
    juce::AudioSampleBuffer buffer (2, 8);
    buffer.clear();
    buffer.setSample (0, 2, 40.0f);
    buffer.setSample (1, 2, 40.0f);
    buffer.setSample (1, 3, 40.0f);

    struct Case
    {
        int start, num;
        const char* headings; // of the failures recorded, in order
    };

    constexpr auto largest = std::numeric_limits<int>::max();

    const Case cases[] = {
        { 0, 8, "ClickLeft BurstRight" }, { 2, 1, "ClickLeft ClickRight" }, { 3, 5, "ClickRight" },
        { 0, 2, "" }, { 6, 3, "" }, { -1, 4, "" }, { 0, 0, "" }, { 2, -1, "" },
        { largest - 1, 8, "" }, { 1, largest, "" }, { largest, largest, "" },
    };

    logger.startLogging();

    for (const auto& c : cases)
    {
        const auto before = flushAndRead();
        logger.checkAudioBuffer (nullptr, 1, buffer, c.start, c.num);

        juce::StringArray lines, headings;
        lines.addLines (flushAndRead().substring (before.length()));

        for (const auto& line : lines)
            if (line.startsWith ("### "))
                headings.add (line.substring (4));

        EXPECT_EQ (headings.joinIntoString (" "), juce::String (c.headings)) << c.start << " " << c.num;
    }
}

// The console's lines reach the debug log, and so do the resource layer's
// log lines through the controller.
TEST_F (DebugLoggerTest, TheConsoleAndTheResourceLayerFeedIt)
{
    logger.startLogging();
    flushAndRead();

    test::TestModule module (&mc, "Sampler");
    mc.writeToConsole ("From the console", 0, &module);
    ResourceServices::log (&mc, "Image.png wasn't found.");

    // The console hands its lines over at its next tick, the logger's own
    // timer may write them first.
    juce::String text;
    const auto written = test::pumpUntil ([&]
    {
        text = flushAndRead();
        return text.contains ("From the console");
    });

    ASSERT_TRUE (written) << "queued in the console: " << mc.getConsoleHandler().getNumQueuedMessages();
    EXPECT_TRUE (text.contains ("Sampler: From the console(CI: `0`)  \r\n")) << text;
    EXPECT_TRUE (text.contains ("Image.png wasn't found.(CI: `0`)  \r\n"));
}

//==============================================================================
class DebugLoggerThreads : public DebugLoggerTest
{
};

// A block that finds the audio lock held by another thread records a
// priority inversion with the back trace of the message thread's last
// audio-lock call.
TEST_F (DebugLoggerThreads, APriorityInversionCarriesTheMessageThreadsTrace)
{
    logger.startLogging();
    flushAndRead();

    // Free lock: nothing.
    logger.checkPriorityInversion (mc.getAudioLockUnchecked());
    EXPECT_FALSE (flushAndRead().contains ("PriorityInversion"));

    // The message thread's call keeps its back trace.
    {
        const juce::ScopedLock sl (mc.getAudioLock());
    }

    std::atomic<bool> held { false }, release { false };
    std::thread holder ([&]
    {
        const juce::ScopedLock sl (mc.getAudioLockUnchecked());
        held = true;
        test::waitFor ([&] { return release.load(); });
    });

    ASSERT_TRUE (test::waitFor ([&] { return held.load(); }));
    logger.checkAudioCallbackProperties (44100.0, 512);
    logger.checkPriorityInversion (mc.getAudioLockUnchecked());
    logger.checkPriorityInversion (mc.getAudioLockUnchecked());
    release = true;
    holder.join();

    const auto text = flushAndRead();
    EXPECT_EQ (countOf (text, "### PriorityInversion\n"), 2);
    EXPECT_TRUE (text.contains ("CallbackIndex: **0**  \n- Location: `MainRenderCallback`  \n\n\r\n#### Stack back trace\r\n\r\n```\r\n")) << text;

    // One trace, after the first failure, and not empty.
    EXPECT_EQ (countOf (text, "#### Stack back trace"), 1);
    const auto trace = text.fromFirstOccurrenceOf ("#### Stack back trace\r\n\r\n```\r\n", false, false)
                           .upToFirstOccurrenceOf ("```", false, false);
    EXPECT_GT (trace.trim().length(), 0);
}

// Each flush writes, after its first priority inversion, the back trace
// that was pending when that inversion was found, even when the message
// thread made newer ones before the flush.
TEST_F (DebugLoggerThreads, TheTraceIsTheOneTheInversionFound)
{
    logger.startLogging();
    flushAndRead();

    const auto inversion = [&]
    {
        std::atomic<bool> held { false }, release { false };
        std::thread holder ([&]
        {
            const juce::ScopedLock sl (mc.getAudioLockUnchecked());
            held = true;
            test::waitFor ([&] { return release.load(); });
        });

        EXPECT_TRUE (test::waitFor ([&] { return held.load(); }));
        logger.checkPriorityInversion (mc.getAudioLockUnchecked());
        release = true;
        holder.join();
    };

    // The trace that the flush writes, or "" when none.
    const auto writtenTrace = [&]
    {
        const auto before = logger.getCurrentLogFile().loadFileAsString();
        const auto added = flushAndRead().substring (before.length());
        EXPECT_LE (countOf (added, "#### Stack back trace"), 1) << added;
        return added.fromFirstOccurrenceOf ("#### Stack back trace\r\n\r\n```\r\n", false, false)
                    .upToFirstOccurrenceOf ("```", false, false);
    };

    // No trace yet: the failure alone.
    inversion();
    EXPECT_EQ (writtenTrace(), "");

    logger.setPendingStackTrace ("Trace A\n");
    inversion();
    logger.setPendingStackTrace ("Trace B\n");
    logger.setPendingStackTrace ("Trace C\n");
    EXPECT_EQ (writtenTrace(), "Trace A\n");

    // A trace claimed and written before is not kept again; the next
    // inversion finds the newest.
    logger.setPendingStackTrace ("Trace D\n");
    inversion();
    logger.setPendingStackTrace ("Trace E\n");
    EXPECT_EQ (writtenTrace(), "Trace D\n");

    // Two inversions of one flush: the first one's trace, once.
    inversion();
    logger.setPendingStackTrace ("Trace F\n");
    inversion();
    logger.setPendingStackTrace ("Trace G\n");
    EXPECT_EQ (writtenTrace(), "Trace E\n");

    // No newer trace: an inversion of a later flush finds the same one.
    inversion();
    EXPECT_EQ (writtenTrace(), "Trace G\n");
    inversion();
    EXPECT_EQ (writtenTrace(), "Trace G\n");
}

// A run with several threads recording while the message thread writes:
// every record reaches the file once, or is counted as dropped.
TEST_F (DebugLoggerThreads, RecordsFromSeveralThreadsReachTheFileOnce)
{
    constexpr int numWriters = 4, perWriter = 3000, failuresPerWriter = 40;
    logger.startLogging();
    flushAndRead();

    const auto droppedBefore = logger.getNumDroppedRecords();
    test::StartGate gate;
    std::atomic<int> finished { 0 };
    std::vector<std::thread> writers;

    for (int w = 0; w < numWriters; ++w)
        writers.emplace_back ([&, w]
        {
            gate.arriveAndWait();

            for (int i = 0; i < perWriter; ++i)
            {
                logger.logMessage ("Writer " + juce::String (w) + " text " + juce::String (i) + ";");

                if (i % (perWriter / failuresPerWriter) == 0)
                    logger.checkAssertion (nullptr, 1, false, (double) (w * perWriter + i + 1));

                if (i % 50 == 0)
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
            }

            ++finished;
        });

    ASSERT_TRUE (gate.openWhenArrived (numWriters));

    // The message thread flushes while they write.
    int numFlushes = 0;

    while (finished.load() < numWriters)
    {
        logger.timerCallback();
        ++numFlushes;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    for (auto& t : writers)
        t.join();

    const auto text = flushAndRead();
    const auto dropped = logger.getNumDroppedRecords() - droppedBefore;

    std::map<juce::String, int> written;
    int numFailures = 0;
    juce::StringArray lines;
    lines.addLines (text);

    for (const auto& line : lines)
    {
        if (line.startsWith ("Writer "))
            ++written[line.upToFirstOccurrenceOf (";", false, false)];
        else if (line == "### Assertion")
            ++numFailures;
    }

    for (const auto& [key, n] : written)
        ASSERT_EQ (n, 1) << key;

    EXPECT_EQ ((int) written.size() + numFailures + dropped, numWriters * (perWriter + failuresPerWriter));
    EXPECT_GT (written.size(), 0u);
    EXPECT_GT (numFlushes, 1);
}

// Texts from several threads without a run: the queue never holds more
// than its 256, and every text given way is counted.
TEST_F (DebugLoggerThreads, ManyTextsWithoutARunStayBounded)
{
    constexpr int numWriters = 4, perWriter = 25000;
    const auto droppedBefore = logger.getNumDroppedRecords();
    const auto pendingBefore = logger.getNumPendingTexts();

    test::StartGate gate;
    std::atomic<int> largest { 0 };
    std::vector<std::thread> writers;

    for (int w = 0; w < numWriters; ++w)
        writers.emplace_back ([&, w]
        {
            gate.arriveAndWait();

            for (int i = 0; i < perWriter; ++i)
            {
                logger.logMessage ("Writer " + juce::String (w) + " text " + juce::String (i));

                const auto n = logger.getNumPendingTexts();

                if (n > largest.load())
                    largest = n;
            }
        });

    ASSERT_TRUE (gate.openWhenArrived (numWriters));

    for (auto& t : writers)
        t.join();

    EXPECT_LE (largest.load(), DebugLogger::numPendingTexts);
    EXPECT_EQ (logger.getNumPendingTexts(), DebugLogger::numPendingTexts);
    EXPECT_EQ (logger.getNumDroppedRecords() - droppedBefore,
               pendingBefore + numWriters * perWriter - DebugLogger::numPendingTexts);

    // A run starts with the texts kept.
    logger.startLogging();
    const auto text = flushAndRead();
    EXPECT_EQ (countOf (text, "(CI: `"), DebugLogger::numPendingTexts);
}

} // namespace
} // namespace vantor
