#pragma once

// The curve views of the "fx" nodes (simple_visualiser,
// nodes/graph/SimpleVisualiser.h), each rebuilt from its node's parameters
// by index. A point (x, y) of a curve is (sample index, 1 - value); the
// sine is u_i = sin (6.2831855 i / 100), i = 0 ... 99, in float.
//
// - bitcrush_editor: the input i / 100 - 50 (i = 0 ... 99) through the bit
//   reduction at q = 2^(BitDepth / 2.5), bipolar when "Mode" is not 0; an
//   output that is no normal finite number draws as 0.
// - sampleandhold_editor: the sine held with the factor c = "Counter" / 10
//   truncated: a count from 0 rises while below c, else returns to 0 and
//   the held value (0 at first) takes the sine's value.
// - phase_delay_editor: the plain sine as second path; the main path the
//   sine shifted by k + 50 points, k = 49 d rounded, d = ((f - 20) / 19980
//   within 0 ... 1)^(ln 0.5 / ln (480 / 19980)) for the "Frequency" f.
// - reverb_editor: the extent marker and eight ellipses around (0.5, 0.5),
//   for i = 0 ... 7 with f = (i / 8)^(Damping + 1): width f x Width x 2,
//   height f x Size.
//
// createExtraComponent (node object, updater) is the editor factory that
// node creation installs (nodes/graph/NodeCreation.h); the views keep the
// visualiser's default size.
//
// Threads: message thread.

#include "nodes/graph/SimpleVisualiser.h"

#include <array>

namespace nodalis
{
namespace fx
{

struct bitcrush_editor : public simple_visualiser,
                         public visualiser_factory<bitcrush_editor>
{
    using simple_visualiser::simple_visualiser;
    void rebuildPath (juce::Path& p) override;
};

struct sampleandhold_editor : public simple_visualiser,
                              public visualiser_factory<sampleandhold_editor>
{
    using simple_visualiser::simple_visualiser;
    void rebuildPath (juce::Path& p) override;
};

struct phase_delay_editor : public simple_visualiser,
                            public visualiser_factory<phase_delay_editor>
{
    using simple_visualiser::simple_visualiser;
    void rebuildPath (juce::Path& p) override;
};

struct reverb_editor : public simple_visualiser,
                       public visualiser_factory<reverb_editor>
{
    using simple_visualiser::simple_visualiser;
    void rebuildPath (juce::Path& p) override;
};

// The sine of the views.
std::array<float, 100> displaySine() noexcept;

} // namespace fx
} // namespace nodalis
