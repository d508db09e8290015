/*
 * Turns the text of icon drawings into filled outlines, and those into base-64 data or a whole
 * script. read walks the lines once: an element becomes a path through readShape, with a stroker
 * for lines, signedArea tells which way it winds, and subPathsOf and append copy it into the icon
 * begun last. toScript takes the finished icons and calls toData for each. Nothing is kept between
 * calls, and a problem in read comes back as an empty list with a text in error. The checks see
 * the exact coordinates; rounding comes last, in append.
 */
#include "tools/artwork/IconDrawings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace vantor::artwork
{

namespace
{

// One sub-path as its start, its segments and whether it is closed.
struct SubPath
{
    // A line leaves c1 and c2 unset, a quadratic curve sets c1 and a cubic curve both. The
    // segment's own start isn't stored: it is the end of the one before.
    struct Segment
    {
        juce::Path::Iterator::PathElementType type;
        juce::Point<float> c1, c2, end;
    };

    juce::Point<float> start;
    std::vector<Segment> segments;
    bool closed = false;
};

// A start with no segments after it still gets an entry of its own. read relies on this when it
// counts an icon's sub-paths.
std::vector<SubPath> subPathsOf (const juce::Path& path)
{
    std::vector<SubPath> result;
    juce::Path::Iterator it (path);
    using E = juce::Path::Iterator;

    while (it.next())
    {
        if (it.elementType == E::startNewSubPath)
        {
            result.push_back ({});
            result.back().start = { it.x1, it.y1 };
            continue;
        }

        // Elements before any start go to a sub-path that begins at 0, 0, so back() below has an
        // entry to return.
        if (result.empty())
            result.push_back ({});

        auto& s = result.back();

        switch (it.elementType)
        {
            case E::lineTo: s.segments.push_back ({ E::lineTo, {}, {}, { it.x1, it.y1 } }); break;
            case E::quadraticTo: s.segments.push_back ({ E::quadraticTo, { it.x1, it.y1 }, {}, { it.x2, it.y2 } }); break;
            case E::cubicTo: s.segments.push_back ({ E::cubicTo, { it.x1, it.y1 }, { it.x2, it.y2 }, { it.x3, it.y3 } }); break;
            case E::closePath: s.closed = true; break;
            case E::startNewSubPath: break;
        }
    }

    return result;
}

// Multiples of 1/256 within the grid are exact in a float: 0.1 gives 25.6, rounds to 26 and
// becomes 0.1015625. The grid's edges, 0 and 24, are such multiples, so rounding can't push a
// point that lies inside over them.
float rounded (float v)
{
    return std::round (v * 256.0f) / 256.0f;
}

juce::Point<float> rounded (juce::Point<float> p)
{
    return { rounded (p.x), rounded (p.y) };
}

// Appends the sub-path to `target`, backwards when asked, its coordinates
// rounded.
void append (juce::Path& target, const SubPath& s, bool backwards)
{
    using E = juce::Path::Iterator;

    if (! backwards)
    {
        target.startNewSubPath (rounded (s.start));

        for (const auto& seg : s.segments)
        {
            if (seg.type == E::lineTo)
                target.lineTo (rounded (seg.end));
            else if (seg.type == E::quadraticTo)
                target.quadraticTo (rounded (seg.c1), rounded (seg.end));
            else
                target.cubicTo (rounded (seg.c1), rounded (seg.c2), rounded (seg.end));
        }
    }
    else
    {
        // Each segment runs from the end of the one before it (or the
        // start) to its own end; reversed, from its end to that point.
        const auto pointBefore = [&s] (size_t i) { return i == 0 ? s.start : s.segments[i - 1].end; };
        // Start A with lines to B and C is written as C, B, A. If it was closed, closeSubPath then
        // adds A to C, the old closing edge reversed.
        target.startNewSubPath (rounded (s.segments.empty() ? s.start : s.segments.back().end));

        // The test comes before the decrement, so the unsigned index runs from size - 1 down to 0,
        // and an empty list skips the body.
        for (auto i = s.segments.size(); i-- > 0;)
        {
            const auto& seg = s.segments[i];
            const auto to = rounded (pointBefore (i));

            if (seg.type == E::lineTo)
                target.lineTo (to);
            else if (seg.type == E::quadraticTo)
                target.quadraticTo (rounded (seg.c1), to);
            else
                target.cubicTo (rounded (seg.c2), rounded (seg.c1), to);
        }
    }

    if (s.closed)
        target.closeSubPath();
}

// The signed area of the path's flattened sub-paths together (each closed):
// positive for clockwise on the screen (y down).
double signedArea (const juce::Path& path)
{
    // Sums the cross products of the edges, which give twice the area. The unit square 0,0 1,0 1,1
    // 0,1 adds 0 + 1 + 1 + 0, so the result is +1; walked the other way it is -1.
    double area = 0.0;
    juce::PathFlatteningIterator it (path, {}, 0.01f);
    juce::Point<double> first, last;
    bool open = false;

    // Adds the edge from the last point back to the first, which is 0 when both are the same.
    // Clearing open makes a second call harmless, as happens after the loop when the last run was
    // closed.
    const auto closeRun = [&]
    {
        if (open)
            area += last.x * first.y - first.x * last.y;

        open = false;
    };

    while (it.next())
    {
        const juce::Point<double> a (it.x1, it.y1), b (it.x2, it.y2);

        // subPathIndex is 0 on the first line of a sub-path, so a run that was left unclosed is
        // ended here before the next begins.
        if (! open || it.subPathIndex == 0)
        {
            closeRun();
            first = a;
            open = true;
        }

        area += a.x * b.y - b.x * a.y;
        last = b;

        if (it.closesSubPath)
            closeRun();
    }

    closeRun();
    return area / 2.0;
}

// The tokens from `from` on as numbers; false when one is none.
bool readNumbers (const juce::StringArray& tokens, int from, std::vector<float>& out)
{
    for (int i = from; i < tokens.size(); ++i)
    {
        const auto t = tokens[i];

        // The character list keeps out exponents and words such as "inf"; isfinite catches a row
        // of digits too long for a float. Numbers read before a failure stay in out.
        if (t.isEmpty() || ! t.containsOnly ("0123456789.-") || ! std::isfinite (t.getFloatValue()))
            return false;

        out.push_back (t.getFloatValue());
    }

    return true;
}

// A shape: "circle cx cy r", "rect x y w h [corner]" or SVG path data.
bool readShape (const juce::String& text, juce::Path& shape, juce::String& error)
{
    auto tokens = juce::StringArray::fromTokens (text, " \t", "");
    tokens.removeEmptyStrings();
    std::vector<float> n;

    if (tokens[0] == "circle")
    {
        if (! readNumbers (tokens, 1, n) || n.size() != 3 || n[2] <= 0.0f)
        {
            error = "a circle needs its centre and a radius above 0";
            return false;
        }

        // addEllipse wants the top left corner and the size: "circle 12 12 5" becomes 7, 7, 10,
        // 10.
        shape.addEllipse (n[0] - n[2], n[1] - n[2], 2.0f * n[2], 2.0f * n[2]);
        return true;
    }

    if (tokens[0] == "rect")
    {
        if (! readNumbers (tokens, 1, n) || (n.size() != 4 && n.size() != 5) || n[2] <= 0.0f || n[3] <= 0.0f)
        {
            error = "a rect needs x, y, a width and a height above 0 and may have a corner size";
            return false;
        }

        if (n.size() == 5 && n[4] > 0.0f)
            shape.addRoundedRectangle (n[0], n[1], n[2], n[3], n[4]);
        else
            shape.addRectangle (n[0], n[1], n[2], n[3]);

        return true;
    }

    // An empty text has no tokens, passes the character test and is refused here because it lacks
    // the M.
    if (! text.trim().containsOnly ("MmLlHhVvCcSsQqTtAaZz0123456789.,- \t") || ! text.trim().startsWithIgnoreCase ("M"))
    {
        error = "not SVG path data starting with M: " + text.trim();
        return false;
    }

    shape = juce::Drawable::parseSVGPath (text.trim());

    // A path without lines or curves counts as empty, so a lone "M5 5" ends here.
    if (shape.isEmpty())
    {
        error = "SVG path data that draws nothing: " + text.trim();
        return false;
    }

    return true;
}

} // namespace

std::vector<Icon> IconDrawings::read (const juce::String& text, juce::String& error)
{
    std::vector<Icon> icons;
    juce::StringArray names;
    auto lines = juce::StringArray::fromLines (text);
    // Takes the index counted from 0 and reports it counted from 1. The icons read so far are
    // dropped, so a caller never gets half a drawing.
    const auto fail = [&] (int line, const juce::String& what)
    {
        error = "line " + juce::String (line + 1) + ": " + what;
        icons.clear();
        return icons;
    };

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto line = lines[i];
        const auto trimmed = line.trim();

        if (trimmed.isEmpty() || trimmed.startsWithChar ('#'))
            continue;

        // The indent alone separates names from elements, so the untrimmed line is tested.
        if (! line.startsWithChar (' ') && ! line.startsWithChar ('\t'))
        {
            // toScript writes the name bare after "icons.", so it has to be a valid identifier
            // there.
            if (! trimmed.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_")
                || ! juce::CharacterFunctions::isLetter (trimmed[0]))
                return fail (i, "an icon's name is a word of letters and digits: " + trimmed);

            if (names.contains (trimmed))
                return fail (i, "a second icon named " + trimmed);

            names.add (trimmed);
            icons.push_back ({ trimmed, {} });

            // The grid's corners (see the header).
            icons.back().path.startNewSubPath (0.0f, 0.0f);
            icons.back().path.startNewSubPath (gridSize, gridSize);
            continue;
        }

        if (icons.empty())
            return fail (i, "an element before the first icon's name");

        // "stroke 2 M4 4L20 20" gives the kind "stroke" and the rest "2 M4 4L20 20", which the
        // stroke branch splits again into width and shape.
        const auto kind = trimmed.upToFirstOccurrenceOf (" ", false, false);
        auto rest = trimmed.fromFirstOccurrenceOf (" ", false, false).trim();
        juce::Path element;
        juce::String problem;

        if (kind == "fill" || kind == "hole")
        {
            if (! readShape (rest, element, problem))
                return fail (i, problem);
        }
        else if (kind == "stroke")
        {
            const auto width = rest.upToFirstOccurrenceOf (" ", false, false);
            juce::Path centreLine;

            // A missing width is an empty text: it passes the character test, reads as 0 and fails
            // the second one.
            if (! width.containsOnly ("0123456789.") || ! (width.getFloatValue() > 0.0f))
                return fail (i, "a stroke needs a width above 0: " + width);

            if (! readShape (rest.fromFirstOccurrenceOf (" ", false, false), centreLine, problem))
                return fail (i, problem);

            juce::PathStrokeType (width.getFloatValue(), juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
                .createStrokedPath (element, centreLine);
        }
        else
        {
            return fail (i, "unknown element " + kind + " (fill, hole or stroke)");
        }

        const auto area = signedArea (element);

        // Without a signed area there is no winding to turn. Besides a flat line this refuses a
        // figure of eight whose loops cancel out.
        if (std::abs (area) < 1.0e-6)
            return fail (i, "an element without an area");

        const juce::Rectangle<float> grid (0.0f, 0.0f, gridSize, gridSize);

        // For a stroke this tests the outline, not the centre line: a width of 2 along x = 0.5
        // reaches -0.5 and fails. Curve control points count towards the bounds too.
        if (! grid.contains (element.getBounds()))
            return fail (i, "an element reaching out of the " + juce::String (gridSize) + " x " + juce::String (gridSize) + " grid");

        // With an area of +40 a fill is kept and a hole reversed; with -40 it is the other way
        // round. The element turns as a whole, so its sub-paths keep their directions relative to
        // each other.
        const bool backwards = (kind == "hole") == (area > 0.0);

        for (const auto& s : subPathsOf (element))
            append (icons.back().path, s, backwards);
    }

    if (icons.empty())
        error = "no icons";

    // The two corner points alone draw nothing.
    for (const auto& icon : icons)
    {
        if (subPathsOf (icon.path).size() <= 2)
        {
            // The message is built before clear destroys the icon it names, and the loop must end
            // then because its iterators are no longer valid.
            error = icon.name + " draws nothing";
            icons.clear();
            break;
        }
    }

    return icons;
}

// MemoryBlock's base-64 differs from the standard one, so it has to be decoded by
// MemoryBlock::fromBase64Encoding or its equal.
juce::String IconDrawings::toData (const juce::Path& path)
{
    juce::MemoryOutputStream out;
    path.writePathToStream (out);
    return out.getMemoryBlock().toBase64Encoding();
}

juce::String IconDrawings::toScript (const std::vector<Icon>& icons)
{
    juce::String s;
    s << "// The product's icons: " << juce::String ((int) icons.size()) << " paths, each filled from a text constant with\n"
      << "// loadFromData. A constant is JUCE's path data (the binary path stream)\n"
      << "// in its memory-block base-64 text: the byte count, a dot and the bytes.\n"
      << "// Every icon lies on a " << juce::String ((int) gridSize) << " x " << juce::String ((int) gridSize)
      << " grid whose corners are its bounds.\n"
      << "//\n"
      << "// Written by corvane-icon-paths (tools/artwork) from the drawings in\n"
      << "// tools/artwork/icons/Icons.txt: change the drawings and run the tool\n"
      << "// instead of editing this file.\n"
      << "namespace paths\n"
      << "{\n"
      << "    inline function fromData(data)\n"
      << "    {\n"
      << "        local path = Content.createPath();\n"
      << "        path.loadFromData(data);\n"
      << "        return path;\n"
      << "    }\n"
      << "\n"
      << "    // The icons by name, in this order.\n"
      << "    const var icons = {};\n"
      << "\n";

    // The encoded text has no quotes or backslashes and can stand between quotes unescaped.
    for (const auto& icon : icons)
        s << "    icons." << icon.name << " = fromData(\"" << toData (icon.path) << "\");\n";

    s << "}\n";
    return s;
}

} // namespace vantor::artwork
