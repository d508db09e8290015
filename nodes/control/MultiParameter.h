#pragma once

// multi_parameter<NV, P, T>: a control node made of a logic record T
// (nodes/control/MultiLogic.h) per voice that sends the record's value
// through its output holder P (parameter::dynamic_base_holder) whenever the
// record is pending. NV = 256 (polyphonic networks: one record per voice)
// or 1; both builds carry T's node id, description and output kind, record
// the id under "IsPolyphonic" and "IsControlNode", and declare T's
// parameters (parameter I calls setParameter<I>).
//
// Setting parameter I:
//   - 1 voice: the record's setter, then, when it is pending, its value
//     goes out at once, on the setter's thread.
//   - 256 voices: the setter of every record the calling thread reaches
//     (PerVoiceData: all of them outside the voice rendering, the rendered
//     voice's inside it), then sendPending: nothing before prepare (no
//     voice handler) or while no voice renders (voice index -1); else the
//     rendered voice's record goes out when it is pending.
// Processing (block, mono or stereo frame) counts the samples of a
// delay_cable record first (the block's count or 1), then sends the
// rendered voice's record (256 voices, under sendPending's conditions) or
// the one record (1 voice) when it is pending. So a value set while no
// voice renders waits in every voice's record for that voice's next
// processing call. The reset of the callback table resets the records in
// reach where T has a reset (logic_op), and does nothing otherwise.
// A value that is no finite number is never sent (the record's flag is
// cleared all the same). A record's flag is taken before its inputs are
// read (MultiLogic.h), so a value set while the audio thread sends the
// record is sent then or at the next call, never lost; two threads sending
// the same record at once may both send it.
//
// The callback table: no event handling, the modulation slot reports
// nothing (values go out through the holder), initialise does nothing,
// prepare keeps the voice handler.
//
// Threads: setters on any thread (sending through the holder on it, whose
// own guard stops an output that drives its own input, ParameterHolder.h);
// processing on the audio thread (no allocation, no lock but the holder's
// non-waiting read); prepare and reset where the network is prepared;
// construction where node types are built (the registry allocates and
// locks); getUIData on the message thread.

#include "nodes/control/MultiLogic.h"
#include "nodes/core/NodeCallbacks.h"

#include <type_traits>

namespace nodalis::control
{

namespace multi_detail
{
template <typename T, typename = void>
struct hasAdvance : std::false_type {};

template <typename T>
struct hasAdvance<T, std::void_t<decltype (std::declval<T&>().advance (0))>> : std::true_type {};

template <typename T, typename = void>
struct hasReset : std::false_type {};

template <typename T>
struct hasReset<T, std::void_t<decltype (std::declval<T&>().reset())>> : std::true_type {};
} // namespace multi_detail

template <int NV, typename P, typename T>
struct multi_parameter : public mothernode,
                         public polyphonic_base,
                         public pimpl::combined_parameter_base<T>,
                         public pimpl::parameter_node_base<P>,
                         public pimpl::no_processing
{
    static constexpr int NumVoices = NV;
    static constexpr bool normalisedModulation = T::normalisedModulation;

    static juce::Identifier typeId() { return T::typeId(); }
    static juce::String getDescription() { return T::getDescription(); }

    multi_parameter()
        : polyphonic_base (typeId()),
          pimpl::parameter_node_base<P> (typeId())
    {
    }

    void initialise (NodeBase*) override {}

    void prepare (PrepareSpecs specs) override
    {
        voiceHandler = specs.voiceHandler;
        records.prepare (specs);
    }

    void reset() noexcept
    {
        if constexpr (multi_detail::hasReset<T>::value)
            for (auto& r : records)
                r.reset();
    }

    void process (ProcessData& d) noexcept { processRecord (d.numSamples); }
    void processFrame (std::array<float, 1>&) noexcept { processRecord (1); }
    void processFrame (std::array<float, 2>&) noexcept { processRecord (1); }

    template <int I>
    void setParameter (double value)
    {
        if constexpr (NV == 1)
        {
            records[0].template setParameter<I> (value);
            sendIfPending (records[0]);
        }
        else
        {
            for (auto& r : records)
                r.template setParameter<I> (value);

            sendPending();
        }
    }

    // The rendered voice's record goes out when it is pending (256 voices:
    // nothing before prepare or while no voice renders).
    void sendPending()
    {
        if (auto* r = currentRecord())
            sendIfPending (*r);
    }

    void createParameters (ParameterDataList& list)
    {
        ParameterDataList declared;
        T::createParameters (declared);
        jassert (declared.size() == T::NumParameters);
        bindSetters (declared, std::make_integer_sequence<int, T::NumParameters>());

        for (int i = 0; i < declared.size(); ++i)
        {
            declared.getReference (i).index = i;
            list.add (declared.getReference (i));
        }
    }

    T getUIData() const override { return records[0]; }

    // The record of a voice (for tests and editors).
    const T& getRecord (int voice) const noexcept { return records[voice]; }

private:
    template <int... I>
    void bindSetters (ParameterDataList& declared, std::integer_sequence<int, I...>)
    {
        ((declared.getReference (I).callback = { this, parameter::forwardTo<multi_parameter, &multi_parameter::template setParameter<I>> }), ...);
    }

    T* currentRecord() noexcept
    {
        if constexpr (NV == 1)
        {
            return &records[0];
        }
        else
        {
            if (voiceHandler == nullptr)
                return nullptr;

            // One reading of the voice: a second one could meet the end of
            // the voice's rendering and hand out another voice's record.
            const auto voice = records.getVoiceIndexForData();
            return voice == -1 ? nullptr : &records[voice];
        }
    }

    void processRecord (int numSamples)
    {
        if (auto* r = currentRecord())
        {
            if constexpr (multi_detail::hasAdvance<T>::value)
                r->advance (numSamples);

            sendIfPending (*r);
        }
    }

    void sendIfPending (T& r)
    {
        if (! r.isPending())
            return;

        const auto v = r.getValue();

        if (std::isfinite (v))
            this->getParameter().call (v);
    }

    VoiceHandler* voiceHandler = nullptr;
    PerVoiceData<T, NV> records;
};

} // namespace nodalis::control
