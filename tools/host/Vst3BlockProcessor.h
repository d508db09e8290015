#pragma once

// Plays one block into a hosted VST3 plug-in through the plug-in's own
// IAudioProcessor, as a VST3 host does, so that every MIDI message keeps its
// sample position: notes and key pressure go as events, and controllers, the
// pitch wheel and channel pressure as parameter changes of the parameters
// the plug-in maps them to, one point per message at its sample offset.
// (JUCE's hosting hands a mapped controller over as one value per block,
// at the block's start: a sustain pedal released in the middle of a block
// would act at its beginning.)
//
// The conversions are those of JUCE's hosting: notes with the velocity
// / 127, note id -1 and no tuning; a controller's value / 127, the pitch
// wheel / 16383, channel pressure / 127; a program change as a legacy
// controller event; system exclusive messages as data events. A message
// with no parameter mapped to it is dropped, as JUCE's hosting drops it.
// A value set through one of the instance's other parameters reaches the
// processor at the start of the next block, as in JUCE's hosting.
// The mapped parameters are found among the instance's parameters by the
// names JUCE's VST3 wrapper gives them ("MIDI CC <channel - 1>|<number>",
// the numbers 128 and 129 standing for channel pressure and the pitch
// wheel), the way the harness hosts this project's plug-in.
//
// Buses: every bus of the instance, its channels in the buffer's order
// (which is the plug-in's own for mono and stereo buses); a disabled bus
// gets no channels. The transport comes from the play head, as JUCE's
// hosting builds it.
//
// Threads: the thread that renders (one at a time); create() after the
// instance is loaded, process() between its prepareToPlay and
// releaseResources.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vantor::harness
{

class Vst3BlockProcessor
{
public:
    ~Vst3BlockProcessor();

    // Null when the instance is no VST3 plug-in.
    static std::unique_ptr<Vst3BlockProcessor> create (juce::AudioPluginInstance& instance);

    // One block: the buffer's samples are the block's length, its channels
    // those of the instance's buses (inputs in, outputs out); the MIDI's
    // sample positions lie within the block.
    void process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, juce::AudioPlayHead* playHead);

private:
    Vst3BlockProcessor();

    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl;
};

} // namespace vantor::harness
