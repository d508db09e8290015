#pragma once

// Whether another process holds a file: the installer asks before it
// replaces a plug-in that an audio workstation may still have loaded.
//
// Linux: a file is in use when a process other than this one has it open or
// mapped, that is when one of the entries of /proc/<pid>/fd or one of the
// lines of /proc/<pid>/maps names the same device and inode. Processes whose
// entries cannot be read (another user's, one that ended meanwhile) are
// skipped; the query never fails, a file that cannot be looked at is in use
// by nobody. The procfs root is a parameter so that a folder laid out like
// procfs can stand in for it.
//
// Windows: the Restart Manager is asked (a session with the one file
// registered, its process list's length); not built on this system.
//
// Threads: any but the audio thread (reads the file system).

#include <juce_core/juce_core.h>

namespace vantor::platform
{

// True when a process other than this one has the file open or mapped.
bool is_file_in_use (const juce::File& file);

// The same with another procfs root (a test's fixture folder).
bool is_file_in_use (const juce::File& file, const juce::File& procRoot);

} // namespace vantor::platform
