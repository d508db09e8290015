/*
 * Shows the manager's cables and signal slots as rows that follow its slot lists. The constructor
 * subscribes to the manager's listUpdater; each announcement reaches rebuildItems, which replaces
 * the rows of one kind and has resized stack them again. A row holds a counted reference to its
 * slot and reads the connection count and cable value while painting, so a repaint is enough to
 * refresh them.
 */
#include "nodes/routing/GlobalRoutingViewer.h"

#include "frontend/controller/MainController.h"
#include "nodes/routing/GlobalRoutingNodes.h"

namespace nodalis::routing
{

namespace
{
constexpr juce::uint32 panelFill = 0xff262626;
constexpr juce::uint32 panelOutline = 0xff060609;

juce::Colour headlineColour() { return juce::Colours::white.withAlpha ((juce::uint8) 0x99); }
juce::Colour valueBarColour() { return juce::Colours::white.withAlpha ((juce::uint8) 0xcc); }
} // namespace

juce::Path GlobalRoutingManager::RoutingIcons::createPath (const juce::String&) const
{
    return {};
}

std::unique_ptr<juce::Component> GlobalRoutingManager::createDebugComponent (vantor::MainController* mc)
{
    if (mc == nullptr)
        return nullptr;

    // The constructor of DebugComponent only looks for an existing manager, so one has to be made
    // before it runs.
    getOrCreate (mc);
    return std::make_unique<DebugComponent> (mc);
}

//==============================================================================
GlobalRoutingManager::DebugComponent::Item::Item (SlotBase::Ptr s)
    : slot (std::move (s)),
      gotoButton ("goto", nullptr, icons)
{
    addAndMakeVisible (gotoButton);
}

juce::String GlobalRoutingManager::DebugComponent::Item::getLabelText (const juce::String& id, int n)
{
    if (n == 0)
        return id + " (no connection)";

    if (n == 1)
        return id + " (1 connection)";

    return id + " (" + juce::String (n) + " connections)";
}

juce::String GlobalRoutingManager::DebugComponent::Item::getLabel() const
{
    // A cable's entries are counted without being touched: its list is
    // read without waiting for a target that leaves on another thread, so
    // a pointer taken from it may be gone by the time it is used.
    if (auto* cable = dynamic_cast<Cable*> (slot.get()))
        return getLabelText (slot->id, cable->getNumTargets());

    // The sender counts as well: one sender with two receivers reads "(3 connections)".
    return getLabelText (slot->id, slot->getTargetList().size());
}

// Keeps the button in a square at the right end: a row of 500 x 28 puts it at x 477, 18 wide and
// 18 high. The lower limits stop tiny rows from giving negative sizes.
void GlobalRoutingManager::DebugComponent::Item::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto s = juce::jmin (w, h);
    gotoButton.setBounds (w - s + 5, 5, juce::jmax (s - 10, 0), juce::jmax (h - 10, 0));
}

void GlobalRoutingManager::DebugComponent::Item::paintBackground (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Half the panel's height, which makes its ends semicircles.
    const auto corner = (h - 2.0f) / 2.0f;

    g.setColour (juce::Colour (panelFill));
    g.fillRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, corner);
    g.setColour (juce::Colour (panelOutline));
    // The extra half pixel puts the one-pixel stroke on whole pixels, just inside the fill's edge.
    g.drawRoundedRectangle (1.5f, 1.5f, w - 3.0f, h - 3.0f, corner, 1.0f);
}

// In a row 28 high the ring spans 7 to 21 and the dot 10 to 18. The text starts after that square
// and may run to the right edge, where a cable's bar is painted over it.
void GlobalRoutingManager::DebugComponent::Item::paintLabel (juce::Graphics& g)
{
    const auto colour = getColourForConnection (slot->id);

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto s = juce::jmin (w, h);

    g.setColour (colour);
    g.drawEllipse (7.0f, 7.0f, juce::jmax (s - 14.0f, 0.0f), juce::jmax (h - 14.0f, 0.0f), 1.0f);
    g.fillEllipse (10.0f, 10.0f, juce::jmax (s - 20.0f, 0.0f), juce::jmax (h - 20.0f, 0.0f));
    g.drawText (getLabel(), juce::Rectangle<float> (s, 0.0f, juce::jmax (w - s, 0.0f), h),
                juce::Justification::centredLeft, true);
}

void GlobalRoutingManager::DebugComponent::SignalItem::paint (juce::Graphics& g)
{
    paintBackground (g);
    paintLabel (g);
}

// Leaves one row height free at the left for the ring and one at the right for the button, then
// places a bar of at most 100, less 9 on each side, against the right. A row of 500 x 28 gives x
// 381, y 9, width 82, height 10.
juce::Rectangle<float> GlobalRoutingManager::DebugComponent::CableItem::getBarOutline (float w, float h)
{
    const auto o = juce::jmax (w - 2.0f * h, 0.0f);
    const auto t = juce::jmin (o, 100.0f);
    return { h + o - t + 9.0f, 9.0f, juce::jmax (t - 18.0f, 0.0f), juce::jmax (h - 18.0f, 0.0f) };
}

