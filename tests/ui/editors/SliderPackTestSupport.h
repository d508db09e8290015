/*
 * Builds a slider pack on its own data and undo manager and calls the pack's mouse handlers
 * directly, so tests need no window. A press stores its position, and later events carry it as the
 * mouse-down point, so a drag or release belongs to the last press. Results are read back from the
 * data, not from the bars.
 */
#pragma once

// The slider-pack editor under synthesised mouse events: a pack of a given
// size on a data object of 16 sliders (range 0 ... 1, step 0.01, all 1.0
// unless set), events made as the pack would receive them.

#include "ui/editors/SliderPack.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor::test
{

struct SliderPackFixture
{
    explicit SliderPackFixture (int width = 160, int height = 100, int numSliders = 16)
    {
        data = new SliderPackData();
        // The sliders are created before the undo manager is attached, so this setup is not an
        // undoable edit.
        data->setNumSliders (numSliders);
        data->setUndoManager (&undoManager);
        pack = std::make_unique<SliderPack> (data.get());
        pack->setSize (width, height);
    }

    juce::MouseEvent event (juce::Point<float> at, juce::ModifierKeys mods, int clicks = 1) const
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, pack.get(), pack.get(), now,
                                 downAt, now, clicks, false);
    }

    void down (juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // Stored first, because event() reads it.
        downAt = at;
        pack->mouseDown (event (at, mods));
    }

    void drag (juce::Point<float> to, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        pack->mouseDrag (event (to, mods));
    }

    void up (juce::Point<float> at, juce::ModifierKeys mods = {}) { pack->mouseUp (event (at, mods)); }

    void click (juce::Point<float> at, juce::ModifierKeys mods = {})
    {
        // Only the press carries the left button; the release has just the given modifiers.
        down (at, mods.withFlags (juce::ModifierKeys::leftButtonModifier));
        up (at, mods);
    }

    void doubleClick (juce::Point<float> at, juce::ModifierKeys mods = {})
    {
        pack->mouseDoubleClick (event (at, mods.withFlags (juce::ModifierKeys::leftButtonModifier), 2));
    }

    // Every slider of the data at v.
    void setAll (float v)
    {
        for (int i = 0; i < data->getNumSliders(); ++i)
            data->setValue (i, v, juce::dontSendNotification);

        // The values were set without notification, so the bars have to be brought up to date
        // here.
        pack->updateSliders();
    }

    juce::Array<float> values() const
    {
        juce::Array<float> v;
        data->writeToFloatArray (v);
        return v;
    }

    // Members are destroyed in reverse order: the pack, then the data reference, then the undo
    // manager the data points to.
    juce::UndoManager undoManager;
    SliderPackData::Ptr data;
    std::unique_ptr<SliderPack> pack;
    juce::Point<float> downAt;
};

} // namespace vantor::test
