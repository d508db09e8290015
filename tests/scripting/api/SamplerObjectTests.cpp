// The "Sampler" script object: its method table and constants, unbound and
// orphaned objects, sample maps (by reference, JSON list, Base64 text and
// SFZ), sound selections and sample properties, round-robin groups, mic
// positions, attributes and the time-stretch and release-start options.

#include "frontend/controller/CodeHandler.h"
#include "core/pools/PoolReference.h"
#include "tests/core/pools/PoolTestData.h"
#include "sampler/module/ModulatorSampler.h"
#include "sampler/sound/SampleIds.h"
#include "scripting/objects/data/MidiList.h"
#include "scripting/objects/modules/ScriptingSamplerSound.h"
#include "tests/scripting/api/SamplerObjectTestSupport.h"
#include "tests/scripting/processors/ScriptProcessorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <limits>

namespace vantor::test
{
namespace
{

using ScriptingApi::Sampler;

// Takes the misuse messages gathered so far and empties the shared list, so a later check sees
// just what was reported since this call. The copy has to come before the clear, because texts()
// hands out the list itself.
juce::StringArray textsNow()
{
    auto t = ScopedMisuseTexts::texts();
    ScopedMisuseTexts::texts().clear();
    return t;
}

//==============================================================================
TEST (SamplerObjectShape, MethodsAndConstantsAreBoundInTheirOrder)
{
    // Both pointers are null, so the shape of the object is checked without a script or a sampler
    // behind it.
    Sampler::Ptr s (new Sampler (nullptr, nullptr));
    const auto& list = Sampler::getMethodList();
    // Pins the size of the method table along with its first and last entry. Adding a method to
    // the table means changing this number too.
    ASSERT_EQ (list.size(), 54);
    EXPECT_STREQ (list.getFirst().name, "enableRoundRobin");
    EXPECT_STREQ (list.getLast().name, "setReleaseStartOptions");

    // Each method is found under its name with its argument count, and the
    // slot order within one count follows the table.
    int lastIndex[ApiClass::maxArguments + 1] = { -1, -1, -1, -1, -1, -1 };

    // lastIndex starts at -1 for the counts 0 to 5, so the first slot of a count, index 0, passes
    // the greater-than check. With a larger maxArguments the extra entries would be filled with 0,
    // and a first slot 0 of such a count would then fail here.
    for (const auto& m : list)
    {
        int index = -1, numArgs = -1;
        ASSERT_TRUE (s->getIndexAndNumArgsForFunction (m.name, index, numArgs)) << m.name;
        EXPECT_EQ (numArgs, m.numArgs) << m.name;
        EXPECT_GT (index, lastIndex[numArgs]) << m.name;
        lastIndex[numArgs] = index;
    }

    // There is one slot more than there are names: 25 slots, 24 names. "ID" is not found by name,
    // which is why its lookup gives -1.
    ASSERT_EQ (s->getNumConstants(), 25);
    juce::Array<juce::Identifier> names;
    s->getAllConstants (names);
    ASSERT_EQ (names.size(), 24);
    EXPECT_EQ (s->getConstantIndex ("ID"), -1);

    const auto ids = SampleIds::getAllIds();

    // A constant's value is the position of its id in getAllIds(), and scripts pass that number as
    // the property index. The loop starts at 1 because the list's first entry has no constant to
    // compare with.
    for (int i = 1; i < ids.size(); ++i)
        EXPECT_EQ ((int) s->getConstantValue (s->getConstantIndex (ids[i])), i) << ids[i].toString();

    // The loop above would still pass if the id list and the constants moved together. These
    // literals catch that: inserting an id before NumQuarters would change the 24 that scripts may
    // have stored as a plain number.
    EXPECT_EQ ((int) s->getConstantValue (s->getConstantIndex ("FileName")), 1);
    EXPECT_EQ ((int) s->getConstantValue (s->getConstantIndex ("Root")), 2);
    EXPECT_EQ ((int) s->getConstantValue (s->getConstantIndex ("NumQuarters")), 24);
}

// What an object without sampler answers: the same for one made without
// and for one whose sampler was deleted.
void expectUnboundAnswers (Sampler& s)
{
    const ScopedMisuseTexts texts;

    // The neutral results differ by method: -1 for the selection count and the attribute index, 0
    // for the active group and the attribute count, an empty text for the map id. A script can
    // thus tell "no sampler" (-1) from "nothing selected" (0).
    EXPECT_EQ ((int) callApiMethod (s, "getNumSelectedSounds"), -1);
    EXPECT_EQ ((int) callApiMethod (s, "getActiveRRGroup"), 0);
    EXPECT_EQ ((int) callApiMethod (s, "getNumAttributes"), 0);
    EXPECT_EQ (callApiMethod (s, "getCurrentSampleMapId").toString(), "");
    EXPECT_FALSE ((bool) callApiMethod (s, "clearSampleMap"));
    EXPECT_EQ (callApiMethod (s, "loadSfzFile", { "/tmp/x.sfz" }).toString(), "Unknown error");
    EXPECT_EQ ((int) callApiMethod (s, "getAttributeIndex", { "VoiceAmount" }), -1);
    EXPECT_TRUE (callApiMethod (s, "getTimestretchOptions").isVoid());
    EXPECT_TRUE (texts.texts().contains ("getNumSelectedSounds() only works with Samplers."));
    EXPECT_TRUE (texts.texts().contains ("getActiveRRGroup() only works with Samplers."));
    EXPECT_TRUE (texts.texts().contains ("clear() only works with Samplers."));

    // Drops the messages of the calls above, so the comparison further down can check the whole
    // list and not just look for a part.
    textsNow();

    for (auto* name : { "setTimestretchRatio", "setTimestretchOptions", "setReleaseStartOptions" })
        callApiMethod (s, name, { 1 });

    callApiMethod (s, "getReleaseStartOptions");
    // Four messages for four calls: three setters from the loop and one getter. The same text
    // comes from all of them, so the count is what shows that none stayed silent.
    EXPECT_EQ (textsNow(), juce::StringArray ({ "Invalid sampler call", "Invalid sampler call", "Invalid sampler call", "Invalid sampler call" }));

    // The remaining methods take their unbound paths without a crash.
    for (const auto& m : Sampler::getMethodList())
    {
        // Fills the argument list with as many ones as the table asks for and calls the method
        // through its slot. Results are not compared; reaching the end of the loop is the check. A
        // new method in the table is covered without a change here.
        std::vector<juce::var> args ((size_t) m.numArgs, juce::var (1));
        int index = -1, numArgs = -1;
        s.getIndexAndNumArgsForFunction (m.name, index, numArgs);
        s.callFunction (index, args.data(), numArgs);
    }
}

TEST (SamplerObjectShape, AnObjectWithoutSamplerAnswersItsNeutralResults)
{
    Sampler::Ptr s (new Sampler (nullptr, nullptr));
    expectUnboundAnswers (*s);
}

} // namespace

using SamplerObject = SamplerObjectFixture;

TEST_F (SamplerObject, AnObjectWhoseSamplerWasDeletedTakesTheUnboundPaths)
{
    // The object gets a selection of three sounds first, so that state is left over when the
    // sampler goes away. The count must then turn to -1 and not stay at 3.
    call ("selectSounds", { "" });
    ASSERT_EQ ((int) call ("getNumSelectedSounds"), 3);

    // The object outlives the sampler here. Its getSampler() must give null from this point on,
    // since the methods take their unbound paths by that answer and not by how the object was
    // made.
    sampler.reset();
    EXPECT_EQ (object->getSampler(), nullptr);
    expectUnboundAnswers (*object);
}

TEST (SamplerObjectScript, AScriptUnderASineGeneratorGetsAnUnboundSampler)
{
    ScriptProcessorFixture f;
    // The constants are read in the same script as the methods, because they have to resolve to
    // their numbers even where the object has no sampler.
    f.setCallback (JavascriptMidiProcessor::onInit,
                   "var n = Sampler.getNumSelectedSounds(); var g = Sampler.getActiveRRGroup(); var a = Sampler.getNumAttributes();"
                   "var f = Sampler.FileName; var r = Sampler.Root; var q = Sampler.NumQuarters;");
    ASSERT_TRUE (f.compile().r.wasOk());
    EXPECT_EQ (f.global ("n"), -1);
    EXPECT_EQ (f.global ("g"), 0);
    EXPECT_EQ (f.global ("a"), 0);
    EXPECT_EQ (f.global ("f"), 1);
    EXPECT_EQ (f.global ("r"), 2);
    EXPECT_EQ (f.global ("q"), 24);
}

//==============================================================================
TEST_F (SamplerObject, SampleMapReferencesAreCheckedBeforeTheyAreHandedOver)
{
    const ScopedMisuseTexts texts;

    // The empty reference gives two messages. The second has two spaces after "Samplemap" because
    // the empty text is inserted between them. The loaded map with its three sounds stays.
    call ("loadSampleMap", { "" });
    EXPECT_EQ (textsNow(), juce::StringArray ({ "Trying to load a empty sample map...", "Samplemap  is not valid" }));
    EXPECT_EQ (sampler->getNumSounds(), 3);

    const struct
    {
        juce::String reference;
        // Whether the reference passes the check, that is, whether the "is not valid" message
        // stays away. It does not say that a map is loaded: the project reference passes without
        // such a file having been made.
        bool accepted;
    } cases[] = {
        { folder.getFullPathName(), false },                                  // a folder
        { folder.getChildFile ("missing.xml").getFullPathName(), false },     // a missing file
        { "{PROJECT_FOLDER}NotThere", true },                                 // a project reference: no file check
    };

    for (const auto& c : cases)
    {
        call ("loadSampleMap", { c.reference });
        const auto t = textsNow();
        // Looks for the one refusal text and lets other messages through, so an accepted reference
        // may still report something else. The reference's mode is printed on failure, as the
        // outcome depends on how the text is classified.
        EXPECT_EQ (t.contains ("Samplemap " + c.reference + " is not valid"), ! c.accepted)
            << c.reference << " mode " << (int) PoolReference (&mc, c.reference, FileHandlerBase::SampleMaps).getMode() << " " << t.joinIntoString ("|");
    }

    // A map file given by its absolute path loads.
    auto other = mapOf ({ sampleTree (path ("a.wav"), 0, 127) });
    other.setProperty ("ID", "Other", nullptr);
    const auto file = folder.getChildFile ("Other.xml");
    file.replaceWithText (other.createXml()->toString());

    call ("loadSampleMap", { file.getFullPathName() });
    // No message and one sound in place of three. The count can be read right after the call
    // because the job has already run on this thread.
    EXPECT_TRUE (textsNow().isEmpty());
    EXPECT_EQ (sampler->getNumSounds(), 1);
}

TEST_F (SamplerObject, TheSampleMapListIsSortedAndTheSameWithoutSampler)
{
    auto& pool = mc.getSampleManager().getProjectHandler().getPoolCollection()->getSampleMapPool();

    // The names mix upper and lower case on purpose. With case counted the order is B, a, c, as
    // capitals come before small letters; with case ignored it would be a, B, c. The files are
    // kept in the pool so the list can find them.
    for (auto* name : { "a", "B", "c" })
    {
        const auto file = folder.getChildFile (juce::String (name) + ".xml");
        file.replaceWithText (mapOf ({}).createXml()->toString());
        ASSERT_TRUE (pool.loadFromReference (sampleMapFileReference (file), PoolBase::FindOrLoadKeep)) << name;
    }

    const auto list = call ("getSampleMapList");
    ASSERT_TRUE (list.isArray());
    juce::StringArray texts;

    for (const auto& v : *list.getArray())
        texts.add (v.toString());

    // The false asks JUCE for a sort that heeds case. Sorting a copy and comparing it checks the
    // order of the full list, including entries this test did not add.
    auto sorted = texts;
    sorted.sort (false);
    EXPECT_EQ (texts, sorted);
    // At least three and not exactly three, since the pool may hold other maps than those loaded
    // above. It also makes sure the two lookups below have a list to search.
    ASSERT_GE (texts.size(), 3);
    EXPECT_LT (texts.indexOf (folder.getChildFile ("B.xml").getFullPathName()), texts.indexOf (folder.getChildFile ("a.xml").getFullPathName()))
        << texts.joinIntoString (", ");

    // An unbound object asks its script's controller.
    std::unique_ptr<JavascriptMidiProcessor> owner (new JavascriptMidiProcessor (&mc, "Owner"));
    // The owner is declared before the object that refers to it, so it is destroyed after it. The
    // sampler argument is null, which leaves the script processor as the one way to the pool.
    Sampler::Ptr unbound (new Sampler (owner.get(), nullptr));
    EXPECT_EQ (callApiMethod (*unbound, "getSampleMapList"), list);
}

TEST_F (SamplerObject, JsonListsBecomeSampleMapsWithTheirRangesFilledIn)
{
    // The first entry gives just a file name, so its ranges must come from the defaults. The
    // second gives Root and HiKey, which must not be overwritten by the defaults 64 and 127.
    const auto tree = Sampler::createSampleMapFromJSON (arrayOf ({ objectOf ({ { "FileName", "x.wav" } }),
                                                                   objectOf ({ { "FileName", "y.wav" }, { "Root", 48 }, { "HiKey", 70 } }) }));
    ASSERT_TRUE (tree.hasType ("samplemap"));
    EXPECT_EQ (tree["ID"].toString(), "CustomJSON");
    EXPECT_EQ ((int) tree["SaveMode"], 0);
    EXPECT_EQ ((int) tree["RRGroupAmount"], 1);
    EXPECT_EQ (tree["MicPositions"].toString(), ";");
    ASSERT_EQ (tree.getNumChildren(), 2);

    const auto first = tree.getChild (0);
    EXPECT_EQ (first.getType().toString(), "sample");
    EXPECT_EQ (first["FileName"].toString(), "x.wav");

    for (const auto& [key, value] : std::vector<std::pair<const char*, int>> { { "LoVel", 0 }, { "HiVel", 127 }, { "LoKey", 0 },
                                                                                { "HiKey", 127 }, { "Root", 64 }, { "RRGroup", 1 } })
        EXPECT_EQ ((int) first[key], value) << key;

    EXPECT_EQ ((int) tree.getChild (1)["Root"], 48);
    EXPECT_EQ ((int) tree.getChild (1)["HiKey"], 70);

    // A number loads nothing; a list loads into the sampler.
    call ("loadSampleMapFromJSON", { 5 });
    // The 5 is no list, so the call is dropped before the old map is touched: both its sounds and
    // its id are still there.
    EXPECT_EQ (sampler->getNumSounds(), 3);
    EXPECT_EQ (getCurrentId(), "Test");

    call ("loadSampleMapFromJSON", { arrayOf ({ objectOf ({ { "FileName", path ("a.wav") } }) }) });
    EXPECT_EQ (sampler->getNumSounds(), 1);
    // A loaded list takes a fixed id in place of the previous map's "Test", so the id tells the
    // two states apart.
    EXPECT_EQ (getCurrentId(), "CustomJSON");
}

TEST_F (SamplerObject, Base64TextsCarryTheMapAndDamagedOnesChangeNothing)
{
    const auto text = call ("getSampleMapAsBase64").toString();
    ASSERT_TRUE (text.isNotEmpty());

    // The byte count, ".", then JUCE's alphabet over one zstd frame.
    const auto count = text.upToFirstOccurrenceOf (".", false, false);
    EXPECT_TRUE (count.containsOnly ("0123456789"));
    juce::MemoryBlock bytes;
    // This is the encoding of JUCE's MemoryBlock, with the size in front, and not the standard
    // Base64 form. A common Base64 decoder would not read the text.
    ASSERT_TRUE (bytes.fromBase64Encoding (text));
    EXPECT_EQ ((int) bytes.getSize(), count.getIntValue());
    EXPECT_EQ ((unsigned char) bytes[0], 0x28); // the zstd frame's magic number
    EXPECT_EQ ((unsigned char) bytes[1], 0xb5);

    // The second sampler has its own controller and starts without this map. What it holds after
    // the call, including the id and the two mic positions, must therefore have come from the
    // text.
    SecondSampler second;
    Sampler::Ptr other (new Sampler (nullptr, second.sampler.get()));
    callApiMethod (*other, "loadSampleMapFromBase64", { text });
    EXPECT_EQ (second.sampler->getNumSounds(), 3);
    EXPECT_EQ (second.sampler->getSampleMap()->getId().toString(), "Test");
    EXPECT_EQ (second.sampler->getNumMicPositions(), 2);

    // Three kinds of damage: a text cut in half, whose count promises more bytes than follow, a
    // text without a count, and an empty one. They run after a good load, so "nothing changed"
    // shows as three sounds and the id "Test".
    for (const auto& damaged : { text.substring (0, text.length() / 2), juce::String ("abc"), juce::String() })
    {
        callApiMethod (*other, "loadSampleMapFromBase64", { damaged });
        EXPECT_EQ (second.sampler->getNumSounds(), 3) << damaged;
        EXPECT_EQ (second.sampler->getSampleMap()->getId().toString(), "Test") << damaged;
    }

    // A good text of a tree that is no sample map loads nothing either.
    callApiMethod (*other, "loadSampleMapFromBase64", { Sampler::sampleMapToBase64 (juce::ValueTree ("Processor")) });
    // This text decodes without error, so the refusal has to come from a check of the tree's type
    // and not from the decoder.
    EXPECT_EQ (second.sampler->getNumSounds(), 3);
}

TEST_F (SamplerObject, AudioWaveformContentBecomesAOneSampleMap)
{
    // An object without "data" still gives a valid text. It holds a sample map without children,
    // not an empty text, so the reader needs no special case.
    const auto empty = Sampler::sampleMapFromBase64 (call ("getAudioWaveformContentAsBase64", { objectOf ({}) }).toString());
    ASSERT_TRUE (empty.hasType ("samplemap"));
    EXPECT_EQ (empty.getNumChildren(), 0);

    // A relative path is treated like a missing one. The trees are compared as a whole, so no
    // half-filled sample may be left in the map.
    const auto relative = Sampler::sampleMapFromBase64 (call ("getAudioWaveformContentAsBase64", { objectOf ({ { "data", "a.wav" } }) }).toString());
    EXPECT_TRUE (relative.isEquivalentTo (empty));

    // The properties read from the file itself, kept as the reference for the call without a range
    // below.
    const auto own = call ("parseSampleFile", { path ("long.wav") });
    ASSERT_TRUE (own.isObject());
    EXPECT_EQ (own["FileName"].toString(), path ("long.wav"));

    // Start and end both 0 stand for "no range": the sample keeps the SampleStart that its file
    // gives. Had the zeros been taken as a range, it would be an empty one.
    const auto kept = Sampler::sampleMapFromBase64 (
        call ("getAudioWaveformContentAsBase64", { objectOf ({ { "data", path ("long.wav") }, { "rangeStart", 0 }, { "rangeEnd", 0 } }) }).toString());
    ASSERT_EQ (kept.getNumChildren(), 1);
    EXPECT_EQ (kept.getChild (0)["SampleStart"], own["SampleStart"]);

    // A real range replaces the file's own limits: 100 and 900 appear unchanged as SampleStart and
    // SampleEnd.
    const auto ranged = Sampler::sampleMapFromBase64 (
        call ("getAudioWaveformContentAsBase64", { objectOf ({ { "data", path ("long.wav") }, { "rangeStart", 100 }, { "rangeEnd", 900 } }) }).toString());
    ASSERT_EQ (ranged.getNumChildren(), 1);
    EXPECT_EQ ((int) ranged.getChild (0)["SampleStart"], 100);
    EXPECT_EQ ((int) ranged.getChild (0)["SampleEnd"], 900);

    const ScopedMisuseTexts texts;
    EXPECT_TRUE (call ("parseSampleFile", { "rel.wav" }).isVoid());
    EXPECT_TRUE (texts.texts().contains ("not a valid file input"));
}

TEST_F (SamplerObject, SfzFilesAreImportedAsCustomMaps)
{
    // Errors come back as a text result. A relative path and a missing file share the same general
    // text, so a script can't tell them apart by it.
    EXPECT_EQ (call ("loadSfzFile", { "rel.sfz" }).toString(), "Unknown error");
    EXPECT_EQ (call ("loadSfzFile", { path ("missing.sfz") }).toString(), "Unknown error");

    const auto none = folder.getChildFile ("none.sfz");
    // The file exists and can be read but has no region. That gives a text of its own, and the
    // loaded map is kept.
    none.replaceWithText ("<control> default_path=./\n");
    EXPECT_EQ (call ("loadSfzFile", { none.getFullPathName() }).toString(), "No sample content");
    EXPECT_EQ (sampler->getNumSounds(), 3);

    const auto good = folder.getChildFile ("good.sfz");
    // The two regions split the keys at 60 and 61, and both use cutoff. The opcode thus appears on
    // two lines, which the check for a single console message relies on.
    good.replaceWithText ("<region> sample=a.wav lokey=0 hikey=60 cutoff=500\n<region> sample=b.wav lokey=61 hikey=127 cutoff=300\n");
    // Success is a void result, not an empty text. A script tells failure by getting a text back.
    EXPECT_TRUE (call ("loadSfzFile", { good.getFullPathName() }).isVoid());
    EXPECT_EQ (getCurrentId(), "CustomSFZ");
    EXPECT_EQ (sampler->getNumSounds(), 2);

    // The opcodes the import left out reach the console, each once.
    const auto console = [&] { return mc.getConsoleHandler().getConsoleData().getAllContent(); };
    // The console gets its lines later than the call returns, so the test has to wait. It asserts
    // because the next check would also hold for an empty console, where both searches give -1.
    ASSERT_TRUE (pumpUntil ([&] { return console().contains ("good.sfz line 1: cutoff is not supported"); }, 10000))
        << "the import's console line: " << console();
    // First and last position are the same just when the text occurs once. The second region's
    // cutoff must not add another line.
    EXPECT_EQ (console().indexOf ("cutoff is not supported"), console().lastIndexOf ("cutoff is not supported")) << console();
}

TEST_F (SamplerObject, ClearingAnsweredBeforeTheMapIsEmptyAndTheInertMethods)
{
    // The map is emptied first so that the calls below have a clear zero to keep: a sound brought
    // in by importSamples would show in the last count.
    EXPECT_TRUE ((bool) call ("clearSampleMap"));
    EXPECT_EQ (sampler->getNumSounds(), 0);

    EXPECT_TRUE (call ("importSamples", { arrayOf ({ path ("a.wav") }), true }).isVoid());
    EXPECT_TRUE (call ("createListFromGUISelection").isVoid());
    EXPECT_FALSE ((bool) call ("saveCurrentSampleMap", { "Test" }));
    EXPECT_EQ (sampler->getNumSounds(), 0);
}

//==============================================================================
TEST_F (SamplerObject, PatternsSelectAddRemoveAndIntersect)
{
    // The cases run in this order on one selection. "wood" replaces the three sounds by one,
    // "add:bell" makes it two, "sub:metal" takes bell_metal out again, and "drum&metal" starts
    // anew and needs both parts to match. The lone bracket leaves nothing. Moving a case changes
    // what the add and sub cases expect.
    const struct
    {
        const char* pattern;
        juce::StringArray expected;
    } cases[] = {
        { "", { "drum_wood_close", "drum_metal_close", "bell_metal_close" } },
        { "wood", { "drum_wood_close" } },
        { "add:bell", { "drum_wood_close", "bell_metal_close" } },
        { "sub:metal", { "drum_wood_close" } },
        { "drum&metal", { "drum_metal_close" } },
        { "(", {} },
    };

    for (const auto& c : cases)
    {
        call ("selectSounds", { c.pattern });
        // The names end in "_close" because a sound with several mic files answers with its first
        // file.
        EXPECT_EQ (selectedNames(), c.expected) << c.pattern;
        EXPECT_EQ ((int) call ("getNumSelectedSounds"), c.expected.size()) << c.pattern;
    }

    // createSelection leaves the object's selection alone.
    EXPECT_EQ (fileNamesOf (call ("createSelection", { "metal" })), juce::StringArray ({ "drum_metal_close", "bell_metal_close" }));
    // The last case left the selection empty, so a 0 here shows that the two sounds found by
    // createSelection did not end up in it.
    EXPECT_EQ ((int) call ("getNumSelectedSounds"), 0);
}

TEST_F (SamplerObject, PropertiesByIndexAndBadIndexes)
{
    const ScopedMisuseTexts texts;
    call ("selectSounds", { "" });

    // The getter takes the property first and the sound second, while setSoundProperty takes the
    // sound first. Sound 1 covers the keys 40 to 79, hence 40.
    EXPECT_EQ ((int) call ("getSoundProperty", { SampleIds::getAllIds().indexOf (SampleIds::LoKey), 1 }), 40);
    EXPECT_TRUE (call ("getSoundProperty", { 2, 99 }).isVoid());
    EXPECT_TRUE (texts.texts().contains ("no sound with index 99"));
    // A bad property index gives void like a bad sound index, here with a sound index that exists.
    EXPECT_TRUE (call ("getSoundProperty", { 99, 0 }).isVoid());

    // Root at once: the sound is re-mapped.
    call ("setSoundProperty", { 0, 2, 48 });
    EXPECT_EQ ((int) sampler->getSamplerSound (0)->getSampleProperty (SampleIds::Root), 48);

    // Volume for the selection, taken now: a later selection does not change
    // what the job writes.
    call ("setSoundPropertyForSelection", { 8, -6 });

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ ((int) sampler->getSamplerSound (i)->getSampleProperty (SampleIds::Volume), -6) << i;

    // Goes by the sampler's sounds and not by the selection. In this test both hold the same
    // three, so the result does not tell the two calls apart.
    call ("setSoundPropertyForAllSamples", { 9, 20 });

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ ((int) sampler->getSamplerSound (i)->getSampleProperty (SampleIds::Pan), 20) << i;

    // Indexes outside the list change nothing, and the map still writes as
    // XML.
    for (auto index : { 99, -1 })
    {
        call ("setSoundProperty", { 0, index, 1 });
        call ("setSoundPropertyForSelection", { index, 1 });
        call ("setSoundPropertyForAllSamples", { index, 1 });
    }

    // Writing the map out is part of the check because a property stored under an invalid name
    // would not show in the values read above but would spoil the XML.
    const auto xml = sampler->getSampleMap()->getValueTree().createXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->toString().isNotEmpty());

