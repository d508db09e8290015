#pragma once

// An arpeggiator in the MIDI chain of a test sine generator of an engine
// prepared for 44.1 kHz blocks of 512 samples: host MIDI is played through
// the controller's own block rendering (so the uptime, and with it the
// generator's timers, advance), on a thread the controller counts as an
// audio thread. Every event that reaches the generator is noted with its
// sample position from the start.

#include "core/tree/midi/MidiProcessorChain.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "modules/midi/hardcoded/Arpeggiator.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace vantor::test
{

struct Played
{
    VantorEvent event;
    juce::int64 time = 0;
};

struct ArpRig
{
    static constexpr double rate = 44100.0;
    static constexpr int block = 512;

    // The parameter indexes.
    enum Parameter
    {
        Bypass = 0, Reset, NumSteps, StepReset, Stride, SortKeys, Tempo, Direction, OctaveRange, Shuffle,
        CurrentStep, EnableTieNotes, InputChannel, OutputChannel, MPEStartChannel, Hold
    };

    ArpRig()
    {
        startEngine (mc);
        mc.prepareToPlay (rate, block);
        sine = &mc.addSine ("Sine", 32);
        sine->onEvent = [this] (const VantorEvent& e)
        {
            if (! e.isIgnored())
                played.push_back ({ e, position + e.getTimestamp() });
        };

        auto& chain = *sine->getMidiProcessorChain();
        auto* f = chain.getFactoryType();
        arp = dynamic_cast<Arpeggiator*> (f->createProcessor (f->getTypeIndex ("Arpeggiator"), "Arpeggiator"));
        EXPECT_NE (arp, nullptr);
        chain.getHandler()->add (arp, nullptr);

        // The construction's reset asked for an engine all-notes-off.
        play (block);
        played.clear();
    }

    ~ArpRig()
    {
        mc.getMidiControlAutomationHandler().getMPEData().clear();
    }

    void onAudioThread (const std::function<void()>& work)
    {
        std::thread audio ([&]
        {
            mc.getKillStateHandler().registerAudioThread();
            work();
        });
        audio.join();
    }

    // Renders numSamples from the current position in blocks of 512 with
    // the host messages at their positions (counted from the start).
    void play (int numSamples, const std::vector<std::pair<juce::int64, juce::MidiMessage>>& midi = {})
    {
        onAudioThread ([&]
        {
            const auto end = position + numSamples;

            while (position < end)
            {
                const auto n = (int) juce::jmin ((juce::int64) block, end - position);
                juce::MidiBuffer m;

                for (const auto& [t, message] : midi)
                    if (t >= position && t < position + n)
                        m.addEvent (message, (int) (t - position));

                juce::AudioSampleBuffer b (2, n);
                b.clear();
                mc.renderBlock (b, m);
                position += n;
            }
        });
    }

    void playUntil (juce::int64 t, const std::vector<std::pair<juce::int64, juce::MidiMessage>>& midi = {})
    {
        if (t > position)
            play ((int) (t - position), midi);
    }

    static std::pair<juce::int64, juce::MidiMessage> on (juce::int64 t, int note, int channel = 1, int velocity = 100)
    {
        return { t, juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity) };
    }

    static std::pair<juce::int64, juce::MidiMessage> off (juce::int64 t, int note, int channel = 1)
    {
        return { t, juce::MidiMessage::noteOff (channel, note) };
    }

    // Sets a parameter from this (the test's) thread.
    void set (int parameter, float value) { arp->setAttribute (parameter, value, dispatch::sendNotificationSync); }

    // A component without a parameter, through its control path.
    void setComponent (int index, const juce::var& value)
    {
        auto* c = arp->getContent().getComponent (index);
        ASSERT_NE (c, nullptr);
        c->setValue (value);
        arp->controlCallback (c, value);
    }

    void setPack (int pack, std::initializer_list<float> values)
    {
        auto* p = arp->getSliderPack (pack);
        int i = 0;

        for (auto v : values)
            p->setValue (i++, v, juce::dontSendNotification);
    }

    std::vector<Played> of (VantorEvent::Type type) const
    {
        std::vector<Played> v;

        for (const auto& p : played)
            if (p.event.getType() == type)
                v.push_back (p);

        return v;
    }

    std::vector<Played> noteOns() const { return of (VantorEvent::Type::NoteOn); }
    std::vector<Played> noteOffs() const { return of (VantorEvent::Type::NoteOff); }

    std::vector<int> noteNumbers() const
    {
        std::vector<int> v;

        for (const auto& p : noteOns())
            v.push_back (p.event.getNoteNumber());

        return v;
    }

    // Whether every note-on has ended: a note-off with its id came later, or
    // an all-notes-off (the engine's, which a reset asks for) did.
    bool everyNoteEnded() const
    {
        for (const auto& on : noteOns())
        {
            bool ended = false;

            for (const auto& p : played)
            {
                const auto type = p.event.getType();
                ended = ended || (p.time >= on.time && type == VantorEvent::Type::AllNotesOff)
                        || (type == VantorEvent::Type::NoteOff && p.event.getEventId() == on.event.getEventId());
            }

            if (! ended)
                return false;
        }

        return true;
    }

    // The sample position of step k at 120 bpm and Speed 16 (5512.5 samples).
    static juce::int64 stepTime (int k) { return (juce::int64) (k * 5512.5); }

    RootTestController mc;
    SineSynth* sine = nullptr;
    Arpeggiator* arp = nullptr;
    juce::int64 position = 0;
    std::vector<Played> played;
};

} // namespace vantor::test
