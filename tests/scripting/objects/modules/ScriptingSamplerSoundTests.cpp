// The "Sample" reference: its property lists, access by index, constant and
// subscript on the sample of the sampler test preset, the writes that never
// reach the saved map, identity and custom data, references without sound,
// the audio read into Buffers and written back into the files, the copy
// inside the map, and what the edited preset plays.

#include "frontend/threads/KillStateHandler.h"
#include "sampler/module/ModulatorSampler.h"
#include "scripting/engine/CallDepth.h"
#include "scripting/objects/modules/ScriptingSamplerSound.h"
#include "tests/frontend/presets/SamplerHarnessInstrument.h"
#include "tests/sampler/module/SamplerTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"
#include "ui/data/VariantBuffer.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace juce
{
// Failures show a value as its JSON text.
static void PrintTo (const var& v, std::ostream* os)
{
    *os << JSON::toString (v, true).toStdString();
}
} // namespace juce

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptingSamplerSound;
using Ref = juce::ReferenceCountedObjectPtr<ScriptingSamplerSound>;

// Any mix of null and real arguments is accepted, and the tests below lean on that: a null sound
// stands for a deleted sample, a null sampler for one that has gone. The result is reference
// counted, so a juce::var made from it keeps the object alive after the Ref is gone.
Ref makeRef (ModulatorSampler* sampler, ModulatorSamplerSound* sound)
{
    return Ref (new ScriptingSamplerSound (nullptr, sampler, sound));
}

// The value of a constant is the property's index in getPropertyIds(), so the result can be handed
// straight to get, set and getRange. "ID" has no constant, which is why the tests pass a plain 0
// for it.
juce::var constantOf (ScriptingSamplerSound& r, const char* name)
{
    return r.getConstantValue (r.getConstantIndex (name));
}

// juce::var compares arrays element by element, so the result can be checked directly against what
// getRange returns.
juce::var arrayOf (std::initializer_list<juce::var> values)
{
    return juce::Array<juce::var> (values);
}

// The members keep the order in which they are written here, which matters to the test that puts
// an unknown name between two known ones.
juce::var objectOf (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* o = new juce::DynamicObject();

    for (const auto& m : members)
        o->setProperty (m.first, m.second);

    return juce::var (o);
}

// The data is copied into a new buffer that the returned var owns, so the source vector may change
// or go away afterwards.
juce::var bufferOf (const float* data, int n)
{
    auto* b = new VariantBuffer (n);

    for (int i = 0; i < n; ++i)
        b->getWritePointer()[i] = data[i];

    return juce::var (b);
}

// Used to compare a file before and after a call byte for byte, headers included. A file that does
// not exist gives an empty block.
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

// The samples of a Buffer value.
std::vector<float> samplesOf (const juce::var& v)
{
    auto* b = VariantBuffer::getBuffer (v);

    // A value that is no Buffer gives an empty vector, so the size checks of the callers report it
    // instead of a null pointer being read.
    if (b == nullptr)
        return {};

    return std::vector<float> (b->getReadPointer(), b->getReadPointer() + b->getNumSamples());
}

//==============================================================================
// The product's instance with the sampler test preset, its monolith
// installed through the sample link.
struct HarnessSample
{
    HarnessSample()
    {
        // The order matters: the library's files have to be in place when the instance is created,
        // and the sampler pointer can be fetched only from a finished instance.
        HarnessSampler::installLibrary ("Sample Reference Library");
        processor = HarnessInstrument::create();
        sampler = HarnessInstrument::samplerOf (*processor);
    }

    // Null both when the preset has no sampler and when the sampler has no sound. Each test
    // asserts on this first, and that one check also covers its later direct uses of the sampler
    // pointer.
    ModulatorSamplerSound* sound() const { return sampler != nullptr ? sampler->getSamplerSound (0) : nullptr; }

    // The "sample" child of the map the sampler saves.
    juce::ValueTree savedSample() const
    {
        // Exports anew on each call, so it shows what would be saved at that moment. A missing
        // child gives an invalid tree rather than a crash, so callers check isValid() before they
        // trust an absent property.
        return sampler->exportAsValueTree().getChildWithName (SampleIds::samplemap).getChild (0);
    }

    juce::AudioBuffer<float> renderHeld (int note) { return HarnessInstrument::renderHeldNote (*processor, note); }

    std::unique_ptr<FrontendProcessor> processor;
    // Not owned. It is fetched from the processor above and must not be used after that is gone.
    ModulatorSampler* sampler = nullptr;
};

} // namespace

