/*
 * Draws an envelope as a curve with a highlighted stage and a ball that marks the current
 * position. Buffer events arrive in handleBufferEvent: a display index only moves the ball, while
 * other events make refresh copy and limit the values and, if one changed, rebuild the paths. The
 * paths are kept in component pixels, so resized rebuilds them too. Painting computes no geometry
 * except the ball's point: it picks a stage path from the whole part of the ball position and
 * finds the ball on the envelope from the fraction.
 */
#include "ui/views/displays/AhdsrGraph.h"

#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <cmath>

namespace vantor
{

namespace
{

// 0 at 0 dB, 1 at -100 dB.
float levelFactor (float db) noexcept
{
    // The factor grows downwards, as y does. The exponent spreads the levels near 0 dB over more
    // height: -10 gives 0.1 to the power 0.4, about 0.40 of the way down.
    return std::pow (juce::jlimit (0.0f, 1.0f, 1.0f - (db + 100.0f) / 100.0f), 0.4f);
}

// Share of a stage's greatest width, 1 at 20000 and above. The small exponent keeps short times
// visible: 20 gives 0.001 to the power 0.2, about 0.25.
float timeFactor (float time) noexcept
{
    return std::pow (juce::jlimit (0.0f, 1.0f, time / 20000.0f), 0.2f);
}

} // namespace

//==============================================================================
AhdsrGraph::LookAndFeelMethods::~LookAndFeelMethods() = default;

void AhdsrGraph::LookAndFeelMethods::drawAhdsrBackground (juce::Graphics& g, AhdsrGraph& graph)
{
    g.setColour (graph.getColourForAnalyserBase (RingBufferComponentBase::bgColour));
    g.fillRect (graph.getLocalBounds());
}

void AhdsrGraph::LookAndFeelMethods::drawAhdsrPath (juce::Graphics& g, AhdsrGraph& graph, const juce::Path& p, bool isActive)
{
    // The active stage is only a translucent layer over the finished envelope. It has to be drawn
    // second, because the flat style below fills the whole clip area first.
    if (isActive)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
        g.fillPath (p);
        return;
    }

    juce::Colour outline;

    if (graph.isFlatStyle())
    {
        g.setColour (graph.findColour (bgColour));
        g.fillRect (g.getClipBounds());
        g.setColour (graph.findColour (fillColour));
        g.fillPath (p);
        g.setColour (graph.findColour (lineColour));
        g.strokePath (p, juce::PathStrokeType (1.0f));
        outline = graph.findColour (outlineColour);
    }
    else
    {
        if (! p.isEmpty())
            GlobalVantorLookAndFeel::drawPathWithDefaultStyle (g, p);

        g.setColour (graph.findColour (lineColour));
        g.strokePath (p, juce::PathStrokeType (1.0f));
        outline = juce::Colours::lightgrey.withAlpha ((juce::uint8) 0x1a);
    }

    g.setColour (outline);
    g.drawRect (graph.getLocalBounds(), 1);
}

void AhdsrGraph::LookAndFeelMethods::drawAhdsrBall (juce::Graphics& g, AhdsrGraph& graph, juce::Point<float> ballPosition)
{
    // The line colour may be translucent, as the constructor's default is, so the ball forces full
    // opacity.
    g.setColour (graph.findColour (lineColour).withAlpha (1.0f));
    g.fillRoundedRectangle (juce::Rectangle<float> (6.0f, 6.0f).withCentre (ballPosition), 2.0f);
}

//==============================================================================
AhdsrGraph::AhdsrGraph()
{
    setSpecialLookAndFeel (new DefaultLookAndFeel(), true);
    // Painting is cached in an image, so a change of state shows only after a repaint call.
    setBufferedToImage (true);
    setColour (lineColour, juce::Colours::lightgrey.withAlpha ((juce::uint8) 0x4c));
}

AhdsrGraph::~AhdsrGraph() = default;

void AhdsrGraph::setFlatStyle (bool shouldUseFlatStyle)
{
    flatStyle = shouldUseFlatStyle;
    repaint();
}

