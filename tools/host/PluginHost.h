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
// Threads: everything here is called on the JUCE message thread (a
// ScopedJuceInitialiser_GUI is alive). An offline render processes its
// blocks on that thread, as an offline host does; a real-time render
// processes them on an audio thread of its own, each block at its real-time
// deadline, while the message thread runs its loop (as in a live host).
//
// Files are written whole or not at all (PendingFiles): a write that fails
// leaves the target and its folder as they were.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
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
    // Of a real-time render: the blocks that ended after their deadline
    // (-1 for an offline render).
    int lateBlocks = -1;

    bool isSilent() const;
    juce::String toText() const;
};

RenderStats analyse (const juce::AudioBuffer<float>& buffer, double sampleRate);

// A note of a render's input and what the output holds while it sounds.
struct NoteReport
{
    int noteNumber = 0;
    int transpose = 0;           // semitones from the note's pitch to the expected one
    double startSeconds = 0.0;
    double expectedHz = 0.0;     // the note + transpose in equal temperament, A4 = 440 Hz
    double heardHz = 0.0;        // the strongest component within a semitone of it
    double levelDecibels = -100.0; // that component's amplitude (of the channels' mean)

    // The distance of what was heard from the expected pitch in cents.
    double centsOff() const;
};

// Every note-on of the events, measured in the output from 10 ms after its
// start for up to 200 ms (less when its note-off comes earlier), against the
// pitch `transpose` semitones above the note's MIDI pitch.
std::vector<NoteReport> analyseNotes (const juce::AudioBuffer<float>& buffer, const juce::MidiMessageSequence& events,
                                      double sampleRate, int transpose = 0);

// One line per note: its name, start, the expected (with the transposition
// when there is one) and the heard pitch.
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
    // false: the plug-in is told it runs in real time and every block is
    // rendered on an audio thread at its real-time deadline.
    bool nonRealtime = true;
    // Called on the rendering thread before each block with the block's
    // first sample, as a host's automation runs there: parameters set
    // through the instance in it reach the plug-in with that block.
    std::function<void (int position)> beforeEachBlock;
};

// The longest render, in seconds.
inline constexpr double maxRenderSeconds = 600.0;

// The samples a render of the events lasts (their end and the tail), at
// most maxRenderSeconds.
int renderLength (const juce::MidiMessageSequence& events, const RenderOptions& options);

// Reads a standard MIDI file into one sequence timestamped in samples; `bpm`
// receives the file's first tempo (120 when it has none).
bool readMidiFile (const juce::File& file, double sampleRate, juce::MidiMessageSequence& result,
                   double& bpm, juce::String& error);

// Parses a list of events, "time:kind:channel:args" separated by commas, times
// in samples: "0:on:1:60:100", "22050:off:1:60", "0:cc:1:64:127", "100:bend:1:12000",
// "0:at:1:60:40", "0:pc:1:3".
bool parseEventList (const juce::String& text, juce::MidiMessageSequence& result, juce::String& error);

// The buffer as a 24-bit WAV file's bytes.
bool encodeWav (const juce::AudioBuffer<float>& buffer, double sampleRate, juce::MemoryBlock& wav, juce::String& error);

bool writeWav (const juce::AudioBuffer<float>& buffer, double sampleRate, const juce::File& file,
               juce::String& error);

// A render's outputs: the WAV file of `audio` (at stats.sampleRate) and, when
// `stateFile` is given (not juce::File()), `state` in it, both written whole
// or neither. An output holding samples that are not finite (as `stats`, the
// render's analysis, counts them) is no render done: it is refused, with the
// count, before a file is written, so the files stay as they were.
bool writeRenderOutputs (const juce::AudioBuffer<float>& audio, const RenderStats& stats, const juce::File& wav,
                         const juce::File& stateFile, const juce::MemoryBlock& state, juce::String& error);

// A host's change of one parameter: the parameter listed under `name` set
// to the normalised `value`.
struct ParameterSetting
{
    juce::String name;
    float value = 0.0f;
};

// Reads "NAME=VALUE", VALUE a decimal number from 0 to 1; false with the
// reason in `error` otherwise.
bool parseParameterSetting (const juce::String& text, ParameterSetting& result, juce::String& error);

// A click into the editor at a point of it (its pixels), then a wait.
struct EditorClick
{
    juce::Point<int> position;
    int waitMs = 500;
};

// One colour channel of a pixel read back from the X server, as 0 to 255:
// the bits under `mask` (a visual's red, green or blue mask) scaled from
// their own width (5 or 6 bits on a 16-bit display, 10 on a 30-bit one) to
// 8. A channel without a mask (no TrueColor visual) gives 0.
juce::uint8 pixelChannel (unsigned long pixel, unsigned long mask);

