/*
 * Builds each icon from code as a filled path and finds it by its position in a list of names.
 * createPath normalises the name, looks it up in getIconNames and hands the index to createIcon,
 * which calls one small builder. The builders share the helpers for outlines, rings, waves and
 * polylines, and hold no state. The one thing that changes is the factory's id list, which
 * createPath fills as it searches.
 */
#include "ui/lookandfeel/ChainBarPathFactory.h"

#include "docs/MarkdownLink.h"

#include <cmath>

namespace vantor
{

namespace
{
    // The icons are drawn on a 24 x 24 grid; strokes become filled outlines.
    constexpr float strokeWidth = 2.0f;
    constexpr float pi = juce::MathConstants<float>::pi;

    // A stroke lies half on each side of its line, so the default width adds 1 unit around a
    // shape. Builders keep their lines about that far inside the grid.
    juce::Path outline (const juce::Path& p, float width = strokeWidth)
    {
        return PathHelpers::strokedOutline (p, width);
    }

    // The radius is that of the stroke's centre line: radius 10 with width 2 covers 9 to 11 units
    // from the centre.
    juce::Path ring (float cx, float cy, float radius, float width = strokeWidth)
    {
        juce::Path p;
        p.addEllipse (cx - radius, cy - radius, radius * 2.0f, radius * 2.0f);
        return outline (p, width);
    }

    // Samples the sine at 49 points, so 1.5 cycles get 32 straight segments each. The sine is
    // subtracted because y grows downwards: the first half cycle rises on screen. With x from 2 to
    // 22, the last point is at t = 1, where sin (3 pi) is 0, so the curve ends on its centre line
    // at (22, 12).
    juce::Path wave (float x0, float x1, float cy, float amplitude, float cycles)
    {
        juce::Path p;

        for (int i = 0; i <= 48; ++i)
        {
            const auto t = (float) i / 48.0f;
            const juce::Point<float> point (x0 + (x1 - x0) * t, cy - amplitude * std::sin (t * cycles * 2.0f * pi));

            if (i == 0)
                p.startNewSubPath (point);
            else
                p.lineTo (point);
        }

        return outline (p);
    }

    // The points stay open, so the stroke gets two rounded ends and no line back to the start.
    juce::Path polyline (std::initializer_list<juce::Point<float>> points)
    {
        return outline (PathHelpers::joinPoints (points, false));
    }

    // A 5-pin connector: the socket ring, a key notch and five pins.
    juce::Path midi()
    {
        auto p = ring (12.0f, 12.0f, 10.0f);
        p.addRectangle (11.0f, 2.5f, 2.0f, 3.0f);

        for (int i = 0; i < 5; ++i)
        {
            const auto angle = pi * (0.5f + (float) i * 0.25f);
            // Subtracting 1.25, half the pin's size of 2.5, puts the pin's centre on the circle of
            // radius 6, since addEllipse takes the top-left corner.
            p.addEllipse (12.0f - 6.0f * std::cos (angle) - 1.25f, 12.0f + 6.0f * std::sin (angle) - 1.25f, 2.5f, 2.5f);
        }

        return p;
    }

    // A rising volume wedge.
    juce::Path gain()
    {
        juce::Path p;
        p.addTriangle (2.0f, 20.0f, 22.0f, 20.0f, 22.0f, 4.0f);
        return p;
    }

    // One cycle and a half of a sine.
    juce::Path oscillator() { return wave (2.0f, 22.0f, 12.0f, 7.0f, 1.5f); }

    // A lightning bolt: the signal changed.
    juce::Path effects()
    {
        juce::Path p;
        p.startNewSubPath (14.0f, 1.0f);
        p.lineTo (4.0f, 14.0f);
        p.lineTo (11.0f, 14.0f);
        p.lineTo (9.0f, 23.0f);
        p.lineTo (20.0f, 9.0f);
        p.lineTo (13.0f, 9.0f);
        p.closeSubPath();
        return p;
    }

    // A start marker (bar and flag) before a waveform.
    juce::Path sampleStart()
    {
        juce::Path p;
        p.addRectangle (3.0f, 2.0f, 2.0f, 20.0f);
        p.addTriangle (5.0f, 2.0f, 11.0f, 5.0f, 5.0f, 8.0f);

        for (int i = 0; i < 5; ++i)
        {
            // The sine only serves to vary the bars, and the same heights come out on each call.
            // They stay between 4 and 14 units: the first is 4 + 10 * sin (0.9), about 11.8. The
            // bars are centred on y = 15, so the tallest possible one starts at y = 8, level with
            // the lowest point of the flag.
            const auto h = 4.0f + 10.0f * std::abs (std::sin ((float) (i + 1) * 0.9f));
            p.addRectangle (8.0f + (float) i * 3.0f, 14.0f - h * 0.5f + 1.0f, 1.8f, h);
        }

        return p;
    }

