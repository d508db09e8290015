/*
 * Builds and paints the text panel that the "specs" node shows in the graph. Each paint takes a
 * fresh snapshot of the node through readInput, turns it into coloured text with createText and
 * draws that inside a box placed below the header height. The node is held by weak reference, so a
 * component that outlives it paints an empty snapshot instead. Text building depends only on the
 * snapshot passed in, not on the live node.
 */
#include "nodes/analyse/SpecNodeComponent.h"

#include "frontend/controller/MainController.h"
#include "nodes/graph/ModulationSourceBaseComponent.h"
#include "nodes/network/DspNetwork.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <cmath>

namespace nodalis::analyse
{

juce::Component* SpecNode::createComponent()
{
    // Stays null when the node has no network or the network has no controller; the component is
    // created either way.
    vantor::PooledUIUpdater* updater = nullptr;

    if (auto* n = getRootNetwork())
        if (auto* mc = n->getMainController())
            updater = mc->getGlobalUIUpdater();

    return new Comp (this, updater);
}

// A negative header height counts as 0. Without a node the size falls back to 256 x 150.
SpecNode::Comp::Comp (SpecNode* n, vantor::PooledUIUpdater* updater, int header)
    : vantor::PooledUIUpdater::SimpleTimer (updater, true), node (n), headerHeight (juce::jmax (header, 0))
{
    const auto area = n != nullptr ? n->getPositionInCanvas ({}) : juce::Rectangle<int> (256, 150);
    setSize (area.getWidth(), area.getHeight());
}

SpecNode::Comp::~Comp()
{
    // Runs in the destructor body, while the members and base classes are still alive.
    detachFromUpdater();
}

juce::String SpecNode::Comp::formatValue (float v)
{
    if (! std::isfinite (v))
        return juce::String (v);

    // Computed in double because a large float times 1000 could overflow float range.
    const auto rounded = std::round ((double) v * 1000.0) / 1000.0;

    // Also catches negative zero: -0.0004 rounds to -0.0, which equals 0.0 and so shows no minus
    // sign.
    if (rounded == 0.0)
        return "0";

    auto s = juce::String (rounded, 3);

    // The text has three decimals here, so the loop stops at the point at the latest: 0.25 goes
    // from "0.250" to "0.25", and 10 from "10.000" to "10.", keeping its own zero.
    while (s.endsWithChar ('0'))
        s = s.dropLastCharacters (1);

    if (s.endsWithChar ('.'))
        s = s.dropLastCharacters (1);

    return s;
}

SpecNode::Comp::Input SpecNode::Comp::readInput() const
{
    Input in;
    auto* n = dynamic_cast<SpecNode*> (node.get());

    if (n == nullptr)
        return in;

    in.specs = n->getSpecs();
    in.midi = n->isMidiProcessed();

    if (auto* h = in.specs.voiceHandler)
    {
        in.polyphonic = h->enabled != 0;

        if (auto* r = h->voiceResetter.get())
        {
            in.hasResetter = true;
            in.numActiveVoices = r->countActiveVoices();
        }
    }

    // Keeps the index within the node's value array: with 20 channels, 16 values are listed while
    // the channel line still says 20.
    const auto numValues = juce::jlimit (0, MaxChannels, in.specs.numChannels);

    for (int c = 0; c < numValues; ++c)
        in.values.push_back (n->getLastValue (c));

    return in;
}

juce::AttributedString SpecNode::Comp::createText (const Input& in)
{
    juce::AttributedString s;
    const auto font = vantor::getCodeFont (14.0f);
    const auto label = juce::Colours::white.withAlpha (0.6f);
    const auto value = juce::Colours::white.withAlpha (0.9f);

    const auto add = [&] (const juce::String& l, const juce::String& v)
    {
        s.append (l, font, label);
        s.append (v, font, value);
    };

    add ("Channel Amount: ", juce::String (in.specs.numChannels) + "\n");
    // The clamp keeps the rate within int range before rounding; a rate that is not finite shows
    // as 0.
    add ("Samplerate: ", juce::String (std::isfinite (in.specs.sampleRate) ? juce::roundToInt (juce::jlimit (-2.0e9, 2.0e9, in.specs.sampleRate)) : 0));
    s.append (" | ", font, label);
    add ("Block Size: ", juce::String (in.specs.blockSize) + "\n");
    add ("MIDI: ", in.midi ? "true | " : "false |");
    add ("Polyphony: ", in.polyphonic ? "true\n" : "false\n");

    if (in.polyphonic && in.hasResetter)
        add ("NumActiveVoices: ", juce::String (in.numActiveVoices) + "\n");

    juce::StringArray values;

    for (auto v : in.values)
        values.add (formatValue (v));

    // With no values this reads "[  ]", with two spaces.
    add ("Values: ", "[ " + values.joinIntoString (", ") + " ]\n");
    return s;
}

juce::Rectangle<int> SpecNode::Comp::getBoxArea() const
{
    const auto w = getWidth(), h = getHeight();
    // A component shorter than its header gives t = h, so the box height becomes 0. At 256 x 150
    // with header 24 the box is (10, 34, 236, 106).
    const auto t = juce::jmin (h, headerHeight);
    return { 10, t + 10, juce::jmax (0, w - 20), juce::jmax (0, h - t - 20) };
}

juce::Rectangle<int> SpecNode::Comp::getTextArea() const
{
    const auto w = getWidth(), h = getHeight();
    const auto t = juce::jmin (h, headerHeight);
    return { 20, t + 20, juce::jmax (0, w - 40), juce::jmax (0, h - t - 40) };
}

juce::Colour SpecNode::Comp::getOutlineColour() const
{
    return ModulationSourceBaseComponent::getNodeColour (node.get(), juce::Colour (0xff555555));
}

void SpecNode::Comp::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto t = juce::jmin (h, headerHeight);

    g.fillAll (juce::Colour (0xff353535));

    // The header's shadow over the area below it.
    const auto shadowHeight = juce::jmin (15, h - t);

    if (shadowHeight > 0)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.15f), 0.0f, (float) t,
                                                 juce::Colours::transparentBlack, 0.0f, (float) (t + shadowHeight), false));
        g.fillRect (0, t, w, shadowHeight);
    }

    // Drawn after the shadow so that the gradient does not darken the outline, which also
    // surrounds the header area.
    g.setColour (getOutlineColour());
    g.drawRect (getLocalBounds(), 1);

    g.setColour (juce::Colour (0xff181818).withAlpha ((juce::uint8) 0x69));
    g.drawRect (juce::Rectangle<int> (2, t + 1, juce::jmax (0, w - 4), juce::jmax (0, h - t - 3)), 1);

    const auto box = getBoxArea();
    g.setColour (juce::Colour (0xff262626));
    g.fillRect (box);
    g.setColour (juce::Colour (0xff060609));
    g.drawRect (box, 1);

    createText (readInput()).draw (g, getTextArea().toFloat());
}

} // namespace nodalis::analyse
