/*
 * Draws the input-to-output mapping as lines across a unit square, left edge for input and right
 * edge for output, normalising the parameters on every rebuild.
 */
#include "nodes/math/MapEditor.h"

namespace nodalis
{
namespace math
{

map_editor::map_editor (NodeBase* node, vantor::PooledUIUpdater* updater) : simple_visualiser (node, updater)
{
    setSize (FixedWidth, FixedHeight);
}

void map_editor::rebuildPath (juce::Path& p)
{
    float v[4];

    for (int i = 0; i < 4; ++i)
    {
        const auto n = (float) getParameterRange (i).convertTo0to1 (getParameterValue (i), false);
        // A value that normalises to NaN or infinity becomes 0, so no such coordinate enters the
        // paths.
        v[i] = std::isfinite (n) ? n : 0.0f;
    }

    const auto inStart = v[0], inEnd = v[1], outStart = v[2], outEnd = v[3];

    addExtentMarker (p);
    p.startNewSubPath (0.0f, 1.0f - inStart);
    p.lineTo (1.0f, 1.0f - outStart);
    p.startNewSubPath (0.0f, 1.0f - inEnd);
    p.lineTo (1.0f, 1.0f - outEnd);

    addExtentMarker (secondPath);
    secondPath.startNewSubPath (0.0f, 1.0f - (inStart + inEnd) / 2.0f);
    secondPath.lineTo (1.0f, 1.0f - (outStart + outEnd) / 2.0f);
}

} // namespace math
} // namespace nodalis