    // Looks for such a name directly, in the properties of the map's samples. A null identifier is
    // what a lookup outside an id list can give, and the indexes 99 and -1 would lead there.
    for (auto child : sampler->getSampleMap()->getValueTree())
        for (int i = 0; i < child.getNumProperties(); ++i)
            EXPECT_TRUE (child.getPropertyName (i).isValid());
}

TEST_F (SamplerObject, SelectionsByIndexAndByFilter)
{
    // -1 stands for the whole sampler and gives the three sounds.
    EXPECT_EQ (fileNamesOf (call ("createSelectionFromIndexes", { -1 })).size(), 3);
    // Repeated indexes are kept as repeated entries. purgeSampleSelection is the place where
    // repeats are reported.
    EXPECT_EQ (fileNamesOf (call ("createSelectionFromIndexes", { arrayOf ({ 0, 0 }) })), juce::StringArray ({ "drum_wood_close", "drum_wood_close" }));
    // A text is not read as a number here, not even "3". The result is still an array, so its
    // length can be taken.
    EXPECT_EQ (call ("createSelectionFromIndexes", { "3" }).getArray()->size(), 0);
    // An index past the end gives an entry without a sound, shown as "-", and not a shorter list.
    // A script must be ready for such an entry.
    EXPECT_EQ (fileNamesOf (call ("createSelectionFromIndexes", { 7 })), juce::StringArray ({ "-" }));
}

