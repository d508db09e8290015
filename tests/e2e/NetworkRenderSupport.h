#pragma once

// What the end-to-end tests of script-built node networks share: the
// presets rendered through the test bundle at 44.1 kHz in blocks of 512,
// a4.mid read at that rate, the peak envelope and the zero-crossing
// frequency of channel 0, the onset of a channel, a preset's copy whose
// script builds none of its nodes or has texts of its script replaced, the check that the built node libraries
// hold the node types a preset's network needs, and the state chunk of a preset's
// module moved into a second instance, and the state saved and restored
// through corvane-host.

#include "tests/e2e/TestBundleSupport.h"

#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "tools/host/StateChunk.h"
#include "tests/support/ChildRun.h"

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace vantor::test::bundle
{

constexpr double networkRate = 44100.0;
constexpr int networkBlockSize = 512;

// The first sample of channel c above the level (-1: none).
inline int onsetOf (const juce::AudioBuffer<float>& b, int c, float level = 1.0e-4f)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (c, i)) > level)
            return i;

    return -1;
}

// Edits the script of a preset's module: the root chain's child `child`, or
// for child 3 (the effect chain) the root chain's first effect.
inline void editModuleScript (juce::var& p, int child, const std::function<juce::String (juce::String)>& edit)
{
    auto module = rootChildren (p)[child];

    if (child == 3)
        module = module["children"][1]["children"][0];

    auto* properties = module["properties"].getDynamicObject();
    properties->setProperty ("Script", edit (properties->getProperty ("Script").toString()));
}

// A copy of a preset with the script of its scripted master effect (the
// root chain's first effect) edited; the edit is expected to change it.
inline juce::File presetWithEditedScript (const char* preset, const juce::String& copyName,
                                          const std::function<juce::String (juce::String)>& edit)
{
    return editedPreset (preset, copyName, [&edit] (juce::var& p)
    {
        editModuleScript (p, 3, [&edit] (juce::String before)
        {
            auto after = edit (before);
            EXPECT_NE (after, before) << "the edit found its text";
            return after;
        });
    });
}

// A copy of a preset whose scripted master effect (the root chain's first
// effect) builds none of its nodes: the script's lines that create a node
// (those containing `createCall`) or set node values go, and `removedLines`
// of them are expected.
inline juce::File presetWithoutScriptNodes (const char* preset, const char* copyName, const juce::String& createCall,
                                            int removedLines)
{
    return editedPreset (preset, copyName, [&] (juce::var& p)
    {
        editModuleScript (p, 3, [&] (juce::String script)
        {
            juce::StringArray lines, kept;
            lines.addLines (script);

            for (const auto& line : lines)
                if (! line.contains (createCall) && ! line.contains ("setParameterDataFromJSON"))
                    kept.add (line);

            EXPECT_EQ (lines.size() - kept.size(), removedLines) << "the lines that build the nodes and set their values";
            return kept.joinIntoString ("\n");
        });
    });
}

// A copy of a preset with its script edited: each pair of texts replaced
// (each expected in the script). The script is the generator's (child 4 of
// the root) or, for child 3, the first effect's of the effect chain.
inline juce::File presetWithEdit (const char* preset, const juce::String& name, int child,
                                  const std::vector<std::pair<const char*, const char*>>& replacements)
{
    return editedPreset (preset, name, [&] (juce::var& p)
    {
        editModuleScript (p, child, [&] (juce::String script)
        {
            for (const auto& [from, to] : replacements)
            {
                EXPECT_TRUE (script.contains (from)) << from;
                script = script.replace (from, to);
            }

            return script;
        });
    });
}

// The types among `types` that no built library offers (empty: all there).
inline juce::String missingNodeTypes (std::initializer_list<const char*> types)
{
    juce::ValueTree tree (nodalis::PropertyIds::Network);
    tree.setProperty (nodalis::PropertyIds::ID, "probe", nullptr);
    nodalis::DspNetwork::Ptr n (new nodalis::DspNetwork (nullptr, tree, false));
    const auto available = n->getListOfAllAvailableModuleIds();

    juce::String missing;

    for (const auto* type : types)
        if (! available.contains (type))
            missing << type << " ";

    return missing;
}

