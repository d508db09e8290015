#include "dialogs/multipage/tasks/GeneralTasks.h"

#include "dialogs/multipage/Factory.h"
#include "platform/process/PipedProcess.h"

#include <cmath>

namespace vantor::multipage::factory
{

namespace
{
using WaitJob = BackgroundTask::WaitJob;

void logAction (WaitJob& job, const juce::String& text)
{
    job.getState().logMessage (MessageType::ActionLog, text);
}

// A whole number from a description, clamped (a stored double is never cast
// as it is).
int readInt (const juce::var& v, int minValue, int maxValue, int missing)
{
    if (v.isVoid() || v.isUndefined())
        return missing;

    const auto d = (double) v;

    if (! std::isfinite (d))
        return missing;

    return (int) juce::jlimit ((double) minValue, (double) maxValue, std::floor (d));
}

// The output of a command, kept up to this size.
constexpr int maxOutputBytes = 1 << 20;

juce::String outputText (const juce::MemoryOutputStream& out)
{
    const auto* data = static_cast<const char*> (out.getData());
    const auto size = (int) out.getDataSize();

    if (juce::CharPointer_UTF8::isValidString (data, size))
        return out.toUTF8();

    // Bytes that are not UTF-8 are shown as "?".
    juce::String text;

    for (int i = 0; i < size; ++i)
        text << (((unsigned char) data[i] < 128 && data[i] != 0) ? juce::String::charToString ((juce::juce_wchar) data[i]) : "?");

    return text;
}
} // namespace

//==============================================================================
CoallascatedTask::CoallascatedTask (Dialog& d, int width, const juce::var& description) : BackgroundTask (d, width, description)
{
    if (auto* o = description.getDynamicObject(); o != nullptr && ! o->getProperty (mpid::Children).isArray())
        o->setProperty (mpid::Children, juce::Array<juce::var>());

    Factory factory;

    if (auto* children = description[mpid::Children].getArray())
    {
        for (const auto& child : *children)
        {
            auto info = factory.createPageInfo (child);

            if (info == nullptr)
                continue;

            std::unique_ptr<Dialog::PageBase> element (info->createComponent (d, width));

            if (auto* action = dynamic_cast<Action*> (element.get()))
            {
                element.release();
                action->updateTriggerType();
                childActions.add (action);
                addFlexItem (*action);
                getChildVisibility (action) = ChildVisibility { false, true, false };
            }
        }
    }

    setTask (performTask);
}

CoallascatedTask::~CoallascatedTask()
{
    masterReference.clear();

    for (auto* a : childActions)
    {
        removeChildVisibility (a);
        removeChildComponent (a);
    }
}

const juce::Identifier& CoallascatedTask::getStaticId()
{
    static const juce::Identifier typeId ("CoallascatedTask");
    return typeId;
}

juce::Result CoallascatedTask::performTask (WaitJob& job)
{
    auto& state = job.getState();

    struct Child
    {
        juce::Component::SafePointer<Action> element;
        juce::var description;
        bool isTask = false;
        WaitJob::TaskFunction task;
    };

    std::vector<Child> children;
    bool found = false;

    // The children are read while the tree cannot change.
    const auto lookup = state.callWithMessageManagerLock ([&]
    {
        auto* composite = dynamic_cast<CoallascatedTask*> (job.findTask());

        if (composite == nullptr)
            return juce::Result::ok();

        found = true;

        for (auto* a : composite->childActions)
        {
            Child c;
            c.element = a;
            c.description = a->getInfoObject().clone();

            if (auto* t = dynamic_cast<BackgroundTask*> (a))
            {
                c.isTask = true;
                c.task = t->getJob().task;
                c.description = t->getJob().getInfo();
            }

            children.push_back (std::move (c));
        }

        return juce::Result::ok();
    });

    if (lookup.failed())
        return lookup;

    if (! found)
        return juce::Result::fail ("Task element not found");

    const auto n = (int) children.size();

    for (int i = 0; i < n; ++i)
    {
        if (job.shouldExit())
            return juce::Result::fail ("Aborted");

        auto& c = children[(size_t) i];
        job.setProgress ((double) i / (double) n);
        job.setMessage (c.description[mpid::Text].toString());

        const auto id = c.description[mpid::ID].toString();

        if (id.isNotEmpty())
        {
            const auto value = state.getValue (id);

            if (! value.isVoid() && (bool) value == (bool) c.description[mpid::SkipIfTrue])
            {
                logAction (job, "Skip child action " + id);
                continue;
            }
        }

        logAction (job, "Perform child action " + id);

        if (c.isTask)
        {
            if (auto r = job.runWithDescription (c.description, c.task); r.failed())
                return r;
        }
        else
        {
            auto r = state.callWithMessageManagerLock ([&c]
            {
                if (auto* a = c.element.getComponent())
                    a->perform();

                return juce::Result::ok();
            });

            if (r.failed())
                return r;
        }
    }

    job.setMessage ("Done");
    return juce::Result::ok();
}

//==============================================================================
CommandLineTask::CommandLineTask (Dialog& d, int width, const juce::var& description) : BackgroundTask (d, width, description)
{
    if (auto* o = description.getDynamicObject(); o != nullptr && ! o->hasProperty (mpid::Code))
        o->setProperty (mpid::Code, juce::String());

    setTask (performTask);
}

const juce::Identifier& CommandLineTask::getStaticId()
{
    static const juce::Identifier typeId ("CommandLineTask");
    return typeId;
}

juce::StringArray CommandLineTask::splitCommand (const juce::String& command)
{
    juce::StringArray parts;
    parts.addTokens (command, " ", "\"");
    parts.removeEmptyStrings();

    juce::StringArray arguments;

    for (auto p : parts)
        arguments.add (p.unquoted());

    return arguments;
}

juce::Result CommandLineTask::performTask (WaitJob& job)
{
    const auto code = job.getProperty (mpid::Code).toString();
    const auto arguments = splitCommand (code);

    if (code.trim().isEmpty() || arguments.isEmpty())
        return juce::Result::fail ("Command is empty");

    platform::PipedProcess process;

    if (! process.start (arguments))
        return juce::Result::fail ("command wasn't found");

    juce::MemoryOutputStream output;
    char buffer[4096];

    // Read with a time limit, so a stop ends a program that runs on silently.
    for (;;)
    {
        if (job.shouldExit())
        {
            process.kill();
            return juce::Result::fail ("Aborted");
        }

        const auto n = process.read (buffer, (int) sizeof (buffer), 20);

        if (n < 0)
            break;

        // A program that left another running in the background (which
        // keeps the pipe open) has ended once nothing more is waiting in it.
        if (n == 0 && ! process.isRunning())
            break;

        if (n > 0 && (int) output.getDataSize() < maxOutputBytes)
            output.write (buffer, (size_t) juce::jmin (n, maxOutputBytes - (int) output.getDataSize()));
    }

    while (process.isRunning())
    {
        if (! job.waitOnThread (10))
        {
            process.kill();
            return juce::Result::fail ("Aborted");
        }
    }

    const auto text = outputText (output);
    logAction (job, text.trimEnd());

    if (process.getExitCode() == 0)
        return juce::Result::ok();

    const auto message = text.trim();
    return juce::Result::fail (message.isNotEmpty() ? message : "The command ended with code " + juce::String (process.getExitCode()));
}

//==============================================================================
LambdaTask::LambdaTask (Dialog& d, int width, const juce::var& description) : BackgroundTask (d, width, description)
{
    setTask (performTask);
}

const juce::Identifier& LambdaTask::getStaticId()
{
    static const juce::Identifier typeId ("LambdaTask");
    return typeId;
}

juce::Result LambdaTask::performTask (WaitJob& job)
{
    auto& state = job.getState();
    const auto f = job.getProperty (mpid::Function);
    const auto id = job.getProperty (mpid::ID).toString();
    juce::var::NativeFunction function;

    if (f.isMethod())
    {
        function = f.getNativeFunction();
    }
    else if (f.toString().isNotEmpty() && juce::Identifier::isValidIdentifier (f.toString()))
    {
        const juce::Identifier name (f.toString());

        function = [&state, name] (const juce::var::NativeFunctionArgs& args)
        {
            juce::var result;
            state.callCustomCallback (name, args, &result);
            return result;
        };
    }

    if (! function)
    {
        job.setMessage ("Empty lambda, simulating...");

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

    logAction (job, "Call lambda " + id);

    const auto result = function (juce::var::NativeFunctionArgs (state.getGlobalState(), nullptr, 0));

    if (! result.isUndefined() && id.isNotEmpty())
        state.setValue (id, result);

    return juce::Result::ok();
}

//==============================================================================
DummyWait::DummyWait (Dialog& d, int width, const juce::var& description) : BackgroundTask (d, width, description)
{
    setTask (performTask);
}

const juce::Identifier& DummyWait::getStaticId()
{
    static const juce::Identifier typeId ("DummyWait");
    return typeId;
}

juce::String DummyWait::getLostConnectionText()
{
    return "**Lost connection**.  \nPlease ensure that your internet connection is stable and click the retry button to resume the download process.";
}

juce::Result DummyWait::performTask (WaitJob& job)
{
    auto numTodo = readInt (job.getProperty (mpid::NumTodo), 0, 100000, 0);

    if (numTodo == 0)
        numTodo = 100;

    auto waitTime = readInt (job.getProperty (mpid::WaitTime), 0, 60000, 0);

    if (waitTime < 4)
        waitTime = 30;

    auto failIndex = readInt (job.getProperty (mpid::FailIndex), -1, 100000, 0);

    if (failIndex == 0)
        failIndex = numTodo + 2;

    for (int i = 0; i < numTodo; ++i)
    {
        if (job.shouldExit())
            return juce::Result::fail ("aborted");

        job.setProgress ((double) i / (double) juce::jmax (numTodo - 1, 1));

        if (! job.waitOnThread (waitTime))
            return juce::Result::fail ("aborted");

        if (i == failIndex)
            return job.abort (getLostConnectionText());
    }

    return juce::Result::ok();
}

} // namespace vantor::multipage::factory
