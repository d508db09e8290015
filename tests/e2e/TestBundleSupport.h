#pragma once

// What the end-to-end tests of the test bundle share: the two built bundles,
// the test inputs of tools/data, edited copies of them, the preset of the
// instances a test creates, the test bundle's editor snapshotted with one,
// loading through the harness at 48 kHz, the render options, the WAV files
// the host tool writes read back and the count
// of bright pixels in a snapshot.
//
// Threads: the test's thread, which is the JUCE message thread.

#include "tests/bundle/TestBundle.h"
#include "tests/e2e/SnapshotLock.h"
#include "tests/support/ChildRun.h"
#include "tests/support/TestSupport.h"
#include "tools/host/PluginHost.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

namespace vantor::test::bundle
{

constexpr double rate = 48000.0;

inline juce::File productBundle()
{
    return juce::File (CORVANE_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}

inline juce::File testBundle()
{
    return juce::File (CORVANE_TEST_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}

// The host harness run as a child with these arguments (on a display of
// its own when it types).
inline ChildRun runHost (const juce::StringArray& args)
{
    juce::StringArray command { CORVANE_HOST_PATH };
    command.addArray (args);
    return runHarnessCommand (command);
}

inline juce::File dataFile (const char* name)
{
    return juce::File (CORVANE_SOURCE_DIR "/tools/data").getChildFile (name);
}

// A test preset with a change to its tree, as a file in the test's home.
inline juce::File editedPreset (const char* source, const juce::String& name, const std::function<void (juce::var&)>& edit)
{
    auto json = juce::JSON::parse (dataFile (source));
    edit (json);
    const auto file = vantor::test::testHome().getChildFile (name);
    EXPECT_TRUE (file.replaceWithText (juce::JSON::toString (json)));
    return file;
}

// The root's children: its four chains, then the generators.
inline juce::Array<juce::var>& rootChildren (juce::var& preset)
{
    return *preset["children"][1]["children"].getArray();
}

// The preset of the instances created while it lives.
struct ScopedTestPreset
{
    explicit ScopedTestPreset (const juce::String& path) { setenv (testPresetVariable, path.toRawUTF8(), 1); }
    ~ScopedTestPreset() { unsetenv (testPresetVariable); }
};

// The test bundle's editor with the test preset of tools/data named, as the
// host harness snapshots it (after settling for settleMs) into
// shots/<shot>.png of the test's home, one snapshot on the display at a time.
// The image is invalid when the run failed; the run says why.
struct PresetSnapshot
{
    ChildRun run;
    juce::File png;
    juce::Image image;
};

inline PresetSnapshot snapshotTestPreset (const char* presetName, const juce::String& shot, int settleMs = 500)
{
    const ScopedTestPreset preset { dataFile (presetName).getFullPathName() };
    PresetSnapshot result;
    result.png = vantor::test::testHome().getChildFile ("shots").getChildFile (shot + ".png");
    result.png.getParentDirectory().createDirectory();

    {
        const vantor::test::SnapshotLock displayLock;
        result.run = runHost ({ "snapshot", "--plugin", testBundle().getFullPathName(), "--out", result.png.getFullPathName(),
                                "--settle", juce::String (settleMs) });
    }

    if (result.run.exitCode == 0)
        result.image = juce::ImageFileFormat::loadFrom (result.png);

    return result;
}

inline std::unique_ptr<harness::HostedPlugin> load (const juce::File& bundle, int blockSize = 512)
{
    juce::String error;
    auto p = harness::HostedPlugin::load (bundle, rate, blockSize, error);
    EXPECT_NE (p, nullptr) << error;
    return p;
}

// A MIDI file of tools/data, timestamped in samples at 48 kHz.
inline juce::MidiMessageSequence midiFile (const char* name)
{
    juce::MidiMessageSequence seq;
    double bpm = 0.0;
    juce::String error;
    EXPECT_TRUE (harness::readMidiFile (dataFile (name), rate, seq, bpm, error)) << error;
    return seq;
}

// A WAV file the host tool wrote, read back (empty when it cannot be read
// or is longer than maxSamples).
inline juce::AudioBuffer<float> readWav (const juce::File& wav, juce::int64 maxSamples)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));

