#pragma once

// The host harness: loads a VST3 bundle through JUCE's own VST3 hosting and
// does with it what a host does: reports what it sees, plays MIDI through it
// block by block, saves and restores its state chunk and snapshots its editor.
//
// Rendering plays each block through the plug-in's own audio processor
// (Vst3BlockProcessor), so that controllers and the pitch wheel reach it at
// their sample positions, as a VST3 host sends them; loading, preparing,
// the state and the editor go through JUCE's hosting.
//
// Threads: everything here runs on the calling thread, which must be the JUCE
// message thread (a ScopedJuceInitialiser_GUI is alive). Rendering processes
// the blocks on that thread, as an offline host does.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace vantor::harness
{

class Vst3BlockProcessor;

struct BusReport
{
    juce::String name;
    int numChannels = 0;
    bool enabled = false;
    // The names of the bus's channels as its layout gives them.
    juce::StringArray channelNames;
};

struct ParameterReport
{
    juce::String name;
    float defaultValue = 0.0f;
    juce::String text;
    bool automatable = false;
};

struct PluginReport
{
    juce::String name, manufacturer, version, category;
    bool isInstrument = false, acceptsMidi = false, producesMidi = false, hasEditor = false;
    std::vector<BusReport> inputs, outputs;
    juce::StringArray programs;
    int currentProgram = 0;
    std::vector<ParameterReport> parameters;
    int latencySamples = 0;
    double tailSeconds = 0.0;

    int totalOutputChannels() const;
    juce::String toText (bool listAllParameters = false) const;
};

// What came out of a render, per channel.
struct RenderStats
{
    int numSamples = 0;
    double sampleRate = 0.0;
    std::vector<float> peak, rms;
    int64_t nonFiniteSamples = 0;
    int numBlocks = 0;

    bool isSilent() const;
    juce::String toText() const;
};

RenderStats analyse (const juce::AudioBuffer<float>& buffer, double sampleRate);

// A note of a render's input and what the output holds while it sounds.
struct NoteReport
{
    int noteNumber = 0;
    double startSeconds = 0.0;
    double expectedHz = 0.0;     // equal temperament, A4 = 440 Hz
    double heardHz = 0.0;        // the strongest component within a semitone of it
    double levelDecibels = -100.0; // that component's amplitude (of the channels' mean)

    // The distance of what was heard from the expected pitch in cents.
    double centsOff() const;
};

// Every note-on of the events, measured in the output from 10 ms after its
// start for up to 200 ms (less when its note-off comes earlier).
std::vector<NoteReport> analyseNotes (const juce::AudioBuffer<float>& buffer, const juce::MidiMessageSequence& events,
                                      double sampleRate);

// One line per note: its name, start, the expected and the heard pitch.
juce::String notesToText (const std::vector<NoteReport>& notes);

struct RenderOptions
{
    double sampleRate = 44100.0;
    // Block sizes used in turn; one entry renders fixed-size blocks.
    std::vector<int> blockSizes { 512 };
    // Rendered after the last event.
    double tailSeconds = 1.0;
    // Renders at least this many samples (0: as long as the events need).
    int minimumSamples = 0;
    double bpm = 120.0;
    bool transportPlaying = true;
    bool nonRealtime = true;
};

// Reads a standard MIDI file into one sequence timestamped in samples; `bpm`
// receives the file's first tempo (120 when it has none).
bool readMidiFile (const juce::File& file, double sampleRate, juce::MidiMessageSequence& result,
                   double& bpm, juce::String& error);

// Parses a list of events, "time:kind:channel:args" separated by commas, times
// in samples: "0:on:1:60:100", "22050:off:1:60", "0:cc:1:64:127", "100:bend:1:12000",
// "0:at:1:60:40", "0:pc:1:3".
bool parseEventList (const juce::String& text, juce::MidiMessageSequence& result, juce::String& error);

bool writeWav (const juce::AudioBuffer<float>& buffer, double sampleRate, const juce::File& file,
               juce::String& error);

// One hosted plug-in instance.
class HostedPlugin
{
public:
    ~HostedPlugin();

    static std::unique_ptr<HostedPlugin> load (const juce::File& bundle, double sampleRate, int blockSize,
                                               juce::String& error);

    juce::AudioPluginInstance& getInstance() { return *instance; }
    const juce::PluginDescription& getDescription() const { return description; }

    PluginReport report();

    // Plays `events` (timestamps in samples) from sample 0 and returns the output.
    juce::AudioBuffer<float> render (const juce::MidiMessageSequence& events, const RenderOptions& options,
                                     RenderStats* stats = nullptr);

    juce::MemoryBlock getState();
    void setState (const juce::MemoryBlock& state);
    bool saveState (const juce::File& file, juce::String& error);
    bool restoreState (const juce::File& file, juce::String& error);

    // Opens the editor in a window on the current display, lets it paint for
    // `settleMs` and writes what the screen shows of it as a PNG.
    bool snapshotEditor (const juce::File& png, int settleMs, juce::String& error);

private:
    HostedPlugin() = default;

    class PlayHead;

    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<PlayHead> playHead;
    std::unique_ptr<Vst3BlockProcessor> blockProcessor;
};

// Runs the message loop for `ms` milliseconds (or until `done` returns true).
void pumpMessages (int ms, std::function<bool()> done = {});

} // namespace vantor::harness
