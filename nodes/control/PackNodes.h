#pragma once

// The slider-pack and table nodes of the "control" library. They process no
// audio; their setters write into or read from the complex data object of
// their slot (a slider pack, for "cable_table" a lookup table).
//
// - pack_resizer ("pack_resizer", "NumSliders" 0 ... 128, step 1): the
//   bound pack gets the value rounded to the nearest integer (halves to the
//   even neighbour) and limited to 1 ... 128 sliders, under the write side
//   of its data lock.
// - pack_writer<N> ("pack2_writer" ... "pack8_writer", "Value1" ... "ValueN",
//   0 ... 1): binding a pack sets it to N sliders (the same pack handed
//   over again keeps its size); parameter K writes slider
//   K - 1 with an asynchronous content change (index K - 1), without undo.
//   A slider past the pack's count changes no value (the pack still posts
//   its event).
// - sliderbank<dynamic_list> ("sliderbank", "Value" 0 ... 1): sends slider
//   i x value to output i for i below the slider count, the output count
//   and 8. A content change of slider i (0 ... 7; -1 for all) resends those
//   outputs with the last value. Its slot, sliderbank_pack, keeps the pack's
//   slider count equal to the node's number of "SwitchTargets" children.
// - cable_pack<dynamic_base_holder> ("cable_pack", "Value"): sends the
//   slider at index value x count (truncated, limited to the sliders) and
//   posts that index as the pack's display index.
// - cable_table<dynamic_base_holder> ("cable_table", "Value"): sends the
//   table's value at value x 512, interpolated between the two entries
//   around it, and posts the value as the table's display index. Without a
//   table even the value is not stored.
// The readers resend for their last value whenever new data is bound (the
// slot also hands the data over again after every content change).
//
// A pack whose size or storage another thread is changing at that moment
// (a resize by the resizer, a script or a preset holds its write side) is
// not touched: a writer stores nothing, a reader keeps the value and sends
// nothing; the next call works. On the thread that holds the write side
// (a notification of the resize itself) they go ahead. A pack without
// sliders makes the readers send nothing.
//
// Threads: the setters on the thread that changes the parameter, the audio
// thread included (a modulated parameter): the writers and readers take
// neither a waiting lock nor the heap. The resizer waits for the write side
// and may allocate (the editing or script thread). Binding on the thread
// that edits the network; content events of the pack on the message
// thread's tick (or synchronously on the editing thread).

#include "nodes/control/ParameterNodeBase.h"
#include "nodes/core/DisplayBuffer.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/RelaxedValue.h"
#include "nodes/graph/DynamicData.h"
#include "ui/data/RelaxedFloat.h"

#include <cmath>

