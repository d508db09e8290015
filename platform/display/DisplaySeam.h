#pragma once

// The seam through which the engine asks about the main display: its scale
// and the height that windows may use (without task bars and the like).
// Without an override the system's main display answers (JUCE's Desktop
// displays; no display gives scale 1 and height 0). A test sets the answer
// for a scope (ScopedMainDisplay).
//
// Threads: the message thread.

namespace vantor::platform
{

struct MainDisplayInfo
{
    double scale = 1.0;
    int usableHeight = 0;
};

MainDisplayInfo getMainDisplayInfo();

class ScopedMainDisplay
{
public:
    explicit ScopedMainDisplay (MainDisplayInfo info);
    ~ScopedMainDisplay();

    ScopedMainDisplay (const ScopedMainDisplay&) = delete;
    ScopedMainDisplay& operator= (const ScopedMainDisplay&) = delete;

private:
    MainDisplayInfo info;
    ScopedMainDisplay* previous;
};

} // namespace vantor::platform