//==============================================================================
TEST (SampleReference, ThePropertyListsNumberTheirIdentifiersApart)
{
    const auto& ids = ScriptingSamplerSound::getPropertyIds();
    ASSERT_EQ (ids.size(), 23);

    // The constants and the property list need neither a sampler nor a sound, so an empty
    // reference is enough here.
    auto ref = makeRef (nullptr, nullptr);
    juce::Array<juce::Identifier> constants;
    ref->getAllConstants (constants);
    EXPECT_EQ (constants.size(), 22);
    EXPECT_FALSE (constants.contains ("ID")) << "ID has no constant";

    // Starts at 1 because index 0 is "ID", which has no constant. That is also why there are 22
    // constants for 23 identifiers.
    for (int i = 1; i < ids.size(); ++i)
        EXPECT_EQ (constantOf (*ref, ids[i].toString().toRawUTF8()), juce::var (i)) << ids[i].toString();

    // Scripts may hold these indices as plain numbers, so they are pinned as literals. The entries
    // from 18 on matter most, as that is where this list and the full one part.
    const std::pair<const char*, int> sampleList[] = { { "ID", 0 }, { "FileName", 1 }, { "Root", 2 }, { "Volume", 8 },
                                                       { "LoopEnabled", 18 }, { "LowerVelocityXFade", 19 },
                                                       { "SampleState", 21 }, { "Reversed", 22 } };

    for (const auto& [name, index] : sampleList)
        EXPECT_EQ (ids.indexOf (juce::Identifier (name)), index) << name;

    const auto all = SampleIds::getAllIds();
    ASSERT_EQ (all.size(), 25);

    // Both lists agree up to LoopEnabled at 18. The full list then has ReleaseStart at 19, which
    // moves what follows up by one: LowerVelocityXFade is 20 here but 19 in the script's list, and
    // Reversed is 23 instead of 22. An index from one list must therefore not be used in the
    // other.
    const std::pair<const char*, int> fullList[] = { { "ID", 0 }, { "Root", 2 }, { "LoopEnabled", 18 }, { "ReleaseStart", 19 },
                                                     { "LowerVelocityXFade", 20 }, { "Reversed", 23 }, { "NumQuarters", 24 } };

    for (const auto& [name, index] : fullList)
        EXPECT_EQ (all.indexOf (juce::Identifier (name)), index) << name;

    for (const char* absent : { "NormalizedPeak", "GainTable", "PitchTable", "LowPassTable" })
    {
        EXPECT_FALSE (all.contains (absent)) << absent;
        EXPECT_FALSE (ids.contains (absent)) << absent;
    }

    // Two threads asking at once get the same list.
    juce::Array<juce::Identifier> first, second;
    // Each thread fills its own array and both are joined before the comparison, so the list
    // behind getAllIds() is all they share.
    std::thread a ([&] { first = SampleIds::getAllIds(); });
    std::thread b ([&] { second = SampleIds::getAllIds(); });
    a.join();
    b.join();
    EXPECT_EQ (first, all);
    EXPECT_EQ (second, all);
}

TEST (SampleReference, PropertiesReadTheSameByIndexConstantAndSubscript)
{
    HarnessSample h;
    ASSERT_NE (h.sound(), nullptr);
    auto ref = makeRef (h.sampler, h.sound());
    const auto& ids = ScriptingSamplerSound::getPropertyIds();

    struct Row
    {
        // The type of the expected value counts as well as the value: a text row demands a string
        // and a number row an integer.
        const char* name;
        juce::var expected;
    };

    const Row rows[] = { { "FileName", "s0.wav" }, { "Root", 60 }, { "LoKey", 0 }, { "HiKey", 72 }, { "HiVel", 127 },
                         { "RRGroup", 1 }, { "Volume", 0 }, { "LoopEnabled", 0 } };

    for (const auto& row : rows)
    {
        const auto index = ids.indexOf (juce::Identifier (row.name));
        const auto byIndex = callApiMethod (*ref, "get", { index });
        const auto byConstant = callApiMethod (*ref, "get", { constantOf (*ref, row.name) });
        // The subscript works in two steps, as in the script engine: getIndexFor turns the name or
        // number into an index, then getValueAt or assign uses it.
        const auto bySubscriptName = ref->getValueAt (ref->getIndexFor (juce::String (row.name)));
        const auto bySubscriptNumber = ref->getValueAt (ref->getIndexFor (index));

        EXPECT_EQ (byIndex, row.expected) << row.name;
        // juce::var compares loosely: the text "60" and the double 60.0 both equal the integer 60.
        // The comparison above would let those pass, so the type is checked on its own.
        EXPECT_EQ (byIndex.isString(), row.expected.isString()) << row.name << ": " << byIndex.toString();
        EXPECT_TRUE (byIndex.isString() || byIndex.isInt()) << row.name << " is no integer";
        EXPECT_EQ (byConstant, byIndex) << row.name;
        EXPECT_EQ (bySubscriptName, byIndex) << row.name;
        EXPECT_EQ (bySubscriptNumber, byIndex) << row.name;
    }

    // "ID" is index 0: the sample's place in the map.
    EXPECT_EQ (ref->getIndexFor (juce::String ("ID")), 0);
    // This value is worked out from the sample's position and is not stored as a property, so it
    // is 0 for the one sample of this map.
    EXPECT_EQ (ref->getValueAt (0), juce::var (0));

    // Outside the list: 0, a range of [0, 0], no write.
    const auto before = h.sound()->getData().toXmlString();
    // Both ends are tried: 99 lies past the last index, 22, and -1 is what a failed name lookup
    // gives.
    EXPECT_EQ (callApiMethod (*ref, "get", { 99 }), juce::var (0));
    EXPECT_EQ (callApiMethod (*ref, "get", { -1 }), juce::var (0));
    EXPECT_EQ (callApiMethod (*ref, "getRange", { 99 }), arrayOf ({ 0, 0 }));
    callApiMethod (*ref, "set", { 99, 5 });
    callApiMethod (*ref, "set", { -1, 5 });

    {
        ScopedMisuseTexts texts;
        // An unknown name gives -1 and a message. The assignment that follows with -1 must then do
        // nothing, since a script's subscript write goes through both calls in turn.
        const auto missing = ref->getIndexFor (juce::String ("ReleaseStart"));
        EXPECT_EQ (missing, -1) << "ReleaseStart is only in the full list";
        ref->assign (missing, 1000);
        EXPECT_TRUE (texts.texts().contains ("Can't find property ReleaseStart")) << texts.texts().joinIntoString (" | ");
    }

    // Comparing the whole tree as text catches a write that landed in some other property, which
    // reading single values back would miss.
    EXPECT_EQ (h.sound()->getData().toXmlString(), before) << "a write outside the list changed the sample";

    // Root's range, and a write clamped to it that one undo takes back.
    EXPECT_EQ (callApiMethod (*ref, "getRange", { constantOf (*ref, "Root") }), arrayOf ({ 0, 127 }));
    EXPECT_EQ (callApiMethod (*ref, "getRange", { constantOf (*ref, "HiKey") }), arrayOf ({ 0, 127 }));

    // The history is emptied so that the one undo below can take back nothing but the write of
    // Root. The value goes from 60 to 127, as 200 is cut to the top of the range, and then back to
    // 60.
    auto* undo = h.processor->getControlUndoManager();
    ASSERT_NE (undo, nullptr);
    undo->clearUndoHistory();
    callApiMethod (*ref, "set", { constantOf (*ref, "Root"), 200 });
    EXPECT_EQ (callApiMethod (*ref, "get", { constantOf (*ref, "Root") }), juce::var (127));
    // The sound's own getter is checked beside the property, so that the script's view and the
    // note the sound reports must agree after the write and again after the undo.
    EXPECT_EQ (h.sound()->getRootNote(), 127);
    ASSERT_TRUE (undo->undo());
    EXPECT_EQ (callApiMethod (*ref, "get", { constantOf (*ref, "Root") }), juce::var (60));
    EXPECT_EQ (h.sound()->getRootNote(), 60);

    // The subscript writes as set does.
    ref->assign (ref->getIndexFor (juce::String ("HiKey")), 70);
    EXPECT_EQ (callApiMethod (*ref, "get", { constantOf (*ref, "HiKey") }), juce::var (70));

    // The debug face: the file name, one entry per list identifier.
    EXPECT_EQ (ref->getValueText(), "s0.wav");
    EXPECT_EQ (ref->getDisplayName(), "Sample");
    ASSERT_EQ (ref->getNumChildren(), 23);
    // The debug entries use the same numbering as the property list, so child 2 is Root. Its value
    // is 60 again because of the undo above.
    auto rootEntry = ref->getChild (2);
    ASSERT_NE (rootEntry, nullptr);
    EXPECT_EQ (rootEntry->getNameText(), "%PARENT%.Root");
    EXPECT_EQ (rootEntry->getValueText(), "60");
}

