#pragma once

// The editors that the global routing nodes show in their node components,
// over the slot editor (SlotBaseEditor.h); the routing factory installs them.
//
// GlobalRoutingNodeBase::Editor ("global_send", "global_receive"):
// - The list: a send node lists every signal slot; a receive node only the
//   prepared slots whose channel count and sample rate equal those of its
//   last prepare and whose block is at least as long. A receive hides the
//   "new" button.
// - The meter: one value (type 0) for a one-channel slot, else the stereo
//   decibel kind (type 2, both levels starting at -100 dB); shown while the
//   slot has a sender and at least one receiver (checked when "Connection"
//   changes, when the slot list is announced and at every tick). Each tick
//   sets it to the slot's channel peaks times the node's gain.
// - The text (markdown, 13 px) below the meter: the node's status text when
//   there is one ("Slot already has a send node"); else, while the slot has
//   a sender and receivers, "Connected to `<receiver>`" or "Connected to n
//   targets" on a send, "Connected to `<sender>`" on a receive.
// - Layout (w x h, t = min (h, 32)): the top row of height t holds the "new"
//   square (send only), the list and the "debug" square; the meter is
//   (8, t + 8, w - 16, 14), less when fewer than 30 px are left below the
//   top row.
//
// GlobalCableNode::Editor ("global_cable"): the meter shows the cable's
// value, the node's first parameter slider (its "Value" knob) is hidden
// while the modulation output has a connection, and a drag handle of the
// output sits below the meter.
//
// Threads: the message thread. The current slot or cable is read under the
// node's lock for reading (nothing is taken when this thread holds it for
// writing, as inside a connection change); the slot's peaks and the cable's
// value are atomics the audio thread writes.

#include "docs/display/MarkdownRenderer.h"
#include "nodes/graph/ModulationSourceBaseComponent.h"
#include "nodes/routing/SlotBaseEditor.h"

#include <memory>

namespace nodalis::routing
{

class GlobalRoutingNodeBase::Editor : public SlotBaseEditor<GlobalRoutingNodeBase>
{
public:
    Editor (GlobalRoutingNodeBase* node, vantor::PooledUIUpdater* updater);
    ~Editor() override;

    bool acceptsSlot (GlobalRoutingManager::SlotBase& slot) const override;

    void valueChanged (juce::Value& v) override;
    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    // The text below the meter (see the header comment).
    juce::String getStatusText() const;

    // Sets the meter's kind and visibility from the current slot.
    void updateMeter();

private:
    void slotListChanged() override { updateMeter(); }

    vantor::MarkdownRenderer renderer;
    juce::String rendererText;
    bool meterIsStereo = false;
    bool meterKindKnown = false;
};

class GlobalCableNode::Editor : public SlotBaseEditor<GlobalCableNode>
{
public:
    Editor (GlobalCableNode* node, vantor::PooledUIUpdater* updater);
    ~Editor() override;

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    ModulationSourceBaseComponent& getDragHandle() noexcept { return *dragHandle; }

private:
    std::unique_ptr<ModulationSourceBaseComponent> dragHandle;
};

} // namespace nodalis::routing
