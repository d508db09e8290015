#pragma once

// The plug-in's processor without its interface, with a sine generator
// "Sine" whose MIDI chain holds a MIDI player "Player"; the MIDI files of
// tools/data/midi; mouse events for the views; a finished drag source.

#include "core/pools/PoolReference.h"
#include "core/tree/midi/MidiProcessorChain.h"
#include "modules/generators/BasicGenerators.h"
#include "modules/midi/MidiPlayer.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace vantor::test
{

struct MidiViewRig
{
    MidiViewRig()
    {
        sine = new SineSynth (processor.get(), "Sine", 8);
        processor->getRootChain()->getHandler()->add (sine, nullptr);

        player = new MidiPlayer (processor.get(), "Player");
        player->setOwnerSynth (sine);
        sine->getMidiProcessorChain()->getHandler()->add (player, nullptr);
        sine->prepareToPlay (44100.0, 512);
    }

    ~MidiViewRig() { pumpFor (20); }

    static juce::File midiFile (const juce::String& name)
    {
        return juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/midi").getChildFile (name);
    }

    PoolReference referenceTo (const juce::File& f) const
    {
        return PoolReference (processor.get(), f.getFullPathName(), FileHandlerBase::MidiFiles);
    }

    // Loads the file as the player's selected sequence; the views hear of it
    // at the next tick of the pooled updater.
    bool load (const juce::File& f) { return player->loadMidiFile (referenceTo (f)); }

    // Adds a sequence of tracks, each a list of (tick, message), of the
    // length in quarters, and selects it.
    VantorMidiSequence::Ptr addSequence (const std::vector<std::vector<std::pair<double, juce::MidiMessage>>>& tracks,
                                         double lengthInQuarters, const juce::String& id = "Seq")
    {
        VantorMidiSequence::Ptr s (new VantorMidiSequence());
        s->setId (id);

        for (size_t i = 0; i < tracks.size(); ++i)
        {
            auto track = std::make_unique<juce::MidiMessageSequence>();

            for (const auto& [tick, m] : tracks[i])
                track->addEvent (m, tick);

            track->updateMatchedPairs();
            s->createEmptyTrack();
            s->setCurrentTrackIndex ((int) i);
            s->swapCurrentSequence (std::move (track));
        }

        s->setCurrentTrackIndex (0);
        s->setLengthInQuarters (lengthInQuarters);
        player->addSequence (s, true);
        return s;
    }

    std::unique_ptr<FrontendProcessor> processor = createProcessorWithoutInterface();
    SineSynth* sine = nullptr;
    MidiPlayer* player = nullptr;
};

inline std::vector<std::pair<double, juce::MidiMessage>> noteAt (double on, double off, int number)
{
    return { { on, juce::MidiMessage::noteOn (1, number, (std::uint8_t) 100) }, { off, juce::MidiMessage::noteOff (1, number) } };
}

inline std::vector<std::pair<double, juce::MidiMessage>> join (std::vector<std::pair<double, juce::MidiMessage>> a,
                                                               const std::vector<std::pair<double, juce::MidiMessage>>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 1, false);
}

// The view painted on its own into an opaque image over a dark backdrop.
inline juce::Image renderView (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff202020));
    c.paintEntireComponent (g, true);
    return image;
}

} // namespace vantor::test
