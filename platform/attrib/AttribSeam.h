#pragma once

// Setting the Windows attributes of files and folders (read-only, hidden,
// system), as the installer does for the AAX bundle's folder icon.
//
// Windows: the system's "attrib.exe", started without a console window and
// waited for; not built on this system.
// Linux: "corvane-attrib", the small program built with the installer and
// kept beside it, takes the same arguments ("+r", "-r", "+h", "-h", "+s",
// "-s" and one path). A regular file given "+r" loses its write bits (its
// read-only attribute is its missing write bit alone, "+h" and "+s" keep
// it); the
// attributes of every path are recorded in the user extended attribute
// "user.corvane.attributes" (letters out of "RHS"); folders keep their
// permissions, since a folder without write bits would block the next
// install. It exits 0 on success, 1 when the path is missing or its
// attributes cannot be recorded (a file system without user extended
// attributes), 2 for unknown arguments.
//
// A runner is a function, so that a caller's tests can put a recording one
// in its place.
//
// Threads: any but the audio thread (starts a process and waits for it).

#include <juce_core/juce_core.h>

#include <functional>

namespace vantor::platform
{

// The name of the extended attribute that corvane-attrib records.
constexpr const char* attributesXattrName = "user.corvane.attributes";

// One run of the attribute program: its exit code, or the system error
// number (errno) that kept it from starting (then startError != 0).
struct AttribRun
{
    int startError = 0;
    int exitCode = 0;
};

using AttribRunner = std::function<AttribRun (const juce::StringArray& arguments)>;

// Starts the program with the arguments, each one argument of its own (no
// shell), and waits for it to end. A program that a signal ended counts as
// exit code 128 + the signal.
AttribRun run_program (const juce::File& program, const juce::StringArray& arguments);

// The attribute program kept beside the running executable.
juce::File getAttribProgram();

// run_program of getAttribProgram(): the system's attribute tool.
AttribRun run_attrib (const juce::StringArray& arguments);

// A runner of a given program (a test's own build of corvane-attrib).
AttribRunner makeAttribRunner (const juce::File& program);

} // namespace vantor::platform
