/*
 * Draws and refreshes the two slot editors, one for signal send and receive nodes and one for
 * cable nodes. Each tick finds the node's current slot or cable under the node's read lock, copies
 * its level into the meter and asks for a repaint. For the signal editor that repaint is also what
 * refreshes the status text, since the text is worked out while painting. Both destructors detach
 * from the updater before their own members go, and both constructors lay out again once those
 * members exist.
 */
#include "nodes/routing/GlobalRoutingEditors.h"

#include "nodes/editor/NodeComponent.h"
#include "nodes/editor/knobs/ParameterSlider.h"

namespace nodalis::routing
{

namespace
{
constexpr juce::uint32 panelFill = 0xff262626;
constexpr juce::uint32 panelOutline = 0xff060609;

void fillPanel (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (juce::Colour (panelFill));
    g.fillRect (area);
    g.setColour (juce::Colour (panelOutline));
    g.drawRect (area, 1.0f);
}

bool isPrepared (const PrepareSpecs& s) noexcept
{
    return s.numChannels > 0 && s.sampleRate > 0.0 && s.blockSize > 0;
}
} // namespace

//==============================================================================
GlobalRoutingNodeBase::Editor::Editor (GlobalRoutingNodeBase* node, vantor::PooledUIUpdater* updater)
    : SlotBaseEditor<GlobalRoutingNodeBase> (node, updater),
      renderer ({})
{
    renderer.setCreatesComponents (false);
    renderer.setFontSize (13.0f);
    // The lambda runs at once: it copies the renderer's current style and changes only the text
    // colour, so the font size set above stays.
    renderer.setStyleData ([this]
    {
        auto style = renderer.getStyleData();
        style.textColour = juce::Colours::white.withAlpha (0.8f);
        return style;
    }());

    // The base filled its list and laid itself out before this part
    // existed: again with this editor's check and layout.
    refreshList();
    updateMeter();
    resized();
}

GlobalRoutingNodeBase::Editor::~Editor()
{
    detachFromUpdater();
}

// A send, or an editor whose node is gone, lists every slot. A receive compares exactly except for
// the block size: prepared for 2 channels, 44100 Hz and 512 samples, it takes a matching slot of
// 1024 but not one of 256.
bool GlobalRoutingNodeBase::Editor::acceptsSlot (GlobalRoutingManager::SlotBase& slot) const
{
    auto* node = getNode();

    if (node == nullptr || node->isSource())
        return true;

    auto* signal = dynamic_cast<GlobalRoutingManager::Signal*> (&slot);

    if (signal == nullptr)
        return false;

    // Copied in a scope of its own, so the node's lock is released before the signal is asked for
    // its specs.
    PrepareSpecs own;
    {
        const vantor::SpinReadWriteLock::ScopedRead sl (node->lock);
        own = node->lastSpecs;
    }

    const auto s = signal->getSpecs();

    // A slot that was never prepared fits no receiver.
    return isPrepared (s) && s.numChannels == own.numChannels && s.sampleRate == own.sampleRate
           && s.blockSize >= own.blockSize;
}

void GlobalRoutingNodeBase::Editor::valueChanged (juce::Value& v)
{
    SlotBaseEditor<GlobalRoutingNodeBase>::valueChanged (v);
    updateMeter();
}

// Without a current slot the meter keeps its last kind and visibility.
void GlobalRoutingNodeBase::Editor::updateMeter()
{
    auto* node = getNode();

    if (node == nullptr)
        return;

    const vantor::SpinReadWriteLock::ScopedRead sl (node->lock);

    if (auto* slot = node->getCurrentSlot())
    {
        // Only exactly one channel counts as mono; a slot not yet prepared, with 0 channels, gets
        // the stereo kind.
        const auto stereo = slot->getSpecs().numChannels != 1;

        // A new kind starts again: the stereo meter at -100 dB.
        if (! meterKindKnown || stereo != meterIsStereo)
        {
            getMeter().setType (stereo ? vantor::VuMeter::StereoHorizontal : vantor::VuMeter::MonoHorizontal);
            meterIsStereo = stereo;
            // Needed because meterIsStereo starts as false: without this flag a first slot with
            // one channel would look unchanged and its type would never be set.
            meterKindKnown = true;
        }

        const auto users = slot->getUsers();
        getMeter().setVisible (users.hasSender && ! users.receiverIds.isEmpty());
    }
}

void GlobalRoutingNodeBase::Editor::timerCallback()
{
    auto* node = getNode();

    if (node == nullptr)
        return;

    // Takes and releases the node's lock itself, before the scope below takes it again.
    updateMeter();

    {
        const vantor::SpinReadWriteLock::ScopedRead sl (node->lock);

        if (auto* slot = node->getCurrentSlot())
        {
            const auto g = node->getGain();
            // Slots may carry up to 16 channels, but only the first two reach the meter.
            getMeter().setPeak (slot->getPeak (0) * g, slot->getPeak (1) * g);
        }
    }

    repaint();
}

// The node's own status wins over any connection text. A slot with only one side connected gives
// an empty string, which makes paint stop after the panel.
juce::String GlobalRoutingNodeBase::Editor::getStatusText() const
{
    auto* node = getNode();

    if (node == nullptr)
        return {};

    const auto status = node->getLastResult();

    if (status.isNotEmpty())
        return status;

    const vantor::SpinReadWriteLock::ScopedRead sl (node->lock);

    if (auto* slot = node->getCurrentSlot())
    {
        const auto users = slot->getUsers();
        const auto n = users.receiverIds.size();

        if (! users.hasSender || n == 0)
            return {};

        if (! node->isSource())
            return "Connected to `" + users.senderId + "`";

        if (n == 1)
            return "Connected to `" + users.receiverIds[0] + "`";

        return "Connected to " + juce::String (n) + " targets";
    }

    return {};
}

// At 200 x 100, t is 32 and the meter is (8, 40, 184, 14). At height 56 only 24 px remain below
// the row, so the meter shrinks to 8; at 40 the result is -8 and is clamped to 0.
void GlobalRoutingNodeBase::Editor::resized()
{
    auto* node = getNode();
    const auto isSender = node == nullptr || node->isSource();

    const auto w = getWidth();
    const auto h = getHeight();
    const auto t = juce::jmin (h, 32);
    const auto m = h - t < 30 ? h - t - 16 : 14;
    getMeter().setBounds (8, t + 8, juce::jmax (w - 16, 0), juce::jmax (m, 0));

    int start = 0;

    if (isSender)
    {
        const auto s = juce::jmin (w, t);
        getNewButton().setVisible (true);
        getNewButton().setBounds (5, 5, juce::jmax (s - 10, 0), juce::jmax (t - 10, 0));
        start = s;
    }
    else
    {
        getNewButton().setVisible (false);
    }

    // The debug square takes what the new button left, at most t; the list gets the rest. A 200 px
    // wide send has d = 32 and a list 132 px wide from x = 34.
    const auto d = juce::jmin (juce::jmax (w - start, 0), t);
    getDebugButton().setBounds (w - d + 5, 5, juce::jmax (d - 10, 0), juce::jmax (t - 10, 0));
    getSlotList().setBounds (start + 2, 2, juce::jmax (w - d - start - 4, 0), juce::jmax (t - 4, 0));
}

void GlobalRoutingNodeBase::Editor::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto t = juce::jmin (h, 32.0f);
    const auto e = juce::jmax (h - t - 20.0f, 0.0f);
    const auto inner = juce::jmax (w - 20.0f, 0.0f);