// Skips the test when no built library offers one of the node types.
#define SKIP_UNLESS_NODE_TYPES_BUILT(...)                                                   \
    {                                                                                       \
        const auto missing = vantor::test::bundle::missingNodeTypes ({ __VA_ARGS__ });     \
        if (missing.isNotEmpty())                                                           \
            GTEST_SKIP() << "node types not built into this engine: " << missing;           \
    }

// a4.mid read at the rate.
inline juce::MidiMessageSequence a4At (double sampleRate)
{
    juce::MidiMessageSequence seq;
    double bpm = 0.0;
    juce::String error;
    EXPECT_TRUE (harness::readMidiFile (dataFile ("midi/a4.mid"), sampleRate, seq, bpm, error)) << error;
    return seq;
}

// The preset rendered through the test bundle at the rate, in blocks of
// 512, with 0.5 s after the last event (empty when the bundle does not
// load).
inline juce::AudioBuffer<float> renderPresetAt (const juce::File& preset, const juce::MidiMessageSequence& events,
                                                double sampleRate)
{
    const ScopedTestPreset scoped (preset.getFullPathName());
    juce::String error;
    auto plugin = harness::HostedPlugin::load (testBundle(), sampleRate, networkBlockSize, error);
    EXPECT_NE (plugin, nullptr) << error;

    if (plugin == nullptr)
        return {};

    auto o = options (networkBlockSize);
    o.sampleRate = sampleRate;
    o.tailSeconds = 0.5;
    return plugin->render (events, o);
}

inline juce::MidiMessageSequence a4At44k()
{
    return a4At (networkRate);
}

// The sample of the first note-on / note-off.
inline int firstEvent (const juce::MidiMessageSequence& seq, bool noteOn)
{
    for (auto* e : seq)
        if (noteOn ? e->message.isNoteOn() : e->message.isNoteOff())
            return (int) e->message.getTimeStamp();

    return -1;
}

inline std::unique_ptr<harness::HostedPlugin> loadAt44k()
{
    juce::String error;
    auto p = harness::HostedPlugin::load (testBundle(), networkRate, networkBlockSize, error);
    EXPECT_NE (p, nullptr) << error;
    return p;
}

inline juce::AudioBuffer<float> renderWith (harness::HostedPlugin& plugin, const juce::MidiMessageSequence& events)
{
    auto o = options (networkBlockSize);
    o.sampleRate = networkRate;
    o.tailSeconds = 0.5;
    return plugin.render (events, o);
}

inline juce::AudioBuffer<float> renderPresetFile (const juce::File& preset, const juce::MidiMessageSequence& events)
{
    const ScopedTestPreset scoped (preset.getFullPathName());
    auto plugin = loadAt44k();
    return plugin != nullptr ? renderWith (*plugin, events) : juce::AudioBuffer<float>();
}

// The largest magnitude of channel 0 in the window of `width` samples
// around each sample (one cycle of 440 Hz is about 100 samples).
inline std::vector<float> envelopeOf (const juce::AudioBuffer<float>& b, int width = 120)
{
    const auto n = b.getNumSamples();
    std::vector<float> env ((size_t) n, 0.0f);

    for (int i = 0; i < n; ++i)
        env[(size_t) i] = b.getMagnitude (0, juce::jmax (0, i - width / 2), juce::jmin (width, n - juce::jmax (0, i - width / 2)));

    return env;
}

