#pragma once

// The check that every sample of a sample map exists, as the front end runs
// it at start-up over every map of the sample-map pool.
//
// checkSampleMapFiles returns the first missing file (its path, or the
// reference text of a sample stored with an absolute path) or the empty text
// when the map is complete; it never throws. Maps stored as files check each
// sample's "FileName" (and that of each mic position) against the list of
// existing files; monolith maps ("SaveMode" 2) check the monolith files their
// monolith reference names (split parts and "MonolithReference" included) in
// the sample root.
//
// A sample stored with an absolute path in a map of several mic positions is
// shown in a message window ("Absolute File path detected"). The window goes
// through a hook that a front end installs; it must not block. Without one
// the message goes to the console and to the engine's message window
// (ui/dialogs/MessageWindows.h), posted to the message thread.
//
// Threads: any thread except the audio thread; setMessageWindow on the
// message thread before checks run.

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace vantor
{

class MainController;

using SampleMapMessageWindow = std::function<void (const juce::String& title, const juce::String& text, int iconType)>;

void setSampleMapMessageWindow (SampleMapMessageWindow window);

juce::String checkSampleMapFiles (MainController* mc, const juce::ValueTree& sampleMap, const juce::File& sampleRoot,
                                  const juce::StringArray& existingFiles);

} // namespace vantor