float AhdsrGraph::limitValue (int index, float value) noexcept
{
    // NaN would pass through the limits and never compare equal to itself, so refresh would
    // rebuild the paths every time. Infinities become 0 as well, not the nearest limit.
    if (! std::isfinite (value))
        value = 0.0f;

    switch (index)
    {
        case AttackLevel:
        case SustainLevel: return juce::jlimit (-100.0f, 0.0f, value);
        case AttackCurve:  return juce::jlimit (0.0f, 1.0f, value);
        default:           return juce::jlimit (0.0f, 20000.0f, value);
    }
}

void AhdsrGraph::refresh()
{
    if (rb == nullptr)
        return;

    std::array<float, NumUsedValues> newValues {};

    {
        const ScopedTryRead sl (*rb);

        // When the buffer can't be read now, the old values and paths stay until the next event.
        if (! sl.canRead())
            return;

        const auto& b = rb->getReadBuffer();

        if (b.getNumChannels() < 1 || b.getNumSamples() != NumBufferValues)
            return;

        for (int i = 0; i < (int) NumUsedValues; ++i)
            newValues[(size_t) i] = limitValue (i, b.getSample (0, i));
    }

    // Compared after limiting, so a change beyond a limit causes no rebuild. The read lock has
    // already ended here and isn't held while the paths are built.
    if (newValues != values)
    {
        values = newValues;
        rebuildPaths();
    }

    repaint();
}

void AhdsrGraph::handleBufferEvent (ComplexDataUIUpdaterBase::EventType type, const juce::var& value)
{
    if (type == ComplexDataUIUpdaterBase::EventType::DisplayIndex)
        setBallPosition ((float) (double) value);
    else
        refresh();
}

void AhdsrGraph::setBallPosition (float newPosition)
{
    // NaN would fail both range checks in getCurrentState and reach its int cast; -1 names no
    // stage and hides the ball.
    ballPosition = std::isfinite (newPosition) ? newPosition : -1.0f;
    repaint();
}

int AhdsrGraph::getCurrentState() const noexcept
{
    // Beyond the last stage number by far the position names no stage; the
    // bound also keeps the truncation within an int.
    if (ballPosition < 0.0f || ballPosition >= 1.0e6f)
        return -1;

    return (int) ballPosition;
}

const juce::Path* AhdsrGraph::getStatePath (int state) const noexcept
{
    // State 4 has no path, so paint stops after the envelope and draws neither highlight nor ball.
    switch (state)
    {
        case 0:  return &attackPath;
        case 1:  return &holdPath;
        case 2:  return &decayPath;
        case 3:
        case 5:  return &releasePath;
        default: return nullptr;
    }
}

bool AhdsrGraph::getBallPoint (juce::Point<float>& point) const
{
    const auto* p = getStatePath (getCurrentState());

    if (p == nullptr)
        return false;

    const auto bounds = p->getBounds();
    // The fraction is the progress across the stage's width: 2.25 lies a quarter of the way along
    // the decay path.
    const auto share = ballPosition - std::floor (ballPosition);
    const auto x = bounds.getX() + share * bounds.getWidth();
    // A vertical line ending one pixel above the baseline is cut to the part inside the envelope,
    // so its start is the point on the curve. With nothing inside, the line comes back empty and
    // starts at the origin, which counts as no ball.
    const auto clipped = envelopePath.getClippedLine ({ x, 0.0f, x, (float) getHeight() - 4.0f }, false);

    if (clipped.getStart() == juce::Point<float>())
        return false;

    point = clipped.getStart();
    return true;
}

