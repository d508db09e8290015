/*
 * Each request is first turned into an argument list, then offered to the recorder, and reaches
 * the desktop only when no recorder is set. On systems other than Windows, startDetached()
 * launches that list through two forks and learns over a pipe whether the exec succeeded. The
 * functions that build the lists start nothing themselves, so a recorder sees what would have been
 * launched. The recorder and its lock are the one state that requests share.
 */
#include "platform/shell/DesktopShell.h"
#include "platform/process/ArgumentVector.h"

#include <optional>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/wait.h>
 #include <unistd.h>
 #include <vector>
#endif

namespace vantor::platform::shell
{

namespace
{

juce::CriticalSection& recorderLock()
{
    // Built on first use, so a request made during static initialisation already finds the lock.
    static juce::CriticalSection lock;
    return lock;
}

Recorder& recorderSlot()
{
    static Recorder recorder;
    return recorder;
}

// The recorder's answer when one is set.
std::optional<bool> record (Action action, const juce::StringArray& arguments)
{
    // Held while the recorder runs, so setRecorder() on another thread waits for a running call
    // before it replaces the function.
    const juce::ScopedLock sl (recorderLock());

    if (auto& r = recorderSlot())
        return r (action, arguments);

    // No value means that nobody answered. A recorder's false is an answer, and the callers then
    // leave the desktop alone.
    return std::nullopt;
}

#if ! JUCE_WINDOWS
// The program's file: an absolute path as it is, else the first executable
// of that name along PATH. Resolved before the fork, so the child only
// calls exec.
juce::String findProgram (const juce::String& name)
{
    if (name.startsWithChar ('/'))
        return name;

    // The fallback list applies only when PATH is not set.
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");

    for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
    {
        // An empty entry, as in "/bin::/usr/bin", is skipped and does not stand for the working
        // folder as it would in a shell.
        if (folder.isEmpty())
            continue;

        const auto candidate = juce::File (folder).getChildFile (name);

        // Folders usually carry the execute permission too, so access() alone would accept a
        // folder of that name.
        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate.getFullPathName();
    }

    return {};
}

// Starts the program detached (a grandchild of a child that ends at once,
// so no process is left to be waited for) and answers whether its exec
// succeeded: a pipe closed on exec tells the failure's errno otherwise.
bool startDetached (const juce::StringArray& arguments)
{
    if (arguments.isEmpty())
        return false;

    const auto program = findProgram (arguments[0]);

    if (program.isEmpty())
        return false;

    // execv() does no PATH search, so the first entry becomes the resolved file; the program sees
    // that path as its own name.
    auto resolved = arguments;
    resolved.set (0, program);
    ArgumentVector argv (resolved);

    int fds[2];

    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return false;

    const auto child = ::fork();

    if (child < 0)
    {
        ::close (fds[0]);
        ::close (fds[1]);
        return false;
    }

    if (child == 0)
    {
        ::close (fds[0]);
        ::setsid();

        // The child exits right after this fork, so the grandchild is handed to the system to be
        // collected.
        const auto grandchild = ::fork();

        if (grandchild == 0)
        {
            const int devNull = ::open ("/dev/null", O_RDWR);

            if (devNull >= 0)
            {
                ::dup2 (devNull, 0);
                ::dup2 (devNull, 1);
                ::dup2 (devNull, 2);
            }

            ::execv (argv.data()[0], argv.data());

            // Only reached when exec failed. errno is copied at once, before another call can
            // change it.
            const int error = errno;
            [[maybe_unused]] const auto written = ::write (fds[1], &error, sizeof (error));
            ::_exit (127);
        }

        // A failed second fork is reported the same way; without it the parent would read an empty
        // pipe and take that for success.
        if (grandchild < 0)
        {
            const int error = errno;
            [[maybe_unused]] const auto written = ::write (fds[1], &error, sizeof (error));
        }

        ::_exit (0);
    }

    ::close (fds[1]);

    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}

    // The parent has closed its own write end by now; while that stayed open, the read below would
    // not see the end of the pipe after a successful exec.
    int error = 0;
    ssize_t n;
    while ((n = ::read (fds[0], &error, sizeof (error))) < 0 && errno == EINTR) {}
    ::close (fds[0]);

