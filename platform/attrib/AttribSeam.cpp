/*
 * Runs a helper program to its end and returns the outcome as an AttribRun, blocking the calling
 * thread meanwhile. A failed start is reported in startError, everything later in exitCode.
 */
#include "platform/attrib/AttribSeam.h"

// The Windows form starts attrib.exe (CreateProcess, CREATE_NO_WINDOW); it
// is not built here.
#if ! JUCE_WINDOWS

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace vantor::platform
{

AttribRun run_program (const juce::File& program, const juce::StringArray& arguments)
{
    AttribRun run;
    std::vector<std::string> args;
    args.push_back (program.getFullPathName().toStdString());

    for (const auto& a : arguments)
        args.push_back (a.toStdString());

    std::vector<char*> argv;

    // These pointers lead into the strings of args, so args must be complete first; growing it
    // afterwards could move them.
    for (auto& a : args)
        argv.push_back (a.data());

    argv.push_back (nullptr);

    pid_t pid = 0;
    // posix_spawn returns its error code directly rather than through errno.
    const auto started = ::posix_spawn (&pid, args[0].c_str(), nullptr, nullptr, argv.data(), environ);

    if (started != 0)
    {
        run.startError = started;
        return run;
    }

    int status = 0;

    while (::waitpid (pid, &status, 0) < 0)
    {
        // A wait interrupted by a signal is simply repeated.
        if (errno != EINTR)
        {
            run.exitCode = 1;
            return run;
        }
    }

    // A normal exit with 3 gives 3; an end by signal 9 gives 128 + 9 = 137.
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : (WIFSIGNALED (status) ? 128 + WTERMSIG (status) : 1);
    return run;
}

juce::File getAttribProgram()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("corvane-attrib");
}

AttribRun run_attrib (const juce::StringArray& arguments)
{
    return run_program (getAttribProgram(), arguments);
}

AttribRunner makeAttribRunner (const juce::File& program)
{
    // The runner holds its own copy of the path, so it can outlive the argument.
    return [program] (const juce::StringArray& arguments) { return run_program (program, arguments); };
}

} // namespace vantor::platform

#endif