TEST_F (SamplerObject, AScriptInsideTheSamplerIsBoundFiltersAndFindsSamplers)
{
    auto* script = new JavascriptMidiProcessor (&mc, "Script");
    // The script gets the sampler as its owner before it is compiled. The results below show that
    // its Sampler object is then bound to it.
    script->setOwnerSynth (sampler.get());
    sampler->getMidiProcessorChain()->getHandler()->add (script, nullptr);
    // The lowest keys are 0, 40 and 80, so the filter keeps two sounds and the first of them
    // starts at 40. Synth.getSampler is asked before selectSounds: a sampler that was found
    // answers 0 with nothing selected, one that was not found answers -1.
    script->getCallbackDocument (JavascriptMidiProcessor::onInit)
        ->setTextNow ("const var high = Sampler.createSelectionWithFilter (function() { return this.get (Sampler.LoKey) >= 40; });\n"
                      "var numHigh = high.length;\n"
                      "var firstHigh = high[0].get (Sampler.LoKey);\n"
                      "var viaSynth = Synth.getSampler (\"Sampler\").getNumSelectedSounds();\n"
                      "var missing = Synth.getSampler (\"Nothing\").getNumSelectedSounds();\n"
                      "Sampler.selectSounds (\"\");\n"
                      "var n = Sampler.getNumSelectedSounds();\n");

    std::optional<JavascriptProcessor::SnippetResult> result;
    // The result comes through a callback, possibly after this call has returned. The optional
    // stays empty until then, which keeps "not finished" apart from "failed".
    script->compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { result.emplace (r); });
    ASSERT_TRUE (pumpUntil ([&] { return result.has_value(); })) << "the compilation";
    ASSERT_TRUE (result->r.wasOk()) << result->r.getErrorMessage();

    const auto global = [&] (const char* name)
    {
        // The engine belongs to the script threads, so its globals are read under the thread
        // pool's lock.
        const juce::ScopedLock sl (mc.getJavascriptThreadPool().getLock());
        return (int) script->getEngine()->getRootObject()->getProperty (name);
    };

    EXPECT_EQ (global ("numHigh"), 2);
    EXPECT_EQ (global ("firstHigh"), 40);
    EXPECT_EQ (global ("viaSynth"), 0);
    EXPECT_EQ (global ("missing"), -1);
    EXPECT_EQ (global ("n"), 3);
}

