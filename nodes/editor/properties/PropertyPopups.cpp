/*
 * Shows a network's settings in two panels: the root node's parameters as a row of knobs, and the
 * selected nodes' properties as a stack of editors. Both panels hold the network through a weak
 * reference and drop their children to build new ones when their source changes. The knob popup
 * reacts to a tree watcher and to a timer tick that repaints or empties it. The editor stack
 * follows the selection updater, which it joins on construction and leaves on destruction.
 */
#include "nodes/editor/properties/PropertyPopups.h"
#include "frontend/controller/MainController.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeBase.h"

namespace nodalis
{

namespace ids = PropertyIds;

namespace
{
// Runs while the timer base is being constructed, before the weak reference member exists, so it
// works from the raw pointer.
vantor::PooledUIUpdater* updaterOf (DspNetwork* network)
{
    if (network != nullptr)
        if (auto* mc = network->getMainController())
            return mc->getGlobalUIUpdater();

    return nullptr;
}
} // namespace

//==============================================================================
ParameterPopup::ParameterPopup (DspNetwork* n)
    : vantor::PooledUIUpdater::SimpleTimer (updaterOf (n), false),
      network (n)
{
    if (n != nullptr)
        setName (n->getId() + " Parameters");

    rebuild();

    if (n != nullptr)
        if (auto* root = n->getRootNode())
            parameterWatcher.setCallback (root->getParameterTree(), vantor::valuetree::NotificationMode::Asynchronous,
                                          [this] (juce::ValueTree c, bool added) { rebuild (c, added); });

    start();
}

ParameterPopup::~ParameterPopup()
{
    // The watcher, the network reference and the knobs go (in that order)
    // before the timer; no tick comes in between.
    stop();
}

void ParameterPopup::rebuild (juce::ValueTree, bool)
{
    // Cleared ahead of the null check, so a network that is gone leaves no knobs behind.
    knobs.clear();

    auto* n = network.get();

    if (n == nullptr)
        return;

    if (auto* root = n->getRootNode())
        for (int i = 0; i < root->getNumParameters(); ++i)
            addAndMakeVisible (knobs.add (new ParameterSlider (root, i)));

    setSize (juce::jmax (2, knobs.size()) * 128, 96);
    // setSize does not call resized when the size stays the same: going from one knob to two keeps
    // 256 x 96, and the new knobs would have no bounds without this call.
    resized();
}

void ParameterPopup::timerCallback()
{
    if (network != nullptr)
    {
        for (auto* k : knobs)
            k->repaint();

        return;
    }

    knobs.clear();
    stop();
    repaint();
}

void ParameterPopup::resized()
{
    int x = 0;

    for (auto* k : knobs)
    {
        // Knobs at the right edge take what is left: at width 300 three knobs get 128, 128 and 44,
        // and a fourth gets 0.
        const int w = juce::jmax (0, juce::jmin (getWidth() - x, 128));
        k->setBounds (x, 10, w, juce::jmax (0, getHeight() - 20));
        x += w;
    }

    repaint();
}

void ParameterPopup::paint (juce::Graphics& g)
{
    if (! knobs.isEmpty())
        return;

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
    g.setFont (juce::Font (14.0f));
    g.drawText ("No parameters available", getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
NodePropertyContent::NodePropertyContent (DspNetwork* n)
    : network (n)
{
    addAndMakeVisible (viewport);
    // The content is a member, so the viewport must not take ownership of it.
    viewport.setViewedComponent (&content, false);

    if (n != nullptr)
        n->getSelectionUpdater().addListener (this);
}

NodePropertyContent::~NodePropertyContent()
{
    if (auto* n = network.get())
        n->getSelectionUpdater().removeListener (this);

    editors.clear();
    viewport.setViewedComponent (nullptr, false);
}

void NodePropertyContent::selectionChanged (const juce::Array<NodeBase::WeakPtr>& selectedNodes)
{
    rebuild (selectedNodes);
}

void NodePropertyContent::rebuild (const juce::Array<NodeBase::WeakPtr>& selectedNodes)
{
    editors.clear();
    int y = 0;

    for (const auto& weak : selectedNodes)
    {
        auto* node = weak.get();

        if (node == nullptr)
            continue;

        auto* e = editors.add (new PropertyEditor (node, false, node->getValueTree(),
                                                   { ids::ID, ids::FactoryPath, ids::Bypassed }, true));
        // The editor has its height from its rows by now, so editors 100 and 60 high land at 0 and
        // 100 and the content ends 160 high.
        e->setBounds (0, y, content.getWidth(), e->getHeight());
        content.addAndMakeVisible (e);
        y = e->getBottom();
    }

    content.setSize (content.getWidth(), y);
}

void NodePropertyContent::resized()
{
    viewport.setBounds (getLocalBounds());
    // Keeping x and y preserves the scroll position, and the narrower width leaves room for the
    // vertical scroll bar.
    content.setBounds (content.getX(), content.getY(), viewport.getWidth() - viewport.getScrollBarThickness(),
                       content.getHeight());

    // Editors built before the first layout take the content's width too.
    for (auto* e : editors)
        e->setSize (content.getWidth(), e->getHeight());
}

} // namespace nodalis
