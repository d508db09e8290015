#pragma once

// What the process writes to its standard error while a
// CapturedStandardError lives (the file descriptor itself is redirected to a
// file in the test's home, so a plug-in loaded into the process is heard
// too). text() ends the capture and answers what came.
//
// Threads: made, read and destroyed on one thread; whatever writes to
// standard error meanwhile, from any thread, is captured.

#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace vantor::test
{

class CapturedStandardError
{
public:
    CapturedStandardError()
    {
        std::fflush (stderr);
        saved = dup (2);
        const int fd = open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2 (fd, 2);
        close (fd);
    }

    ~CapturedStandardError() { restore(); }

    juce::String text()
    {
        restore();
        return file.loadFileAsString();
    }

private:
    void restore()
    {
        if (saved < 0)
            return;

        std::fflush (stderr);
        dup2 (saved, 2);
        close (saved);
        saved = -1;
    }

    const juce::File file = testHome().getNonexistentChildFile ("stderr", ".txt", false);
    int saved = -1;

    JUCE_DECLARE_NON_COPYABLE (CapturedStandardError)
};

} // namespace vantor::test