TEST_F (SamplerObject, PurgingAListUnpurgesEverySoundThatIsNotInIt)
{
    const ScopedMisuseTexts texts;
    const auto first = call ("createSelectionFromIndexes", { arrayOf ({ 0 }) });

    // The list describes the full state and not a change: sounds in it are purged and the loaded
    // sounds outside it are brought back.
    call ("purgeSampleSelection", { first });
    EXPECT_TRUE (sampler->getSamplerSound (0)->isPurged());
    EXPECT_FALSE (sampler->getSamplerSound (1)->isPurged());

    // A list with a plain number in it is reported as an error, while the empty list below is
    // valid.
    call ("purgeSampleSelection", { arrayOf ({ 5 }) });
    EXPECT_TRUE (texts.texts().contains ("the array must contain only Sound objects"));

    // No sound is in the list, so sound 0, purged above, has to come back as well.
    call ("purgeSampleSelection", { arrayOf ({}) });

    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (sampler->getSamplerSound (i)->isPurged()) << i;
}

TEST_F (SamplerObject, PurgingASelectionNamesEachRepeatAndEachSoundNotLoaded)
{
    const ScopedMisuseTexts texts;
    const auto two = call ("createSelectionFromIndexes", { arrayOf ({ 0, 1 }) });
    ASSERT_EQ (two.size(), 2);

    // Counts messages by a part of their text, so the check does not depend on how a message names
    // the sound.
    const auto countOf = [] (const juce::String& part)
    {
        int n = 0;

        for (const auto& t : ScopedMisuseTexts::texts())
            n += t.contains (part) ? 1 : 0;

        return n;
    };

    // The first sound three times: two repeats, each named once.
    call ("purgeSampleSelection", { arrayOf ({ two[0], two[0], two[1], two[0] }) });
    // The list reads 0, 0, 1, 0, so its second and fourth entries are the repeats. They are
    // reported, but the purge is still carried out for both sounds.
    EXPECT_EQ (countOf ("exists more than once in the selection"), 2);
    EXPECT_EQ (countOf ("is not loaded into the Sampler"), 0);
    EXPECT_TRUE (sampler->getSamplerSound (0)->isPurged());
    EXPECT_TRUE (sampler->getSamplerSound (1)->isPurged());
    EXPECT_FALSE (sampler->getSamplerSound (2)->isPurged());

    // After a reload the old sounds are named as not loaded, and every
    // loaded sound plays again.
    call ("loadSampleMapFromJSON", { arrayOf ({ objectOf ({ { "FileName", path ("a.wav") } }) }) });
    ASSERT_EQ (sampler->getNumSounds(), 1);
    // The messages from the first purge must go, or they would be counted again below.
    ScopedMisuseTexts::texts().clear();
    call ("purgeSampleSelection", { two });
    // Both old sounds are named, and neither stands for the new one. The loaded sound is thus
    // outside the list and must not be purged, though the old sound at the same index was.
    EXPECT_EQ (countOf ("is not loaded into the Sampler"), 2);
    EXPECT_FALSE (sampler->getSamplerSound (0)->isPurged());
}

