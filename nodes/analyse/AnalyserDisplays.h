#pragma once

// The displays of the analyser nodes' ring buffers, made by their property
// objects (AnalyserNodes.h) when an editor asks the buffer for one
// (ComplexDataUIBase::createEditor), on the drawing bases of
// ui/views/displays/RingBufferComponentBase.h:
// - simple_osc_display (512 x 200): the oscilloscope painter.
// - simple_fft_display (512 x 256): a 1 px outline in 0xff717171, then the
//   spectrum painter; the base's colours; drawn with the buffer's sample
//   rate (44100 without a buffer or a rate).
// - simple_gon_display (256 x 256): the background hook over the whole
//   component, then the goniometer painter; with the base's colour flag
//   set its colours are the component's own.
// The oscilloscope and the goniometer answer colour 12 with 0xff333333,
// 13 with white at alpha 0xb2 and 14 with white.
//
// Threads: the message thread (see RingBufferComponentBase for the event
// entry).

#include "ui/views/displays/RingBufferComponentBase.h"

namespace nodalis::analyse::ui
{

// The colours of the oscilloscope and goniometer displays.
juce::Colour getSimpleDisplayColour (int colourType);

struct simple_osc_display : public juce::Component,
                            public vantor::OscilloscopeBase,
                            public vantor::ComponentWithDefinedSize
{
    simple_osc_display();

    juce::Rectangle<int> getFixedBounds() const override { return { 0, 0, 512, 200 }; }
    juce::Colour getColourForAnalyserBase (int colourType) override { return getSimpleDisplayColour (colourType); }
    void refresh() override { repaint(); }
    void paint (juce::Graphics& g) override { drawWaveform (g); }
};

struct simple_fft_display : public juce::Component,
                            public vantor::FFTDisplayBase,
                            public vantor::ComponentWithDefinedSize
{
    simple_fft_display();

    juce::Rectangle<int> getFixedBounds() const override { return { 0, 0, 512, 256 }; }
    double getSamplerate() const override;
    void paint (juce::Graphics& g) override;
};

struct simple_gon_display : public juce::Component,
                            public vantor::GoniometerBase,
                            public vantor::ComponentWithDefinedSize
{
    simple_gon_display();

    juce::Rectangle<int> getFixedBounds() const override { return { 0, 0, 256, 256 }; }

    // With the base's colour flag set, the component's own colour for the
    // id (transparent black when it has none); else the simple colours.
    juce::Colour getColourForAnalyserBase (int colourType) override;
    void refresh() override { repaint(); }
    void paint (juce::Graphics& g) override;
};

} // namespace nodalis::analyse::ui