    return n == 0;
}

juce::String desktopOpener()
{
   #if JUCE_MAC
    return "open";
   #else
    return "xdg-open";
   #endif
}
#endif

} // namespace

juce::StringArray getOpenArguments (const juce::File& file, const juce::String& parameters)
{
    juce::StringArray arguments;

   #if JUCE_WINDOWS
    arguments.add (file.getFullPathName());
    arguments.add (parameters);
    return arguments;
   #else
    // Folders fail existsAsFile() and so go to the opener, although they usually have the execute
    // permission.
    if (file.existsAsFile() && ::access (file.getFullPathName().toRawUTF8(), X_OK) == 0)
    {
        arguments.add (file.getFullPathName());
        juce::StringArray parts;
        // Quotes survive the split and come off below: -a "b c" d gives the three arguments -a, b
        // c and d. Repeated blanks add nothing, while a quoted empty part stays as an empty
        // argument.
        parts.addTokens (parameters, " ", "\"");
        parts.removeEmptyStrings();

        for (auto p : parts)
            arguments.add (p.unquoted());

        return arguments;
    }

    arguments.add (desktopOpener());
    arguments.add (file.getFullPathName());
    return arguments;
   #endif
}

juce::StringArray getRevealArguments (const juce::File& file)
{
   #if JUCE_WINDOWS
    return { file.getFullPathName() };
   #else
    const auto folder = file.isDirectory() ? file : file.getParentDirectory();
    return { desktopOpener(), folder.getFullPathName() };
   #endif
}

juce::StringArray getUrlArguments (const juce::String& url)
{
    // Trimmed first, so that a leading blank cannot hide a "-" from the check below.
    auto address = url.trim();

    if (address.isEmpty() || address.startsWithChar ('-'))
        return {};

    if (address.containsChar ('@') && ! address.containsChar (':'))
        address = "mailto:" + address;

   #if JUCE_WINDOWS
    return { address };
   #else
    return { desktopOpener(), address };
   #endif
}

bool openUrl (const juce::String& url)
{
    const auto arguments = getUrlArguments (url);

    if (arguments.isEmpty())
        return false;

    if (const auto recorded = record (Action::browse, arguments))
        return *recorded;

   #if JUCE_WINDOWS
    return juce::URL (arguments[0]).launchInDefaultBrowser();
   #else
    return startDetached (arguments);
   #endif
}

bool openWithDefaultAction (const juce::File& file, const juce::String& parameters)
{
    if (file == juce::File() || ! file.exists())
        return false;

    const auto arguments = getOpenArguments (file, parameters);

    if (const auto recorded = record (Action::open, arguments))
        return *recorded;

   #if JUCE_WINDOWS
    return file.startAsProcess (parameters);
   #else
    return startDetached (arguments);
   #endif
}

bool startProgram (const juce::File& program, const juce::StringArray& arguments)
{
    if (program == juce::File() || ! program.existsAsFile())
        return false;

   #if ! JUCE_WINDOWS
    if (::access (program.getFullPathName().toRawUTF8(), X_OK) != 0)
        return false;
   #endif

    juce::StringArray all (program.getFullPathName());
    all.addArray (arguments);

    if (const auto recorded = record (Action::open, all))
        return *recorded;

   #if JUCE_WINDOWS
    juce::ChildProcess process;
    // No stream flags, so no output is captured; destroying the ChildProcess does not end the
    // program.
    return process.start (all, 0);
   #else
    return startDetached (all);
   #endif
}

void revealInFileBrowser (const juce::File& file)
{
    if (file == juce::File())
        return;

    const auto arguments = getRevealArguments (file);

    // Tests whether there was an answer, not what it was: a recorder that returns false ends the
    // request as well.
    if (record (Action::reveal, arguments))
        return;

   #if JUCE_WINDOWS
    file.revealToUser();
   #else
    startDetached (arguments);
   #endif
}

void setRecorder (Recorder recorder)
{
    const juce::ScopedLock sl (recorderLock());
    recorderSlot() = std::move (recorder);
}

} // namespace vantor::platform::shell
