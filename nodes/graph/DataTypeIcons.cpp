/*
 * Builds the icon path for each external data type from fixed coordinates and hands it out by
 * name. A table pairs each type with a drawing function; createPath compares the requested name
 * with the lower-case name of each entry and calls the function of the one that matches. The same
 * pass enters the names in ids.
 */
#include "nodes/graph/DataTypeIcons.h"

namespace ostrin
{
namespace
{

using vantor::PathHelpers::joinPoints;
using vantor::PathHelpers::strokedOutline;

constexpr float strokeWidth = 6.0f;

// All icons are drawn on a 100 x 100 canvas; the button scales them.
juce::Path frame()
{
    juce::Path p;
    p.addRoundedRectangle (5.0f, 5.0f, 90.0f, 90.0f, 10.0f);
    return strokedOutline (p, strokeWidth);
}

// A curve from the bottom left to the top right with two points on it.
juce::Path tableIcon()
{
    auto p = frame();
    juce::Path curve;
    // y grows downwards, so 82 is near the bottom of the canvas and 18 near the top.
    curve.startNewSubPath (15.0f, 82.0f);
    curve.cubicTo (45.0f, 82.0f, 45.0f, 20.0f, 85.0f, 18.0f);
    p.addPath (strokedOutline (curve, strokeWidth));
    // addEllipse takes the top left corner, so the centres are (44, 51), close to the curve's
    // middle, and (85, 18), its end point.
    p.addEllipse (38.0f, 45.0f, 12.0f, 12.0f);
    p.addEllipse (79.0f, 12.0f, 12.0f, 12.0f);
    return p;
}

// Five bars of different heights.
juce::Path sliderPackIcon()
{
    juce::Path p;
    const float heights[] = { 40.0f, 75.0f, 55.0f, 90.0f, 25.0f };

    // Bars are 14 wide with gaps of 5, so the last one spans 81 to 95. Subtracting the height from
    // 95 stands them all on one base line: height 90 starts at y 5.
    for (int i = 0; i < 5; ++i)
        p.addRoundedRectangle (5.0f + 19.0f * (float) i, 95.0f - heights[i], 14.0f, heights[i], 3.0f);

    return p;
}

// A waveform on a sheet with a folded corner.
juce::Path audioFileIcon()
{
    juce::Path p = strokedOutline (joinPoints ({ { 15.0f, 5.0f }, { 68.0f, 5.0f }, { 88.0f, 25.0f },
                                                 { 88.0f, 95.0f }, { 15.0f, 95.0f } }, true), strokeWidth);
    // The fold shares the points (68, 5) and (88, 25) with the sheet's cut corner, so the two
    // outlines have to be moved together.
    p.addPath (strokedOutline (joinPoints ({ { 68.0f, 5.0f }, { 68.0f, 25.0f }, { 88.0f, 25.0f } }, false), strokeWidth));
    p.addPath (strokedOutline (joinPoints ({ { 24.0f, 60.0f }, { 33.0f, 60.0f }, { 38.0f, 42.0f }, { 45.0f, 78.0f },
                                             { 52.0f, 35.0f }, { 59.0f, 72.0f }, { 65.0f, 52.0f }, { 70.0f, 60.0f },
                                             { 79.0f, 60.0f } }, false), strokeWidth * 0.8f));
    return p;
}

// A low-pass response with its resonance bump, over a base line.
juce::Path filterIcon()
{
    juce::Path curve;
    curve.startNewSubPath (5.0f, 45.0f);
    curve.lineTo (50.0f, 45.0f);
    curve.quadraticTo (62.0f, 45.0f, 65.0f, 25.0f);
    // The 5 is the y of a control point, which the curve does not reach: the bump peaks at about y
    // 18.
    curve.quadraticTo (70.0f, 5.0f, 75.0f, 40.0f);
    curve.quadraticTo (80.0f, 85.0f, 95.0f, 90.0f);

    auto p = strokedOutline (curve, strokeWidth);
    p.addPath (strokedOutline (joinPoints ({ { 5.0f, 95.0f }, { 95.0f, 95.0f } }, false), strokeWidth * 0.6f));
    return p;
}

// A screen with a sine on it and a stand.
juce::Path displayBufferIcon()
{
    juce::Path screen;
    screen.addRoundedRectangle (5.0f, 8.0f, 90.0f, 65.0f, 8.0f);
    auto p = strokedOutline (screen, strokeWidth);

    juce::Path wave;
    wave.startNewSubPath (15.0f, 40.0f);

    // Starts at 1 because the sub-path already begins at the point for 0. Step 7 is the crest at y
    // 22, step 28 ends at x 85.
    for (int i = 1; i <= 28; ++i)
    {
        const auto x = 15.0f + 70.0f * (float) i / 28.0f;
        wave.lineTo (x, 40.0f - 18.0f * std::sin (juce::MathConstants<float>::twoPi * (float) i / 28.0f));
    }

    p.addPath (strokedOutline (wave, strokeWidth * 0.8f));
    p.addPath (strokedOutline (joinPoints ({ { 50.0f, 73.0f }, { 50.0f, 90.0f } }, false), strokeWidth));
    p.addPath (strokedOutline (joinPoints ({ { 28.0f, 92.0f }, { 72.0f, 92.0f } }, false), strokeWidth));
    return p;
}

// A table whose curve is a straight line: a lookup fixed at build time.
juce::Path constantLookupIcon()
{
    auto p = frame();
    p.addPath (strokedOutline (joinPoints ({ { 15.0f, 82.0f }, { 85.0f, 18.0f } }, false), strokeWidth));
    // A filled square around (50, 50), the middle of the line.
    p.addRectangle (40.0f, 40.0f, 20.0f, 20.0f);
    return p;
}

struct Icon
{
    ExternalData::DataType type;
    // A function pointer, so that a path is built only when its icon is asked for.
    juce::Path (*create)();
};

const Icon icons[] = { { ExternalData::DataType::Table, tableIcon },
                       { ExternalData::DataType::SliderPack, sliderPackIcon },
                       { ExternalData::DataType::AudioFile, audioFileIcon },
                       { ExternalData::DataType::Filter, filterIcon },
                       { ExternalData::DataType::DisplayBuffer, displayBufferIcon },
                       { ExternalData::DataType::ConstantLookup, constantLookupIcon } };

} // namespace

juce::String DataTypeIconFactory::iconNameOf (ExternalData::DataType type)
{
    return ExternalData::typeName (type).toLowerCase();
}

// An unknown name gives an empty path. The comparison is case-sensitive, so callers have to pass
// the lower-case form from iconNameOf.
juce::Path DataTypeIconFactory::createPath (const juce::String& name) const
{
    juce::Path result;

    // The loop goes on after a match so that ids receives every name; repeated calls add no
    // duplicates.
    for (const auto& icon : icons)
    {
        const auto iconName = iconNameOf (icon.type);
        ids.addIfNotAlreadyThere (iconName);

        if (name == iconName)
            result = icon.create();
    }

    return result;
}

} // namespace ostrin
