#pragma once

// FilterGraph::Panel ("FilterDisplay", module type "PolyphonicFilter"): the
// module-bound panel that shows a read-only FilterGraph of a polyphonic
// filter effect or of a parametric equaliser (CurveEq) and keeps it in step:
// - a filter effect is polled every 30 ms: its bypass state and its current
//   coefficients (five floats and the stage count); the graph repaints only
//   when one of them changed;
// - an equaliser is followed through its change messages (other slot 4): a
//   changed band count rebuilds every band, otherwise each band's
//   coefficients and enabled state are recomputed;
// - another module with filter data shows its filter object at the index.
// Its module list holds every equaliser of the tree, then every filter
// effect. The graph takes colour ids 0x400 ... 0x404 from bgColour,
// itemColour1, itemColour2, itemColour3 and textColour and is opaque when
// its background is. "ShowLines" (default false) and "GainRange" (default
// 24, checked to 1 ... 200) are read with the layout and written only when
// not at their defaults; content built later starts with the lines off and
// the default range, and the stored values follow it.
//
// Threads: the message thread only; coefficients are read by polling or on
// the module's change messages, never pushed from the audio thread.

#include "core/tree/Processor.h"
#include "ui/editors/FilterGraph.h"
#include "ui/floating/module/PanelWithProcessorConnection.h"

#include <array>
#include <memory>

namespace vantor
{

class FilterGraph::Panel : public PanelWithProcessorConnection,
                           public juce::Timer
{
public:
    enum SpecialPanelIds
    {
        ShowLines = PanelWithProcessorConnection::numSpecialPanelIds,
        GainRange,
        numSpecialPanelIds
    };

    static constexpr int pollInterval = 30;

    // Listens to the connected module's change messages of slot 4.
    class Updater : public Processor::OtherListener
    {
    public:
        Updater (Panel& owner, Processor* p);
        void otherChange (Processor* p) override;

    private:
        Panel& panel;
    };

    explicit Panel (FloatingTile* parent);
    ~Panel() override;

    static juce::Identifier getPanelId() { return "FilterDisplay"; }
    juce::Identifier getTypeId() const override { return getPanelId(); }
    juce::Identifier getModuleTypeId() const override { return "PolyphonicFilter"; }

    juce::var toDynamicObject() const override;
    void fromDynamicObject (const juce::var& object) override;
    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return numSpecialPanelIds; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    std::unique_ptr<juce::Component> createContentFor (int index) override;
    void listModules (juce::StringArray& moduleIds) override;

    void timerCallback() override;

    // The equaliser refresh of a change message.
    void refreshEqualiser();

    FilterGraph* getGraph() const { return dynamic_cast<FilterGraph*> (getContentComponent()); }

    // How many times the equaliser's bands were rebuilt (tests).
    int getNumBandRebuilds() const noexcept { return numBandRebuilds; }

private:
    void rebuildEqualiserBands (FilterGraph& graph);

    struct LastCoefficients
    {
        std::array<float, 5> values {};
        int index = 0;
    } lastCoefficients;

    std::unique_ptr<Updater> updater;
    double gainRange = 24.0;
    bool showLines = true;
    int numBandRebuilds = 0;

    JUCE_DECLARE_NON_COPYABLE (Panel)
};

} // namespace vantor
