// The frames between the engine and the real web view's process, and the
// page values of bound functions' answers: frames arrive whole however the
// stream is cut, and a length past the bound or a field running past its
// frame breaks the stream for good (the process is outside input). The
// process as the engine starts and ends it, with shell scripts standing in
// for the program: its descriptors and signals, its frames, a slow reader.

#include "platform/webview/WebKitProcessView.h"
#include "platform/webview/WebViewFrames.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/ProcessGroups.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <csignal>
#include <sys/syscall.h>

#include <gtest/gtest.h>

namespace vantor::platform::webview
{

TEST (WebViewFrames, FramesComeOutWholeWhereverTheStreamIsCut)
{
    const std::string binary ("a\0b\xff", 4);
    const auto bytes = frames::encode (frames::Call, { "7", "setGain", "[0.5]" })
                       + frames::encode (frames::ResourceAnswer, { "1", "image/png", binary })
                       + frames::encode (frames::Bind, {});

    for (size_t cut = 0; cut <= bytes.size(); ++cut)
    {
        frames::Reader reader;
        std::vector<frames::Frame> got;
        frames::Frame f;

        ASSERT_TRUE (reader.append (bytes.data(), cut));

        while (reader.next (f))
            got.push_back (f);

        ASSERT_TRUE (reader.append (bytes.data() + cut, bytes.size() - cut));

        while (reader.next (f))
            got.push_back (f);

        ASSERT_FALSE (reader.isBroken()) << cut;
        ASSERT_EQ (got.size(), 3u) << cut;
        EXPECT_EQ (got[0].kind, frames::Call);
        EXPECT_EQ (got[0].fields, (std::vector<std::string> { "7", "setGain", "[0.5]" }));
        EXPECT_EQ (got[1].fields[2], binary);
        EXPECT_EQ (got[2].kind, frames::Bind);
        EXPECT_TRUE (got[2].fields.empty());
    }
}

TEST (WebViewFrames, ABadLengthBreaksTheStream)
{
    const auto lengthOf = [] (size_t n)
    {
        std::string s;
        frames::putLength (s, n);
        return s;
    };

    struct Case
    {
        const char* what;
        std::string bytes;
    };

    const Case cases[] = {
        { "an empty frame", lengthOf (0) },
        { "a frame past the bound", lengthOf (frames::maxFrameBytes + 1) + "c" },
        { "a field past its frame", lengthOf (1 + 4 + 2) + "c" + lengthOf (3) + "ab" },
        { "a field length cut short", lengthOf (1 + 2) + "c" + "ab" },
    };

    for (const auto& c : cases)
    {
        frames::Reader reader;
        frames::Frame f;
        reader.append (c.bytes.data(), c.bytes.size());

        // A later good frame does not come out either.
        const auto good = frames::encode (frames::Bind, { "x" });
        reader.append (good.data(), good.size());

        EXPECT_FALSE (reader.next (f)) << c.what;
        EXPECT_TRUE (reader.isBroken()) << c.what;
        EXPECT_FALSE (reader.append (good.data(), good.size())) << c.what;
    }
}

TEST (WebViewFrames, AnswersBecomePageValues)
{
    struct Case
    {
        juce::var answer;
        const char* value;
    };

    const Case cases[] = {
        { juce::var ("say \"hi\"\n"), "\"say \\\"hi\\\"\\n\"" },
        { juce::var ("{\"a\": 1}"), "\"{\\\"a\\\": 1}\"" },
        { juce::var (2.5), "2.5" },
        { juce::var ((juce::int64) 1 << 40), "1099511627776" },
        { juce::var (3), "3" },
        { juce::var (std::numeric_limits<double>::quiet_NaN()), "NaN" },
        { juce::var (-std::numeric_limits<double>::infinity()), "-Infinity" },
        { juce::var(), "undefined" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WebKitProcessView::toPageValue (c.answer), juce::String (c.value)) << c.value;
}

namespace
{

// A stand-in for the view's program (a shell script in the test home).
juce::File writeProgram (const char* name, const char* body)
{
    const auto program = test::testHome().getChildFile (name);
    EXPECT_TRUE (program.replaceWithText (juce::String ("#!/bin/sh\n") + body, false, false, "\n"));
    EXPECT_TRUE (program.setExecutePermission (true));
    return program;
}

} // namespace

// The process gets its socket as descriptor 3 and no other descriptor of
// ours, no signal blocked and none ignored that its host ignores.
TEST (WebKitProcess, TheProcessStartsWithItsSocketAloneAndTheSignalsAtTheirDefaults)
{
    WebKitProcessView::setProgram (writeProgram ("idle-webview-process", "exec cat <&3 >/dev/null\n"));

    struct sigaction ignore {}, saved {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction (SIGHUP, &ignore, &saved);
    auto view = WebKitProcessView::create ({});
    ::sigaction (SIGHUP, &saved, nullptr);
    WebKitProcessView::setProgram (juce::File());

    ASSERT_NE (view, nullptr);
    const auto proc = juce::File ("/proc").getChildFile (juce::String (view->getProcessId()));

    // Blocked in its read of descriptor 0: its name alone says only that the
    // shell made way for cat, whose loader and locale still open files (as
    // descriptor 4) on their way there.
    const auto readingItsInput = juce::String (SYS_read) + " 0x0 ";
    ASSERT_TRUE (test::pumpUntil ([&] { return proc.getChildFile ("comm").loadFileAsString().trim() == "cat"
                                               && proc.getChildFile ("syscall").loadFileAsString().startsWith (readingItsInput); },
                                  10000))
        << "the program to reach its reading (" << proc.getChildFile ("syscall").loadFileAsString() << ")";

    juce::StringArray descriptors;

    for (const auto& entry : juce::RangedDirectoryIterator (proc.getChildFile ("fd"), false, "*", juce::File::findFilesAndDirectories))
        descriptors.add (entry.getFile().getFileName());

    descriptors.sortNatural();
    EXPECT_EQ (descriptors.joinIntoString (" "), "0 1 2 3");
    EXPECT_TRUE (proc.getChildFile ("fd/3").getLinkedTarget().getFileName().startsWith ("socket:"))
        << proc.getChildFile ("fd/3").getLinkedTarget().getFullPathName();

    juce::StringArray lines;
    lines.addLines (proc.getChildFile ("status").loadFileAsString());

    // The standard signals (the C library's own real-time ones above them
    // are its business).
    for (const auto* field : { "SigBlk:", "SigIgn:" })
    {
        for (const auto& line : lines)
        {
            if (line.startsWith (field))
            {
                EXPECT_EQ (line.fromFirstOccurrenceOf (":", false, false).trim().getHexValue64() & 0x7fffffff, 0) << line;
            }
        }
    }
}

// What the process sends is outside input: its frames reach the resource
// provider on the message thread, and nothing after a broken frame does.
TEST (WebKitProcess, FramesOfTheProcessReachTheMessageThreadUntilOneIsBroken)
{
    // Request 1 for "/x", a frame of no length, request 2 for "/y".
    WebKitProcessView::setProgram (writeProgram ("talking-webview-process",
        "printf '\\014\\000\\000\\000r\\001\\000\\000\\0001\\002\\000\\000\\000/x' >&3\n"
        "printf '\\000\\000\\000\\000\\014\\000\\000\\000r\\001\\000\\000\\0002\\002\\000\\000\\000/y' >&3\n"
        "exec cat <&3 >/dev/null\n"));

    juce::StringArray paths;
    bool onMessageThread = true;
    platform::webview::Options options;
    options.fetchResource = [&] (const juce::String& path)
    {
        paths.add (path);
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        return platform::webview::Resource();
    };

    auto view = WebKitProcessView::create (options);
    WebKitProcessView::setProgram (juce::File());
    ASSERT_NE (view, nullptr);

    EXPECT_TRUE (test::pumpUntil ([&] { return ! paths.isEmpty(); }, 10000)) << "the process's first request";
    test::pumpFor (300);
    EXPECT_EQ (paths.joinIntoString (" "), "/x");
    EXPECT_TRUE (onMessageThread);
}

// A process that reads its socket slowly (a block now and then, never
// enough to take a large frame in time) and ignores its end: a send to it
// holds the message thread for the send bound at most, then the connection
// ends, and deleting the view leaves nothing of the process's group.
TEST (WebKitProcess, ASlowReaderHoldsASendForItsBoundOnlyAndLeavesNothingBehind)
{
    WebKitProcessView::setProgram (writeProgram ("slow-webview-process",
        "while :; do dd bs=65536 count=1 iflag=fullblock <&3 >/dev/null 2>&1; sleep 0.5; done\n"));

    auto view = WebKitProcessView::create ({});
    WebKitProcessView::setProgram (juce::File());
    ASSERT_NE (view, nullptr);
    const auto group = view->getProcessId();
    ASSERT_GT (group, 0);

    // At its reading pace the process would take half a minute for each.
    const juce::String code (std::string (4u * 1024u * 1024u, ' ').c_str());
    const auto before = std::chrono::steady_clock::now();
    view->evaluate (code);
    view->evaluate (code);
    const auto held = std::chrono::duration_cast<std::chrono::seconds> (std::chrono::steady_clock::now() - before).count();
    EXPECT_LT (held, 15) << "the two sends to return once their bound passed";

    view.reset();
    EXPECT_TRUE (test::pumpUntil ([group] { return test::liveProcessesInGroup (group) == 0; }, 10000))
        << "the process's group to end: " << test::liveProcessesInGroup (group) << " left";
}

// The layer starts the real view's program only where it can show a page: a
// host without a display (DISPLAY unset or empty) and a test acting as the
// page (a creation hook set) get the headless view, and nothing starts.
TEST (WebKitProcess, TheProgramStartsOnlyWithADisplayAndNoTestActingAsThePage)
{
    if (! isRealViewBuilt())
        GTEST_SKIP() << "built without the real view";

    const auto marker = test::testHome().getChildFile ("webview-starts.txt");
    marker.deleteFile();
    WebKitProcessView::setProgram (writeProgram ("counted-webview-process",
                                                 ("echo started >> '" + marker.getFullPathName() + "'\nexec cat <&3 >/dev/null\n")
                                                     .toRawUTF8()));
    test::ScopedEnvironment environment;

    struct Case
    {
        const char* what;
        const char* display; // null: unset
        bool hook;
        bool real;
    };

    const Case cases[] {
        { "no display", nullptr, false, false },
        { "an empty display", "", false, false },
        { "a display and a test acting as the page", ":0", true, false },
        { "a display", ":0", false, true },
    };

    int started = 0;

    for (const auto& c : cases)
    {
        if (c.display == nullptr)
            environment.unset ("DISPLAY");
        else
            environment.set ("DISPLAY", c.display);

        int hooked = 0;

        if (c.hook)
            HeadlessView::setCreationHook ([&] (HeadlessView&) { ++hooked; });

        auto view = create ({});
        HeadlessView::setCreationHook (nullptr);

        ASSERT_NE (view, nullptr) << c.what;
        EXPECT_EQ (dynamic_cast<WebKitProcessView*> (view.get()) != nullptr, c.real) << c.what;
        EXPECT_EQ (dynamic_cast<HeadlessView*> (view.get()) != nullptr, ! c.real) << c.what;
        EXPECT_EQ (hooked, c.hook ? 1 : 0) << c.what;

        if (c.real)
        {
            ++started;
            EXPECT_TRUE (test::pumpUntil ([&] { return juce::StringArray::fromLines (marker.loadFileAsString().trim()).size() == started; },
                                          10000))
                << "the program to start for " << c.what;
        }

        view.reset();
        EXPECT_EQ (marker.existsAsFile() ? juce::StringArray::fromLines (marker.loadFileAsString().trim()).size() : 0, started)
            << c.what;
    }

    WebKitProcessView::setProgram (juce::File());
}

} // namespace vantor::platform::webview
