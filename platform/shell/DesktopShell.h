#pragma once

// The desktop's services for a file: opening it with its default action
// (a program is started, a document opened in the program the desktop
// associates with it) and revealing it in the file browser; and for a web
// address: opening it in the default web browser (or mail program).
//
// Nothing here goes through a command line that a shell reads: a file name
// from a downloaded archive ("$(touch x)", "a;b") must stay a name. On
// Windows the shell's own open and reveal calls take the path as it is. On
// other systems the program is started directly with an argument list:
// - open: an executable file is started itself, with the parameters split
//   into arguments at blanks (a part in double quotes stays one argument);
//   any other file or folder is handed to the desktop opener ("xdg-open" on
//   Linux, "open" on macOS) as its one argument, and the parameters are not
//   used (the opener takes none);
// - reveal: the folder that holds the file is opened the same way (Linux
//   desktops have no common call that selects a file in its folder);
// - browse: the address is handed to the desktop opener as its one
//   argument; a bare e-mail address (an "@" and no ":") becomes a "mailto:"
//   link. An empty address, or one that begins with "-" (which the opener
//   would read as an option of its own), opens nothing. On Windows the
//   shell opens the address itself.
// The started program runs detached: it is nobody's child that would have
// to be waited for.
//
// Tests install a recorder: while one is set, every request goes to it
// instead of the desktop, with the argument list that would have been
// started (first the program), and open answers what the recorder answers.
//
// Threads: any. The recorder is set and read under a lock of its own and
// called on the requesting thread.

#include <juce_core/juce_core.h>

#include <functional>

namespace vantor::platform::shell
{

enum class Action
{
    open,
    reveal,
    browse
};

// What a request would start: the program and its arguments, in order.
using Recorder = std::function<bool (Action action, const juce::StringArray& arguments)>;

// Opens the file with its default action; true when the program was started.
// False for an empty path or one where nothing exists.
bool openWithDefaultAction (const juce::File& file, const juce::String& parameters);

// Starts the program file itself with these arguments, each passed on as
// one argument as it is (nothing splits, unquotes or reads them; recorded
// as an open request of the program and its arguments). Does not wait for
// it; true when it was started. False for an empty path, one where no file
// is or a file that may not be run.
bool startProgram (const juce::File& program, const juce::StringArray& arguments);

// Shows the file in the desktop's file browser. Nothing for an empty path.
void revealInFileBrowser (const juce::File& file);

// Opens the web address in the default browser (see above); true when the
// opener was started.
bool openUrl (const juce::String& url);

// The argument list an open request starts (exposed for the recorder's tests
// and for the requests themselves).
juce::StringArray getOpenArguments (const juce::File& file, const juce::String& parameters);
juce::StringArray getRevealArguments (const juce::File& file);

// The browse request's arguments; empty for an address that opens nothing.
juce::StringArray getUrlArguments (const juce::String& url);

// Every request goes to the recorder while one is set (an empty function
// removes it).
void setRecorder (Recorder recorder);

} // namespace vantor::platform::shell