TEST (SampleReference, TheFileReferenceTheIdAndUnknownNamesAreNeverWritten)
{
    HarnessSample h;
    ASSERT_NE (h.sound(), nullptr);
    auto ref = makeRef (h.sampler, h.sound());
    // Collects messages until the end of the test, so the checks below find them whichever call
    // raised them.
    ScopedMisuseTexts texts;

    callApiMethod (*ref, "set", { constantOf (*ref, "FileName"), 3 });
    // The number 0 is the one way to address ID through set, as it has no constant.
    callApiMethod (*ref, "set", { 0, 7 });
    callApiMethod (*ref, "setFromJSON", { objectOf ({ { "FileName", 0 }, { "ID", 5 } }) });

    EXPECT_EQ (callApiMethod (*ref, "get", { constantOf (*ref, "FileName") }), juce::var ("s0.wav"));
    EXPECT_EQ (callApiMethod (*ref, "get", { 0 }), juce::var (0));
    // The value read back for ID says nothing about a stray write, since it comes from the
    // sample's position. The tree itself has to be searched for the property.
    EXPECT_FALSE (h.sound()->getData().hasProperty (SampleIds::ID));
    EXPECT_TRUE (texts.texts().contains ("Can't set property FileName")) << texts.texts().joinIntoString (" | ");
    EXPECT_TRUE (texts.texts().contains ("Can't set property ID")) << texts.texts().joinIntoString (" | ");

    // The other members of an object are still written.
    callApiMethod (*ref, "setFromJSON", { objectOf ({ { "Root", 62 }, { "foo", 1 }, { "HiKey", 71 } }) });
    EXPECT_EQ (callApiMethod (*ref, "get", { constantOf (*ref, "Root") }), juce::var (62));
    // HiKey comes after the unknown "foo" in the object, so 71 here proves that a refused member
    // is skipped and does not end the loop over the rest.
    EXPECT_EQ (callApiMethod (*ref, "get", { constantOf (*ref, "HiKey") }), juce::var (71));
    EXPECT_TRUE (texts.texts().contains ("Can't set property foo"));

    // An argument that is no object sets nothing.
    callApiMethod (*ref, "setFromJSON", { 5 });
    // A text that happens to be a property name is still no object, so Root has to keep the 62
    // from the call before.
    callApiMethod (*ref, "setFromJSON", { "Root" });
    EXPECT_EQ (callApiMethod (*ref, "get", { constantOf (*ref, "Root") }), juce::var (62));

    const auto saved = h.savedSample();
    ASSERT_TRUE (saved.isValid());
    EXPECT_EQ (saved["FileName"].toString(), "s0.wav");
    // The saved map must hold the accepted edit and nothing of the refused ones. Without this
    // half, a map that saved no edits at all would pass the checks below.
    EXPECT_EQ ((int) saved["Root"], 62);
    EXPECT_FALSE (saved.hasProperty ("foo")) << saved.toXmlString();
    EXPECT_FALSE (saved.hasProperty ("ID")) << saved.toXmlString();

    // deleteSample leaves the map as it is.
    callApiMethod (*ref, "deleteSample");
    // The sounds and the map's tree are counted apart, because a removal could show in one before
    // the other.
    EXPECT_EQ (h.sampler->getNumSounds(), 1);
    EXPECT_EQ (h.sampler->getSampleMap()->getValueTree().getNumChildren(), 1);
}