    // Two ramps crossing: one group fades out as the other fades in.
    juce::Path groupFade()
    {
        auto p = polyline ({ { 2.0f, 20.0f }, { 22.0f, 4.0f } });
        p.addPath (polyline ({ { 2.0f, 4.0f }, { 22.0f, 20.0f } }));
        return p;
    }

    // A loudspeaker with two sound waves.
    juce::Path speaker()
    {
        juce::Path p;
        p.startNewSubPath (2.0f, 9.0f);
        p.lineTo (6.0f, 9.0f);
        p.lineTo (12.0f, 3.0f);
        p.lineTo (12.0f, 21.0f);
        p.lineTo (6.0f, 15.0f);
        p.lineTo (2.0f, 15.0f);
        p.closeSubPath();

        for (auto radius : { 4.0f, 8.0f })
        {
            juce::Path arc;
            // JUCE measures arc angles clockwise from the top, so a quarter to three quarters of
            // pi is the quarter circle facing right. The final true starts a sub-path of its own.
            // The larger arc reaches x = 21, or 22 with its stroke.
            arc.addCentredArc (13.0f, 12.0f, radius, radius, 0.0f, 0.25f * pi, 0.75f * pi, true);
            p.addPath (outline (arc));
        }

        return p;
    }

    // Spectrum bars falling off towards the high end.
    juce::Path fft()
    {
        juce::Path p;
        const float heights[] = { 12.0f, 18.0f, 14.0f, 9.0f, 6.0f, 3.0f };

        for (int i = 0; i < 6; ++i)
            p.addRectangle (2.0f + (float) i * 3.5f, 22.0f - heights[i], 2.5f, heights[i]);

        return p;
    }

    // Two overlapping rings: left and right.
    juce::Path stereo()
    {
        // The rings span x = 2 to 15 and 9 to 22 along their centre lines, so they overlap by 6
        // units around the middle of the grid.
        auto p = ring (8.5f, 12.0f, 6.5f);
        p.addPath (ring (15.5f, 12.0f, 6.5f));
        return p;
    }

    // A chip with pins on every side.
    juce::Path cpu()
    {
        juce::Path body;
        body.addRoundedRectangle (6.0f, 6.0f, 12.0f, 12.0f, 1.5f);
        auto p = outline (body);
        p.addRectangle (9.5f, 9.5f, 5.0f, 5.0f);

        for (int i = 0; i < 3; ++i)
        {
            // Offsets 8.5, 11.5 and 14.5 serve the columns above and below as well as the rows
            // left and right. The body's stroke reaches from 5 to 19, which is where the pins end
            // and begin, so they touch it without a gap.
            const auto o = 8.5f + (float) i * 3.0f;
            p.addRectangle (o, 1.5f, 1.5f, 3.5f);
            p.addRectangle (o, 19.0f, 1.5f, 3.5f);
            p.addRectangle (1.5f, o, 3.5f, 1.5f);
            p.addRectangle (19.0f, o, 3.5f, 1.5f);
        }

        return p;
    }

    // A mixing desk: three faders with their caps at different heights.
    juce::Path masterEffects()
    {
        juce::Path p;
        const float caps[] = { 14.0f, 6.0f, 11.0f };

        for (int i = 0; i < 3; ++i)
        {
            // The faders are centred on x = 5, 12 and 19. Rail and cap are both placed by half
            // their width around x, so a change of either width needs its offset changed too.
            const auto x = 5.0f + (float) i * 7.0f;
            p.addRectangle (x - 0.75f, 2.0f, 1.5f, 20.0f);
            p.addRoundedRectangle (x - 3.0f, caps[i], 6.0f, 4.0f, 1.0f);
        }

        // A cap lies over its rail. Non-zero winding keeps the shared part filled, where the
        // even-odd rule would cut it out.
        p.setUsingNonZeroWinding (true);
        return p;
    }

