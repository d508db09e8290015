#pragma once

// WaterfallComponent: the tables of one wavetable sound drawn as a
// "waterfall": up to 64 of its tables, one line each, stacked with a small
// offset (the displacement, x to the right and y upwards, 0.25 and 1 pixels
// by default), each normalised to its own peak, the one the synthesiser
// plays highlighted.
//
// - Layout (rebuildPaths, at every resize and sound change): b tables of n
//   samples; a usable area of the size less 10 in each direction (0 below
//   11 pixels); count = min (b, 64); every step-th table (step = max (b /
//   64, 1), a real number) from the first, or from the last for a reversed
//   sound (getReversed above 0.5), at drawing position k, shifted by k
//   times the displacement. A stereo sound draws its left and right channel
//   one after the other within the same width. A table whose peak is 0, or
//   a sound whose first 64 tables are all silent, gives no path.
// - Ticks (the controller's pooled interface timer): getDisplayData gives
//   the synthesiser's position (0 ... 1) and sound; a new sound rebuilds,
//   the highlighted index round ((paths - 1) x position) repaints when it
//   changes. A changed displacement applies at the next rebuild.
// - Drawing: LookAndFeelMethods of the component's look-and-feel (its own
//   DefaultLookAndFeel unless another that implements them is set):
//   "No preview available" without paths; the current table at full alpha
//   and thickness 2 ("L    R" and a centre line above it for stereo), the
//   others at odd positions left out, fading with their distance from it.
//   Scripted look-and-feels draw them as "drawWavetableBackground" and
//   "drawWavetablePath".
// - WaterfallComponent::Panel ("WavetableWaterfall"): the waterfall of one
//   sound of a wavetable synthesiser chosen in its module list; its index
//   list names the sounds by root note ("C1" for note 60). Eleven
//   properties: the ten of the module-connected panel and "Displacement"
//   ([x, y], default [0.25, 1.0]; only finite pairs are applied, and only
//   a changed one is written).
//
// Threads: the message thread. getDisplayData reads the synthesiser's
// atomics and copies a sound under its lock; the audio thread only
// publishes the position (WavetableSynth.h).

#include "frontend/controller/ControlledObject.h"
#include "modules/generators/WavetableSynth.h"
#include "ui/floating/module/PanelWithProcessorConnection.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantor
{

class WaterfallComponent : public juce::Component,
                           public PooledUIUpdater::SimpleTimer,
                           public ControlledObject
{
public:
    enum ColourIds
    {
        bgColour = 0xFF123532,
        lineColour = 0xFF123533,
        outlineColour = 0xFF123535,
        textColour = 0xFF123536
    };

    static constexpr int maxTables = 64;

    struct DisplayData
    {
        float tablePosition = 0.0f;
        WavetableSound::Ptr sound;
    };

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods();

        virtual void drawWavetableBackground (juce::Graphics& g, WaterfallComponent& wf, bool isEmpty);
        virtual void drawWavetablePath (juce::Graphics& g, WaterfallComponent& wf, const juce::Path& p, int tableIndex,
                                        bool isStereo, int currentTableIndex, int numTables);
    };

    class DefaultLookAndFeel : public juce::LookAndFeel_V3,
                               public LookAndFeelMethods
    {
    };

    class Panel;

    WaterfallComponent (MainController* mc, WavetableSound::Ptr sound);
    ~WaterfallComponent() override;

    // Stores a changed point and repaints; the layout follows at the next
    // rebuild.
    void setDisplacement (juce::Point<float> newDisplacement);
    juce::Point<float> getDisplacement() const noexcept { return displacement; }

    // The paths of the current sound for the current size and displacement.
    void rebuildPaths();

    void timerCallback() override;
    void resized() override { rebuildPaths(); }
    void paint (juce::Graphics& g) override;

    std::function<DisplayData()> getDisplayData;

    const juce::Array<juce::Path>& getPaths() const noexcept { return paths; }
    int getCurrentTableIndex() const noexcept { return currentTableIndex; }
    bool isStereoSound() const noexcept { return isStereo; }
    WavetableSound* getCurrentSound() const noexcept { return currentSound.get(); }

    // The drawing methods: those of the component's look-and-feel, else the
    // component's own.
    LookAndFeelMethods& getDrawingMethods();

    // A look-and-feel the component owns and uses in place of its default
    // (null returns to the default).
    void setOwnedLookAndFeel (std::unique_ptr<juce::LookAndFeel> laf);

private:
    juce::Point<float> displacement { 0.25f, 1.0f };
    WavetableSound::Ptr currentSound;
    int currentTableIndex = -1;
    bool isStereo = false;
    juce::Array<juce::Path> paths;
    DefaultLookAndFeel defaultLaf;
    std::unique_ptr<juce::LookAndFeel> ownedLaf;

    JUCE_DECLARE_NON_COPYABLE (WaterfallComponent)
};

class WaterfallComponent::Panel : public PanelWithProcessorConnection
{
public:
    enum SpecialPanelIds
    {
        Displacement = PanelWithProcessorConnection::numSpecialPanelIds,
        numSpecialPanelIds
    };

    explicit Panel (FloatingTile* parent);

    static juce::Identifier getPanelId() { return "WavetableWaterfall"; }
    juce::Identifier getTypeId() const override { return getPanelId(); }
    juce::Identifier getModuleTypeId() const override { return WavetableSynth::getClassType(); }

    juce::var toDynamicObject() const override;
    void fromDynamicObject (const juce::var& object) override;
    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return numSpecialPanelIds; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    std::unique_ptr<juce::Component> createContentFor (int index) override;
    void listModules (juce::StringArray& moduleIds) override;
    void listIndexes (juce::StringArray& indexes) override;
    bool usesIndexList() const override { return true; }

    WaterfallComponent* getWaterfall() const { return dynamic_cast<WaterfallComponent*> (getContentComponent()); }

    // The displacement a new waterfall takes.
    juce::Point<float> getDisplacement() const noexcept { return displacement; }

    // The sound's name in the index list: its root note with sharps and the
    // octave note / 12 - 4 (60 "C1", 61 "C#1").
    static juce::String getRootNoteName (int note);

private:
    juce::Point<float> displacement { 0.25f, 1.0f };
};

} // namespace vantor