// Whether an X display can be opened (the editor needs one).
bool hasDisplay();

// Makes X errors harmless for the rest of the process, before a plug-in is
// loaded that may open windows of its own on its message thread (a message
// window from its start-up) while no window manager runs.
void tolerateXErrors();

// One hosted plug-in instance.
class HostedPlugin
{
public:
    ~HostedPlugin();

    static std::unique_ptr<HostedPlugin> load (const juce::File& bundle, double sampleRate, int blockSize,
                                               juce::String& error);

    juce::AudioPluginInstance& getInstance() { return *instance; }
    const juce::PluginDescription& getDescription() const { return description; }

    // What the instance shows a host. Its editor question makes an editor
    // and deletes it again (JUCE's VST3 hosting answers it so): a command
    // that only needs the instance's name asks the description instead.
    PluginReport report();

    // Prepares the plug-in as a host does before it plays (at the rate and
    // block size it was loaded with), then releases it: what it reports
    // afterwards, its latency among it, is what a playing host sees.
    void activate();

    // Plays `events` (timestamps in samples) from sample 0 and returns the output.
    juce::AudioBuffer<float> render (const juce::MidiMessageSequence& events, const RenderOptions& options,
                                     RenderStats* stats = nullptr);

    juce::MemoryBlock getState();
    void setState (const juce::MemoryBlock& state);
    bool saveState (const juce::File& file, juce::String& error);

    // A state file as saveState writes it: refused (with the reason in
    // `error`) when it is missing, empty, larger than maxStateFileBytes
    // (read before a byte of it is) or no VST3 host state with a component
    // state that JUCE's host reads safely (StateChunk.h's hostStateProblem).
    static constexpr juce::int64 maxStateFileBytes = (juce::int64) 256 << 20;
    static bool readState (const juce::File& file, juce::MemoryBlock& state, juce::String& error);

    // readState, then setState.
    bool restoreState (const juce::File& file, juce::String& error);

    // Sets each parameter as a host automates it (a gesture around the new
    // value), then renders a short silent block so that the processor gets
    // the values and runs the message loop, again until what the plug-in did
    // with them has settled (no parameter changed over a block and its
    // messages) or for ten blocks at most. Fails, setting nothing, when a
    // name is none of the automatable parameters', and with the first
    // parameter that still moved (its name and last value) when they did not
    // settle in those ten blocks.
    bool applySettings (const std::vector<ParameterSetting>& settings, juce::String& error);

    // One line per automatable parameter: its index among the instance's
    // parameters, its name (quoted), its normalised value and its text:
    // `3: "Knob" 0.25 (0.25)`.
    juce::String automatableParametersText();

    // Opens the editor in a window on the current display, lets it paint for
    // `settleMs` and writes what it shows as a PNG. The window follows the
    // editor's size (an editor that resizes itself while it settles is shown
    // whole), and where the display has the Composite extension its contents
    // are read off-screen, so that windows over it (other snapshots on a
    // shared test display) do not show. Without a display it fails at once
    // ("no display: run it under xvfb-run"). The clicks come after the settle
    // time, each a left click the X server delivers as a user's (XTest) at
    // its point, each followed by its wait.
    bool snapshotEditor (const juce::File& png, int settleMs, juce::String& error, const std::vector<EditorClick>& clicks = {});

    // Opens the editor in a window on the current display for `settleMs`
    // and closes it again (deleting the editor), as a host does.
    bool showEditor (int settleMs, juce::String& error);

private:
    HostedPlugin() = default;

    // The editor in its window for `settleMs`; with a PNG, its snapshot
    // (after the clicks).
    bool runEditor (int settleMs, const juce::File* pngOrNull, juce::String& error, const std::vector<EditorClick>& clicks = {});

    class PlayHead;

    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<PlayHead> playHead;
    std::unique_ptr<Vst3BlockProcessor> blockProcessor;
    double loadedRate = 44100.0;
    int loadedBlockSize = 512;
};

// What keeps a plug-in's parameters from settling after a host changed
// them, or an empty text: plays rounds (`playRound`: a block and the
// messages after it) until `quietRounds` rounds in a row changed none of the
// values `readValues` reads (the first round never counts: it hands the
// host's values over) or `maxRounds` were played; then names (`nameOf`, by
// index) the first value that still moved over the last round, with where it
// moved to (a value that is not a number never equals itself: it counts as
// moving).
juce::String settleProblem (int maxRounds, const std::function<void()>& playRound,
                            const std::function<std::vector<float>()>& readValues,
                            const std::function<juce::String (size_t)>& nameOf, int quietRounds = 1);

// Runs the message loop for `ms` milliseconds (or until `done` returns true).
void pumpMessages (int ms, std::function<bool()> done = {});

} // namespace vantor::harness
