#pragma once

// What every fuzz target that builds engine objects needs before the first
// one: JUCE's message manager (the fuzzing thread is the message thread), a
// home folder of the target's own, so that nothing touches the real one, and
// the X errors of a display without a window manager ignored (a message
// window on Xvfb, tests/support/XErrorHandling.h).

#include "tests/support/XErrorHandling.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace vantor::fuzz
{

inline void prepareEnvironment (const char* homeName)
{
    test::ignoreXErrorsOfMissingWindowManager();
    juce::MessageManager::getInstance();

    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (homeName);
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
}

} // namespace vantor::fuzz