    if (reader == nullptr || reader->lengthInSamples > maxSamples)
        return {};

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

inline harness::RenderOptions options (int blockSize)
{
    harness::RenderOptions o;
    o.sampleRate = rate;
    o.blockSizes = { blockSize };
    o.tailSeconds = 0.25;
    return o;
}

// The test bundle playing the preset file: the events rendered in blocks of
// blockSize, at least minimumSamples long, offline unless told otherwise.
inline juce::AudioBuffer<float> renderPreset (const juce::File& presetFile, const juce::MidiMessageSequence& events,
                                              int minimumSamples = 0, int blockSize = 512, bool nonRealtime = true)
{
    const ScopedTestPreset preset (presetFile.getFullPathName());
    auto plugin = load (testBundle(), blockSize);

    if (plugin == nullptr)
        return {};

    auto o = options (blockSize);
    o.minimumSamples = minimumSamples;
    o.nonRealtime = nonRealtime;
    return plugin->render (events, o);
}

// Note 69 at velocity 100 for one second, and the level of each channel of
// its steady part (a quarter to three quarters of a second).
inline juce::MidiMessageSequence noteA4()
{
    juce::MidiMessageSequence note;
    note.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0.0);
    note.addEvent (juce::MidiMessage::noteOff (1, 69), rate);
    note.updateMatchedPairs();
    return note;
}

inline std::array<float, 2> steadyLevels (const juce::AudioBuffer<float>& b)
{
    const auto from = (int) rate / 4;
    const auto length = (int) rate / 2;
    return { b.getRMSLevel (0, from, length), b.getRMSLevel (1, from, length) };
}

inline juce::AudioBuffer<float> renderNote (harness::HostedPlugin& plugin)
{
    return plugin.render (noteA4(), options (512));
}

// Note 69's steady levels in a fresh instance of the bundle (the preset as
// it loads) and in another after the host applied the settings; false (with
// a test failure) when an instance did not load or a setting was refused.
struct LevelChange
{
    std::array<float, 2> before {}, after {};

    // The change of channel ch in dB.
    double decibels (int ch) const { return 20.0 * std::log10 (after[(size_t) ch] / before[(size_t) ch]); }
};

inline bool measureLevelChange (const std::vector<harness::ParameterSetting>& settings, LevelChange& change)
{
    {
        auto plugin = load (testBundle());

        if (plugin == nullptr)
            return false;

        change.before = steadyLevels (renderNote (*plugin));
    }

    auto plugin = load (testBundle());

    if (plugin == nullptr)
        return false;

    juce::String error;
    const auto applied = plugin->applySettings (settings, error);
    EXPECT_TRUE (applied) << error;

    if (! applied)
        return false;

    change.after = steadyLevels (renderNote (*plugin));
    return true;
}

// The pixels of every step-th row and column brighter than the given
// brightness (an editor that paints itself black has none above 0.05).
inline int countBrightPixels (const juce::Image& image, float brightness = 0.05f, int step = 4)
{
    int n = 0;

    for (int y = 0; y < image.getHeight(); y += step)
        for (int x = 0; x < image.getWidth(); x += step)
            n += image.getPixelAt (x, y).getBrightness() > brightness ? 1 : 0;

    return n;
}

// The note lines ("note C4 (60) at ...") of corvane-host's --notes report.
inline juce::StringArray noteLines (const juce::String& output)
{
    juce::StringArray lines, notes;
    lines.addLines (output);

    for (const auto& line : lines)
        if (line.startsWith ("note "))
            notes.add (line);

    return notes;
}

// The cents between the pitch a note line heard and the one it expected (0
// for a line that heard nothing, which says "not heard" instead).
inline double heardCents (const juce::String& line)
{
    return line.fromFirstOccurrenceOf ("heard ", false, false)
        .fromFirstOccurrenceOf ("Hz (", false, false)
        .upToFirstOccurrenceOf (" cents", false, false)
        .getDoubleValue();
}

} // namespace vantor::test::bundle
