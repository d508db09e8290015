#pragma once

// SpecNode::Comp: what the "specs" node shows in the graph in place of a
// node body: its processing specifications, the MIDI and polyphony state and
// the last values that reached it. The node component with its header comes
// with the graph editor; this is the content, given the header's height, for
// that component to host (SpecNode::createComponent makes it with 24).
//
// The text, line by line (labels at alpha 0.6, values at 0.9, white, in the
// code font "Consolas" at 14):
//   "Channel Amount: " <channels> "\n"
//   "Samplerate: " <rate rounded> " | " "Block Size: " <block> "\n"
//   "MIDI: " ("true | " or "false |")
//   "Polyphony: " ("true\n" or "false\n": a voice handler that is enabled)
//   polyphonic with a voice resetter: "NumActiveVoices: " <count> "\n"
//   "Values: " "[ " <values> " ]\n"
// The values are the node's last values of the first channels (at most the
// 16 the node keeps), ", " between them, each rounded to three decimals
// with no trailing zeros.
//
// Paint: the whole in 0xff353535; below the header (from t = min (h,
// header height)) a shadow from black at 0.15 over at most 15 px, the
// component's outline (1 px, outline colour) and a 1 px frame in 0xff181818
// at 0x69 inside the area below the header; the box (10, t + 10, w - 20,
// h - t - 20) in 0xff262626 outlined in 0xff060609, and the text in
// (20, t + 20, w - 40, h - t - 40) (no size below 0). The pooled timer runs
// and does nothing: the text changes when the component repaints.
//
// Threads: the message thread. The node's specifications, values and flags
// are atomics that the audio thread or a prepare on any thread writes, read
// without a lock.

#include "nodes/analyse/AnalyserNodes.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodalis::analyse
{

class SpecNode::Comp : public juce::Component,
                       public vantor::PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int DefaultHeaderHeight = 24;

    Comp (SpecNode* node, vantor::PooledUIUpdater* updater, int headerHeight = DefaultHeaderHeight);
    ~Comp() override;

    void timerCallback() override {}
    void paint (juce::Graphics& g) override;

    // The text of the specifications, the flags and the values.
    struct Input
    {
        PrepareSpecs specs;
        bool midi = false;
        bool polyphonic = false;
        bool hasResetter = false;
        int numActiveVoices = 0;
        std::vector<float> values;
    };

    static juce::AttributedString createText (const Input& input);

    // The node's present state (an empty input without the node).
    Input readInput() const;

    static juce::String formatValue (float v);

    juce::Rectangle<int> getBoxArea() const;
    juce::Rectangle<int> getTextArea() const;
    int getHeaderHeight() const noexcept { return headerHeight; }

    juce::Colour getOutlineColour() const;

private:
    juce::WeakReference<NodeBase> node;
    const int headerHeight;
};

} // namespace nodalis::analyse