TEST (SampleReference, IdentityCustomDataAndReferencesWithoutSound)
{
    HarnessSample h;
    ASSERT_NE (h.sound(), nullptr);
    auto a = makeRef (h.sampler, h.sound());
    auto b = makeRef (h.sampler, h.sound());

    // The custom object belongs to the reference and not to the sample: asking the same reference
    // again gives the identical object, while a second reference to the same sound has its own.
    // Data stored through one is not seen through the other.
    const auto custom = callApiMethod (*a, "getCustomProperties");
    ASSERT_TRUE (custom.isObject());
    EXPECT_EQ (callApiMethod (*a, "getCustomProperties").getObject(), custom.getObject());
    EXPECT_NE (callApiMethod (*b, "getCustomProperties").getObject(), custom.getObject());
    // The 23 property entries plus the custom object, which stands last at index 23. A reference
    // that was not asked for its custom data has 23 entries.
    EXPECT_EQ (a->getNumChildren(), 24) << "the custom data joins the debug entries";
    EXPECT_EQ (a->getChild (23)->getNameText(), "CustomProperties");

    // Two separate reference objects count as the same sample because they share the sound.
    EXPECT_EQ (callApiMethod (*a, "refersToSameSample", { juce::var (b.get()) }), juce::var (true));

    {
        ScopedMisuseTexts texts;
        EXPECT_EQ (callApiMethod (*a, "refersToSameSample", { 5 }), juce::var (false));
        EXPECT_TRUE (texts.texts().contains ("refersToSampleSample: otherSample parameter is not a sample object"));
    }

    EXPECT_EQ (callApiMethod (*a, "getSampleRate"), juce::var (HarnessSampler::sampleRate));

    // Without sound: void, false, undefined, nothing written.
    auto none = makeRef (h.sampler, nullptr);
    EXPECT_FALSE (none->checkValidObject());
    EXPECT_TRUE (none->objectDeleted());
    EXPECT_EQ (callApiMethod (*a, "refersToSameSample", { juce::var (none.get()) }), juce::var (false));
    // Two references without a sound count as the same sample, although one has a sampler and the
    // other none: just the sounds are compared. The var keeps the temporary reference alive during
    // the call.
    EXPECT_EQ (callApiMethod (*none, "refersToSameSample", { juce::var (makeRef (nullptr, nullptr).get()) }), juce::var (true));

    ScopedMisuseTexts texts;
    // Void and undefined are different types in juce::var, and a script can tell them apart. The
    // getters give void, while the methods that would return new objects give undefined.
    EXPECT_TRUE (callApiMethod (*none, "get", { 2 }).isVoid());
    EXPECT_TRUE (callApiMethod (*none, "getRange", { 2 }).isVoid());
    EXPECT_TRUE (callApiMethod (*none, "getSampleRate").isVoid());
    EXPECT_EQ (callApiMethod (*none, "replaceAudioFile", { juce::var (juce::Array<juce::var>()) }), juce::var (false));
    EXPECT_TRUE (callApiMethod (*none, "loadIntoBufferArray").isUndefined());
    EXPECT_TRUE (callApiMethod (*none, "duplicateSample").isUndefined());
    // Index 2 is Root. The reference still knows the sampler, so the checks at the end of this
    // block make sure that the write did not reach the real sound, whose root stays 60.
    callApiMethod (*none, "set", { 2, 50 });
    callApiMethod (*none, "setFromJSON", { objectOf ({ { "Root", 50 } }) });
    EXPECT_TRUE (texts.texts().contains ("Sound does not exist"));
    EXPECT_EQ (none->getValueText(), "");
    EXPECT_EQ (h.sampler->getNumSounds(), 1);
    EXPECT_EQ (h.sound()->getRootNote(), 60);

    // A sampler that went: no copy.
    auto orphan = makeRef (nullptr, h.sound());
    // Emptied so that the message looked for below can come only from the call on this reference.
    texts.texts().clear();
    EXPECT_TRUE (callApiMethod (*orphan, "duplicateSample").isUndefined());
    EXPECT_TRUE (texts.texts().contains ("Can't find sampler"));
    EXPECT_EQ (h.sampler->getNumSounds(), 1);
}

//==============================================================================
// Samplers of the fixture's WAV files.
struct SampleReferenceAudio : public SamplerFixture
{
    // A sample whose mic positions are the files (one "file" child each).
    juce::ValueTree multiMic (std::initializer_list<const char*> files)
    {
        // The sample itself is given no file. The names sit in its children, and the order of the
        // children is the order of the mic positions.
        auto s = sampleTree ({}, 0, 127);

        for (auto* f : files)
        {
            juce::ValueTree mic ("file");
            mic.setProperty ("FileName", path (f), nullptr);
            s.appendChild (mic, nullptr);
        }

        return s;
    }