namespace nodalis::control
{

namespace pack_detail
{
constexpr int maxResizeSliders = 128;
constexpr int maxBankOutputs = 8;

// The slider count the resizer sets for a value (0: leave the pack).
int resizeCount (double value) noexcept;

// The pack bound to b, read under the view lock (null for any other kind
// and while the binding changes on another thread).
template <typename F>
bool withBoundPack (const data::base& b, F&& f) noexcept
{
    const data::base::ScopedViewRead view (b);

    if (! view.holdsLock() && ! b.viewLock.isWriteLockedByCurrentThread())
        return false;

    if (b.externalData.dataType != ostrin::ExternalData::DataType::SliderPack)
        return false;

    auto* pack = dynamic_cast<vantor::SliderPackData*> (b.externalData.obj);

    if (pack == nullptr)
        return false;

    f (*pack);
    return true;
}

// Writes the slider (see the header comment); false when the pack was busy.
bool writeSlider (vantor::SliderPackData& pack, int index, double value) noexcept;

ParameterData parameter (const juce::String& name, double min, double max, double step, double defaultValue, int index,
                         void* object, ParameterData::Callback::Function f);
} // namespace pack_detail

//==============================================================================
struct pack_resizer : public data::base,
                      public pimpl::no_parameter,
                      public pimpl::no_processing
{
    NODALIS_TYPE_ID ("pack_resizer")
    static juce::String getDescription() { return "Dynamically resizes a slider pack"; }
    static constexpr bool normalisedModulation = true;

    void createParameters (ParameterDataList& list);
    void setNumSliders (double value);
};

//==============================================================================
template <int N>
struct pack_writer : public data::base,
                     public pimpl::no_parameter,
                     public pimpl::no_processing
{
    static_assert (N >= 2 && N <= 8, "a pack writer has 2 ... 8 values");

    static juce::Identifier typeId()
    {
        static const juce::Identifier id ("pack" + juce::String (N) + "_writer");
        return id;
    }

    static juce::String getDescription() { return "Writes the values from the parameter sliders into a slider pack"; }
    static constexpr bool normalisedModulation = true;

    void setExternalData (const ostrin::ExternalData& d, int index) override
    {
        data::base::setExternalData (d, index);

        // Only a pack newly bound: the slot hands the same pack over again
        // after each of its changes, a resize by a script included.
        auto* pack = dynamic_cast<vantor::SliderPackData*> (d.obj);

        if (pack != nullptr && sizedPack.get() != pack)
            pack->setNumSliders (N);

        sizedPack = pack;
    }

    // The slot hands its pack over once it sits in the node: that binding
    // sets the count again (the slot sized its own pack after the first).
    void initialise (NodeBase*) { sizedPack = nullptr; }

    void createParameters (ParameterDataList& list) { addValues (list, std::make_integer_sequence<int, N>()); }

    template <int K>
    void setValue (double v)
    {
        pack_detail::withBoundPack (*this, [&] (vantor::SliderPackData& pack) { pack_detail::writeSlider (pack, K, v); });
    }

private:
    juce::WeakReference<vantor::ComplexDataUIBase> sizedPack;

    template <int... K>
    void addValues (ParameterDataList& list, std::integer_sequence<int, K...>)
    {
        (list.add (pack_detail::parameter ("Value" + juce::String (K + 1), 0.0, 1.0, 0.0, 0.0, K, this,
                                           parameter::forwardTo<pack_writer, &pack_writer::template setValue<K>>)), ...);
    }
};

//==============================================================================
// The slider pack slot of "sliderbank": the pack follows the number of the
// node's "SwitchTargets" children (at once and on every change).
class sliderbank_pack : public data::dynamic::sliderpack
{
public:
    using sliderpack::sliderpack;
    ~sliderbank_pack() override;

    void initialise (NodeBase* node) override;

