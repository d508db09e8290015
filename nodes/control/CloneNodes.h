#pragma once

// The clone control nodes of the "control" library: each drives one
// parameter in every clone of a clone container, clone by clone, through a
// parameter::clone_holder (nodes/instances/CloneHolder.h), and follows the
// container's active clone count (wrap::clone_manager::Listener: the holder
// registers the node with the container it connects to).
//
// The count (1 at first) changes through "NumClones" or the container's
// count: a value that differs from the count as a number (3.7 differs from
// 3) becomes the new count, truncated and limited to 1 ... 128, and the node
// sends again; a value equal to the count does nothing.
//
// - clone_forward ("clone_forward"): "Value" (unscaled, recorded under
//   "UseUnnormalisedModulation") goes to clones 0 ... count - 1; a count
//   change resends it.
// - clone_cable ("clone_cable"): "Value", "Gamma" (limited to 0 ... 1) and
//   "NumClones" each send the duplication logic's value of clone i of count
//   to clones 0 ... count - 1. "Mode" (duplilogic::dynamic, default
//   "Spread") picks the formula; a text outside the list gives 0 for every
//   clone. In "Toggle" the container's count is ignored. Note-ons set the
//   value to the note's frequency / 20000 and send in "Harmonics", "Fixed"
//   and "Nyquist", and send again (new random values) in "Random".
// - clone_pack ("clone_pack", wrapped with a slider-pack slot): "Value"
//   (default 1) sends slider i x value to clone i below the count and the
//   slider count; a larger count sends only to the clones it adds; a content
//   change of slider b sends clone b when b is below the count and the
//   slider count, and one of every slider (-1) resends every clone; a new
//   binding resends every clone.
//
// Threads: the setters and events on any thread, the audio thread included
// (no lock wait, no heap); the count notification on the thread that
// changes the container's count; binding on the editing thread.

#include "nodes/control/NodeRandom.h"
#include "nodes/control/PackNodes.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/instances/CloneHolder.h"
#include "nodes/network/NodeProperty.h"
#include "frontend/events/VantorEvent.h"

#include <atomic>
#include <cmath>

namespace nodalis::duplilogic
{

struct dynamic
{
    enum Mode
    {
        Spread = 0,
        Scale,
        Harmonics,
        Random,
        Triangle,
        Fixed,
        Nyquist,
        Ducker,
        Toggle,
        numModes
    };

    dynamic();
    virtual ~dynamic();

    // The in-graph editor of "clone_cable" (DupliEditor.h).
    class editor;

    static const juce::StringArray& getModeNames();

    // Binds "Mode" to the node (its text picks the mode at once and on
    // every change; sends nothing).
    void initialise (NodeBase* node);
    void setMode (juce::Identifier, juce::var value);

    // The value of clone i of n for the value and gamma in the current mode
    // (0 for a mode outside the list).
    double getValue (int i, int n, double value, double gamma) noexcept;

    // The formula of a mode (Random draws from the generator).
    static double getValue (int mode, int i, int n, double value, double gamma, control::node_random& random) noexcept;

    int getModeIndex() const noexcept { return modeIndex.load (std::memory_order_relaxed); }
    void setModeIndex (int index) noexcept { modeIndex.store (index, std::memory_order_relaxed); }

    NodePropertyT<juce::String> mode;

private:
    std::atomic<int> modeIndex { Spread };
    control::node_random random;

    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic)
};

} // namespace nodalis::duplilogic

namespace nodalis::control
{

namespace clone_detail
{
// The new count for a value, or 0 when it changes nothing (equal to the
// count, not a number).
int newCount (double value, int current) noexcept;

void recordCloneCable (const juce::Identifier& id);
} // namespace clone_detail

// The count and its update rule shared by the three nodes.
struct clone_count
{
    int getNumClones() const noexcept { return count.load (std::memory_order_relaxed); }

protected:
    // The previous count when the value changed it, else 0.
    int updateCount (double value) noexcept
    {
        const auto old = getNumClones();
        const auto n = clone_detail::newCount (value, old);

        if (n == 0)
            return 0;

        count.store (n, std::memory_order_relaxed);
        return old;
    }