    Ref load (const juce::ValueTree& sample)
    {
        // Replaces whatever map was loaded before, so a test can call this several times on the
        // one sampler. References from an earlier call then point to a sound that is no longer in
        // the map.
        sampler->getSampleMap()->load (mapOf ({ sample }));
        // An EXPECT because the fatal ASSERT macros work only in functions that return void.
        EXPECT_EQ (sampler->getNumSounds(), 1);
        return makeRef (sampler.get(), sampler->getSamplerSound (0));
    }

    // With the default tolerance of 0 the samples must match exactly. A failure here leaves this
    // helper but not the calling test, which goes on to its next check.
    static void expectSamples (const juce::var& buffer, const juce::AudioSampleBuffer& file, int channel, float tolerance = 0.0f)
    {
        const auto values = samplesOf (buffer);
        // The sizes are compared first, since the loop below indexes both sides by the file's
        // length.
        ASSERT_EQ ((int) values.size(), file.getNumSamples()) << "channel " << channel;

        for (int i = 0; i < file.getNumSamples(); ++i)
        {
            if (std::abs (values[(size_t) i] - file.getSample (channel, i)) > tolerance)
            {
                // Stops at the first difference, so a shifted buffer gives one message and not
                // thousands.
                FAIL() << "channel " << channel << ", sample " << i << ": " << values[(size_t) i] << " instead of " << file.getSample (channel, i);
            }
        }
    }
};

TEST_F (SampleReferenceAudio, EveryMicPositionGivesOneBufferPerChannelOfItsFile)
{
    // The lengths differ on purpose: each buffer has to keep the length of its own file, neither
    // cut to 1500 nor padded to 2500.
    writeAudioFile (folder.getChildFile ("m1.wav"), makeRampAudio (1, 1500));
    writeAudioFile (folder.getChildFile ("m2.wav"), makeRampAudio (1, 2500));

    {
        auto ref = load (multiMic ({ "m1.wav", "m2.wav" }));
        const auto buffers = callApiMethod (*ref, "loadIntoBufferArray");
        ASSERT_EQ (buffers.size(), 2);
        expectSamples (buffers[0], readWholeFile (folder.getChildFile ("m1.wav")), 0);
        expectSamples (buffers[1], readWholeFile (folder.getChildFile ("m2.wav")), 0);
    }

    // A stereo and a mono position: left, right, mono.
    auto ref = load (multiMic ({ "a.wav", "b.wav" }));
    // The channels of one position stay together before the next position begins, so 2 + 1
    // channels give three entries.
    const auto buffers = callApiMethod (*ref, "loadIntoBufferArray");
    ASSERT_EQ (buffers.size(), 3);
    const auto stereo = readWholeFile (folder.getChildFile ("a.wav"));
    expectSamples (buffers[0], stereo, 0);
    expectSamples (buffers[1], stereo, 1);
    expectSamples (buffers[2], readWholeFile (folder.getChildFile ("b.wav")), 0);
}

TEST_F (SampleReferenceAudio, ReplacedChannelsAreWrittenIntoTheFileAndReadBack)
{
    auto ref = load (sampleTree (path ("a.wav"), 0, 127));
    const auto n = 3000;
    std::vector<float> left ((size_t) n), right ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        left[(size_t) i] = std::sin ((float) i * 0.01f) * 0.5f;
        // Neighbouring values jump, so a shift by one sample or a swap with the smooth left
        // channel shows at once. For i = 1, 7919 % 2001 is 1916, less 1000 is 916, and 916 / 1001
        // is about 0.915. The divisor 1001 keeps the largest value, 1000 / 1001, just below full
        // scale.
        right[(size_t) i] = (float) ((i * 7919) % 2001 - 1000) / 1001.0f;
    }

    const auto l = bufferOf (left.data(), n);
    const auto r = bufferOf (right.data(), n);
    // Taken before the refused calls, so that it also shows whether one of them touched the file
    // before giving up.
    const auto original = bytesOf (folder.getChildFile ("a.wav"));

    struct Refusal
    {
        juce::var channels;
        const char* text;
    };

    const auto shortBuffer = bufferOf (left.data(), 100);
    // In turn: no array, one channel too few, one too many, a second channel of the wrong length,
    // and an entry that is no Buffer. The index in the last message counts from 0.
    const Refusal refusals[] = { { 5, "You need to pass in an array of buffers." },
                                 { arrayOf ({ l }), "Channel amount doesn't match." },
                                 { arrayOf ({ l, r, r }), "Channel amount doesn't match." },
                                 { arrayOf ({ l, shortBuffer }), "channel length mismatch: 100, Expected: 3000" },
                                 { arrayOf ({ l, 7 }), "Invalid channel data at index 1" } };

    for (const auto& refusal : refusals)
    {
        // A new collector for each row, so a message left by an earlier row cannot satisfy this
        // one.
        ScopedMisuseTexts texts;
        EXPECT_EQ (callApiMethod (*ref, "replaceAudioFile", { refusal.channels }), juce::var (false)) << refusal.text;
        EXPECT_TRUE (texts.texts().contains (refusal.text)) << refusal.text << " not in: " << texts.texts().joinIntoString (" | ");
    }

    EXPECT_EQ (bytesOf (folder.getChildFile ("a.wav")), original) << "a refused write changed the file";

    EXPECT_EQ (callApiMethod (*ref, "replaceAudioFile", { arrayOf ({ l, r }) }), juce::var (true));
    const auto back = callApiMethod (*ref, "loadIntoBufferArray");
    ASSERT_EQ (back.size(), 2);
    // The vectors are compared exactly, which works because this file stores the values without
    // rounding. The files with integer samples in a later test need a tolerance.
    EXPECT_EQ (samplesOf (back[0]), left);
    EXPECT_EQ (samplesOf (back[1]), right);

    // Samples that are no numbers are written as silence.
    auto damaged = left;
    // A quiet NaN and both infinities sit side by side. The call still returns true, and the
    // comparison of the whole channel below shows that just these three samples became 0 while
    // their neighbours kept their values.
    damaged[5] = std::numeric_limits<float>::quiet_NaN();
    damaged[6] = std::numeric_limits<float>::infinity();
    damaged[7] = -std::numeric_limits<float>::infinity();
    EXPECT_EQ (callApiMethod (*ref, "replaceAudioFile", { arrayOf ({ bufferOf (damaged.data(), n), r }) }), juce::var (true));
    auto expectedLeft = left;
    expectedLeft[5] = expectedLeft[6] = expectedLeft[7] = 0.0f;
    EXPECT_EQ (samplesOf (callApiMethod (*ref, "loadIntoBufferArray")[0]), expectedLeft);

    // No temporary file stays beside it.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*temp*").size(), 0);
}

