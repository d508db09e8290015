// The outlines of the graph tool bar's icons (DspNetworkPathFactory).

#include "nodes/editor/NodeComponentFactory.h"

namespace nodalis
{

namespace
{
using vantor::PathHelpers::strokedOutline;

// An open segment encloses no area, so it has to go through add to become visible in a filled
// icon.
juce::Path line (float x1, float y1, float x2, float y2)
{
    juce::Path p;
    p.startNewSubPath (x1, y1);
    p.lineTo (x2, y2);
    return p;
}

// Appends the stroke as an outline, so strokes and solid shapes end up in one path. The width is
// in icon units: 0.1 is a tenth of the icon's side.
void add (juce::Path& p, const juce::Path& stroke, float width = 0.1f)
{
    p.addPath (strokedOutline (stroke, width));
}

// The circle is given by centre and radius: (0.5, 0.35, 0.22) becomes an ellipse 0.44 wide at
// (0.28, 0.13). Added directly it would fill as a disc; add turns it into a ring.
juce::Path ring (float cx, float cy, float r)
{
    juce::Path p;
    p.addEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
    return p;
}

juce::Path box (float x, float y, float w, float h)
{
    juce::Path p;
    p.addRectangle (x, y, w, h);
    return p;
}

// The result is a closed shape already, with a shaft 0.1 thick and a head 0.35 wide and 0.3 long,
// so callers use addPath on it and not add.
juce::Path arrow (float x1, float y1, float x2, float y2)
{
    juce::Path p;
    p.addArrow ({ x1, y1, x2, y2 }, 0.1f, 0.35f, 0.3f);
    return p;
}

// The lens is centred on (0.42, 0.42) and the marks share that centre. "+" draws both bars and "-"
// the horizontal one alone; "fit" and "sel" contain neither character, so they get just their own
// shape.
juce::Path magnifier (const juce::String& mark)
{
    juce::Path p;
    add (p, ring (0.42f, 0.42f, 0.3f));
    // The handle starts about 0.31 from the lens centre, right at the rim of radius 0.3, so it
    // joins the ring without entering the lens.
    add (p, line (0.64f, 0.64f, 0.95f, 0.95f), 0.14f);

    if (mark.containsChar ('-') || mark.containsChar ('+'))
        add (p, line (0.28f, 0.42f, 0.56f, 0.42f));

    if (mark.containsChar ('+'))
        add (p, line (0.42f, 0.28f, 0.42f, 0.56f));

    if (mark == "fit")
        add (p, box (0.3f, 0.3f, 0.24f, 0.24f), 0.06f);

    if (mark == "sel")
        p.addEllipse (0.34f, 0.34f, 0.16f, 0.16f);

    return p;
}

// Draws in a unit square with y growing downwards. Names are compared exactly, and a name without
// a branch gives an empty path.
juce::Path makeIcon (const juce::String& name)
{
    juce::Path p;

    if (name == "probe")
    {
        add (p, ring (0.5f, 0.35f, 0.22f));
        add (p, line (0.5f, 0.57f, 0.5f, 0.95f));
    }
    else if (name == "colour")
    {
        // Angles are in radians, clockwise from the top, so 2.1 is a wedge of about 120 degrees;
        // the last 0 gives it no inner hole.
        p.addPieSegment (0.05f, 0.05f, 0.9f, 0.9f, 0.0f, 2.1f, 0.0f);
        add (p, ring (0.5f, 0.5f, 0.42f), 0.06f);
    }
    else if (name == "cable")
    {
        juce::Path c;
        c.startNewSubPath (0.1f, 0.8f);
        // The control points lie level with the end points, so the curve leaves and arrives
        // horizontally. The two dots of radius 0.1 are centred on its ends.
        c.cubicTo (0.5f, 0.8f, 0.5f, 0.2f, 0.9f, 0.2f);
        add (p, c);
        p.addEllipse (0.0f, 0.7f, 0.2f, 0.2f);
        p.addEllipse (0.8f, 0.1f, 0.2f, 0.2f);
    }
    else if (name == "fold" || name == "foldunselected")
    {
        add (p, box (0.1f, 0.1f, 0.8f, 0.8f), 0.08f);
        add (p, line (0.3f, 0.5f, 0.7f, 0.5f));

        if (name == "foldunselected")
            p.addRectangle (0.1f, 0.1f, 0.8f, 0.2f);
    }
    else if (name == "deselect")
    {
        add (p, box (0.1f, 0.1f, 0.8f, 0.8f), 0.06f);
        add (p, line (0.25f, 0.25f, 0.75f, 0.75f));
        add (p, line (0.75f, 0.25f, 0.25f, 0.75f));
    }
    else if (name == "undo" || name == "redo")
    {
        juce::Path c;
        // Slightly more than the upper half circle; its left end, near (0.18, 0.56), meets the
        // base of the arrowhead that points down.
        c.addCentredArc (0.5f, 0.55f, 0.32f, 0.32f, 0.0f, -1.6f, 1.6f, true);
        add (p, c);
        p.addTriangle (0.05f, 0.55f, 0.35f, 0.55f, 0.2f, 0.8f);

        // Mirrors x about 0.5, moving the arrow tip from 0.2 to 0.8. It comes last so that the arc
        // and the arrowhead flip together.
        if (name == "redo")
            p.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f, 0.5f, 0.5f));
    }
    else if (name == "eject")
    {
        p.addTriangle (0.5f, 0.1f, 0.9f, 0.6f, 0.1f, 0.6f);
        p.addRectangle (0.1f, 0.72f, 0.8f, 0.16f);
    }
    else if (name == "rebuild")
    {
        juce::Path c;
        // Leaves a gap of about 62 degrees at the top; the arrowhead sits at the arc's starting
        // end, near (0.64, 0.18).
        c.addCentredArc (0.5f, 0.5f, 0.35f, 0.35f, 0.0f, 0.4f, 5.6f, true);
        add (p, c);
        p.addTriangle (0.55f, 0.0f, 0.55f, 0.32f, 0.8f, 0.16f);
    }
    else if (name == "goto")
    {
        p.addPath (arrow (0.1f, 0.5f, 0.9f, 0.5f));
    }
    else if (name == "properties")
    {
        for (auto y : { 0.2f, 0.5f, 0.8f })
        {
            add (p, line (0.35f, y, 0.95f, y));
            // Subtracting the radius 0.08 centres the dot on its line's height.
            p.addEllipse (0.05f, y - 0.08f, 0.16f, 0.16f);
        }
    }
    else if (name == "bypass")
    {
        juce::Path c;
        // 5.68 is about 0.6 short of a full turn, so the gap is symmetric about the top and the
        // vertical stroke passes through it.
        c.addCentredArc (0.5f, 0.55f, 0.35f, 0.35f, 0.0f, 0.6f, 5.68f, true);
        add (p, c);
        add (p, line (0.5f, 0.05f, 0.5f, 0.5f));
    }
    else if (name == "profile")
    {
        juce::Path c;
        c.addCentredArc (0.5f, 0.65f, 0.4f, 0.4f, 0.0f, -1.57f, 1.57f, true);
        add (p, c);
        add (p, line (0.5f, 0.65f, 0.72f, 0.38f));
    }
    else if (name == "swap-orientation")
    {
        p.addPath (arrow (0.1f, 0.3f, 0.9f, 0.3f));
        p.addPath (arrow (0.3f, 0.9f, 0.3f, 0.45f));
    }
    else if (name == "copy" || name == "duplicate")
    {
        add (p, box (0.1f, 0.1f, 0.55f, 0.55f), 0.08f);
        add (p, box (0.35f, 0.35f, 0.55f, 0.55f), 0.08f);

        // Fills the front square, which is what tells this icon from "copy".
        if (name == "duplicate")
            p.addRectangle (0.35f, 0.35f, 0.55f, 0.55f);
    }
    else if (name == "delete")
    {
        add (p, box (0.2f, 0.25f, 0.6f, 0.7f), 0.08f);
        add (p, line (0.05f, 0.15f, 0.95f, 0.15f));
        add (p, line (0.4f, 0.4f, 0.4f, 0.8f), 0.06f);
        add (p, line (0.6f, 0.4f, 0.6f, 0.8f), 0.06f);
    }
    else if (name == "zoom")
        p = magnifier ("+");
    else if (name == "zoom-out")
        p = magnifier ("-");
    else if (name == "zoom-fit")
        p = magnifier ("fit");
    else if (name == "zoom-sel")
        p = magnifier ("sel");
    else if (name == "signal")
    {
        juce::Path c;
        c.startNewSubPath (0.05f, 0.5f);

        for (int i = 1; i <= 20; ++i)
        {
            // The cast matters: integer division would give 0 for each step before the last.
            const auto x = (float) i / 20.0f;
            // The minus makes the wave rise first, as y grows downwards: i = 5 gives the crest at
            // (0.275, 0.15), i = 10 the crossing at (0.5, 0.5).
            c.lineTo (0.05f + 0.9f * x, 0.5f - 0.35f * std::sin (x * juce::MathConstants<float>::twoPi));
        }

        add (p, c);
    }
    else if (name == "error")
    {
        p.addTriangle (0.5f, 0.05f, 0.95f, 0.92f, 0.05f, 0.92f);
        juce::Path mark;
        mark.addRectangle (0.45f, 0.35f, 0.1f, 0.3f);
        mark.addRectangle (0.45f, 0.72f, 0.1f, 0.1f);
        p.addPath (mark);
        // With even-odd filling the mark, lying inside the triangle, is cut out as a hole instead
        // of merging with it.
        p.setUsingNonZeroWinding (false);
    }
    else if (name == "export")
    {
        add (p, box (0.1f, 0.35f, 0.8f, 0.55f), 0.08f);
        p.addPath (arrow (0.5f, 0.75f, 0.5f, 0.0f));
    }
    else if (name == "wrap")
    {
        add (p, box (0.05f, 0.05f, 0.9f, 0.9f), 0.08f);
        p.addRectangle (0.3f, 0.3f, 0.4f, 0.4f);
    }
    else if (name == "parameters")
    {
        for (auto x : { 0.2f, 0.5f, 0.8f })
            add (p, line (x, 0.05f, x, 0.95f), 0.06f);

        // Each handle is 0.2 wide and starts 0.1 left of its track, so it is centred on it; the
        // differing heights suggest separate settings.
        p.addRectangle (0.1f, 0.6f, 0.2f, 0.12f);
        p.addRectangle (0.4f, 0.25f, 0.2f, 0.12f);
        p.addRectangle (0.7f, 0.5f, 0.2f, 0.12f);
    }
    else if (name == "surround")
    {
        add (p, ring (0.5f, 0.5f, 0.4f), 0.08f);
        p.addEllipse (0.35f, 0.35f, 0.3f, 0.3f);
    }
    else if (name == "save")
    {
        add (p, box (0.1f, 0.1f, 0.8f, 0.8f), 0.08f);
        p.addRectangle (0.3f, 0.1f, 0.4f, 0.3f);
    }
    else if (name == "debug")
    {
        p.addEllipse (0.3f, 0.25f, 0.4f, 0.6f);
        add (p, line (0.1f, 0.45f, 0.9f, 0.45f), 0.06f);
        add (p, line (0.1f, 0.7f, 0.9f, 0.7f), 0.06f);
    }
    else if (name == "lock")
    {
        p.addRectangle (0.2f, 0.45f, 0.6f, 0.5f);
        juce::Path c;
        // An ellipse's upper half, 0.2 by 0.3 in radius: it peaks at y 0.15 and its ends meet the
        // body's top edge at 0.45.
        c.addCentredArc (0.5f, 0.45f, 0.2f, 0.3f, 0.0f, -1.57f, 1.57f, true);
        add (p, c);
    }
    else if (name == "comment")
    {
        p.addRoundedRectangle (0.05f, 0.1f, 0.9f, 0.6f, 0.1f);
        // The tail starts at 0.65, inside the bubble that ends at 0.7, so no gap shows between
        // them.
        p.addTriangle (0.2f, 0.65f, 0.45f, 0.65f, 0.2f, 0.92f);
    }

    return p;
}
} // namespace

// The spellings must match the branches of makeIcon, since an entry without one would draw
// nothing.
juce::StringArray DspNetworkPathFactory::getNames()
{
    return { "probe", "colour", "cable", "fold", "foldunselected", "deselect", "undo", "eject", "redo",
             "rebuild", "goto", "properties", "bypass", "profile", "swap-orientation", "copy", "delete",
             "duplicate", "zoom", "zoom-out", "zoom-fit", "zoom-sel", "signal", "error", "export", "wrap",
             "parameters", "surround", "save", "export", "debug" };
}

DspNetworkPathFactory::DspNetworkPathFactory()
{
    ids = getNames();
}

// Builds the path anew on each call; nothing is cached.
juce::Path DspNetworkPathFactory::createPath (const juce::String& name) const
{
    return makeIcon (name);
}

} // namespace nodalis