void AhdsrGraph::rebuildPaths()
{
    ++numPathRebuilds;

    envelopePath.clear();
    attackPath.clear();
    holdPath.clear();
    decayPath.clear();
    releasePath.clear();

    const auto W = (float) getWidth();
    const auto H = (float) getHeight();

    if (W <= 0.0f || H <= 0.0f)
        return;

    const auto f = H - 6.0f;
    const auto g = W - 6.0f;
    // Attack, hold and release get at most a fifth of the width each. With W = 306, g is 300, m is
    // 60 and the release starts at 240 and ends at 300 at the latest.
    const auto m = 0.2f * g;
    const auto bottom = f + 3.0f;

    const auto s = levelFactor (values[SustainLevel]);
    const auto l = levelFactor (values[AttackLevel]);
    // The smaller factor is the louder level, so the peak never lies below the sustain: attack
    // level -20 (0.53) with sustain -10 (0.40) peaks at 0.40.
    const auto peak = juce::jmin (s, l);

    const auto a = timeFactor (values[AttackTime]) * m;
    const auto h = timeFactor (values[HoldTime]) * m;
    const auto d = timeFactor (values[DecayTime]) * m;
    const auto r = timeFactor (values[ReleaseTime]) * m;

    // Attack
    const auto peakY = f * peak + 3.0f;
    const auto x1 = a + 3.0f;
    // The curve value moves the control point from peak height at 0 (fast rise) to the baseline at
    // 1 (slow start); 0.5 gives a straight line.
    const juce::Point<float> control ((x1 + 3.0f) / 2.0f, (f - f * peak) * values[AttackCurve] + peakY);

    envelopePath.startNewSubPath (3.0f, bottom);
    envelopePath.quadraticTo (control, { x1, peakY });
    attackPath.startNewSubPath (3.0f, bottom);
    attackPath.quadraticTo (control, { x1, peakY });
    attackPath.lineTo (x1, bottom);
    attackPath.closeSubPath();

    // Hold
    const auto x2 = x1 + h;
    envelopePath.lineTo (x2, peakY);
    holdPath.startNewSubPath (x1, bottom);
    holdPath.lineTo (x1, peakY);
    holdPath.lineTo (x2, peakY);
    holdPath.lineTo (x2, bottom);
    holdPath.closeSubPath();

    // Decay
    const auto sustainY = f * s + 3.0f;
    const auto releaseX = 0.8f * g;
    // The decay may take four times the width of another stage but stops where the release starts;
    // a shorter one is followed by a flat line up to there.
    const auto x3 = juce::jmin (releaseX, x2 + 4.0f * d);

    decayPath.startNewSubPath (x2, bottom);
    decayPath.lineTo (x2, peakY);

    for (auto* p : { &envelopePath, &decayPath })
    {
        p->quadraticTo ({ x2, sustainY }, { x3, sustainY });
        p->lineTo (releaseX, sustainY);
    }

    decayPath.lineTo (releaseX, bottom);
    decayPath.closeSubPath();

    // Release
    const auto x4 = releaseX + r;
    releasePath.startNewSubPath (releaseX, bottom);
    releasePath.lineTo (releaseX, sustainY);

    for (auto* p : { &envelopePath, &releasePath })
        p->quadraticTo ({ releaseX, bottom }, { x4, bottom });

    releasePath.closeSubPath();
}

//==============================================================================
AhdsrGraph::LookAndFeelMethods& AhdsrGraph::getGraphMethods()
{
    // A look-and-feel without these methods falls back to the default drawing, through one object
    // that all graphs share.
    if (auto* m = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        return *m;

    static LookAndFeelMethods plain;
    return plain;
}

void AhdsrGraph::paint (juce::Graphics& g)
{
    auto& laf = getGraphMethods();
    laf.drawAhdsrBackground (g, *this);
    laf.drawAhdsrPath (g, *this, envelopePath, false);

    const auto* statePath = getStatePath (getCurrentState());

    if (statePath == nullptr)
        return;

    laf.drawAhdsrPath (g, *this, *statePath, true);

    juce::Point<float> ball;

    if (getBallPoint (ball))
        laf.drawAhdsrBall (g, *this, ball);
}

void AhdsrGraph::resized()
{
    // refresh compares values only, so it wouldn't notice that a new size has made the paths
    // stale.
    rebuildPaths();
}

} // namespace vantor
