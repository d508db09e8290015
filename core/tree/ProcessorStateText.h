#pragma once

// The two steps of Processor::restoreStateFromBase64, for callers that check
// the tree before they restore it (a script's restore of a module state,
// which must not empty a chain for a text that holds no state):
// - read: the tree a state text of Processor::exportStateAsBase64 holds, read
//   through the checked reader with the inflated size bounded (64 MB); an
//   invalid tree for a text that is no state (empty, damaged, cut off, or
//   claiming more data than the bound).
// - restoreKeepingId: restores the tree into the module, which keeps its own
//   id.
//
// Threads: read on any thread but the audio thread (it allocates);
// restoreKeepingId as Processor's restore (the thread that loads a state).

#include <juce_data_structures/juce_data_structures.h>

namespace vantor
{
class Processor;

namespace ProcessorStateText
{
juce::ValueTree read (const juce::String& state);
void restoreKeepingId (Processor* p, const juce::ValueTree& v);
} // namespace ProcessorStateText

} // namespace vantor
