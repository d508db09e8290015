#pragma once

// The installer's failure texts: every step that touches a destination file
// reports one line that the installer page shows unchanged, naming the step,
// the path and the system's text; a plug-in that a workstation still holds
// is reported as the request to close the workstation instead.
//
// System errors are errno values: their text is strerror's followed by
// " (os error " and the number and ")". Errors of the installer's own
// readers (the zip reader, the JSON reader) carry their own text without a
// number. On Linux EBUSY and ETXTBSY count as the Windows sharing and lock
// violations (the close-your-workstation text for every file), EACCES and
// EPERM as access denied (that text only for an AAX library that a process
// holds); a file that the in-use layer finds held by another process counts
// as a sharing violation.
//
// Threads: any (the in-use query reads the file system).

#include <juce_core/juce_core.h>

#include <string>

namespace vantor::installer
{

// The request shown when a plug-in file is held by a running workstation.
constexpr const char* closeWorkstationText = "Corvane running, In order to proceed, please close your DAW";

// The action words of the file steps.
namespace FileAction
{
constexpr const char* checkExisting = "check existing file";
constexpr const char* readAttributes = "read file attributes for";
constexpr const char* clearReadOnly = "clear the read-only attribute on";
constexpr const char* restoreReadOnly = "restore the read-only attribute on";
constexpr const char* open = "open file";
constexpr const char* truncate = "truncate file";
constexpr const char* create = "create file";
constexpr const char* write = "write file";
constexpr const char* flush = "flush file";
} // namespace FileAction

// A failed file operation: a system error (errno), a file that another
// process holds, or an error of one of the installer's readers.
struct FileError
{
    enum class Kind { system, inUse, library };

    static FileError system (int errorNumber) { return { Kind::system, errorNumber, {} }; }
    static FileError heldByAnotherProcess() { return { Kind::inUse, 0, {} }; }
    static FileError library (const juce::String& text) { return { Kind::library, 0, text }; }

    juce::String getText() const;

    Kind kind = Kind::system;
    int code = 0;
    juce::String libraryText;
};

// strerror's text for the error number, then " (os error N)".
juce::String io_error_text (int errorNumber);

// A path's bytes as text: invalid UTF-8 shown as U+FFFD.
juce::String display_path (const std::string& pathBytes);

// Whether the final component's extension (after its last ".", none for a
// component that only begins with its one ".", none for "..") is
// "aaxplugin" in any ASCII case.
bool has_aaxplugin_extension (const std::string& pathBytes);

// The text to report for a failed step (see above): a line feed, "Could not
// ", the action, a blank, the path, ": " and the error's text, or the
// close-your-workstation text.
juce::String describe_file_error (const juce::String& action, const std::string& pathBytes, const FileError& error);
juce::String describe_file_error (const juce::String& action, const juce::File& path, const FileError& error);

} // namespace vantor::installer
