#pragma once

// AudioAnalyserComponent: the base of the displays that draw the signal of
// an analyser effect (modules/effects/AnalyserEffect.h): the spectrum, the
// oscilloscope and the goniometer. It holds its module by weak reference and
// offers the two lookups every such display needs:
// - getAnalyser: the module as an AnalyserEffect; none while the reference
//   is empty (never set, or the module deleted) and for a module of another
//   type.
// - getColourForAnalyser (colour id): the display's colours 12 (background),
//   13 (first item) and 14 (second item). Inside an analyser panel (the
//   nearest AudioAnalyserComponent::Panel among the parents, however far up)
//   they are the panel's bgColour, itemColour1 and itemColour2, any other id
//   transparent black. Without such a panel id 12 is the component's own
//   colour 12 (its own setting, else its look-and-feel's; never the
//   parent's), 13 and 14 dark grey 0xff555555, any other id transparent
//   black.
//
// The component sets its colour 12 to the engine's panel background
// (GlobalPanelBackgroundColour) and repaints itself every 30 ms.
//
// The three displays: FFTDisplay (the spectrum, drawn at the analysed
// module's sample rate, 44100 once it is gone), Oscilloscope and Goniometer.
// Each reads the analyser's ring buffer, answers the ring-buffer colour
// requests through getColourForAnalyser and draws nothing once its module
// is deleted.
//
// AudioAnalyserComponent::Panel ("AudioAnalyser", module type "Analyser"):
// the module-bound floating-tile panel that hosts these displays. Its module
// list holds every analyser effect of the tree; it is created with the
// colours bgColour 0xFF333333, itemColour1 0xFF888888 and itemColour2
// 0xFF444444 (current and default). Its index list is "Goniometer",
// "Oscilloscope", "Spectral Analyser": on an analyser the index picks that
// display (any other index shows nothing); on another module with display
// buffers the index picks the buffer, whose own display is shown with its
// colours 0, 1 and 2 from bgColour, itemColour1 and itemColour2; without
// buffers nothing. The content is opaque when bgColour is.
//
// Threads: the message thread.

#include "ui/floating/module/PanelWithProcessorConnection.h"
#include "ui/views/displays/RingBufferComponentBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class AnalyserEffect;
class Processor;

// The background the engine's own panels (the analyser displays among them)
// start with.
constexpr juce::uint32 GlobalPanelBackgroundColour = 0xff333333;

class AudioAnalyserComponent : public juce::Component,
                               public juce::Timer
{
public:
    enum ColourId
    {
        bgColour = 12,
        itemColour1 = 13,
        itemColour2 = 14
    };

    // The colour of the item colours without an analyser panel above.
    static constexpr juce::uint32 standaloneItemColour = 0xff555555;

    class Panel : public PanelWithProcessorConnection
    {
    public:
        explicit Panel (FloatingTile* parent);
        ~Panel() override;

        static juce::Identifier getPanelId() { return "AudioAnalyser"; }
        juce::Identifier getTypeId() const override { return getPanelId(); }
        juce::Identifier getModuleTypeId() const override;

        std::unique_ptr<juce::Component> createContentFor (int index) override;
        void listModules (juce::StringArray& moduleIds) override;
        void listIndexes (juce::StringArray& indexes) override;
        bool usesIndexList() const override { return true; }

        juce::Colour getBackgroundColour() const { return getColour (ColourHolder::bgColour); }
        juce::Colour getFirstItemColour() const { return getColour (ColourHolder::itemColour1); }
        juce::Colour getSecondItemColour() const { return getColour (ColourHolder::itemColour2); }

        JUCE_DECLARE_NON_COPYABLE (Panel)
    };

    explicit AudioAnalyserComponent (Processor* module);
    ~AudioAnalyserComponent() override;

    AnalyserEffect* getAnalyser() const;
    Processor* getProcessor() const;

    juce::Colour getColourForAnalyser (int colourId) const;

    static constexpr int refreshInterval = 30;

    // Repaints the whole component.
    void timerCallback() override;

    // How many ticks have repainted the component (tests).
    int getNumTicks() const noexcept { return numTicks; }

private:
    juce::WeakReference<Processor> processor;
    int numTicks = 0;

    JUCE_DECLARE_NON_COPYABLE (AudioAnalyserComponent)
};

class FFTDisplay : public AudioAnalyserComponent,
                   public FFTDisplayBase
{
public:
    explicit FFTDisplay (Processor* module);

    double getSamplerate() const override;
    juce::Colour getColourForAnalyserBase (int colourType) override { return getColourForAnalyser (colourType); }
    void paint (juce::Graphics& g) override;
};

class Oscilloscope : public AudioAnalyserComponent,
                     public OscilloscopeBase
{
public:
    explicit Oscilloscope (Processor* module);

    juce::Colour getColourForAnalyserBase (int colourType) override { return getColourForAnalyser (colourType); }
    void refresh() override { repaint(); }
    void paint (juce::Graphics& g) override;
};

class Goniometer : public AudioAnalyserComponent,
                   public GoniometerBase
{
public:
    explicit Goniometer (Processor* module);

    juce::Colour getColourForAnalyserBase (int colourType) override { return getColourForAnalyser (colourType); }
    void refresh() override { repaint(); }
    void paint (juce::Graphics& g) override;
};

} // namespace vantor
