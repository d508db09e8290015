#include "dialogs/multipage/tasks/WebTasks.h"

#include "core/compression/ValueTreeReader.h"
#include "dialogs/multipage/tasks/TaskLimits.h"

namespace vantor::multipage::factory
{

namespace
{
using WaitJob = BackgroundTask::WaitJob;

void logWeb (WaitJob& job, const juce::String& text)
{
    job.getState().logMessage (MessageType::WebRequest, text);
}

// The answer of a request is read at most this far.
constexpr juce::int64 maxResponseBytes = 16 * 1024 * 1024;

// The cancel hook of a task that holds a stream: cleared before the stream
// goes (the hook runs under the job's hook lock).
struct StreamHook
{
    StreamHook (WaitJob& j, juce::WebInputStream& stream) : job (j)
    {
        job.setCancelHook ([&stream] { stream.cancel(); });
    }

    ~StreamHook() { job.setCancelHook (nullptr); }

    WaitJob& job;
};
} // namespace

//==============================================================================
DownloadTask::DownloadTask (Dialog& d, int width, const juce::var& description) : BackgroundTask (d, width, description)
{
    setTask (performTask);
}

const juce::Identifier& DownloadTask::getStaticId()
{
    static const juce::Identifier typeId ("DownloadTask");
    return typeId;
}

juce::String DownloadTask::formatSize (juce::int64 bytes)
{
    if (bytes < 1048576)
        return juce::String (bytes / 1024) + "kB";

    return juce::String (bytes / 1048576) + "MB";
}

juce::Result DownloadTask::performTask (WaitJob& job)
{
    const auto id = job.getProperty (mpid::ID).toString();
    const bool usePost = (bool) job.getProperty (mpid::UsePost);
    const auto extraHeaders = job.getProperty (mpid::ExtraHeaders).toString();
    auto target = job.getFileProperty (mpid::Target);

    if (target.isDirectory())
        return juce::Result::fail ("Target must not be a directory");

    std::unique_ptr<juce::TemporaryFile> temporary;

    if (target == juce::File())
    {
        // The ID only names the file: it cannot lead it out of the folder.
        temporary = std::make_unique<juce::TemporaryFile> (juce::File::createLegalFileName (id).replaceCharacters ("/\\", "__"));
        target = temporary->getFile();
    }

    const auto url = job.getURL();

    if (url.isEmpty())
    {
        job.setMessage ("Empty download, simulating...");

        for (int i = 0; i < 30; ++i)
        {
            job.setProgress ((double) i / 30.0);

            if (! job.waitOnThread (50))
                return juce::Result::fail ("Aborted");
        }

        job.setProgress (1.0);
        job.setMessage ("Done");
        return juce::Result::ok();
    }

    if (auto r = target.getParentDirectory().createDirectory(); r.failed())
        return r;

    logWeb (job, "Download " + url.toString (true));
    logWeb (job, "Target file: " + target.getFullPathName());

    // The body is written beside the target and replaces it only when it
    // arrived whole: a failed download is never taken for the file.
    juce::TemporaryFile partial (target, juce::TemporaryFile::useHiddenFile);

    juce::WebInputStream stream (url, usePost);
    stream.withExtraHeaders (extraHeaders);

    {
        StreamHook hook (job, stream);
        const bool connected = stream.connect (nullptr);

        if (job.shouldExit())
            return juce::Result::fail ("Aborted");

        const auto status = stream.getStatusCode();

        if (! connected || status < 200 || status > 299)
        {
            logWeb (job, connected ? "HTTP status " + juce::String (status) : juce::String ("No connection"));
            return job.abort ("Download failed");
        }

        const auto total = stream.getTotalLength();
        juce::int64 done = 0;

        // A named length must fit on the drive; a body without one is read
        // to the largest unnamed download or the drive's free space,
        // whichever is less.
        const auto writable = TaskLimits::getWritableBytes (partial.getFile());
        const auto unnamedLimit = TaskLimits::get().maxUnnamedDownloadBytes;
        const auto limit = total > 0 ? writable : juce::jmin (writable, unnamedLimit);

        const auto tooLarge = [&]
        {
            if (total > 0)
                return job.abort ("The download (" + TaskLimits::describe (total) + ") needs more than the free space of the target drive ("
                                  + TaskLimits::describe (writable) + ")");

            if (limit == unnamedLimit)
                return job.abort ("The download names no length and passed the largest download allowed without one ("
                                  + TaskLimits::describe (unnamedLimit) + ")");

            return job.abort ("The download names no length and passed the free space of the target drive (" + TaskLimits::describe (writable) + ")");
        };

        if (total > limit)
            return tooLarge();

        {
            juce::FileOutputStream out (partial.getFile(), 32768);

            if (out.failedToOpen())
                return job.abort ("Download failed");

            juce::HeapBlock<char> buffer (8192);
            auto lastReport = 0.0;

            for (;;)
            {
                if (job.shouldExit())
                    return juce::Result::fail ("Aborted");

                const auto wanted = total > 0 ? (int) juce::jlimit ((juce::int64) 1, (juce::int64) 8192, total - done) : 8192;
                const auto n = (total > 0 && done >= total) ? 0 : stream.read (buffer.get(), wanted);

                if (job.shouldExit())
                    return juce::Result::fail ("Aborted");

                if (n > 0)
                {
                    if (done + n > limit)
                        return tooLarge();

                    if (! out.write (buffer.get(), (size_t) n))
                        return job.abort ("Download failed");

                    done += n;
                }

                const auto now = juce::Time::getMillisecondCounterHiRes();
                const bool ended = n <= 0;

                if (ended || now - lastReport >= 100.0)
                {
                    lastReport = now;

                    if (total > 0)
                        job.setProgress ((double) done / (double) total);

                    job.setMessage (formatSize (done) + " / " + formatSize (juce::jmax ((juce::int64) 0, total)));
                }

                if (ended)
                    break;
            }

            out.flush();

            if (out.getStatus().failed() || stream.isError() || (total > 0 && done != total))
                return job.abort ("Download failed");
        }
    }

    if (! partial.overwriteTargetFileWithTemporary())
        return job.abort ("Download failed");

    logWeb (job, "Download complete");
    job.writeValueToState (target.getFullPathName());

    if (temporary != nullptr)
    {
        logWeb (job, "Keep temporary file: " + target.getFullPathName());
        job.getState().addTempFile (std::move (temporary));
    }

    return juce::Result::ok();
}

//==============================================================================
HttpRequest::HttpRequest (Dialog& d, int width, const juce::var& description) : BackgroundTask (d, width, description)
{
    if (auto* o = description.getDynamicObject())
    {
        if (o->getProperty (mpid::Code).toString().isEmpty())
            o->setProperty (mpid::Code, getDefaultCode());

        if (o->getProperty (mpid::Parameters).toString().isEmpty())
            o->setProperty (mpid::Parameters, "{}");
    }

    setTask (performTask);
}

const juce::Identifier& HttpRequest::getStaticId()
{
    static const juce::Identifier typeId ("HttpRequest");
    return typeId;
}

juce::String HttpRequest::getDefaultCode()
{
    return "function onResponse(status, obj)\n{\n\tif(status == 200)\n\t{\n\t\treturn \"\";\n\t}\n\telse\n\t{\n\t\treturn \"some error\";\n\t}\n};";
}

juce::Result HttpRequest::performTask (WaitJob& job)
{
    auto& state = job.getState();
    auto code = job.getProperty (mpid::Code).toString();

    // The job's copy may predate the defaults the element wrote.
    if (code.isEmpty())
        code = getDefaultCode();

    static const juce::Identifier onResponse ("onResponse");

    auto prepared = state.callOnMessageThread ([&state, code]
    {
        auto& engine = state.createJavascriptEngine();

        if (auto r = engine.execute (code); r.failed())
            return r;

        if (! engine.getRootObjectProperties().contains (onResponse))
            return juce::Result::fail ("no `onResponse()` function found");

        return juce::Result::ok();
    });

    if (prepared.failed())
        return job.abort (prepared.getErrorMessage());

    auto url = job.getURL();
    auto parameterText = job.getPropertyText (mpid::Parameters);

    if (parameterText.trim().isEmpty())
        parameterText = "{}";

    juce::var parameters;

    if (auto r = ValueTreeReader::parseJson (parameterText, parameters); r.failed())
        return job.abort (r.getErrorMessage());

    logWeb (job, juce::JSON::toString (parameters, true, 15));

    if (auto* o = parameters.getDynamicObject())
        for (auto& p : o->getProperties())
            url = url.withParameter (p.name.toString(), p.value.toString());

    const bool usePost = (bool) job.getProperty (mpid::UsePost);
    const auto extraHeaders = job.getPropertyText (mpid::ExtraHeaders);
    logWeb (job, "Calling " + url.toString (true));

    const auto start = juce::Time::getMillisecondCounter();
    int status = 0;
    juce::MemoryOutputStream body;

    {
        juce::WebInputStream stream (url, usePost);
        stream.withExtraHeaders (extraHeaders).withConnectionTimeout (5000).withNumRedirectsToFollow (5);

        StreamHook hook (job, stream);
        const bool connected = ! url.isEmpty() && stream.connect (nullptr);

        if (job.shouldExit())
            return juce::Result::fail ("Aborted");

        // JUCE's stream may call a refused connection open; it has no status.
        status = connected ? stream.getStatusCode() : 0;

        if (status <= 0)
            return juce::Result::fail ("No connection");

        char buffer[8192];

        for (;;)
        {
            const auto n = stream.read (buffer, (int) sizeof (buffer));

            if (job.shouldExit())
                return juce::Result::fail ("Aborted");

            if (n <= 0)
                break;

            if ((juce::int64) body.getDataSize() + n > maxResponseBytes)
                return job.abort ("The answer is larger than " + DownloadTask::formatSize (maxResponseBytes));

            body.write (buffer, (size_t) n);
        }
    }

    const auto elapsed = juce::Time::getMillisecondCounter() - start;
    logWeb (job, "HTTP Return code " + juce::String (status) + ": " + juce::String ((juce::int64) body.getDataSize()) + "bytes ("
                     + juce::String ((int) elapsed) + "ms)");

    if (! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (body.getData()), (int) body.getDataSize()))
        return job.abort ("The answer is not valid UTF-8 text");

    const auto text = body.toUTF8();
    juce::var value (text);

    if ((bool) job.getProperty (mpid::ParseJSON))
        if (auto r = ValueTreeReader::parseJson (text, value); r.failed())
            return job.abort (r.getErrorMessage());

    juce::String answer;

    auto called = state.callOnMessageThread ([&state, status, value, &answer]
    {
        auto& engine = state.createJavascriptEngine();
        juce::var args[2] = { status, value };
        auto r = juce::Result::ok();
        const auto result = engine.callFunction (onResponse, juce::var::NativeFunctionArgs ({}, args, 2), &r);

        if (r.failed())
            return r;

        answer = result.isString() ? result.toString() : juce::String();
        return juce::Result::ok();
    });

    if (called.failed())
        return job.abort (called.getErrorMessage());

    if (answer.isNotEmpty())
        return job.abort (answer);

    return juce::Result::ok();
}

} // namespace vantor::multipage::factory
