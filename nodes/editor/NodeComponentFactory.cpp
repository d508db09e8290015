/*
 * Builds the node editor's icons as vector paths in a unit square and finds them by name. The
 * helpers in the unnamed namespace turn strokes into outlines, and getOutline combines them into
 * one picture per name. createPath cleans the requested name, takes the outline of the matching
 * getIconNames entry and then adds the fixed-block or frame outline if the name's text calls for
 * it. An icon therefore needs both an entry in getIconNames and a branch in getOutline before
 * createPath can draw it. getNamedIcons and getFirstList serve a smaller set of names for listing.
 */
#include "nodes/editor/NodeComponentFactory.h"

#include "docs/MarkdownLink.h"

#include <cmath>

namespace nodalis
{

namespace
{

using vantor::PathHelpers::joinPoints;
using vantor::PathHelpers::strokedOutline;

// Icons are drawn in a 1 x 1 box; strokes become filled outlines so that
// every icon fills with one colour.
constexpr float stroke = 0.1f;

juce::Path box (float x, float y, float w, float h)
{
    juce::Path p;
    p.addRectangle (x, y, w, h);
    return strokedOutline (p, stroke);
}

juce::Path line (juce::Point<float> a, juce::Point<float> b)
{
    juce::Path p;
    p.startNewSubPath (a);
    p.lineTo (b);
    return strokedOutline (p, stroke);
}

void add (juce::Path& target, const juce::Path& p) { target.addPath (p); }

juce::Path powerIcon()
{
    juce::Path arc;
    // Arc angles run clockwise from the top in radians, so going from 0.7 to two pi minus 0.7
    // leaves a 1.4 radian gap centred at the top, through which the upright line passes.
    arc.addCentredArc (0.5f, 0.55f, 0.4f, 0.4f, 0.0f, 0.7f, juce::MathConstants<float>::twoPi - 0.7f, true);
    auto p = strokedOutline (arc, stroke);
    add (p, line ({ 0.5f, 0.05f }, { 0.5f, 0.5f }));
    return p;
}

// A larger inset shortens both diagonals: 0.15 runs them from 0.15 to 0.85, while 0.3 keeps the
// cross clear of the box that the "delete" icon puts around it.
juce::Path crossIcon (float inset)
{
    juce::Path p;
    add (p, line ({ inset, inset }, { 1.0f - inset, 1.0f - inset }));
    add (p, line ({ 1.0f - inset, inset }, { inset, 1.0f - inset }));
    return p;
}

juce::Path arrowRight (float y)
{
    juce::Path p;
    add (p, line ({ 0.05f, y }, { 0.95f, y }));
    add (p, strokedOutline (joinPoints ({ { 0.7f, y - 0.2f }, { 0.95f, y }, { 0.7f, y + 0.2f } }, false), stroke));
    return p;
}

// n boxes side by side (parallel) or stacked (serial).
juce::Path boxes (int n, bool sideBySide)
{
    juce::Path p;
    // Each box gives up 0.03 at both ends of its slot. With n = 2 the step is 0.5, so the boxes
    // span 0.03 to 0.47 and 0.53 to 0.97, leaving a 0.06 gap. n must be positive.
    const auto step = 1.0f / (float) n;

    for (int i = 0; i < n; ++i)
    {
        if (sideBySide)
            add (p, box ((float) i * step + 0.03f, 0.0f, step - 0.06f, 1.0f));
        else
            add (p, box (0.0f, (float) i * step + 0.03f, 1.0f, step - 0.06f));
    }

    return p;
}

// A wave with n periods over the box (the oversampling icons).
juce::Path wave (int periods)
{
    juce::Path w;
    w.startNewSubPath (0.0f, 0.5f);

    // The 64 segments are shared by all periods. With 8 periods each gets 8 segments, so a peak
    // still falls on a point: i = 2 gives a sine of 1 and y = 0.1. Many more periods need more
    // segments; at 32 every point would land on a zero crossing and the wave would be flat.
    for (int i = 1; i <= 64; ++i)
    {
        const auto x = (float) i / 64.0f;
        w.lineTo (x, 0.5f - 0.4f * std::sin (x * juce::MathConstants<float>::twoPi * (float) periods));
    }

    auto p = strokedOutline (w, stroke * 0.8f);
    add (p, box (0.0f, 0.0f, 1.0f, 1.0f));
    return p;
}

juce::Path dots (std::initializer_list<juce::Point<float>> centres, float radius)
{
    juce::Path p;

    for (auto c : centres)
        p.addEllipse (c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius);

    return p;
}

} // namespace

const juce::StringArray& NodeComponentFactory::getIconNames()
{
    // createPath tries only these names, so a getOutline branch without an entry here is never
    // reached through it.
    static const juce::StringArray names { "on", "fold", "close", "delete", "move", "soft_bypass", "goto",
                                           "parameter", "split", "freeze", "chain", "branch", "multi", "modchain",
                                           "midichain", "oversample2x", "oversample4x", "oversample8x", "clipboard",
                                           "newnode", "oldnode", "clone", "local", "drag", "next", "workspace" };
    return names;
}

// Names are compared exactly, including case, so callers pass the cleaned form.
juce::Path NodeComponentFactory::getOutline (const juce::String& name)
{
    if (name == "on" || name == "soft_bypass" || name == "branch")
        return powerIcon();

    if (name == "goto" || name == "drag")
    {
        auto p = arrowRight (0.5f);
        add (p, box (0.0f, 0.0f, 0.35f, 1.0f));
        return p;
    }

    if (name == "fold")
        return strokedOutline (joinPoints ({ { 0.1f, 0.3f }, { 0.5f, 0.75f }, { 0.9f, 0.3f } }, false), stroke);

    if (name == "close")
        return crossIcon (0.15f);

    if (name == "delete")
    {
        auto p = crossIcon (0.3f);
        add (p, box (0.0f, 0.0f, 1.0f, 1.0f));
        return p;
    }

    if (name == "move")
    {
        juce::Path p;
        add (p, line ({ 0.5f, 0.0f }, { 0.5f, 1.0f }));
        add (p, line ({ 0.0f, 0.5f }, { 1.0f, 0.5f }));
        add (p, strokedOutline (joinPoints ({ { 0.35f, 0.15f }, { 0.5f, 0.0f }, { 0.65f, 0.15f } }, false), stroke));
        add (p, strokedOutline (joinPoints ({ { 0.35f, 0.85f }, { 0.5f, 1.0f }, { 0.65f, 0.85f } }, false), stroke));
        return p;
    }

    if (name == "oldnode")
    {
        auto p = box (0.0f, 0.0f, 1.0f, 1.0f);
        add (p, line ({ 0.0f, 0.3f }, { 1.0f, 0.3f }));
        return p;
    }

    if (name == "newnode")
    {
        auto p = box (0.0f, 0.0f, 1.0f, 1.0f);
        add (p, line ({ 0.5f, 0.25f }, { 0.5f, 0.75f }));
        add (p, line ({ 0.25f, 0.5f }, { 0.75f, 0.5f }));
        return p;
    }

    if (name == "parameter")
    {
        juce::Path knob;
        // The arc covers 2.4 radians to either side of the top and stays open at the bottom, like
        // the travel of a rotary knob; the line from the centre is its pointer.
        knob.addCentredArc (0.5f, 0.5f, 0.4f, 0.4f, 0.0f, -2.4f, 2.4f, true);
        auto p = strokedOutline (knob, stroke);
        add (p, line ({ 0.5f, 0.5f }, { 0.75f, 0.25f }));
        return p;
    }

    if (name == "split")
        return boxes (2, true);

    if (name == "multi")
        return boxes (3, true);

    if (name == "chain")
        return boxes (3, false);

    if (name == "modchain")
    {
        auto p = boxes (2, false);
        // wave brings its own surrounding box, so this icon gets a frame that "midichain" lacks.
        add (p, wave (1));
        return p;
    }

    if (name == "midichain")
    {
        auto p = boxes (2, false);
        add (p, dots ({ { 0.25f, 0.5f }, { 0.5f, 0.5f }, { 0.75f, 0.5f } }, 0.08f));
        return p;
    }

    if (name == "freeze")
    {
        juce::Path p;

        for (int i = 0; i < 3; ++i)
        {
            // Three full lines through the centre at 0, 60 and 120 degrees give six arms, because
            // each line's second end mirrors its first.
            const auto a = (float) i * juce::MathConstants<float>::pi / 3.0f;
            add (p, line ({ 0.5f + 0.45f * std::cos (a), 0.5f + 0.45f * std::sin (a) },
                          { 0.5f - 0.45f * std::cos (a), 0.5f - 0.45f * std::sin (a) }));
        }

        return p;
    }

    if (name == "oversample2x")
        return wave (2);

    if (name == "oversample4x")
        return wave (4);

    if (name == "oversample8x")
        return wave (8);

    if (name == "clipboard")
    {
        auto p = box (0.1f, 0.1f, 0.8f, 0.9f);
        add (p, box (0.3f, 0.0f, 0.4f, 0.2f));
        return p;
    }

    if (name == "clone")
    {
        auto p = box (0.0f, 0.3f, 0.7f, 0.7f);
        // The rear sheet is drawn only where it shows behind the front box: the line starts and
        // ends 0.15 away from the box's top and right edges.
        add (p, strokedOutline (joinPoints ({ { 0.3f, 0.15f }, { 0.3f, 0.0f }, { 1.0f, 0.0f }, { 1.0f, 0.7f }, { 0.85f, 0.7f } }, false), stroke));
        return p;
    }

    if (name == "local")
    {
        // With radius 0.15 the dots end at x = 0.3 and begin again at x = 0.7, exactly where the
        // connecting line starts and stops.
        auto p = dots ({ { 0.15f, 0.5f }, { 0.85f, 0.5f } }, 0.15f);
        add (p, line ({ 0.3f, 0.5f }, { 0.7f, 0.5f }));
        return p;
    }

    if (name == "next")
        return strokedOutline (joinPoints ({ { 0.3f, 0.1f }, { 0.75f, 0.5f }, { 0.3f, 0.9f } }, false), stroke);

    if (name == "workspace")
    {
        auto p = box (0.0f, 0.0f, 1.0f, 0.8f);
        add (p, line ({ 0.3f, 1.0f }, { 0.7f, 1.0f }));
        return p;
    }

    // An unknown name yields an empty path, not an error.
    return {};
}

juce::Path NodeComponentFactory::getFixedBlockOutline()
{
    auto p = box (0.0f, 0.0f, 1.0f, 1.0f);

    // Three dividers at 0.25, 0.5 and 0.75 split the box into four cells.
    for (int i = 1; i < 4; ++i)
        add (p, line ({ (float) i * 0.25f, 0.15f }, { (float) i * 0.25f, 0.85f }));

    return p;
}

juce::Path NodeComponentFactory::getFrameOutline()
{
    auto p = box (0.0f, 0.0f, 1.0f, 1.0f);
    add (p, dots ({ { 0.2f, 0.5f }, { 0.4f, 0.5f }, { 0.6f, 0.5f }, { 0.8f, 0.5f } }, 0.06f));
    return p;
}

juce::Path NodeComponentFactory::createPath (const juce::String& name) const
{
    auto url = name;

    // Text starting with "http" skips the cleaning and is compared as it stands.
    if (! url.startsWith ("http"))
        url = vantor::MarkdownLink::Helpers::getSanitizedFilename (vantor::MarkdownLink::Helpers::getSanitizedURL (url));

    juce::Path result;

    // The loop runs on after a match because each pass also records its name in ids. The duplicate
    // check keeps ids from growing on later calls, so after the first call it holds the whole
    // list.
    for (const auto& n : getIconNames())
    {
        ids.addIfNotAlreadyThere (n);

        if (n == url)
            result.addPath (getOutline (n));
    }

    // These two tests work on parts of the name, outside the icon list, and don't exclude each
    // other: a name that starts with "fix" and also contains "frame" gets both outlines on top of
    // each other.
    if (url.startsWith ("fix"))
        result.addPath (getFixedBlockOutline());

    if (url.contains ("frame"))
        result.addPath (getFrameOutline());

    return result;
}

juce::Array<std::pair<juce::String, juce::String>> NodeComponentFactory::getNamedIcons()
{
    static const char* described[] = { "on", "fold", "delete", "move", "goto", "parameter", "split", "chain", "multi",
                                       "modchain", "midichain", "oversample2x", "oversample4x", "oversample8x",
                                       "newnode", "oldnode", "clipboard" };
    juce::Array<std::pair<juce::String, juce::String>> list;

    // The second half of each pair goes through the same two cleaning calls as in createPath, so
    // it equals the key that createPath derives from the first half.
    for (auto* d : described)
        list.add ({ d, vantor::MarkdownLink::Helpers::getSanitizedFilename (vantor::MarkdownLink::Helpers::getSanitizedURL (d)) });

    return list;
}

juce::StringArray NodeComponentFactory::getFirstList() const
{
    juce::StringArray names;

    for (const auto& e : getNamedIcons())
        names.add (e.first);

    return names;
}

} // namespace nodalis
