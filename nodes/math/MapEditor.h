#pragma once

// map_editor: the curve view of the "map" node (simple_visualiser,
// nodes/graph/SimpleVisualiser.h), 256 x 100. The four parameters
// ("InputStart", "InputEnd", "OutputStart", "OutputEnd") are normalised
// with their own stored ranges; the main path holds the extent marker and
// a line from (0, 1 - InputStart) to (1, 1 - OutputStart) and one from
// (0, 1 - InputEnd) to (1, 1 - OutputEnd); the second path the extent
// marker and the line between the middles, (0, 1 - (InputStart +
// InputEnd) / 2) to (1, 1 - (OutputStart + OutputEnd) / 2).
//
// Threads: message thread.

#include "nodes/graph/SimpleVisualiser.h"

namespace nodalis
{
namespace math
{

struct map_editor : public simple_visualiser,
                    public visualiser_factory<map_editor>
{
    static constexpr int FixedWidth = 256;
    static constexpr int FixedHeight = 100;

    map_editor (NodeBase* node, vantor::PooledUIUpdater* updater);
    void rebuildPath (juce::Path& p) override;
};

} // namespace math
} // namespace nodalis