TEST_F (SamplerObject, TheSelectionOutlivesAMapReload)
{
    // The selection holds the sounds themselves and not their indexes. After the reload it still
    // has three entries while the sampler has one sound.
    call ("selectSounds", { "" });
    call ("loadSampleMapFromJSON", { arrayOf ({ objectOf ({ { "FileName", path ("a.wav") } }) }) });
    ASSERT_EQ (sampler->getNumSounds(), 1);

    EXPECT_EQ (juce::File (call ("getSoundProperty", { 1, 0 }).toString()).getFileName(), "drum_wood_close.wav");
    EXPECT_EQ ((int) call ("getNumSelectedSounds"), 3);

    // Writing the old sounds leaves the loaded map alone.
    const auto stale = call ("createListFromScriptSelection");
    // Three writes, each to a sound that has left the sampler: Root 48, HiKey 10 and LoKey 5. The
    // new map's sound keeps its defaults 64, 127 and 0. Note 100 being mapped proves the HiKey, as
    // a leaked 10 would leave that note without a sound.
    call ("setSoundProperty", { 0, (int) SampleIds::getAllIds().indexOf (SampleIds::Root), 48 });
    call ("setSoundProperty", { 1, (int) SampleIds::getAllIds().indexOf (SampleIds::HiKey), 10 });
    call ("setSoundPropertyForSelection", { (int) SampleIds::getAllIds().indexOf (SampleIds::LoKey), 5 });
    call ("purgeSampleSelection", { stale });
    ASSERT_EQ (sampler->getNumSounds(), 1);
    EXPECT_EQ ((int) sampler->getSamplerSound (0)->getSampleProperty (SampleIds::Root), 64);
    EXPECT_EQ ((int) sampler->getSamplerSound (0)->getSampleProperty (SampleIds::LoKey), 0);
    EXPECT_TRUE ((bool) call ("isNoteNumberMapped", { 100 }));

    // Selecting again drops the old sounds and takes the one that is loaded now.
    call ("selectSounds", { "" });
    EXPECT_EQ ((int) call ("getNumSelectedSounds"), 1);
}

