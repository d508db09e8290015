#pragma once

// The editors that the control nodes show inside their node component; each
// is also the drag handle of its node's modulation output
// (ModulationSourceBaseComponent, nodes/graph/).
//
// - pma_editor<Logic> ("pma", "pma_unscaled"), 300 x 120: a round gauge
//   around (cx, cy) = (w / 2, h / 2 + 5). Arcs run clockwise from 12
//   o'clock; a normalised position n lies at the angle n x 5 - 2.5 (within
//   -2.5 ... 2.5). The display range R is the node's "Value" parameter's
//   stored range (ParameterRange::fromValueTree, inversion ignored), else
//   the node object's display range; a position is R's conversion of a
//   value limited to 0 ... 1 (a value that gives no number counts as 0).
//   From the node object's record (value v, multiply m, add a):
//   P = pos (m v), O = pos (m v + a) (limited to 0 ... 1 first for "pma"),
//   V = pos (v). Drawn in order: the background arcs (radii 42.5, 37.5,
//   32.5, widths 3, 5, 3, from -2.5 to 2.5) and the drag icon in 0xff4f4f4f
//   (brightness x 1.1 while the mouse is over it, again while pressed);
//   the offset arc (42.5, P to O, 0xccf0ffb2, 2 px); the add dot (5 x 5 at
//   (5w / 6, h - 2.5) in that colour, its alpha x 0.2 while a is 0); the
//   output arc (37.5, 0 to O, 0xffd7d7d7, 4 px); the input arc (32.5, 0 to
//   V, 0x52b2ffff, 2 px); the multiply dot (5 x 5 at (w / 2, h - 2.5) in
//   0xccb2ffff, alpha x 0.2 while m is 1); the scaled arc (32.5, 0 to P,
//   0xccb2ffff, 3 px); the labels start, middle (R from 0.5) and end of R
//   with max (1, -round (log10 (interval))) decimals (one for an interval
//   that is no positive number) in 0x4cffffff, Lato Bold 14, in
//   (cx - 105, 80, 70, 15), (cx - 35, 0, 70, 15), (cx + 35, 80, 70, 15).
//   Without the node object only the background arcs and the icon. The
//   strokes are mitered with butt ends. resized sets "circleOffsetY" to
//   2 - h / 2 and takes "circleOffsetX" away, so the graph's cable circle
//   sits on the gauge's centre. Every tick repaints.
//
// - TempoDisplay ("tempo_sync"), 200 x 40: the node's tempo duration in
//   milliseconds and a beat light. Tick: the node object's record gives the
//   duration (a change repaints); when the duration is below the time
//   since the light last changed, the light toggles (so once per duration,
//   at the timer's resolution). A duration that is no finite positive
//   number shows "0 ms" and leaves the light alone. Paint (W x H,
//   s = min (W - 12, H - 12)): the inner area (6, 6, W - 12, H - 12) as a
//   rounded bar in black at alpha 0x1a; the icon in the square
//   (9, 9, s - 6, H - 18); the duration truncated + " ms" in 14 px centred
//   in (s + 6, 6, W - 12 - 2s, H - 12); the light's 2 px outline
//   (W - H + 12, 12, H - 24, H - 24), filled inside 4 px in while on. Icon
//   and light in the node's colour ("NodeColour"), else 0xffaaaaaa.
//
// - TransportDisplay ("transport", "ppq"), 128 x 32: a play or stop icon
//   (the MIDI player's transport paths "Start" and "Stop") in white at
//   alpha 0xcc in (4, 4, max (m - 8, 0), max (H - 8, 0)), m = min (W, H),
//   and the drag handle in (m, 0, W - m, H). Tick: the transport flag of
//   the main controller of the nearest parent that is a ControlledObject,
//   else of the node's network (MainController::isPlaying, an atomic the
//   audio thread writes); a change repaints.
//
// Each holds only weak references to its node and the node object: a node
// that goes leaves its last state painted, and ticks read nothing more.
// The factories (createExtraComponentForObject: the node, its object, the
// updater) are what the control library's registrations install.
//
// Threads: the message thread. The node object's records are copied
// through their relaxed atomics (getUIData), no lock is taken.

#include "nodes/control/ParameterNodeBase.h"
#include "nodes/core/ParameterRange.h"
#include "nodes/graph/ModulationSourceBaseComponent.h"

#include <array>
#include <functional>

namespace nodalis
{
class NodeBase;
}

namespace nodalis::control
{

struct tempo_sync_base;

//==============================================================================
// The drawing of the modulation gauge; pma_editor gives it the node
// object's state.
class ModulationGaugeBase : public ModulationSourceBaseComponent
{
public:
    static constexpr int DefaultWidth = 300;
    static constexpr int DefaultHeight = 120;