    // Curly braces around a dot: code.
    juce::Path script()
    {
        juce::Path left;
        left.startNewSubPath (8.0f, 3.0f);
        left.quadraticTo (5.0f, 3.0f, 5.0f, 7.0f);
        left.lineTo (5.0f, 10.0f);
        left.quadraticTo (5.0f, 12.0f, 2.5f, 12.0f);
        left.quadraticTo (5.0f, 12.0f, 5.0f, 14.0f);
        left.lineTo (5.0f, 17.0f);
        left.quadraticTo (5.0f, 21.0f, 8.0f, 21.0f);

        auto p = outline (left);
        // Copied before anything else is added, so only the brace is mirrored. Scaling by -1 and
        // then moving by 24 maps x to 24 - x: the tip at 2.5 lands on 21.5.
        auto right = p;
        right.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (24.0f, 0.0f));
        p.addPath (right);
        p.addEllipse (10.5f, 10.5f, 3.0f, 3.0f);
        return p;
    }

    // Three stacked layers: one effect per voice.
    juce::Path polyphonicEffects()
    {
        juce::Path p;

        for (int i = 0; i < 3; ++i)
        {
            juce::Path layer;
            layer.addRoundedRectangle (2.0f + (float) i * 3.0f, 2.0f + (float) i * 5.0f, 14.0f, 8.0f, 1.5f);
            // The layers overlap, each 3 units right of and 5 below the one before, so a thinner
            // stroke than the default keeps their lines apart.
            p.addPath (outline (layer, 1.6f));
        }

        return p;
    }

    // A dot where the note starts and a held level after a step.
    juce::Path voiceStartModulator()
    {
        auto p = polyline ({ { 3.0f, 20.0f }, { 8.0f, 20.0f }, { 8.0f, 8.0f }, { 21.0f, 8.0f } });
        // The dot has radius 3 and its centre at (8, 20), the corner where the line turns upwards.
        p.addEllipse (5.0f, 17.0f, 6.0f, 6.0f);
        return p;
    }

    // A triangle LFO: a value that keeps changing.
    juce::Path timeVariantModulator()
    {
        return polyline ({ { 2.0f, 16.0f }, { 7.0f, 6.0f }, { 12.0f, 16.0f }, { 17.0f, 6.0f }, { 22.0f, 16.0f } });
    }

    // Attack, decay, sustain and release.
    juce::Path envelope()
    {
        return polyline ({ { 2.0f, 21.0f }, { 7.0f, 3.0f }, { 11.0f, 11.0f }, { 17.0f, 11.0f }, { 22.0f, 21.0f } });
    }

    // The case numbers are positions in getIconNames, and nothing but the order ties the two
    // together. Insert, remove or move a name there and the cases here must follow, or names get
    // the wrong icons. An index without a case gives an empty path.
    juce::Path createIcon (int index)
    {
        switch (index)
        {
            case 0:  return midi();
            case 1:  return gain();
            case 2:  return oscillator();
            case 3:  return effects();
            case 4:  return sampleStart();
            case 5:  return groupFade();
            case 6:  return speaker();
            case 7:  return fft();
            case 8:  return stereo();
            case 9:  return oscillator();
            case 10: return cpu();
            case 11: return masterEffects();
            case 12: return script();
            case 13: return polyphonicEffects();
            case 14: return voiceStartModulator();
            case 15: return timeVariantModulator();
            case 16: return envelope();
            default: return {};
        }
    }
}

const juce::StringArray& ChainBarPathFactory::getIconNames()
{
    // Built once on the first call and then shared, which is why a reference can be returned.
    static const juce::StringArray names { "midi", "gain", "pitch", "fx", "sample-start", "group-fade",
                                           "speaker", "fft", "stereo", "osc", "cpu", "master-effects",
                                           "script", "polyphonic-effects", "voice-start-modulator",
                                           "time-variant-modulator", "envelope" };
    return names;
}

juce::Path ChainBarPathFactory::createPath (const juce::String& name) const
{
    const auto normalised = MarkdownLink::Helpers::getSanitizedFilename (name);
    const auto& names = getIconNames();
    juce::Path path;

    for (int i = 0; i < names.size(); ++i)
    {
        // The loop goes on after a match so that the first call collects the whole list, even when
        // the wanted name comes early. Later calls add nothing, as the names are already there.
        // The list is mutable, which lets this const method fill it.
        ids.addIfNotAlreadyThere (names[i]);

        // The comparison is exact, so it relies on the normalised form. "osc" matches at i = 9 and
        // gets createIcon (9); without a match the path stays empty.
        if (names[i] == normalised)
            path = createIcon (i);
    }

    return path;
}

} // namespace vantor