    std::atomic<int> count { 1 };
};

//==============================================================================
template <typename P>
struct clone_forward : public pimpl::no_processing,
                       public pimpl::parameter_node_base<P>,
                       public mothernode,
                       public wrap::clone_manager::Listener,
                       public clone_count
{
    NODALIS_TYPE_ID ("clone_forward")
    static juce::String getDescription() { return "forwards the unscaled input parameter to all clones"; }

    clone_forward() : pimpl::parameter_node_base<P> (typeId())
    {
        clone_detail::recordCloneCable (typeId());
        pimpl::no_mod_normalisation::record (typeId(), { "Value" });
        this->getParameter().setOwner (this, false);
    }

    ~clone_forward() override { masterReference.clear(); }

    void createParameters (ParameterDataList& list)
    {
        using T = clone_forward;
        list.add (pack_detail::parameter ("NumClones", 1.0, 16.0, 1.0, 1.0, 0, this, parameter::forwardTo<T, &T::setNumClones>));
        list.add (pack_detail::parameter ("Value", 0.0, 1.0, 0.0, 0.0, 1, this, parameter::forwardTo<T, &T::setValue>));
    }

    void setValue (double v)
    {
        if (! std::isfinite (v))
            return;

        this->getParameter().call (v);
        send();
    }

    void setNumClones (double v)
    {
        if (updateCount (v) > 0)
            send();
    }

    void numClonesChanged (int n) override { setNumClones ((double) n); }

private:
    void send() noexcept
    {
        auto& h = this->getParameter();
        const auto v = h.getDisplayValue();

        for (int i = 0; i < getNumClones(); ++i)
            h.setCloneValue (i, v);
    }

    JUCE_DECLARE_WEAK_REFERENCEABLE (clone_forward)
};

//==============================================================================
template <typename P, typename LogicType>
struct clone_cable : public pimpl::no_processing,
                     public pimpl::parameter_node_base<P>,
                     public mothernode,
                     public wrap::clone_manager::Listener,
                     public pimpl::templated_mode,
                     public clone_count
{
    NODALIS_TYPE_ID ("clone_cable")
    static juce::String getDescription() { return "Send different values to cloned nodes"; }
    static constexpr bool processesEvents = true;
    static constexpr bool normalisedModulation = true;

    clone_cable()
        : pimpl::parameter_node_base<P> (typeId()),
          pimpl::templated_mode (typeId(), "duplilogic")
    {
        clone_detail::recordCloneCable (typeId());
        NodeTypeRegistry::addNodeId (typeId().toString(), "IsProcessingVantorEvent");
        this->getParameter().setOwner (this, true);
    }

    ~clone_cable() override { masterReference.clear(); }

    void initialise (NodeBase* n) override { logic.initialise (n); }

    void createParameters (ParameterDataList& list)
    {
        using T = clone_cable;
        list.add (pack_detail::parameter ("NumClones", 1.0, 16.0, 1.0, 1.0, 0, this, parameter::forwardTo<T, &T::setNumClones>));
        list.add (pack_detail::parameter ("Value", 0.0, 1.0, 0.0, 0.0, 1, this, parameter::forwardTo<T, &T::setValue>));
        list.add (pack_detail::parameter ("Gamma", 0.0, 1.0, 0.0, 0.0, 2, this, parameter::forwardTo<T, &T::setGamma>));
    }

    void setValue (double v)
    {
        if (! std::isfinite (v))
            return;

        value.store (v, std::memory_order_relaxed);
        send();
    }

    void setGamma (double g)
    {
        if (! std::isfinite (g))
            return;

        gamma.store (juce::jlimit (0.0, 1.0, g), std::memory_order_relaxed);
        send();
    }

    void setNumClones (double v)
    {
        if (updateCount (v) > 0)
            send();
    }

    void numClonesChanged (int n) override
    {
        const auto m = logic.getModeIndex();

        if (m >= 0 && m < duplilogic::dynamic::Toggle)
            setNumClones ((double) n);
    }

    void handleEvent (vantor::VantorEvent& e)
    {
        if (e.getType() != vantor::VantorEvent::Type::NoteOn)
            return;

        switch (logic.getModeIndex())
        {
            case duplilogic::dynamic::Harmonics:
            case duplilogic::dynamic::Fixed:
            case duplilogic::dynamic::Nyquist:
                value.store (e.getFrequency() / 20000.0, std::memory_order_relaxed);
                send();
                break;
            case duplilogic::dynamic::Random:
                send();
                break;
            default:
                break;
        }
    }

    double getValue() const noexcept { return value.load (std::memory_order_relaxed); }
    double getGamma() const noexcept { return gamma.load (std::memory_order_relaxed); }

    LogicType logic;

private:
    void send() noexcept
    {
        auto& h = this->getParameter();
        const auto n = getNumClones();
        const auto v = getValue(), g = getGamma();

        for (int i = 0; i < n; ++i)
            h.setCloneValue (i, logic.getValue (i, n, v, g));
    }

    std::atomic<double> value { 0.0 }, gamma { 0.0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (clone_cable)
};

//==============================================================================
template <typename P>
struct clone_pack : public pack_reader_base,
                    public pimpl::no_processing,
                    public wrap::clone_manager::Listener,
                    public pimpl::parameter_node_base<P>,
                    public clone_count
{
    NODALIS_TYPE_ID ("clone_pack")
    static juce::String getDescription() { return "control cloned parameters with a slider pack"; }
    static constexpr bool normalisedModulation = true;

    clone_pack() : pimpl::parameter_node_base<P> (typeId())
    {
        clone_detail::recordCloneCable (typeId());
        lastValue = 1.0;
        this->getParameter().setOwner (this, true);
    }

    ~clone_pack() override { masterReference.clear(); }

    void createParameters (ParameterDataList& list)
    {
        using T = clone_pack;
        list.add (pack_detail::parameter ("NumClones", 1.0, 16.0, 1.0, 1.0, 0, this, parameter::forwardTo<T, &T::setNumClones>));
        list.add (pack_detail::parameter ("Value", 0.0, 1.0, 0.0, 1.0, 1, this, parameter::forwardTo<T, &T::setValue>));
    }

    void setValue (double v)
    {
        if (! std::isfinite (v))
            return;

        lastValue = v;
        send (0, getNumClones());
    }

    void setNumClones (double v)
    {
        if (const auto old = updateCount (v); old > 0)
            send (old, getNumClones());
    }

    void numClonesChanged (int n) override { setNumClones ((double) n); }

protected:
    void resend() override { send (0, getNumClones()); }
    void sliderChanged (int index) override { send (index, juce::jmin (index + 1, getNumClones())); }

private:
    // Clones first ... end - 1 (below the slider count) get slider x value.
    void send (int first, int end) noexcept
    {
        float values[parameter::clone_holder::maxClones];
        int numValues = 0;
        end = juce::jmin (end, parameter::clone_holder::maxClones);

        if (first >= end)
            return;

        pack_detail::withBoundPack (*this, [&] (vantor::SliderPackData& pack)
        {
            pack.tryWithValues ([&] (const float* sliders, int n)
            {
                numValues = sliders != nullptr ? juce::jmin (n, end) : 0;

                for (int i = first; i < numValues; ++i)
                    values[i] = vantor::relaxed::load (sliders[i]);
            });
        });

        auto& h = this->getParameter();
        const auto v = (double) lastValue;

        for (int i = first; i < numValues; ++i)
            h.setCloneValue (i, (double) values[i] * v);
    }

    JUCE_DECLARE_WEAK_REFERENCEABLE (clone_pack)
};

using dynamic_dupli_pack = wrap::data<clone_pack<parameter::clone_holder>, data::dynamic::sliderpack>;

} // namespace nodalis::control
