// The graph editor's measures of a node (NodeBase.h): its rectangle in the
// canvas, folding, colour, CPU text and signal levels, and the floating
// panel of the enclosing viewport.

#include "nodes/network/NodeBase.h"
#include "nodes/editor/NodeHelpManager.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeContainer.h"
#include "core/tree/Processor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/views/viewports/ZoomableViewport.h"

#include <cmath>
#include <limits>

namespace nodalis
{

namespace ids = PropertyIds;

namespace
{
// The minimum width, margin and font height match the literals in
// NodeContainer::computeContainerBounds; changed on one side alone, containers and plain nodes
// would be sized by different rules.
constexpr int minimumNodeWidth = 128;
constexpr int nameMargin = 96;
constexpr float nameFontHeight = 14.0f;
constexpr int foldedHeight = 24;
constexpr int minimumErrorHeight = 150;

// Both bounds methods below use this one rounding, so the pixels added for a comment equal those
// taken off again.
juce::Point<int> roundedCommentSize (const HelpManager& help)
{
    const auto b = help.getHelpBounds();
    return { juce::roundToInt (b.getWidth()), juce::roundToInt (b.getHeight()) };
}
} // namespace

void NodeBase::setSignalLevel (int channel, bool output, float level) noexcept
{
    // A channel outside 0 to 15 is ignored. Relaxed order is enough because each level stands
    // alone and publishes no other data.
    if (juce::isPositiveAndBelow (channel, 16))
        signalLevels[output ? 1 : 0][channel].store (level, std::memory_order_relaxed);
}

float NodeBase::getSignalLevel (int channel, bool output) const noexcept
{
    if (! juce::isPositiveAndBelow (channel, 16))
        return 0.0f;

    return signalLevels[output ? 1 : 0][channel].load (std::memory_order_relaxed);
}

// The order matters: folding replaces the size, the minimum width follows, then the comment adds
// its room and an error raises the height. A 100 x 60 node with a short name becomes 128 x 60; a
// 200 x 40 comment makes it 200 x 100 below or 328 x 60 beside, and an error then lifts the height
// to 150.
juce::Rectangle<int> NodeBase::computeDisplayBounds (juce::Rectangle<int> r) const
{
    const auto nameWidth = juce::Font (nameFontHeight).getStringWidthFloat (getName()) + (float) nameMargin;
    const auto minWidth = juce::jmax (minimumNodeWidth, (int) nameWidth);

    if ((bool) data[ids::Folded])
        r = { r.getX(), r.getY(), minWidth, foldedHeight };

    if (r.getWidth() < minWidth)
        r.setWidth (minWidth);

    const auto comment = roundedCommentSize (*helpManager);

    if (comment.x > 0 && comment.y > 0)
    {
        if (helpManager->isBelowNode())
        {
            r.setWidth (juce::jmax (r.getWidth(), comment.x));
            r.setHeight (r.getHeight() + comment.y);
        }
        else
        {
            r.setWidth (r.getWidth() + comment.x);
            r.setHeight (juce::jmax (r.getHeight(), comment.y));
        }
    }

    if (auto* n = getRootNetwork())
        if (n->getErrorList().getErrorMessageForNode (const_cast<NodeBase*> (this)).isNotEmpty())
            r.setHeight (juce::jmax (r.getHeight(), minimumErrorHeight));

    return r;
}

// Not a full inverse: a node widened from 128 to 200 by a comment below it stays 200 wide. The
// jmin calls keep a size from going negative.
juce::Rectangle<int> NodeBase::getBoundsWithoutComment (juce::Rectangle<int> r) const
{
    const auto comment = roundedCommentSize (*helpManager);

    if (helpManager->isBelowNode())
        r.setHeight (r.getHeight() - juce::jmin (r.getHeight(), comment.y));
    else
        r.setWidth (r.getWidth() - juce::jmin (r.getWidth(), comment.x));

    // The height is set anew because an error may have raised a folded node to 150.
    if ((bool) data[ids::Folded])
        return { r.getX(), r.getY(), r.getWidth(), foldedHeight };

    return r;
}

bool NodeBase::isBodyShown() const
{
    // Starts at the node itself, so its own folding hides the body as well as that of an ancestor.
    for (auto* n = this; n != nullptr; n = n->getParentNode())
        if ((bool) n->getValueTree()[ids::Folded])
            return false;

    return true;
}

juce::Colour NodeBase::getColourFromVar (const juce::var& v)
{
    // Values of other types keep this 0, which is transparent black.
    juce::int64 value = 0;

    if (v.isInt() || v.isInt64())
    {
        value = (juce::int64) v;
    }
    else if (v.isDouble())
    {
        // A stored number that came as a double: only a finite value in the
        // integer range counts, truncated.
        const auto d = (double) v;
        // As a double this rounds up to 2^63, which no longer fits the integer; hence the strict
        // comparison before the cast.
        constexpr auto limit = (double) std::numeric_limits<juce::int64>::max();

        if (std::isfinite (d) && std::abs (d) < limit)
            value = (juce::int64) d;
    }
    else if (v.isString())
    {
        const auto text = v.toString();

        // The prefix test is case sensitive. "0xff000000" and "4278190080" give the same opaque
        // black.
        if (text.startsWith ("0x"))
            value = text.substring (2).getHexValue64();
        else
            value = text.getLargeIntValue();
    }

    // Keeps the low 32 bits, so a colour stored as a negative number still works: -1 becomes
    // opaque white.
    return juce::Colour ((juce::uint32) (juce::uint64) value);
}

juce::Colour NodeBase::getColour() const
{
    const auto stored = getColourFromVar (data[ids::NodeColour]);

    // The root node shows its processor's colour ahead of its own or a stored one.
    if (auto* n = getRootNetwork(); n != nullptr && n->getRootNode() == this)
        if (auto* p = dynamic_cast<vantor::Processor*> (n->getScriptProcessor()))
            return p->getColour();

    if (auto* c = dynamic_cast<const NodeContainer*> (this))
    {
        const juce::Colour own (c->getContainerColour());

        // Zero alpha marks a container without a colour of its own, which then falls back to the
        // stored one.
        if (own.getAlpha() != 0)
            return own;
    }

    return stored;
}

juce::String NodeBase::getCpuUsageText() const
{
    const auto& specs = getLastSpecs();

    if (! (specs.sampleRate > 0.0) || specs.blockSize <= 0)
        return {};

    const auto blockSeconds = (double) specs.blockSize / specs.sampleRate;
    // The factor 0.001 takes the usage as milliseconds: 1.0 in a block of 480 samples at 48000 Hz
    // (0.01 s) gives " - 10.0%".
    const auto percent = getCpuUsage() * 0.001 / blockSeconds * 100.0;

    return " - " + juce::String (percent, 1) + "%";
}

void showInEnclosingViewport (juce::Component* anchor, std::unique_ptr<juce::Component> panel)
{
    if (anchor == nullptr)
        return;

    // The anchor's area is converted to the viewport's coordinates. Without an enclosing viewport
    // the panel is destroyed on return, as this function owns it.
    if (auto* viewport = anchor->findParentComponentOfClass<vantor::ZoomableViewport>())
        viewport->setCurrentModalWindow (std::move (panel), viewport->getLocalArea (anchor, anchor->getLocalBounds()));
}

} // namespace nodalis
