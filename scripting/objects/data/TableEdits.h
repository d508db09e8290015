#pragma once

// What the script objects of tables (a script's own tables and a module's)
// share for their point edits: the table's edit mode for the calling thread,
// and the callback's error when an audio thread's edit found the table busy
// with its queue of waiting edits full (the edit is dropped). Any thread.

#include "ui/data/Table.h"

#include <juce_core/juce_core.h>

namespace vantor::table_edits
{

inline Table::EditThread editThread (bool audio) noexcept
{
    return audio ? Table::EditThread::audio : Table::EditThread::mayWait;
}

// Made when the library loads: the callback's error takes a reference to
// it, never a copy of the text on the audio thread.
inline const juce::String droppedError ("Table edit dropped: the table is busy and its queue of waiting edits is full");

inline void throwIfDropped (bool done)
{
    if (! done)
        throw droppedError;
}

} // namespace vantor::table_edits