// A script's MIDI callback runs on the audio thread: no file is read or
// written there, and no buffer made.
TEST_F (SampleReferenceAudio, TheFileMethodsAreRefusedOnAnAudioThread)
{
    auto ref = load (sampleTree (path ("a.wav"), 0, 127));
    const auto original = bytesOf (folder.getChildFile ("a.wav"));
    // Read on the test's thread first. This gives the length for the buffers below and shows that
    // the method works here, so the refusal further down is due to the thread.
    const auto n = (int) samplesOf (callApiMethod (*ref, "loadIntoBufferArray")[0]).size();
    ASSERT_GT (n, 0);
    const std::vector<float> silence ((size_t) n, 0.0f);
    // Two channels of the right length, so nothing but the calling thread gives replaceAudioFile a
    // reason to refuse them.
    const auto channels = arrayOf ({ bufferOf (silence.data(), n), bufferOf (silence.data(), n) });

    auto& guard = mc.getKillStateHandler();
    ScopedMisuseTexts texts;
    juce::var loaded, replaced;

    std::thread audio ([&]
    {
        // The registration is what makes this plain std::thread an audio thread to the guard. It
        // has to come before the calls, and it is taken back before the thread ends.
        guard.registerAudioThread();
        loaded = callApiMethod (*ref, "loadIntoBufferArray");
        replaced = callApiMethod (*ref, "replaceAudioFile", { channels });
        guard.unregisterAudioThread();
    });

    // The results and the messages are read after the join, so no lock is needed for them.
    audio.join();

    EXPECT_TRUE (loaded.isUndefined()) << loaded.toString();
    EXPECT_EQ (replaced, juce::var (false));
    EXPECT_TRUE (texts.texts().contains ("loadIntoBufferArray can't be called on the audio thread")) << texts.texts().joinIntoString (" | ");
    EXPECT_TRUE (texts.texts().contains ("replaceAudioFile can't be called on the audio thread")) << texts.texts().joinIntoString (" | ");
    EXPECT_EQ (bytesOf (folder.getChildFile ("a.wav")), original) << "the audio thread wrote the file";
}

TEST_F (SampleReferenceAudio, A24BitFileKeepsItsFormatAndReadsBackWithinOneStep)
{
    std::vector<float> mono (2000);

    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = std::cos ((float) i * 0.003f) * 0.7f;

    juce::AudioSampleBuffer expected (1, (int) mono.size());
    expected.copyFrom (0, 0, mono.data(), (int) mono.size());

    // Writers that do not report their flush as done (AIFF, FLAC) write as
    // well as those that do.
    const std::pair<const char*, const char*> formats[] = { { "deep.aif", "AIFF file" }, { "deep.flac", "FLAC file" } };

    for (const auto& [name, formatName] : formats)
    {
        SCOPED_TRACE (name);
        // The file must exist before the map refers to it. Its ramp differs from the cosine
        // written next, so reading old content back would fail the test.
        writeAudioFile (folder.getChildFile (name), makeRampAudio (1, 2000));
        auto ref = load (sampleTree (path (name), 0, 127));

        {
            ScopedMisuseTexts texts;
            EXPECT_EQ (callApiMethod (*ref, "replaceAudioFile", { arrayOf ({ bufferOf (mono.data(), (int) mono.size()) }) }),
                       juce::var (true))
                << texts.texts().joinIntoString (" | ");
        }

        // The file is opened with a reader of its own, apart from the sampler, so the format, bit
        // depth and length are those on disk and not what the reference believes.
        juce::AudioFormatManager manager;
        manager.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (folder.getChildFile (name)));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        EXPECT_EQ (reader->getFormatName(), formatName);
        EXPECT_EQ (reader->lengthInSamples, (juce::int64) mono.size());

        const auto back = callApiMethod (*ref, "loadIntoBufferArray");
        ASSERT_EQ (back.size(), 1);
        // A signed 24-bit sample has 2^23 = 8388608 steps between 0 and full scale, so this
        // tolerance is one step.
        expectSamples (back[0], expected, 0, 1.0f / 8388608.0f);
    }
}