    // What one paint shows.
    struct State
    {
        bool hasSource = false;
        double value = 0.0, multiply = 1.0, add = 0.0;
        double scaled = 0.0, output = 0.0, input = 0.0; // P, O, V
        juce::Colour addDot, multiplyDot;
        std::array<juce::String, 3> labels;
    };

    ModulationGaugeBase (NodeBase* node, vantor::PooledUIUpdater* updater);
    ~ModulationGaugeBase() override;

    // The state of the next paint.
    State getState() const;

    // The display range: the node's "Value" parameter's stored range, else
    // the object's (see the header comment).
    ParameterRange getDisplayRange() const;

    static int getNumDecimals (double interval) noexcept;

    // The angle of a normalised position.
    static float angleOf (double normalised) noexcept;

    // The arc of a radius between two positions (the smaller first).
    static juce::Path createArc (juce::Point<float> centre, float radius, double from, double to);

    static juce::Colour getBackgroundColour (bool mouseOver, bool mouseDown);

    juce::Point<float> getCentre() const noexcept { return { getWidth() / 2.0f, getHeight() / 2.0f + 5.0f }; }
    juce::Rectangle<float> getMultiplyDotArea() const noexcept;
    juce::Rectangle<float> getAddDotArea() const noexcept;

    void timerCallback() override { repaint(); }
    void resized() override;
    void paint (juce::Graphics& g) override;

protected:
    // The node object's value, multiply and add (false without the object).
    virtual bool readRecord (double& v, double& m, double& a) const = 0;
    virtual juce::NormalisableRange<double> getObjectRange() const = 0;
    virtual double outputOf (double v, double m, double a) const = 0;

private:
    juce::WeakReference<NodeBase> node;
    juce::Path dragIcon;
};

template <class Logic>
class pma_editor : public ModulationGaugeBase
{
public:
    using SourceBase = pimpl::combined_parameter_base<Logic>;

    // The factory: the node, its object (the record holder of the node
    // type) and the updater.
    static juce::Component* createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater);

    pma_editor (NodeBase* n, mothernode* object, vantor::PooledUIUpdater* updater)
        : ModulationGaugeBase (n, updater), sourceData (dynamic_cast<SourceBase*> (object))
    {
        setSize (DefaultWidth, DefaultHeight);
    }

    ~pma_editor() override = default;

    bool hasSource() const { return sourceData.get() != nullptr; }

protected:
    bool readRecord (double& v, double& m, double& a) const override
    {
        if (auto* s = sourceData.get())
        {
            const auto r = s->getUIData();
            v = r.value;
            m = r.multiply;
            a = r.add;
            return true;
        }

        return false;
    }

    juce::NormalisableRange<double> getObjectRange() const override
    {
        if (auto* s = sourceData.get())
            return s->currentRange;

        return { 0.0, 1.0 };
    }

    double outputOf (double v, double m, double a) const override;

private:
    juce::WeakReference<SourceBase> sourceData;
};

//==============================================================================
class TempoDisplay : public ModulationSourceBaseComponent
{
public:
    static constexpr int DefaultWidth = 200;
    static constexpr int DefaultHeight = 40;

    // The millisecond clock of the light (the system's by default).
    using Clock = std::function<juce::uint32()>;

    static juce::Component* createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater);

    TempoDisplay (NodeBase* n, mothernode* object, vantor::PooledUIUpdater* updater);
    ~TempoDisplay() override;

    // Replaces the clock; the light's last change counts from now.
    void setClock (Clock newClock);

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    bool hasSource() const;
    double getShownDuration() const noexcept { return duration; }
    bool isLightOn() const noexcept { return blink; }
    juce::String getText() const;
    juce::Colour getColour() const;

    juce::Rectangle<float> getTextArea() const;
    juce::Rectangle<float> getLightArea() const;

    static juce::Path createIcon();

private:
    double duration = 0.0;
    bool blink = false;
    juce::uint32 lastBlinkTime = 0;
    juce::WeakReference<mothernode> source;
    juce::WeakReference<NodeBase> node;
    Clock clock;
};

//==============================================================================
class TransportDisplay : public juce::Component,
                         public vantor::PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int DefaultWidth = 128;
    static constexpr int DefaultHeight = 32;

    static juce::Component* createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater);

    TransportDisplay (NodeBase* n, vantor::PooledUIUpdater* updater);
    ~TransportDisplay() override;

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    bool isPlaying() const noexcept { return playing; }
    juce::Rectangle<float> getIconArea() const noexcept { return iconArea; }
    ModulationSourceBaseComponent& getDragHandle() noexcept { return dragHandle; }

private:
    bool readPlaying() const;

    bool playing = false;
    juce::WeakReference<NodeBase> node;
    ModulationSourceBaseComponent dragHandle;
    juce::Rectangle<float> iconArea;
};

} // namespace nodalis::control