    // The pack in use gets the number of children (nothing for 0).
    void updateSliderCount();

private:
    juce::ValueTree switchTargets;
    vantor::valuetree::ChildListener switchTargetsListener;
};

// What the readers share: the bound pack's content events, the last value.
struct pack_reader_base : public data::base,
                          public vantor::ComplexDataUIUpdaterBase::EventListener
{
    ~pack_reader_base() override;

    // Moves the event registration to the new pack (none for other kinds)
    // and stores the view; a new binding (another object, or the same one
    // with other storage or size) resends for the last value. The slot
    // hands the same binding over again after every content change: the
    // content event itself then says what to resend.
    void setExternalData (const ostrin::ExternalData& d, int index) override;

    void onComplexDataEvent (vantor::ComplexDataUIUpdaterBase::EventType t, juce::var value) override;

    double getLastValue() const noexcept { return lastValue; }

protected:
    virtual void resend() = 0;
    virtual void sliderChanged (int index) { juce::ignoreUnused (index); }

    RelaxedValue<double> lastValue { 0.0 };

private:
    juce::WeakReference<vantor::ComplexDataUIBase> listenedPack;
};

template <typename P>
struct sliderbank : public pack_reader_base,
                    public pimpl::parameter_node_base<P>,
                    public pimpl::no_processing
{
    NODALIS_TYPE_ID ("sliderbank")
    static juce::String getDescription() { return "Scale a value with a slider pack and send it to multiple targets"; }
    static constexpr bool normalisedModulation = true;

    sliderbank() : pimpl::parameter_node_base<P> (typeId()) {}
    ~sliderbank() override { masterReference.clear(); }

    void initialise (NodeBase* n) override { this->getParameter().initialise (n); }

    void createParameters (ParameterDataList& list) { pimpl::addValueParameter<sliderbank, &sliderbank::setValue> (list, this); }

    void setValue (double v)
    {
        if (! std::isfinite (v))
            return;

        lastValue = v;
        send (-1);
    }

protected:
    void resend() override { send (-1); }
    void sliderChanged (int index) override { send (index); }

private:
    // Every output (index -1) or one.
    void send (int only)
    {
        float values[pack_detail::maxBankOutputs] = {};
        int numValues = -1;

        pack_detail::withBoundPack (*this, [&] (vantor::SliderPackData& pack)
        {
            pack.tryWithValues ([&] (const float* sliders, int n)
            {
                numValues = juce::jmin (n, pack_detail::maxBankOutputs);

                for (int i = 0; i < numValues; ++i)
                    values[i] = vantor::relaxed::load (sliders[i]);
            });
        });

        auto& list = this->getParameter();
        const auto v = (double) lastValue;
        const auto num = juce::jmin (numValues, list.getNumOutputs());

        for (int i = 0; i < num; ++i)
            if (only < 0 || only == i)
                list.call (i, (double) values[i] * v);
    }

    JUCE_DECLARE_WEAK_REFERENCEABLE (sliderbank)
};

template <typename P>
struct cable_pack : public pack_reader_base,
                    public pimpl::parameter_node_base<P>,
                    public pimpl::no_processing
{
    NODALIS_TYPE_ID ("cable_pack")
    static juce::String getDescription() { return "Uses a slider pack to modify a modulation signal"; }
    static constexpr bool normalisedModulation = true;

    cable_pack() : pimpl::parameter_node_base<P> (typeId()) {}
    ~cable_pack() override { masterReference.clear(); }

    void createParameters (ParameterDataList& list) { pimpl::addValueParameter<cable_pack, &cable_pack::setValue> (list, this); }

    void setValue (double v)
    {
        if (! std::isfinite (v))
            return;

        lastValue = v;
        resend();
    }

protected:
    void sliderChanged (int) override { resend(); }

    void resend() override
    {
        const auto v = (double) lastValue;
        float value = 0.0f;
        int index = -1;

        pack_detail::withBoundPack (*this, [&] (vantor::SliderPackData& pack)
        {
            const bool read = pack.tryWithValues ([&] (const float* sliders, int n)
            {
                if (n <= 0 || sliders == nullptr)
                    return;

                index = n < 2 ? 0 : (int) juce::jlimit (0.0, (double) (n - 1), std::trunc (juce::jlimit (0.0, (double) n, v * n)));
                value = vantor::relaxed::load (sliders[index]);
            });

            if (read && index >= 0)
                pack.getUpdater().sendDisplayIndexMessage ((float) index);
        });

        if (index >= 0)
            this->getParameter().call ((double) value);
    }

    JUCE_DECLARE_WEAK_REFERENCEABLE (cable_pack)
};

template <typename P>
struct cable_table : public data::base,
                     public pimpl::parameter_node_base<P>,
                     public pimpl::no_processing
{
    NODALIS_TYPE_ID ("cable_table")
    static juce::String getDescription() { return "Modify a modulation signal using a lookup table"; }
    static constexpr bool normalisedModulation = true;

    cable_table() : pimpl::parameter_node_base<P> (typeId()) {}
    ~cable_table() override { masterReference.clear(); }

    void createParameters (ParameterDataList& list) { pimpl::addValueParameter<cable_table, &cable_table::setValue> (list, this); }

    void setExternalData (const ostrin::ExternalData& d, int index) override
    {
        data::base::setExternalData (d, index);
        send (lastValue, false);
    }

    void setValue (double v)
    {
        if (std::isfinite (v))
            send (v, true);
    }

    double getLastValue() const noexcept { return lastValue; }

private:
    void send (double v, bool store)
    {
        double result = 0.0;
        bool bound = false;

        {
            const data::base::ScopedViewRead view (*this);

            if (! view.holdsLock() && ! viewLock.isWriteLockedByCurrentThread())
                return;

            const auto& d = externalData;

            if (d.dataType != ostrin::ExternalData::DataType::Table || d.data == nullptr || d.numSamples <= 0)
                return;

            if (store)
                lastValue = v;

            const auto* table = static_cast<const float*> (d.data);
            const auto last = d.numSamples - 1;
            const auto scaled = juce::jlimit (0.0, 1.0, v) * 512.0;
            const auto a = (int) scaled;
            const auto i0 = juce::jlimit (0, last, a), i1 = juce::jlimit (0, last, a + 1);
            const auto f = (float) (scaled - a);
            const auto y0 = vantor::relaxed::load (table[i0]), y1 = vantor::relaxed::load (table[i1]);
            result = (double) (float) (y0 + (y1 - y0) * f);
            bound = true;
            d.sendDisplayIndex ((float) v);
        }

        if (bound)
            this->getParameter().call (result);
    }

    RelaxedValue<double> lastValue { 0.0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (cable_table)
};

} // namespace nodalis::control