TEST (SampleReference, AMonolithSampleIsNeverWritten)
{
    HarnessSample h;
    ASSERT_NE (h.sound(), nullptr);
    auto ref = makeRef (h.sampler, h.sound());

    const auto files = testHome().getChildFile ("Sample Reference Library").findChildFiles (juce::File::findFiles, true);
    // Without a file to compare, the loop at the end would check nothing and pass.
    ASSERT_FALSE (files.isEmpty());
    juce::StringArray before;

    // Base64 text lets the bytes be kept in a StringArray and compared as strings. The position in
    // it matches the position in the file list.
    for (const auto& f : files)
        before.add (bytesOf (f).toBase64Encoding());

    // Its audio still reads: one stereo entry.
    const auto buffers = callApiMethod (*ref, "loadIntoBufferArray");
    ASSERT_EQ (buffers.size(), 2);
    EXPECT_EQ ((int) samplesOf (buffers[0]).size(), HarnessSampler::length);

    ScopedMisuseTexts texts;
    // The buffers just read are handed back, so their number and length fit, and the refusal can
    // only concern the kind of file.
    EXPECT_EQ (callApiMethod (*ref, "replaceAudioFile", { buffers }), juce::var (false));
    EXPECT_TRUE (texts.texts().contains ("Can't write to monolith files")) << texts.texts().joinIntoString (" | ");
    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ (bytesOf (files[i]).toBase64Encoding(), before[i]) << files[i].getFileName() << " changed";
}

TEST_F (SampleReferenceAudio, ADuplicateJoinsTheMapWithTheSamePropertiesAndOneUndoRemovesIt)
{
    auto ref = load (sampleTree (path ("a.wav"), 10, 90));
    callApiMethod (*ref, "setFromJSON", { objectOf ({ { "Volume", -6 }, { "Pan", 20 }, { "LoVel", 3 } }) });

    auto* undo = mc.getControlUndoManager();
    ASSERT_NE (undo, nullptr);
    // Done after the properties are set, so that one undo must take back the duplicate and leave
    // the Volume, Pan and LoVel of the original alone.
    undo->clearUndoHistory();

    const auto copy = callApiMethod (*ref, "duplicateSample");
    auto* c = dynamic_cast<ScriptingSamplerSound*> (copy.getObject());
    ASSERT_NE (c, nullptr);
    ASSERT_EQ (sampler->getNumSounds(), 2);
    ASSERT_NE (c->getSound(), nullptr);
    // The returned reference must point to the very sound that joined the sampler, not to a second
    // one made from the same data.
    EXPECT_EQ (c->getSound(), sampler->getSamplerSound (1));
    EXPECT_FALSE (ref->refersToSameSample (copy));

    // Index 0 is left out because the ID is the place in the map, and that has to differ: 0 for
    // the original and 1 for the copy.
    for (int i = 1; i < ScriptingSamplerSound::getPropertyIds().size(); ++i)
        EXPECT_EQ (c->get (i), ref->get (i)) << ScriptingSamplerSound::getPropertyIds()[i].toString();

    EXPECT_EQ (c->get (0), juce::var (1)) << "the copy is the map's second sample";
    EXPECT_EQ (sampler->getSampleMap()->getValueTree().getNumChildren(), 2);
    // The mark that lets this thread add a sound synchronously must be gone again after the call,
    // or later changes to the map from here would be treated the same way.
    EXPECT_FALSE (sampler->getSampleMap()->isSynchronousAddOfCurrentThread());

    ASSERT_TRUE (undo->undo());
    EXPECT_EQ (sampler->getSampleMap()->getValueTree().getNumChildren(), 1);
    // The undo takes the entry out of the tree at once, but the sampler drops the sound later
    // through messages, so these have to be pumped before the count is right.
    EXPECT_TRUE (pumpUntil ([&] { return sampler->getNumSounds() == 1; })) << "the undone copy kept its sound";
    EXPECT_EQ (sampler->getSamplerSound (0), ref->getSound());

    // The reference keeps the unmapped copy alive, and writes change it.
    ASSERT_NE (c->getSound(), nullptr);
    // Index 2 is Root. The original still reads 60 afterwards, which shows that the two samples do
    // not share one property tree.
    c->set (2, 48);
    EXPECT_EQ (c->get (2), juce::var (48));
    EXPECT_EQ (ref->get (2), juce::var (60));
}

