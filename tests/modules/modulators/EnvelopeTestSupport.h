#pragma once

// A fixture for envelopes whose voice states carry a `stage`: one envelope
// of four voices in a gain chain at 44.1 kHz, ticked one control step at a
// time.

#include "tests/core/tree/TreeTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{

template <typename Envelope>
struct EnvelopeFixture : public ::testing::Test
{
    TreeTestController mc;
    Envelope env { &mc, "env", 4, Modulation::GainMode };

    void SetUp() override { env.prepareToPlay (44100.0, 512); }

    // One control tick of a voice: the raw value after the tick.
    float tick (int voice)
    {
        float destination = 1.0f, scratch = 0.0f;
        env.render (voice, &destination, &scratch, 0, 1);
        return scratch;
    }

    // Ticks until the voice's stage becomes the given one (the start's own
    // tick not counted), or -1.
    int ticksUntil (int voice, int stage, int limit = 100000)
    {
        for (int n = 1; n <= limit; ++n)
        {
            tick (voice);

            if (env.getState (voice)->stage == stage)
                return n;
        }

        return -1;
    }

    void noteOn (int note) { env.handleVantorEvent (VantorEvent (VantorEvent::Type::NoteOn, note, 100, 1)); }
    void noteOff (int note) { env.handleVantorEvent (VantorEvent (VantorEvent::Type::NoteOff, note, 0, 1)); }
};

} // namespace vantor::test