//==============================================================================
TEST_F (SamplerObject, GroupSelectionRefusalsAndMasks)
{
    const ScopedMisuseTexts texts;
    const juce::String roundRobinOn = "Round Robin is not disabled. Call 'Synth.enableRoundRobin(false)' before calling this method.";

    // Round robin is still on here, so the choice of a group is refused and the group stays at 1.
    // The calls below need it switched off first.
    call ("setActiveGroup", { 2 });
    EXPECT_EQ (textsNow(), juce::StringArray ({ roundRobinOn }));
    EXPECT_EQ ((int) call ("getActiveRRGroup"), 1);

    call ("enableRoundRobin", { false });

    const struct
    {
        int group;
        // The group that is active after the call. For the refused case it is the group of the
        // case before, so the order of the cases matters.
        int current;
        bool refused;
    } singles[] = { { 2, 2, false }, { 0, 0, false }, { -3, 0, false }, { 3, 3, false }, { 4, 3, true } };

    // There are three groups. 0 and negative numbers are accepted and both read back as 0. 4 is
    // refused and leaves the 3 from the case before.
    for (const auto& c : singles)
    {
        call ("setActiveGroup", { c.group });
        EXPECT_EQ ((int) call ("getActiveRRGroup"), c.current) << c.group;
        EXPECT_EQ (textsNow().contains (juce::String (c.group) + " is not a valid group index."), c.refused) << c.group;
    }

    // From a control callback (the message thread) no event gets a group.
    call ("setActiveGroupForEventId", { 5, 2 });
    EXPECT_EQ (textsNow(), juce::StringArray ({ "This method is only available in the onNoteOnCallback" }));
    // The event id -1 asks for no particular event and gives the group that is active now.
    EXPECT_EQ ((int) call ("getActiveRRGroupForEventId", { -1 }), (int) call ("getActiveRRGroup"));

    call ("setMultiGroupIndex", { arrayOf ({ 1, 99 }), true });
    EXPECT_EQ (textsNow(), juce::StringArray ({ "99 is not a valid group index." }));
    // The bad entry 99 is reported without losing the good one: entry 1 still sets bit 1 of the
    // mask.
    EXPECT_NE (sampler->getGroupState().mask & ((std::uint64_t) 1 << 1), 0u);

    ScriptingObjects::MidiList::Ptr list (new ScriptingObjects::MidiList (nullptr));
    // The slots are set to -1 first so that just the three set below count as active.
    list->fill (-1);
    list->setValue (0, 1);
    list->setValue (63, 1);
    list->setValue (100, 1);
    call ("setMultiGroupIndex", { juce::var (list.get()), true });
    // The mask has 64 bits, so slots 0 and 63 are its two ends and slot 100 has no bit. It still
    // counts as active, which makes the count 3 with two bits set. Bit 1 from the call before is
    // gone: a new list replaces the old one.
    EXPECT_EQ (sampler->getGroupState().mask, ((std::uint64_t) 1 << 0) | ((std::uint64_t) 1 << 63));
    EXPECT_EQ ((int) sampler->getGroupState().activeCount, 3);

    call ("setActiveGroup", { 1 });
    // The group -1 means the active one, so this silences group 1, chosen just before.
    call ("setRRGroupVolume", { -1, -100 });
    call ("setRRGroupVolume", { 2, 0 });
    call ("setActiveGroup", { 1 });
    // Compared for exact equality: -100 must come out as true silence and not as the tiny gain of
    // 0.00001 that the decibel formula gives.
    EXPECT_EQ (sampler->getGroupGain(), 0.0f);
    call ("setActiveGroup", { 2 });
    EXPECT_FLOAT_EQ (sampler->getGroupGain(), 1.0f);

    // The map from keys to groups is built on request and has to be refreshed before it is asked,
    // here and again after the reload below.
    call ("refreshRRMap");
    // Velocity 128 is outside the MIDI range of 0 to 127 and gives -1. That differs from the 0
    // given further down for a valid key without a sound.
    EXPECT_EQ ((int) call ("getRRGroupsForMessage", { 60, 128 }), -1);
    // Key 45 lies within sound 1's keys 40 to 79, and that sound is in group 2.
    EXPECT_EQ ((int) call ("getRRGroupsForMessage", { 45, 100 }), 2);
    EXPECT_TRUE ((bool) call ("isNoteNumberMapped", { 45 }));

    call ("loadSampleMapFromJSON", { arrayOf ({ objectOf ({ { "FileName", path ("a.wav") }, { "LoKey", 60 }, { "HiKey", 70 } }) }) });
    call ("refreshRRMap");
    // The new map covers the keys 60 to 70, so key 10 has no sound. The 2 from the old map would
    // show up for key 45, not here.
    EXPECT_EQ ((int) call ("getRRGroupsForMessage", { 10, 100 }), 0);
    EXPECT_FALSE ((bool) call ("isNoteNumberMapped", { 10 }));
}

