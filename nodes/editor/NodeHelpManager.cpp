/*
 * Turns a node's comment text into a measured, rendered markdown box, or into a small button that
 * stands in for it. Tree changes arrive in propertyChanged, which stores the colour or the text; a
 * new text is measured for its width and passed to rebuild, which makes a fresh renderer, takes
 * the height from it and tells the listeners. The collapsed flag chooses between the two forms,
 * and getHelpBounds, paint and the button's visibility follow it. Width and height are kept as
 * fields, so layout code can ask for the bounds without rendering.
 */
#include "nodes/editor/NodeHelpManager.h"
#include "docs/display/MarkdownRenderer.h"
#include "frontend/controller/MainController.h"
#include "frontend/settings/ProjectDocDatabaseHolder.h"
#include "nodes/containers/SerialNode.h"
#include "nodes/editor/NetworkGraphBase.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeBase.h"
#include "ui/lookandfeel/VantorShapeButton.h"

namespace nodalis
{

namespace ids = PropertyIds;

namespace
{
const juce::Identifier showCommentsId ("ShowComments");

// Caps the text width alone: getHelpBounds adds 30 for gap and margins, so the reserved area is at
// most 330 wide.
constexpr float maximumWidth = 300.0f;
constexpr float lineFontHeight = 14.0f;
constexpr float defaultFontSize = 15.0f;
constexpr juce::uint8 boxAlpha = 0x1a;

// A free function because it runs in the constructor's initialiser list, before the members exist.
// A null node or a node without a network gives a null controller, which rebuild checks for.
vantor::MainController* controllerOf (NodeBase* node)
{
    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;
    return network != nullptr ? network->getMainController() : nullptr;
}
} // namespace

HelpManager::HelpManager (NodeBase* owner, juce::ValueTree nodeTree)
    : ControlledObject (controllerOf (owner)),
      node (owner)
{
    propertyListener.setCallback (nodeTree, { ids::Comment, ids::NodeColour },
                                  vantor::valuetree::NotificationMode::Asynchronous,
                                  [this] (juce::Identifier id, juce::var v) { propertyChanged (id, v); });
}

// The button leaves its parent before it is deleted, so the node component is not left showing it.
// It also goes before the other members because it was given this object as its path factory and
// its click handler captures this.
HelpManager::~HelpManager()
{
    if (button != nullptr)
    {
        if (auto* parent = button->getParentComponent())
            parent->removeChildComponent (button.get());

        button = nullptr;
    }

    // The property listener goes next (it is declared after the renderer),
    // then the renderer.
    masterReference.clear();
}

juce::Path HelpManager::createPath (const juce::String&) const
{
    // A speech bubble: a rounded box with a tail at its lower left.
    juce::Path p;
    p.addRoundedRectangle (0.0f, 0.0f, 20.0f, 14.0f, 3.0f);
    p.startNewSubPath (4.0f, 13.0f);
    p.lineTo (4.0f, 19.0f);
    p.lineTo (10.0f, 13.0f);
    p.closeSubPath();

    juce::Path lines;
    lines.addRectangle (4.0f, 4.0f, 12.0f, 1.5f);
    lines.addRectangle (4.0f, 8.0f, 8.0f, 1.5f);
    p.addPath (lines);
    // With even-odd filling the two text lines, lying inside the box, become holes in the bubble
    // instead of merging with it.
    p.setUsingNonZeroWinding (false);
    return p;
}

void HelpManager::addHelpListener (Listener* l)
{
    for (const auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

void HelpManager::removeHelpListener (Listener* l)
{
    // Runs from the end, so a removal does not shift the entries still to be visited.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l)
            listeners.remove (i);
}

void HelpManager::setShowComments (bool show)
{
    collapsed = ! show;

    if (button != nullptr)
        button->setVisible (collapsed);
}

juce::Rectangle<float> HelpManager::getHelpBounds() const
{
    if (collapsed)
    {
        // An empty comment measures 0 x 0 in propertyChanged and rebuild, so it reserves no room
        // for a button either.
        if (width == 0.0f && height == 0.0f)
            return {};

        return { 0.0f, 0.0f, 30.0f, 30.0f };
    }

    // Text 120 wide and 40 high reserves 150 x 60. Beside the node, paint takes 10 off the left as
    // a gap and 10 off each side as margin, which leaves 120 x 40 for the text again.
    if (height > 0.0f)
        return { 0.0f, 0.0f, width + 30.0f, height + 20.0f };

    return {};
}

bool HelpManager::isBelowNode() const
{
    // Looks at the direct parent alone; a node whose parent is missing or no SerialNode has its
    // comment beside it.
    if (auto* serial = dynamic_cast<SerialNode*> (node->getParentNode()))
        return ! serial->isVertical();

    return false;
}

juce::String HelpManager::getTooltip() const
{
    const auto firstLine = comment.upToFirstOccurrenceOf ("\n", false, false);

    // Without a line break firstLine is the whole comment, so a shorter firstLine means there is
    // more to show.
    if (firstLine.length() < comment.length())
        return firstLine + " [...] (click to show full content)";

    return firstLine;
}

void HelpManager::updateTooltip()
{
    if (button != nullptr)
        button->setTooltip (getTooltip());
}

void HelpManager::propertyChanged (const juce::Identifier& id, const juce::var& value)
{
    if (id == ids::NodeColour)
    {
        colour = NodeBase::getColourFromVar (value);

        // True exactly when the alpha byte is 0: 0x00ff0000 falls back to the default, 0x01ff0000
        // stays.
        if (colour.getARGB() < 0x01000000)
            colour = juce::Colour (defaultColour);

        // The text is set again so that it is rendered with the new style. The size is not
        // measured again, which is why listeners hear repaintHelp and not helpChanged.
        if (renderer != nullptr)
        {
            auto style = renderer->getStyleData();
            style.textColour = colour;
            renderer->setStyleData (style);
            renderer->setNewText (comment);

            for (int i = listeners.size(); --i >= 0;)
                if (auto* l = listeners[i].get())
                    l->repaintHelp();
        }

        return;
    }

    if (id == ids::Comment)
    {
        comment = value.toString();
        updateTooltip();

        const juce::Font font (lineFontHeight);
        float widest = 0.0f;

        // Lines measuring 90 and 200 give a width of 210; one measuring 400 is cut to 300, and the
        // extra then goes into the height. This must come before rebuild, which measures the
        // height at this width.
        for (const auto& line : juce::StringArray::fromLines (comment))
            widest = juce::jmax (widest, font.getStringWidthFloat (line) + 10.0f);

        width = juce::jmin (maximumWidth, widest);
        rebuild();
    }
}

void HelpManager::rebuild()
{
    if (button != nullptr)
        button->setVisible (collapsed);

    if (comment.isNotEmpty())
    {
        renderer = std::make_unique<vantor::MarkdownRenderer> (comment);
        renderer->setCreatesComponents (false);

        if (auto* mc = getMainController())
            renderer->setDatabaseHolder (&mc->getProjectDocHolder());

        // The renderer is new each time, so it needs the stored colour here; a colour that arrived
        // before the text would otherwise be lost.
        auto style = renderer->getStyleData();
        style.textColour = colour;
        renderer->setStyleData (style);
        renderer->setFontSize (defaultFontSize);
        renderer->parse();
        height = renderer->getHeightForWidth (width);
    }
    else
    {
        renderer = nullptr;
        height = 0.0f;
    }

    // Counting down with a bounds-checked read lets a listener remove itself during the call;
    // deleted listeners read as null.
    if (! collapsed)
        for (int i = listeners.size(); --i >= 0;)
            if (auto* l = listeners[i].get())
                l->helpChanged (width + 30.0f, height);
}

void HelpManager::attachButton (juce::Component* nodeComponent)
{
    if (button != nullptr)
        if (auto* parent = button->getParentComponent())
            parent->removeChildComponent (button.get());

    if (comment.isEmpty() || nodeComponent == nullptr)
        return;

    // A network tree without the property reads as false, so its comments start collapsed.
    auto* network = node->getRootNetwork();
    const auto showComments = network != nullptr && (bool) network->getValueTree()[showCommentsId];

    if (button == nullptr)
    {
        button = std::make_unique<vantor::VantorShapeButton> ("comment", nullptr, *this);
        updateTooltip();

        button->onClick = [this]
        {
            collapsed = false;
            button->setVisible (false);

            // Expanding changes getHelpBounds from the button's 30 x 30 to the full box, so the
            // graph has to be laid out again.
            if (auto* graph = NetworkGraphBase::findFor (button.get()))
                graph->resizeNodes();
        };
    }

    nodeComponent->addAndMakeVisible (*button);
    // Attaching takes the state from the network tree again, so an earlier click on the button
    // does not outlast a new node component.
    collapsed = ! showComments;
    button->setVisible (collapsed);
}

void HelpManager::paint (juce::Graphics& g, juce::Rectangle<float> area)
{
    if (renderer == nullptr || area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    if (collapsed)
    {
        if (button != nullptr)
        {
            const auto r = area.toNearestInt();
            const auto w = r.getWidth() < 7 ? 0 : r.getWidth() - 6;
            const auto h = r.getHeight() < 7 ? 0 : r.getHeight() - 6;
            const juce::Rectangle<int> b (r.getX() + 3, r.getY() + 3, w, h);

            // Bounds are set on a change only, so painting does not keep triggering layout. An
            // area of 30 x 30 puts the button at 3, 3 with a size of 24 x 24.
            if (button->getBounds() != b)
                button->setBounds (b);
        }

        return;
    }

    if (isBelowNode())
        area.removeFromTop (juce::jmin (area.getHeight(), 10.0f));
    else
        area.removeFromLeft (juce::jmin (area.getWidth(), 10.0f));

    const auto tint = colour == juce::Colour (defaultColour) ? juce::Colour (0xff000000) : colour;
    g.setColour (tint.withAlpha (boxAlpha));
    g.fillRoundedRectangle (area, 2.0f);

    renderer->draw (g, area.reduced (10.0f));
}

} // namespace nodalis
