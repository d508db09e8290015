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
    // Of a real-time render (-1 for an offline one): the blocks that ended
    // after their deadline, those of them whose own call took longer than
    // their samples last (the plug-in held them; the others came late
    // behind one or waited for the machine), and the longest call in ms.
    int lateBlocks = -1;
    int heldBlocks = -1;
    double longestBlockMs = -1.0;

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
    // Of a real-time render: called on the message thread, between turns of
    // its loop, with the samples played so far (what the editor of a
    // playing session does meanwhile); false ends the render there.
    std::function<bool (int playedSamples)> whilePlaying;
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

// What a user does in the editor, at its pixels, one action after another:
// each action, then its wait before the next (or before what comes after
// the actions).
struct EditorAction
{
    enum class Kind
    {
        move,    // the pointer moved to `position` (no button)
        click,   // a left click (press and release) at `position`
        rightClick, // a right click at `position` (a context menu's)
        press,   // the left button pressed at `position` and held
        release, // the pointer moved to `position`, the left button released
        drag,    // pressed at `position`, moved in steps to `end`, released there
        wheel,   // the wheel turned `wheelSteps` notches at `position` (up: > 0)
        key,     // the key `key` pressed and released, with its modifiers held
        wait,    // nothing: its wait alone
        awaitWindow // waits, at most `waitMs`, until a window shows that was not
                    // there when the actions began (a popup menu, a dialog);
                    // the actions after it move earlier by the time it saved
    };

    Kind kind = Kind::click;
    juce::Point<int> position, end;
    int wheelSteps = 0;
    // An X key name ("a", "Return", "Left", "F1"), with modifiers before it:
    // "ctrl+shift+z" (ctrl, shift, alt).
    juce::String key;
    int waitMs = 500;
};

// The editor actions' options and what each takes (after them "@MS": the
// wait, 0 to 120000 ms, 500 when not given; pixels 0 to 8191):
//   --move X,Y   --click X,Y   --right-click X,Y   --press X,Y   --release X,Y   --drag X,Y:X2,Y2
//   --wheel X,Y,STEPS (-100 to 100, not 0)   --key [MOD+...]NAME
// and "--wait MS", which only waits.
// Whether `option` is one of them.
bool isEditorActionOption (const juce::String& option);

// Reads the text of an editor action's option; false with the reason in
// `error` (an unknown option, a malformed or out-of-range text, a key name
// that X does not know).
bool parseEditorAction (const juce::String& option, const juce::String& text, EditorAction& result, juce::String& error);

// A picture of the editor taken `atMs` milliseconds after it settled.
struct EditorShot
{
    int atMs = 0;
    juce::File file;
};

// Reads "T:FILE" (T 0 to 600000 ms, FILE relative to `base` unless absolute).
bool parseEditorShot (const juce::String& text, const juce::File& base, EditorShot& result, juce::String& error);

// What happens while the editor is open, on one clock that starts when the
// editor has settled: the actions one after another (the first at 0), the
// shots at their times and, when the session plays, the plug-in rendering in
// real time on an audio thread (sample 0 at the clock's 0) with the MIDI
// events at their sample positions. It ends once the last action's wait,
// the last shot and (when playing) the render are over; `finalPicture`, when
// given, is taken then. With `stillMs` above 0 the final picture is taken
// again every 100 ms until two in a row are the same (the editor stopped
// changing: a repaint after a callback, a preview drawn by another thread),
// and the session fails when it still changes `stillMs` ms after the first.
struct EditorSession
{
    int settleMs = 500;
    std::vector<EditorAction> actions;
    std::vector<EditorShot> shots;
    juce::File finalPicture;
    int stillMs = 0;
    // When given and the session plays: each action sent, as its index
    // among `actions` and the samples the audio thread had rendered when it
    // was sent (a loaded machine sends an action later than its time).
    std::vector<std::pair<int, int>>* sentActions = nullptr;
    bool play = false;
    juce::MidiMessageSequence events;
};

// The clock's length of the actions and shots in milliseconds.
int sessionLengthMs (const EditorSession& session);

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
    // the session's settle time, runs the session and writes its pictures as
    // PNGs (all of them, or none when the session failed). The window follows
    // the editor's size (an editor that resizes itself while it settles is
    // shown whole), and where the display has the Composite extension its
    // contents are read off-screen, so that windows over it (other snapshots
    // on a shared test display) do not show. Without a display it fails at
    // once ("no display: run it under xvfb-run"). The actions reach the
    // editor as a user's do: the X server delivers them (XTest) to the
    // plug-in's window, whose own JUCE turns them into its mouse and key
    // events on its message thread; they are sent from a thread of their
    // own, so that a modal loop one of them opens in the plug-in (a popup
    // menu), which holds this thread, is ended by a later one (the shots
    // wait until it ended). A playing session renders with
    // `options` (made real-time) and returns the output in `audio` (with
    // `stats` when given).
    bool runEditorSession (const EditorSession& session, juce::String& error, const RenderOptions& options = {},
                           juce::AudioBuffer<float>* audio = nullptr, RenderStats* stats = nullptr);

    // A session of no actions whose picture is `png`.
    bool snapshotEditor (const juce::File& png, int settleMs, juce::String& error);

    // Opens the editor in a window on the current display for `settleMs`
    // and closes it again (deleting the editor), as a host does.
    bool showEditor (int settleMs, juce::String& error);

private:
    HostedPlugin() = default;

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