    fillPanel (g, { 5.0f, t + 5.0f, inner + 10.0f, e + 10.0f });

    const auto text = getStatusText();

    if (text.isEmpty())
        return;

    // Painting happens at every tick, so the markdown is parsed only when the text differs.
    if (text != rendererText)
    {
        rendererText = text;
        renderer.setNewText (text);
        renderer.parse();
    }

    // Skips the meter's strip. At height 100, e is 48 and the text gets 18 px from y = 62; at 82
    // or less nothing is left and no text is drawn.
    const auto v = juce::jmin (e, 30.0f);
    const juce::Rectangle<float> area (10.0f, t + v, inner, e - v);

    if (! area.isEmpty())
    {
        renderer.getHeightForWidth (area.getWidth());
        renderer.draw (g, area);
    }
}

//==============================================================================
GlobalCableNode::Editor::Editor (GlobalCableNode* node, vantor::PooledUIUpdater* updater)
    : SlotBaseEditor<GlobalCableNode> (node, updater),
      dragHandle (std::make_unique<ModulationSourceBaseComponent> (updater))
{
    dragHandle->setSourceNode (node);
    addAndMakeVisible (*dragHandle);
    // The base constructor cannot reach this override, so the handle gets its bounds here.
    resized();
}

GlobalCableNode::Editor::~Editor()
{
    detachFromUpdater();
    dragHandle = nullptr;
}

void GlobalCableNode::Editor::timerCallback()
{
    auto* node = getNode();

    if (node == nullptr)
        return;

    // The knob of "Value" gives way while the output drives a target.
    if (auto* nc = findParentComponentOfClass<NodeComponent>())
    {
        const auto connected = node->getModulationOutput()->getConnectedTarget() != nullptr;
        // Accepts every slider, so the search settles for the first one it finds.
        const std::function<bool (ParameterSlider&)> any = [] (ParameterSlider&) { return true; };

        if (auto* slider = findParameterSlider<ParameterSlider> (nc, any))
            slider->setVisible (! connected);
    }

    {
        const vantor::SpinReadWriteLock::ScopedRead sl (node->lock);

        if (auto* cable = node->getCurrentCable())
            getMeter().setPeak ((float) cable->getValue(), 0.0f);
    }

    repaint();
}

// The height is handed out from the top, each part taking at most its share of what remains. At
// height 100: row 32, gap 10, meter strip 34, gap 10, and the drag handle gets the last 14 from y
// = 86.
void GlobalCableNode::Editor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto t = juce::jmin (h, 32);
    const auto g1 = juce::jmin (h - t, 10);
    const auto r = h - t - g1;
    const auto m = juce::jmin (r, 34);

    getMeter().setBounds (10, t + g1 + 10, juce::jmax (w - 20, 0), juce::jmax (m - 20, 0));

    const auto s = juce::jmin (w, t);
    getNewButton().setBounds (5, 5, juce::jmax (s - 10, 0), juce::jmax (t - 10, 0));
    const auto d = juce::jmin (w - s, t);
    getDebugButton().setBounds (w - d + 5, 5, juce::jmax (d - 10, 0), juce::jmax (t - 10, 0));
    getSlotList().setBounds (s + 2, 2, juce::jmax (w - s - d - 4, 0), juce::jmax (t - 4, 0));

    const auto g2 = juce::jmin (r - m, 10);

    // The destructor clears the handle while the component still exists, so a null handle is
    // allowed here.
    if (dragHandle != nullptr)
        dragHandle->setBounds (0, t + g1 + m + g2, w, juce::jmax (r - m - g2, 0));
}

void GlobalCableNode::Editor::paint (juce::Graphics& g)
{
    fillPanel (g, getMeter().getBounds().expanded (5).toFloat());
}

} // namespace nodalis::routing
