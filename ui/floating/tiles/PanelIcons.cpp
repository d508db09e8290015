// The icon outlines of the panel registry's menu numbers and of the pool
// table panels, drawn in code on a 24 x 24 grid (strokes become filled
// outlines, so every icon fills with one colour).

#include "docs/MarkdownLink.h"
#include "ui/floating/tiles/FloatingTileContent.h"

namespace vantor
{

namespace
{
    constexpr float stroke = 2.0f;

    juce::Path outlined (const juce::Path& p)
    {
        return PathHelpers::strokedOutline (p, stroke);
    }

    juce::Path frame (float x, float y, float w, float h)
    {
        juce::Path p;
        p.addRoundedRectangle (x, y, w, h, 2.0f);
        return outlined (p);
    }

    juce::Path lines (std::initializer_list<juce::Line<float>> segments)
    {
        juce::Path p;

        for (const auto& l : segments)
            p.addLineSegment (l, 0.0f);

        return outlined (p);
    }

    juce::Path poly (std::initializer_list<juce::Point<float>> points, bool closed)
    {
        return PathHelpers::joinPoints (points, closed);
    }

    juce::Path with (juce::Path a, const juce::Path& b)
    {
        a.addPath (b);
        return a;
    }

    juce::Path dot (float cx, float cy, float r)
    {
        juce::Path p;
        p.addEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
        return p;
    }
}

juce::Path FloatingTileContent::Factory::getIconPath (int menuNumber)
{
    switch (menuNumber)
    {
        // Spacer: a bracketed gap.
        case 2: return lines ({ { 3, 6, 3, 18 }, { 21, 6, 21, 18 }, { 6, 12, 18, 12 } });
        // Visibility toggle bar: an eye.
        case 3: return with (outlined (poly ({ { 2, 12 }, { 12, 5 }, { 22, 12 }, { 12, 19 } }, true)), dot (12, 12, 3));
        // Horizontal tile: tiles stacked.
        case 5: return with (frame (3, 3, 18, 18), lines ({ { 3, 12, 21, 12 } }));
        // Vertical tile: tiles side by side.
        case 6: return with (frame (3, 3, 18, 18), lines ({ { 12, 3, 12, 21 } }));
        // Tabs.
        case 7: return with (frame (3, 8, 18, 13), outlined (poly ({ { 3, 8 }, { 3, 4 }, { 10, 4 }, { 10, 8 } }, false)));
        // Note: a page with lines.
        case 8: return with (frame (5, 3, 14, 18), lines ({ { 8, 8, 16, 8 }, { 8, 12, 16, 12 }, { 8, 16, 13, 16 } }));
        // Plus.
        case 9: return lines ({ { 12, 4, 12, 20 }, { 4, 12, 20, 12 } });
        // Cross.
        case 10:
        case 82: return lines ({ { 5, 5, 19, 19 }, { 19, 5, 5, 19 } });
        // Preset browser: a list.
        case 15: return with (lines ({ { 9, 6, 20, 6 }, { 9, 12, 20, 12 }, { 9, 18, 20, 18 } }),
                              with (dot (5, 6, 1.5f), with (dot (5, 12, 1.5f), dot (5, 18, 1.5f))));
        // Connector: a plug.
        case 16:
        case 21: return with (frame (7, 8, 10, 8), lines ({ { 12, 16, 12, 22 }, { 9, 3, 9, 8 }, { 15, 3, 15, 8 } }));
        // Arrow up.
        case 17: return lines ({ { 12, 20, 12, 4 }, { 6, 10, 12, 4 }, { 12, 4, 18, 10 } });
        // Arrow down.
        case 18: return lines ({ { 12, 4, 12, 20 }, { 6, 14, 12, 20 }, { 12, 20, 18, 14 } });
        // Swap: two arrows.
        case 19: return lines ({ { 4, 8, 20, 8 }, { 16, 4, 20, 8 }, { 20, 16, 4, 16 }, { 8, 20, 4, 16 } });
        // Move: four arrows.
        case 22:
        case 64:
        case 78: return lines ({ { 12, 3, 12, 21 }, { 3, 12, 21, 12 }, { 9, 6, 12, 3 }, { 12, 3, 15, 6 },
                                 { 9, 18, 12, 21 }, { 12, 21, 15, 18 }, { 6, 9, 3, 12 }, { 3, 12, 6, 15 },
                                 { 18, 9, 21, 12 }, { 21, 12, 18, 15 } });
        // Table: a curve through points.
        case 27: return with (outlined (poly ({ { 3, 20 }, { 9, 14 }, { 15, 12 }, { 21, 4 } }, false)),
                              with (dot (9, 14, 2), dot (15, 12, 2)));
        // Slider pack: bars.
        case 28:
        {
            juce::Path p;
            p.addRectangle (3, 12, 4, 9);
            p.addRectangle (10, 6, 4, 15);
            p.addRectangle (17, 9, 4, 12);
            return p;
        }
        // Plotter: a wave.
        case 29:
        case 81: return outlined (poly ({ { 2, 12 }, { 6, 5 }, { 10, 19 }, { 14, 5 }, { 18, 19 }, { 22, 12 } }, false));
        // A small triangle, built from points.
        case 35: return poly ({ { 6, 8 }, { 18, 8 }, { 12, 16 } }, true);
        // Gear-like settings wheel.
        case 36:
        case 37:
        case 38:
        {
            juce::Path p = outlined (dot (12, 12, 5));

            for (int i = 0; i < 8; ++i)
            {
                const auto a = (float) i * juce::MathConstants<float>::pi / 4.0f;
                p.addPath (lines ({ { 12 + 6.5f * std::cos (a), 12 + 6.5f * std::sin (a), 12 + 9.5f * std::cos (a),
                                      12 + 9.5f * std::sin (a) } }));
            }

            return p;
        }
        // Markdown: a page with an "M".
        case 66: return with (frame (3, 4, 18, 16), outlined (poly ({ { 7, 16 }, { 7, 8 }, { 12, 13 }, { 17, 8 }, { 17, 16 } }, false)));
        // Lock.
        case 84: return with (frame (5, 11, 14, 10), outlined (poly ({ { 8, 11 }, { 8, 7 }, { 12, 4 }, { 16, 7 }, { 16, 11 } }, false)));
        // Layout: three panes.
        case 10001: return with (frame (3, 3, 18, 18), lines ({ { 10, 3, 10, 21 }, { 10, 12, 21, 12 } }));
        default: return {};
    }
}

juce::Path PoolTableHelpers::Factory::createPath (const juce::String& name) const
{
    static const juce::StringArray names { "preview", "reload" };

    const auto normalised = name.startsWith ("http") ? name : MarkdownLink::Helpers::getSanitizedName (name);
    juce::Path path;

    for (int i = 0; i < names.size(); ++i)
    {
        ids.addIfNotAlreadyThere (names[i]);

        if (names[i] != normalised)
            continue;

        if (i == 0)
        {
            // A magnifier.
            path = outlined (dot (10, 10, 6));
            path.addPath (lines ({ { 14.5f, 14.5f, 21, 21 } }));
        }
        else
        {
            // A circular arrow.
            juce::Path arc;
            arc.addCentredArc (12, 12, 7, 7, 0.0f, 0.5f, juce::MathConstants<float>::twoPi - 0.3f, true);
            path = outlined (arc);
            path.addPath (poly ({ { 10, 1 }, { 16, 5 }, { 10, 9 } }, true));
        }
    }

    return path;
}

} // namespace vantor