TEST_F (SampleReferenceAudio, ADuplicateDoesNotHangWhenTheHostStopsCallingTheAudioCallback)
{
    auto ref = load (sampleTree (path ("a.wav"), 0, 127));
    auto& guard = mc.getKillStateHandler();

    // One block made the engine run; then the host calls no more.
    std::thread host ([&]
    {
        // The single checkBeforeBlock() stands for one audio callback. Its effect outlasts the
        // thread: the guard still reports running audio after the unregistration, and the
        // assertion below makes sure of this, since the test means nothing otherwise.
        guard.registerAudioThread();
        guard.checkBeforeBlock();
        guard.unregisterAudioThread();
    });
    host.join();
    ASSERT_TRUE (guard.isAudioRunning());

    // The copy runs as a script would, under a deadline of the script's:
    // the waits move it on by what they took.
    constexpr double scriptLimitSeconds = 600.0;
    std::atomic<bool> returned { false };
    // Starts at a negative value, so the check at the end fails if the script thread did not get
    // as far as storing a result.
    std::atomic<double> allowanceMs { -1.0 };
    juce::var copy;

    std::thread script ([&]
    {
        // Makes this thread the script thread for the guard, as in a real script call. It is
        // cleared again before the thread ends.
        guard.setScriptThread (juce::Thread::getCurrentThreadId());

        {
            const ScriptDeadline::Scope deadline (scriptLimitSeconds);
            const auto start = juce::Time::getMillisecondCounterHiRes();
            copy = ref->duplicateSample();
            const auto spentSeconds = (juce::Time::getMillisecondCounterHiRes() - start) * 0.001;
            // How far the deadline was moved. With a limit of 600 s and a call of 3 s, an unmoved
            // deadline leaves 597, and 597 + 3 - 600 is 0. If the waits moved it by 2 s, 599 are
            // left, which gives 2 s or 2000 ms.
            allowanceMs.store ((ScriptDeadline::secondsLeft() + spentSeconds - scriptLimitSeconds) * 1000.0);
        }

        guard.setScriptThread (nullptr);
        // Set last, so whoever sees it true knows that the call has ended and its result is
        // stored.
        returned.store (true);
    });

    // However slow the machine, the bounded waits end long before this.
    const Deadline callDeadline (60000);

    // Sleeps without pumping messages, so the copy has to return with neither an audio callback
    // nor any help from this thread.
    while (! returned.load() && ! callDeadline.hasPassed())
        juce::Thread::sleep (5);

    // Kept in a variable before the host starts again. After that a copy that hung would return
    // too, and the flag could no longer tell the two cases apart.
    const auto returnedWithoutAudio = returned.load();

    // The host comes back (which also ends a copy that would still wait):
    // the deferred preload refresh runs.
    std::atomic<bool> hostDone { false };
    std::thread resumed ([&]
    {
        guard.registerAudioThread();
        const Deadline deadline (60000);

        // The deadline ends this thread even if the flag is not set, so the join below cannot
        // block for good.
        while (! hostDone.load() && ! deadline.hasPassed())
        {
            guard.checkBeforeBlock();
            juce::Thread::sleep (1);
        }

        guard.unregisterAudioThread();
    });

    // An EXPECT and not an ASSERT: a fatal failure would leave the test while two threads are
    // still joinable, and destroying a joinable std::thread ends the whole program.
    EXPECT_TRUE (pumpUntil ([&] { return returned.load(); }, 30000)) << "the copy did not return once the host came back";
    EXPECT_TRUE (pumpUntil ([&] { return ! sampler->hasPendingSampleJobs(); })) << "the sampler kept jobs pending";
    // Must come before the join, otherwise the host thread would run on until its own 60 second
    // deadline.
    hostDone.store (true);
    resumed.join();
    script.join();

    EXPECT_TRUE (returnedWithoutAudio) << "the copy waited for an audio callback that never came";

    // Audio never stopped, so both waits ran to their limits, and the
    // script's time limit moved on by at least that.
    EXPECT_GE (allowanceMs.load(), ScriptingSamplerSound::voiceKillWaitMs + ScriptingSamplerSound::extraVoiceKillWaitMs - 5.0)
        << "the waits were not added to the script's time limit";
    // A ticket left behind would keep the voices silenced after the script has finished, so the
    // count must be back at 0.
    EXPECT_EQ (guard.getNumTickets(), 0) << "the copy kept its ticket";
    auto* c = dynamic_cast<ScriptingSamplerSound*> (copy.getObject());
    ASSERT_NE (c, nullptr);
    EXPECT_NE (c->getSound(), nullptr);
    EXPECT_EQ (sampler->getNumSounds(), 2);
}

//==============================================================================
TEST (SampleReference, ARootSetThroughTheReferencePlaysTheRecordedPitchOnTheNewRoot)
{
    HarnessSample h;
    ASSERT_NE (h.sound(), nullptr);

    // The unchanged preset's root note plays the material as recorded.
    const auto atRoot = h.renderHeld (60);
    HarnessSampler::expectSource (atRoot, "note 60 of the unchanged preset");

    // Before the edit note 72 plays an octave up: half as long.
    const auto octaveUp = h.renderHeld (72);
    auto lastSound = [] (const juce::AudioBuffer<float>& b)
    {
        // Searches backwards for the last frame that is not exactly zero in either channel. It
        // reads channels 0 and 1, so the render must be stereo, and it gives -1 for a silent one.
        for (int i = b.getNumSamples(); --i >= 0;)
            if (b.getSample (0, i) != 0.0f || b.getSample (1, i) != 0.0f)
                return i;

        return -1;
    };

    // Three quarters lies between the half length of a note one octave up and the full length at
    // the recorded pitch, so the check tells the two apart and leaves room for the end of the
    // note.
    EXPECT_LT (lastSound (octaveUp), HarnessSampler::length * 3 / 4);

    auto ref = makeRef (h.sampler, h.sound());
    // Note 72 is also the sample's HiKey, so it still triggers this sample, and with the root
    // moved there it needs no change of speed.
    callApiMethod (*ref, "set", { constantOf (*ref, "Root"), 72 });
    ASSERT_EQ (h.sound()->getRootNote(), 72);

    // Note 72 now plays the recorded pitch: every sample equal to note 60's
    // render within one 16-bit step (no drift, so well within a cent).
    const auto onNewRoot = h.renderHeld (72);
    HarnessSampler::expectSource (onNewRoot, "note 72 on the new root");
    ASSERT_EQ (onNewRoot.getNumSamples(), atRoot.getNumSamples());
    // Note 72 must now end where note 60 did before the edit, give or take one sample. At the old
    // speed it would end at about half that position.
    EXPECT_NEAR (lastSound (onNewRoot), lastSound (atRoot), 1);
}

} // namespace vantor::test