TEST_F (SamplerObject, MicPositionsAndAttributes)
{
    const ScopedMisuseTexts texts;

    EXPECT_EQ ((int) call ("getNumMicPositions"), 2);
    EXPECT_EQ (call ("getMicPositionName", { 1 }).toString(), "Far");
    // An index past the end falls back to the first name and not to an empty text, so the result
    // does not tell whether a position exists.
    EXPECT_EQ (call ("getMicPositionName", { 99 }).toString(), "Close");

    // Names must match in full and by case: "far" is refused though "Far" exists. The empty name
    // has a message of its own.
    const struct
    {
        const char* name;
        const char* message;
    } refusals[] = { { "", "Mic position name must not be empty." },
                     { "Middle", "Channel not found. Use getMicPositionName()" },
                     { "far", "Channel not found. Use getMicPositionName()" } };

    for (const auto& r : refusals)
    {
        call ("purgeMicPosition", { r.name, true });
        EXPECT_EQ (textsNow(), juce::StringArray ({ r.message })) << r.name;
    }

    EXPECT_FALSE ((bool) call ("isMicPositionPurged", { 1 }));
    call ("purgeMicPosition", { "Far", true });
    EXPECT_TRUE ((bool) call ("isMicPositionPurged", { 1 }));
    EXPECT_FALSE ((bool) call ("isMicPositionPurged", { 0 }));
    // An index without a mic position counts as not purged.
    EXPECT_FALSE ((bool) call ("isMicPositionPurged", { 7 }));
    // The purged flag flips at once, but the memory is given back later. The test waits first for
    // the pending update and then for the empty preload buffer, as the end of the one need not
    // mean the end of the other.
    ASSERT_TRUE (pumpUntil ([&] { return ! sampler->getAsyncPurger().isUpdatePending(); }));
    ASSERT_TRUE (pumpUntil ([&] { return sampler->getSamplerSound (0)->getMicSample (1)->getPreloadBuffer().getNumSamples() == 0; }));
    // The other mic position of the same sound keeps its preloaded audio.
    EXPECT_GT (sampler->getSamplerSound (0)->getMicSample (0)->getPreloadBuffer().getNumSamples(), 0);

    // A single-mic sampler refuses mic purges.
    call ("loadSampleMapFromJSON", { arrayOf ({ objectOf ({ { "FileName", path ("a.wav") } }) }) });
    ASSERT_EQ (sampler->getNumMicPositions(), 1);
    // Drops whatever the reload may have reported, so the comparison below sees the one refusal.
    textsNow();
    call ("purgeMicPosition", { "Close", true });
    // "Close" is refused because of the single mic position, before the name matters.
    EXPECT_EQ (textsNow(), juce::StringArray ({ "purgeMicPosition() only works with multi mic Samplers." }));

    // Attributes: the module's own table.
    EXPECT_EQ ((int) call ("getNumAttributes"), sampler->getNumAttributes());
    EXPECT_EQ (call ("getAttributeId", { (int) ModulatorSampler::VoiceAmount }).toString(), "VoiceAmount");
    EXPECT_EQ ((int) call ("getAttributeIndex", { "VoiceAmount" }), (int) ModulatorSampler::VoiceAmount);
    call ("setAttribute", { (int) ModulatorSampler::PitchTracking, 0 });
    EXPECT_EQ ((double) call ("getAttribute", { (int) ModulatorSampler::PitchTracking }), 0.0);
}

