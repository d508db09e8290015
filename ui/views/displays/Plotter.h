#pragma once

// Plotter: a scrolling plot of a modulator's output (the plotter panel shows
// one). It owns a display ring buffer of one channel that holds 5512 values
// per second of display (one, two or four seconds; one at first), which
// modulators fill from the audio thread (addValues, through
// Modulation::setPlotter); each buffer update redraws the whole buffer
// within 0 ... 1 unless the plot is frozen.
//
// A right click opens the menu "Freeze" (1024, ticked while frozen), "1
// Second" (1), "2 Seconds" (2), "4 Seconds" (4), a span ticked while the
// buffer has its length; choosing a span resizes the buffer, which clears
// it. Another button locks the mouse position. Moving the mouse shows the
// value under it (1 - y / height, or 1 - 2 y / height in the bipolar modes
// 1 and 2) in a box kept inside the component; a plotter of height 0 shows
// none. The labels at the right read valueToText (1) and valueToText (0, or
// -1 in the bipolar modes), "100%" and "0%" by default.
//
// Colour ids: 256 background (transparent), 1 fill top and value box
// (0x88FFFFFF), 2 fill bottom (0x44FFFFFF), 3 text and lines (white). A
// look-and-feel with the ring-buffer hooks draws the background and the
// path instead.
//
// Lifetime: whoever connects a modulator sets the destruction callback; the
// destructor calls it under the buffer's write lock, then releases the
// buffer under the write side of its own buffer lock, whose read side
// addValues tries: a write that got in has left before the buffer goes.
//
// Threads: addValues on any thread, the audio thread included (no wait, no
// allocation: a write that meets a resize or the destruction is dropped);
// everything else on the message thread.

#include "ui/views/displays/RingBufferComponentBase.h"

#include <functional>

namespace vantor
{

class PooledUIUpdater;

class Plotter : public juce::Component,
                public RingBufferComponentBase,
                public juce::SettableTooltipClient
{
public:
    enum ColourIds
    {
        backgroundColour = 256,
        pathColour = 1,
        pathColour2 = 2,
        textColour = 3
    };

    enum MenuIds
    {
        OneSecond = 1,
        TwoSeconds = 2,
        FourSeconds = 4,
        FreezeId = 1024
    };

    static constexpr int ValuesPerSecond = 5512;

    using ValueToText = std::function<juce::String (float)>;
    using DestructionCallback = std::function<void (Plotter&)>;

    explicit Plotter (PooledUIUpdater* updater);
    ~Plotter() override;

    void setFont (const juce::Font& f);
    void setValueToText (const ValueToText& f);
    void setMode (int newMode);
    int getMode() const noexcept { return mode; }

    void setDestructionCallback (const DestructionCallback& f) { destructionCallback = f; }
    const DestructionCallback& getDestructionCallback() const noexcept { return destructionCallback; }

    // Writes numValues values from data + startIndex as one channel.
    void addValues (const float* data, int startIndex, int numValues) noexcept;

    void refresh() override;

    bool isFrozen() const noexcept { return ! active; }
    const juce::Path& getPlotPath() const noexcept { return plotPath; }

    // The menu as the right click shows it, and what choosing an item does.
    juce::PopupMenu createMenu() const;
    void handleMenuResult (int itemId);

    // The two label texts (top, bottom).
    juce::String getTopLabel() const;
    juce::String getBottomLabel() const;

    // The readout box and its text for the current mouse position; an empty
    // box when none shows.
    juce::Rectangle<int> getReadoutBox (juce::String* text = nullptr) const;

    SpinReadWriteLock& getBufferLock() noexcept { return bufferLock; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

private:
    SpinReadWriteLock bufferLock;
    DestructionCallback destructionCallback;
    juce::Font font;
    juce::Path plotPath;
    juce::Point<int> mousePosition;
    bool positionLocked = false;
    ValueToText valueToText;
    int mode = 0;
    bool active = true;

    JUCE_DECLARE_NON_COPYABLE (Plotter)
};

} // namespace vantor
