#pragma once

// The product's icons from their drawings (tools/artwork/icons/Icons.txt) to
// the script that the interface includes (project/embedded/scripts/Paths.js).
//
// A drawing file holds icons on a grid of gridSize x gridSize units (y
// down). A line with a name and nothing before it starts an icon; each
// following indented line adds one element to it:
//
//   fill <shape>             the shape, filled
//   hole <shape>             the shape cut out of what the icon fills
//   stroke <width> <svg>     the SVG path data drawn as a line of that width
//                            (round joins and ends), filled
//
// A shape is SVG path data, "circle cx cy r" or "rect x y w h [corner]".
// Empty lines and lines starting with "#" are left out.
//
// Every icon is one path under the non-zero rule: each fill and stroke
// element is turned to wind one way and each hole the other (by the sign
// of its area), so holes cut through what lies below them and fills on a
// hole fill again. The grid's corners are added as empty sub-paths, which
// makes every icon's bounds the whole grid (the engine stretches a path's
// bounds into the area it is drawn in, so icons keep their proportions and
// their place in the grid). Coordinates are rounded to 1/256 of a unit,
// so that the same drawings always give the same bytes.
//
// The script holds each icon as JUCE's path data (Path::writePathToStream)
// in its memory-block base-64 text (MemoryBlock::toBase64Encoding: the
// byte count, a dot and the encoded bytes), which the engine's
// Path.loadFromData reads.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace vantor::artwork
{

struct Icon
{
    juce::String name;
    juce::Path path;
};

struct IconDrawings
{
    static constexpr float gridSize = 24.0f;

    // The icons of a drawing text, in their order; empty with the first
    // problem (its line number and what is wrong) in `error`.
    static std::vector<Icon> read (const juce::String& text, juce::String& error);

    // The path's stored form: JUCE's path data as memory-block base-64 text.
    static juce::String toData (const juce::Path& path);

    // The interface's "Paths.js" for the icons.
    static juce::String toScript (const std::vector<Icon>& icons);
};

} // namespace vantor::artwork