// An outline of 82 x 10 leaves 76 x 4 inside: value 0.5 fills 38, and 0 still shows a dot 4 wide.
// Values outside 0 to 1 are limited, and a non-finite one is drawn as 0. The outer jmin keeps the
// dot inside a very narrow outline.
juce::Rectangle<float> GlobalRoutingManager::DebugComponent::CableItem::getBarFill (juce::Rectangle<float> outline, double value)
{
    const auto d = juce::jmax (outline.getHeight() - 6.0f, 0.0f);
    const auto inner = juce::jmax (outline.getWidth() - 6.0f, 0.0f);
    const auto v = std::isfinite (value) ? (float) juce::jlimit (0.0, 1.0, value) : 0.0f;
    return { outline.getX() + 3.0f, outline.getY() + 3.0f, juce::jmin (inner, juce::jmax (inner * v, d)), d };
}

void GlobalRoutingManager::DebugComponent::CableItem::paint (juce::Graphics& g)
{
    paintBackground (g);
    g.setFont (14.0f);
    paintLabel (g);

    const auto outline = getBarOutline ((float) getWidth(), (float) getHeight());
    // The cast holds because rebuildItems makes a CableItem only from the manager's cable slots.
    const auto value = static_cast<Cable&> (*slot).getValue();
    const auto fill = getBarFill (outline, value);

    g.setColour (valueBarColour());
    g.drawRoundedRectangle (outline, outline.getHeight() / 2.0f, 1.0f);
    g.fillRoundedRectangle (fill, fill.getHeight() / 2.0f);
}

//==============================================================================
GlobalRoutingManager::DebugComponent::DebugComponent (vantor::MainController* mc)
    : EditorBase (getExisting (mc)),
      SimpleTimer (mc->getGlobalUIUpdater(), true),
      ControlledObject (mc)
{
    setName ("Global Routing Viewer");
    setSize (500, 300);

    // The last argument asks for the latest announced list at registration, so rebuildItems can
    // already run inside this constructor; the size is set before for that reason to matter no
    // further.
    if (globalRoutingManager != nullptr)
        globalRoutingManager->listUpdater.addListener (*this, [] (DebugComponent& d, SlotType type, juce::StringArray ids)
                                                       { d.rebuildItems (type, ids); },
                                                       true);
}

GlobalRoutingManager::DebugComponent::~DebugComponent()
{
    // Unsubscribes before the rows go, so that no announcement can fill the lists again during
    // destruction.
    if (globalRoutingManager != nullptr)
        globalRoutingManager->listUpdater.removeListener (*this);

    signalItems.clear();
    cableItems.clear();
    detachFromUpdater();
}

// Rows follow the order of ids, and the rows of the other kind stay. Any pointer to an old row of
// this kind is invalid afterwards.
void GlobalRoutingManager::DebugComponent::rebuildItems (SlotType type, const juce::StringArray& ids)
{
    const auto isCable = type == SlotType::Cable;

    if (isCable)
        cableItems.clear();
    else
        signalItems.clear();

    // The slots as they are now: an id that went since its list was
    // announced gets no row (and is not made again).
    const auto slots = globalRoutingManager != nullptr ? globalRoutingManager->getSlots (type)
                                                       : juce::ReferenceCountedArray<SlotBase>();

    for (const auto& id : ids)
    {
        // The row takes over this counted reference, so its slot stays valid even if the manager
        // drops it before the next announcement.
        SlotBase::Ptr slot;

        for (auto* s : slots)
            if (s->id == id)
                slot = s;

        if (slot == nullptr)
            continue;

        Item* item = nullptr;

        if (isCable)
            item = cableItems.add (new CableItem (slot));
        else
            item = signalItems.add (new SignalItem (slot));

        // The OwnedArray owns the row; the parent component only refers to it.
        addAndMakeVisible (item);
    }

    // New rows do not change the viewer's own size, so the layout has to be run by hand.
    resized();
    repaint();
}

// Cables are laid out first and signals below them. With 3 cables and 2 signals the cable rows
// start at 24, 52 and 80, the signal headline at 108 and its rows at 132 and 160.
void GlobalRoutingManager::DebugComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    int y = 0;

    // Every height cut to what is left.
    const auto cut = [&] (int wanted) { return juce::jlimit (0, juce::jmax (h - y, 0), wanted); };

    // Emptied first, so that a kind without rows does not keep the headline area of an earlier
    // layout.
    cableHeader = {};
    signalHeader = {};

    if (! cableItems.isEmpty())
    {
        cableHeader = juce::Rectangle<int> (0, y, w, cut (HeaderHeight)).toFloat();
        y += HeaderHeight;

        for (auto* item : cableItems)
        {
            // y goes on growing past the bottom, so it is limited to h here: in a height of 300 a
            // row at 290 is 10 high, and the next one sits at 300 with no height.
            item->setBounds (0, juce::jmin (y, h), w, cut (RowHeight));
            y += RowHeight;
        }
    }

    if (! signalItems.isEmpty())
    {
        signalHeader = juce::Rectangle<int> (0, juce::jmin (y, h), w, cut (HeaderHeight)).toFloat();
        y += HeaderHeight;

        for (auto* item : signalItems)
        {
            item->setBounds (0, juce::jmin (y, h), w, cut (RowHeight));
            y += RowHeight;
        }
    }
}

// Draws only the headlines, in the areas that resized stored; the rows are child components and
// paint themselves.
void GlobalRoutingManager::DebugComponent::paint (juce::Graphics& g)
{
    g.setFont (14.0f);
    g.setColour (headlineColour());

    if (! cableItems.isEmpty())
        g.drawText ("Global Cables", cableHeader, juce::Justification::centred);

    if (! signalItems.isEmpty())
        g.drawText ("Global Signal Slots", signalHeader, juce::Justification::centred);
}

} // namespace nodalis::routing
