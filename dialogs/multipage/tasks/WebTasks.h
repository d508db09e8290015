#pragma once

// The background tasks that talk to web servers (namespace
// multipage::factory), over JUCE's networking:
// - DownloadTask ("Download Task"): downloads "Source" (expanded; no web
//   address: a 1.5-second simulation) into "Target" (a temporary file
//   ending in "ID" when empty, kept by the state until it is cleared), with
//   "UsePost" and "ExtraHeaders" (as written). The bar shows the share and
//   "<done> / <total>" (formatSize; a total of 0 when the server names
//   none). The file is stored under "ID". Only an answer with a status from
//   200 to 299 that arrives whole is kept: a refused connection, an error
//   page or a broken transfer fail "Download failed" and leave no file (the
//   body is written beside the target and replaces it at the end). A
//   retried download starts again. A named length must fit in the free
//   space of the target drive, a body without one is read to the largest
//   download without a length or that space (TaskLimits.h); beyond, the
//   download fails with a text that says which.
// - HttpRequest ("HttpRequest"): runs "Code" (a script that declares
//   onResponse; the default one accepts status 200 alone) in the state's
//   script engine, sends "Source" with the expanded JSON "Parameters" as
//   URL parameters ("UsePost", expanded "ExtraHeaders", a 5000 ms
//   connection time-out, 5 redirects) and calls onResponse (status, the
//   text or, with "ParseJSON", the answer read through the checked JSON
//   reader); a non-empty text it returns fails the step with that text.
//
// Stopping: each task's cancel hook cancels its stream, so a stop ends a
// connection attempt or a transfer at once.
//
// Threads: the tasks run on the dialog state's job thread; the script runs
// on the message thread (handed over and waited for, "Aborted" at a stop).

#include "dialogs/multipage/tasks/BackgroundTask.h"

namespace vantor::multipage::factory
{

class DownloadTask : public BackgroundTask
{
public:
    DownloadTask (Dialog& dialog, int width, const juce::var& description);
    static const juce::Identifier& getStaticId();
    juce::String getDescription() const override { return "Download Task"; }
    static juce::Result performTask (WaitJob& job);

    // "<n>kB" below 1 MiB, "<n>MB" from there (whole numbers, truncated).
    static juce::String formatSize (juce::int64 bytes);
};

class HttpRequest : public BackgroundTask
{
public:
    HttpRequest (Dialog& dialog, int width, const juce::var& description);
    static const juce::Identifier& getStaticId();
    juce::String getDescription() const override { return "HttpRequest"; }
    static juce::Result performTask (WaitJob& job);

    static juce::String getDefaultCode();
};

} // namespace vantor::multipage::factory
