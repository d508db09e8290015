#pragma once

// The per-user folders of the operating system that the product keeps its
// files in: the roaming application-data folder, the documents folder and
// the folder installed programs keep their data in.
//
// On Windows and macOS these are the system's own locations (JUCE's user
// application-data and documents folders). On Linux the XDG rules apply:
// - application data: $XDG_CONFIG_HOME when it holds an absolute path, else
//   ~/.config;
// - documents: the XDG_DOCUMENTS_DIR entry of "user-dirs.dirs" in that
//   configuration folder, else the XDG_DOCUMENTS_DIR environment variable,
//   else ~/Documents. Only absolute paths (or "$HOME/...") count.
// - program files: an all-users folder needs privileges to write there, so
//   the user's data home: $XDG_DATA_HOME when it holds an absolute path,
//   else ~/.local/share (on Windows and macOS the system's applications
//   folder).
// The home folder is $HOME when it is absolute, else the account's home from
// the password database. When none of this gives a folder, the result is an
// empty juce::File: callers never build paths on an empty base.
//
// Nothing is created. Threads: any (the environment is only read).

#include <juce_core/juce_core.h>

namespace vantor::platform
{

// The user's home folder, or an empty file.
juce::File getUserHomeFolder();

// The user's (roaming) application-data folder, or an empty file.
juce::File getUserApplicationDataFolder();

// The user's documents folder, or an empty file.
juce::File getUserDocumentsFolder();

// The program-files folder (see above), or an empty file.
juce::File getProgramFilesFolder();

// The value of an XDG user-dirs entry (such as "XDG_DOCUMENTS_DIR") in the
// text of a "user-dirs.dirs" file: the last assignment of that name, quotes
// removed, a leading "$HOME" replaced by `home`; empty when the name is not
// assigned or the value is no absolute path. Used on Linux; offered
// everywhere so it can be checked on its own.
juce::String findUserDirsEntry (const juce::String& fileText, const juce::String& name, const juce::File& home);

} // namespace vantor::platform
