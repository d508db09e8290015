#pragma once

// AhdsrGraph: the shape of an attack-hold-decay-sustain-release envelope and
// a marker that follows the envelope's position. The envelope publishes its
// parameters in a display ring buffer whose read buffer holds one channel of
// nine values (0 attack time, 1 attack level dB, 2 hold time, 3 decay time,
// 4 sustain level dB, 5 release time, 6 attack curve; times with 20000 as
// full scale) and its position as the buffer's display index: the stage
// (0 attack, 1 hold, 2 decay, 3 sustain, 5 release; any other number, -1
// for idle, shows no stage) plus the passed share of it.
//
// The outline is rebuilt only when a value changes (and on resize). Values
// are limited before they shape anything: levels to -100 ... 0 dB, times to
// 0 ... 20000, the curve to 0 ... 1, a value that is no finite number counts
// as 0; so every point of the paths is a number.
//
// Painting: the background, the outline, then for a known stage its section
// highlighted and the marker where the vertical line at the stage's share
// of the section's width meets the inside of the outline. Drawing goes
// through AhdsrGraph::LookAndFeelMethods of the component's look-and-feel
// (a script look-and-feel: "drawAhdsrBackground", "drawAhdsrPath",
// "drawAhdsrBall"), else its own DefaultLookAndFeel. Colour ids 0
// background, 1 fill, 2 line (light grey, alpha 0x4C), 3 outline.
//
// Threads: the message thread (the envelope writes and posts its position
// from the audio thread through the ring buffer).

#include "ui/views/displays/RingBufferComponentBase.h"

namespace vantor
{

class AhdsrGraph : public RingBufferComponentBase,
                   public juce::Component
{
public:
    enum ColourIds
    {
        bgColour = 0,
        fillColour,
        lineColour,
        outlineColour
    };

    // The values the graph reads from the buffer.
    enum ValueIndex
    {
        AttackTime = 0,
        AttackLevel,
        HoldTime,
        DecayTime,
        SustainLevel,
        ReleaseTime,
        AttackCurve,
        NumUsedValues
    };

    static constexpr int NumBufferValues = 9;

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods();

        virtual void drawAhdsrBackground (juce::Graphics& g, AhdsrGraph& graph);
        virtual void drawAhdsrPath (juce::Graphics& g, AhdsrGraph& graph, const juce::Path& p, bool isActive);
        virtual void drawAhdsrBall (juce::Graphics& g, AhdsrGraph& graph, juce::Point<float> ballPosition);
    };

    class DefaultLookAndFeel : public juce::LookAndFeel_V3,
                               public LookAndFeelMethods,
                               public RingBufferComponentBase::LookAndFeelMethods
    {
    };

    AhdsrGraph();
    ~AhdsrGraph() override;

    void setFlatStyle (bool shouldUseFlatStyle);
    bool isFlatStyle() const noexcept { return flatStyle; }

    // Reads the nine values (nothing unless the read buffer holds exactly
    // nine samples); rebuilds the paths only when one of the used ones
    // changed.
    void refresh() override;

    // The position of a display-index event; every other event refreshes.
    void handleBufferEvent (ComplexDataUIUpdaterBase::EventType type, const juce::var& value) override;

    // Stores the position (stage plus share) and repaints.
    void setBallPosition (float newPosition);
    float getBallPosition() const noexcept { return ballPosition; }

    // The stage of the last position, truncated; -1 before the first (and
    // for any negative position or one far beyond the stages).
    int getCurrentState() const noexcept;

    // The section a stage highlights (null for none).
    const juce::Path* getStatePath (int state) const noexcept;

    // Where the marker of the current position sits; false when there is none.
    bool getBallPoint (juce::Point<float>& point) const;

    // The limited value of one entry (see above).
    static float limitValue (int index, float value) noexcept;

    float getValue (int index) const noexcept { return juce::isPositiveAndBelow (index, (int) NumUsedValues) ? values[(size_t) index] : 0.0f; }

    const juce::Path& getEnvelopePath() const noexcept { return envelopePath; }
    const juce::Path& getAttackPath() const noexcept { return attackPath; }
    const juce::Path& getHoldPath() const noexcept { return holdPath; }
    const juce::Path& getDecayPath() const noexcept { return decayPath; }
    const juce::Path& getReleasePath() const noexcept { return releasePath; }

    // How often the paths were built (tests).
    int getNumPathRebuilds() const noexcept { return numPathRebuilds; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    LookAndFeelMethods& getGraphMethods();
    void rebuildPaths();

    juce::Path envelopePath, attackPath, holdPath, decayPath, releasePath;
    float ballPosition = -1.0f;
    bool flatStyle = false;
    std::array<float, NumUsedValues> values {};
    int numPathRebuilds = 0;

    JUCE_DECLARE_NON_COPYABLE (AhdsrGraph)
};

} // namespace vantor
