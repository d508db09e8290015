#pragma once

// FilterDragOverlay::Panel ("DraggableFilterPanel", module type "CurveEq"):
// the module-bound panel that shows a FilterDragOverlay for a parametric
// equaliser of the tree (its module list holds every equaliser). The
// overlay takes 0x1E8E8 from bgColour and 0x1E8E9 from textColour, its
// graph 0x402 from itemColour1 and 0x401 from itemColour2, its spectrum
// colour 13 from itemColour3; it is opaque when its background is, and uses
// the panel's font.
//
// The layout's editing switches are applied to the overlay when the layout
// is read, and written back (each only when not at its default):
// "AllowFilterResizing" (true), "AllowDynamicSpectrumAnalyser" (0; 2 hides
// the spectrum, 1 drops its menu entry), "UseUndoManager" (false; true puts
// band edits into the controller's control undo manager),
// "ResetOnDoubleClick" (false), "GainRange" (24; the overlay keeps 1 ... 36
// and stores that back, its graph uses the value read), "AllowContextMenu"
// (true). Content built later starts with the overlay's own defaults.
//
// Threads: the message thread only.

#include "ui/floating/module/PanelWithProcessorConnection.h"
#include "ui/views/filters/FilterDragOverlay.h"

namespace vantor
{

class FilterDragOverlay::Panel : public PanelWithProcessorConnection
{
public:
    enum SpecialPanelIds
    {
        AllowFilterResizing = PanelWithProcessorConnection::numSpecialPanelIds,
        AllowDynamicSpectrumAnalyser,
        UseUndoManager,
        ResetOnDoubleClick,
        AllowContextMenu,
        GainRange,
        numSpecialPanelIds
    };

    explicit Panel (FloatingTile* parent);
    ~Panel() override;

    static juce::Identifier getPanelId() { return "DraggableFilterPanel"; }
    juce::Identifier getTypeId() const override { return getPanelId(); }
    juce::Identifier getModuleTypeId() const override { return CurveEq::getClassType(); }

    juce::var toDynamicObject() const override;
    void fromDynamicObject (const juce::var& object) override;
    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return numSpecialPanelIds; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    std::unique_ptr<juce::Component> createContentFor (int index) override;
    void listModules (juce::StringArray& moduleIds) override;

    FilterDragOverlay* getOverlay() const { return dynamic_cast<FilterDragOverlay*> (getContentComponent()); }

    JUCE_DECLARE_NON_COPYABLE (Panel)
};

} // namespace vantor
