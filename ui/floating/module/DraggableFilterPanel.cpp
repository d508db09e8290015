/*
 * Binds an equaliser overlay to the connected module and carries its editing switches between the
 * layout and the overlay. The panel keeps no copy of the switches: a save asks the overlay for
 * them and a load pushes them into it, so without content both leave them out. The base class sets
 * the order: its fromDynamicObject connects the module and has createContentFor build the overlay,
 * and only then are the switches applied. Colours and font are handed over when the overlay is
 * built.
 */
#include "ui/floating/module/DraggableFilterPanel.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/ProcessorHelpers.h"
#include "frontend/controller/MainController.h"

namespace vantor
{

FilterDragOverlay::Panel::Panel (FloatingTile* parent)
    : PanelWithProcessorConnection (parent)
{
    setDefaultPanelColour (ColourHolder::bgColour, juce::Colour (0x00000000));
    setDefaultPanelColour (ColourHolder::textColour, juce::Colour (0xFFFFFFFF));
    setDefaultPanelColour (ColourHolder::itemColour1, juce::Colour (0x80FFFFFF));
    setDefaultPanelColour (ColourHolder::itemColour2, juce::Colour (0x33000000));
}

FilterDragOverlay::Panel::~Panel() = default;

juce::var FilterDragOverlay::Panel::getDefaultProperty (int index) const
{
    // The panel's own ids start at the base's numSpecialPanelIds, so lower ids fall through to the
    // base. These values must agree with the fallbacks in fromDynamicObject: a value equal to its
    // default is not written, and the fallback fills the gap on reading.
    switch (index)
    {
        case AllowFilterResizing:          return true;
        case AllowDynamicSpectrumAnalyser: return 0;
        case UseUndoManager:               return false;
        case ResetOnDoubleClick:           return false;
        case AllowContextMenu:             return true;
        case GainRange:                    return 24.0;
        default:                           return PanelWithProcessorConnection::getDefaultProperty (index);
    }
}

juce::Identifier FilterDragOverlay::Panel::getDefaultablePropertyId (int index) const
{
    // These names are the keys in saved layouts; after a rename, a layout holding the old key
    // reads as the default.
    switch (index)
    {
        case AllowFilterResizing:          return "AllowFilterResizing";
        case AllowDynamicSpectrumAnalyser: return "AllowDynamicSpectrumAnalyser";
        case UseUndoManager:               return "UseUndoManager";
        case ResetOnDoubleClick:           return "ResetOnDoubleClick";
        case AllowContextMenu:             return "AllowContextMenu";
        case GainRange:                    return "GainRange";
        default:                           return PanelWithProcessorConnection::getDefaultablePropertyId (index);
    }
}

juce::var FilterDragOverlay::Panel::toDynamicObject() const
{
    auto object = PanelWithProcessorConnection::toDynamicObject();

    if (auto* o = getOverlay())
    {
        auto store = [&] (int index, const juce::var& value) { storePropertyInObject (object, index, value, getDefaultProperty (index)); };

        store (AllowFilterResizing, o->isFilterResizingAllowed());
        store (AllowDynamicSpectrumAnalyser, o->getSpectrumAnalyserMode());
        // Derived from the overlay's state: the layout holds only whether there is an undo
        // manager, not which one.
        store (UseUndoManager, o->getUndoManager() != nullptr);
        store (ResetOnDoubleClick, o->isResettingOnDoubleClick());
        store (GainRange, o->getGainRange());
        store (AllowContextMenu, o->isContextMenuAllowed());
    }

    return object;
}

void FilterDragOverlay::Panel::fromDynamicObject (const juce::var& object)
{
    // Has to come first: applied earlier, the switches would reach the old overlay or none, and
    // the new one would keep its own defaults.
    PanelWithProcessorConnection::fromDynamicObject (object);

    auto* o = getOverlay();

    if (o == nullptr)
        return;

    auto flag = [&] (int index, bool fallback)
    {
        return ValueTreeReader::toInt (getPropertyFromObject (object, index), 0, 1, fallback ? 1 : 0) != 0;
    };

    o->setAllowFilterResizing (flag (AllowFilterResizing, true));
    o->setSpectrumAnalyserMode (ValueTreeReader::toInt (getPropertyFromObject (object, AllowDynamicSpectrumAnalyser), 0, 2, 0));

    if (flag (UseUndoManager, false))
        if (auto* mc = getMainController())
            o->setUndoManager (mc->getControlUndoManager());

    o->setResetOnDoubleClick (flag (ResetOnDoubleClick, false));
    o->setAllowContextMenu (flag (AllowContextMenu, true));

    const auto range = ValueTreeReader::toDouble (getPropertyFromObject (object, GainRange), 1.0, 200.0, 24.0);
    o->setGainRange (range);
    // The graph gets the checked value itself, while a save reads the overlay's own: a stored 48
    // gives the graph 48 and is saved again as 36.
    o->getFilterGraph().setGainRange ((float) range);
}

void FilterDragOverlay::Panel::listModules (juce::StringArray& moduleIds)
{
    ProcessorHelpers::fillModuleList<CurveEq> (moduleIds, getRootModule());
}

std::unique_ptr<juce::Component> FilterDragOverlay::Panel::createContentFor (int)
{
    auto* module = getConnectedProcessor();

    if (module == nullptr)
        return nullptr;

    auto overlay = std::make_unique<FilterDragOverlay> (dynamic_cast<CurveEq*> (module));
    overlay->setColour (FilterDragOverlay::bgColour, getColour (ColourHolder::bgColour));
    overlay->setColour (FilterDragOverlay::dragHandleColour, getColour (ColourHolder::textColour));
    overlay->getFilterGraph().setColour (FilterGraph::fillColour, getColour (ColourHolder::itemColour1));
    overlay->getFilterGraph().setColour (FilterGraph::lineColour, getColour (ColourHolder::itemColour2));
    overlay->getFFTDisplay().setColour (RingBufferComponentBase::fillColour, getColour (ColourHolder::itemColour3));
    // JUCE expects an opaque component to fill its whole area, so only full alpha qualifies; the
    // creation colour 0x00000000 has alpha 0 and lets the parent show through.
    overlay->setOpaque (overlay->findColour (FilterDragOverlay::bgColour).getAlpha() == 0xff);
    overlay->setFont (getFont());
    return overlay;
}

} // namespace vantor