//==============================================================================
TEST_F (SamplerObject, TimestretchRatioAndOptions)
{
    call ("setTimestretchOptions", { objectOf ({ { "Mode", "VoiceStart" } }) });

    // The ratio is held within 0.0625 and 2.0: 4.0 becomes 2.0, 0.01 becomes 0.0625, and 1.5
    // passes unchanged.
    for (const auto& [ratio, stored] : std::vector<std::pair<double, double>> { { 4.0, 2.0 }, { 0.01, 0.0625 }, { 1.5, 1.5 } })
    {
        call ("setTimestretchRatio", { ratio });
        EXPECT_DOUBLE_EQ (sampler->getTimestretchRatio(), stored) << ratio;
    }

    call ("setTimestretchOptions", { objectOf ({ { "Tonality", 5 } }) });
    // Tonality stops at 1.0, so the 5 is limited and not refused.
    EXPECT_DOUBLE_EQ ((double) call ("getTimestretchOptions")["Tonality"], 1.0);

    // An unknown mode falls back to "Disabled" and does not keep the previous one. NaN compares
    // false with both limits, so a range limit alone would let it through; it has to read back as
    // 0.
    call ("setTimestretchOptions", { objectOf ({ { "Mode", "Sideways" }, { "Tonality", std::numeric_limits<double>::quiet_NaN() } }) });
    const auto o = call ("getTimestretchOptions");
    EXPECT_EQ (o["Mode"].toString(), "Disabled");
    EXPECT_DOUBLE_EQ ((double) o["Tonality"], 0.0);
    EXPECT_FALSE ((bool) o["SkipLatency"]);
    EXPECT_DOUBLE_EQ ((double) o["NumQuarters"], 0.0);
    EXPECT_EQ (o["PreferredEngine"].toString(), "");

    call ("setTimestretchOptions", { objectOf ({ { "Mode", "TempoSynced" } }) });
    EXPECT_TRUE (sampler->isTempoSynced());
    call ("setTimestretchOptions", { objectOf ({ { "Mode", "Disabled" } }) });
    EXPECT_FALSE (sampler->isTempoSynced());

    // The options travel with the sampler's tree.
    call ("setTimestretchOptions", { objectOf ({ { "Mode", "VoiceStart" }, { "Tonality", 0.5 } }) });
    const auto tree = sampler->exportAsValueTree();
    const auto stored = tree.getChildWithName ("TimestretchOptions");
    ASSERT_TRUE (stored.isValid());
    EXPECT_EQ (stored["Mode"].toString(), "VoiceStart");
    EXPECT_DOUBLE_EQ ((double) stored["Tonality"], 0.5);

    SecondSampler second;
    second.sampler->restoreFromValueTree (tree);
    Sampler::Ptr other (new Sampler (nullptr, second.sampler.get()));
    // Compared as JSON text because the two results are separate objects, and comparing the vars
    // directly would compare their identity.
    EXPECT_EQ (juce::JSON::toString (callApiMethod (*other, "getTimestretchOptions")), juce::JSON::toString (call ("getTimestretchOptions")));

    TimestretchOptions restored;
    // Set to something other than the default, so the check can tell a reset from a call that did
    // nothing. A tree of another type must bring the defaults back.
    restored.mode = TimestretchOptions::Mode::TempoSynced;
    restored.restoreFromValueTree (juce::ValueTree ("Other"));
    EXPECT_TRUE (restored == TimestretchOptions());
}

TEST_F (SamplerObject, ReleaseStartOptionsReadClampedAndWrittenBack)
{
    // Read before any option is set, and used again at the end of the test.
    const auto defaults = call ("getReleaseStartOptions");
    EXPECT_EQ ((int) defaults["ReleaseFadeTime"], 4096);
    EXPECT_EQ (defaults["GainMatchingMode"].toString(), "None");

    call ("setReleaseStartOptions", { objectOf ({}) });
    auto o = call ("getReleaseStartOptions");
    EXPECT_EQ ((int) o["ReleaseFadeTime"], 4096);
    EXPECT_DOUBLE_EQ ((double) o["FadeGamma"], 1.0);
    EXPECT_TRUE ((bool) o["UseAscendingZeroCrossing"]);
    EXPECT_EQ (o["GainMatchingMode"].toString(), "None");
    // Compared as float because the value is held as 0.96f, which differs from the double 0.96
    // once widened. The table below writes (double) 0.96f for the same reason.
    EXPECT_FLOAT_EQ ((float) (double) o["PeakSmoothing"], 0.96f);

    // Finite numbers outside the range go to the nearest limit: 100000 becomes 44100, 0.05 becomes
    // 0.125, and 1.0e300 becomes 1.0. Infinity and NaN give the default instead, so an infinite
    // fade time reads 4096 and not 44100. Mode names heed case, so "volume" gives "None".
    const struct
    {
        const char* key;
        juce::var given;
        juce::var readBack;
    } cases[] = {
        { "ReleaseFadeTime", 100000, 44100 },
        { "FadeGamma", 3, 2.0 },
        { "FadeGamma", 0.05, 0.125 },
        { "GainMatchingMode", "volume", "None" },
        { "GainMatchingMode", "Volume", "Volume" },
        { "ReleaseFadeTime", std::numeric_limits<double>::infinity(), 4096 },
        { "FadeGamma", std::numeric_limits<double>::quiet_NaN(), 1.0 },
        { "PeakSmoothing", -std::numeric_limits<double>::infinity(), (double) 0.96f },
        // A smoothing factor outside 0 ... 1 drives the voices' running peak
        // (and the release gain matched to it) to infinity; one beyond the
        // float range is no float at all.
        { "PeakSmoothing", 1.0e300, 1.0 },
        { "PeakSmoothing", -2.0, 0.0 },
        { "PeakSmoothing", 0.5, 0.5 },
    };

    for (const auto& c : cases)
    {
        call ("setReleaseStartOptions", { objectOf ({ { c.key, c.given } }) });
        const auto value = call ("getReleaseStartOptions")[c.key];

        // The type of the expected value picks the comparison. A mode compared as a number would
        // turn into 0, and a wrong name would then pass.
        if (c.readBack.isString())
            EXPECT_EQ (value.toString(), c.readBack.toString()) << c.key;
        else
            EXPECT_DOUBLE_EQ ((double) value, (double) c.readBack) << c.key << " " << c.given.toString();
    }

    // A new map starts with the defaults again.
    call ("loadSampleMapFromJSON", { arrayOf ({ objectOf ({ { "FileName", path ("a.wav") } }) }) });
    // The last case left PeakSmoothing at 0.5, so equality with the first reading shows that the
    // load has reset the options.
    EXPECT_EQ (juce::JSON::toString (call ("getReleaseStartOptions")), juce::JSON::toString (defaults));
}

} // namespace vantor::test