// The frequency of channel 0 between two samples from its rising zero
// crossings (linearly interpolated).
inline double frequencyOf (const juce::AudioBuffer<float>& b, int from, int to)
{
    const auto* x = b.getReadPointer (0);
    double first = -1.0, last = -1.0;
    int count = 0;

    for (int i = from + 1; i < to; ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const auto t = (i - 1) + (double) -x[i - 1] / (double) (x[i] - x[i - 1]);

            if (first < 0.0)
                first = t;

            last = t;
            ++count;
        }
    }

    return count > 1 ? (count - 1) / (last - first) * networkRate : 0.0;
}

// The preset's state chunk (with the module's "Networks") given to a second
// instance before its first block, as a host opening a project gives it:
// the module's networks come back unchanged and, once the script's network
// glided from the filter's default frequency to the one it set (the
// restored one starts there), both instances render a4.mid alike.
inline void expectStateCarriesTheNetworks (const juce::File& preset, const juce::String& moduleId, float minimumPeak = 0.1f)
{
    const auto events = a4At44k();
    const ScopedTestPreset scoped (preset.getFullPathName());

    auto a = loadAt44k();
    auto b = loadAt44k();
    ASSERT_TRUE (a != nullptr && b != nullptr);

    const auto first = renderWith (*a, events);
    const auto state = a->getState();

    auto networksOf = [&moduleId] (const juce::MemoryBlock& s)
    {
        const auto modules = harness::controlDataOf (s).getChildWithName ("Modules");
        return modules.getChildWithProperty ("ID", moduleId).getChildWithName ("Networks");
    };

    const auto stored = networksOf (state);
    ASSERT_TRUE (stored.isValid()) << harness::controlDataOf (state).toXmlString();
    ASSERT_EQ (stored.getNumChildren(), 1);
    EXPECT_TRUE (stored.getChild (0).getChildWithName ("Node").isValid());

    b->setState (state);
    EXPECT_TRUE (networksOf (b->getState()).isEquivalentTo (stored));

    const auto second = renderWith (*b, events);
    ASSERT_EQ (second.getNumSamples(), first.getNumSamples());
    ASSERT_GT (first.getMagnitude (0, 0, first.getNumSamples()), minimumPeak);

    // The filter's smoothing time is 10 ms.
    const auto afterGlide = juce::jmax (0, firstEvent (events, true)) + (int) (0.05 * networkRate);

    for (int c = 0; c < first.getNumChannels(); ++c)
        for (int i = afterGlide; i < first.getNumSamples(); ++i)
            ASSERT_NEAR (second.getSample (c, i), first.getSample (c, i), 1.0e-5f) << "channel " << c << ", sample " << i;
}

// corvane-host's state command saves the test bundle's state into saved,
// then restores it into a new instance that saves it again into again: ""
// when both runs succeeded, else the output of the one that failed.
inline juce::String saveAndRestoreWithHostTool (const juce::File& saved, const juce::File& again)
{
    const auto plugin = testBundle().getFullPathName();
    const auto save = runChild ({ CORVANE_HOST_PATH, "state", "--plugin", plugin, "--save", saved.getFullPathName() }, 120000);

    if (save.exitCode != 0)
        return "save: " + save.output;

    const auto restore = runChild ({ CORVANE_HOST_PATH, "state", "--plugin", plugin, "--restore", saved.getFullPathName(),
                                     "--save", again.getFullPathName() },
                                   120000);
    return restore.exitCode == 0 ? juce::String() : "restore: " + restore.output;
}

// The state the host tool saved after restoring its own saved state (files
// <name>.state and <name>-again.state in the test home): "" and the state in
// restored, else what failed.
inline juce::String stateRoundTrippedByHostTool (const juce::String& name, juce::MemoryBlock& restored)
{
    const auto saved = vantor::test::testHome().getChildFile (name + ".state");
    const auto again = vantor::test::testHome().getChildFile (name + "-again.state");
    const auto failure = saveAndRestoreWithHostTool (saved, again);

    if (failure.isNotEmpty())
        return failure;

    juce::String error;
    return harness::HostedPlugin::readState (again, restored, error) ? juce::String() : "read: " + error;
}

} // namespace vantor::test::bundle
