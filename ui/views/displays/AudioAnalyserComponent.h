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
// AudioAnalyserComponent::Panel ("AudioAnalyser", module type "Analyser"):
// the module-bound floating-tile panel that hosts these displays. Its module
// list holds every analyser effect of the tree; it is created with the
// colours bgColour 0xFF333333, itemColour1 0xFF888888 and itemColour2
// 0xFF444444 (current and default). For now it shows no display (its index
// list and displays come with its content) and is not yet in the panel
// registry.
//
// Threads: the message thread.

#include "ui/floating/module/PanelWithProcessorConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class AnalyserEffect;
class Processor;

class AudioAnalyserComponent : public juce::Component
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

private:
    juce::WeakReference<Processor> processor;

    JUCE_DECLARE_NON_COPYABLE (AudioAnalyserComponent)
};

} // namespace vantor
