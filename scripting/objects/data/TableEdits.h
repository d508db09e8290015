#pragma once

// What the script objects of tables (a script's own tables and a module's)
// share for their point edits: the table's edit mode for the calling thread,
// and the callback's error when the table dropped an audio thread's edit
// (busy, with its queue of waiting edits full, or its stage of new points
// in use on another thread). Any thread.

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
inline const juce::String droppedError ("Table edit dropped: the table is busy (its queue of waiting edits is full or its new points' stage in use)");

inline void throwIfDropped (bool done)
{
    if (! done)
        throw droppedError;
}

} // namespace vantor::table_edits
