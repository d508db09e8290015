// The script objects "Expansion" and "ExpansionHandler" in the product's
// instance: a file-based library's lists, properties, data files, sample
// folder and wildcards; a package's data files and user presets; the
// answers of an object whose library is gone; the handler object's
// selection, lists, allowed types and callbacks.

#include "core/compression/ValueTreeReader.h"
#include "core/pools/PoolCollection.h"
#include "project/DictionaryProviders.h"
#include "tests/scripting/objects/files/ScriptExpansionTestSupport.h"

#include "tests/support/files/TildeNames.h"

#include <gtest/gtest.h>

namespace vantor::test
{

//==============================================================================
// The library "Strings" in a plain folder: its pools, user presets and
// metadata as the scripts see them, the wildcard always put in front, the
// data files written with LF line ends and read back through the checked
// reader, and its sample folder moved by a link.
TEST (ScriptExpansion, AFileBasedLibraryListsItsContentAndKeepsItsDataFiles)
{
    ExpansionScriptFixture f;
    const auto root = writeFileBasedExpansion (f.m.expansions(), "Strings", "Strings", "Version=\"1.2.0\"");
    writeFile (root.getChildFile ("Images/logo.png"), pngBytes (juce::Colours::red));
    root.getChildFile ("UserPresets/Bank/Category").createDirectory();
    root.getChildFile ("UserPresets/Bank/Category/Soft Pad.preset").replaceWithText ("<Preset/>");
    root.getChildFile ("MidiFiles").createDirectory();
    {
        juce::MemoryBlock wav;
        juce::AudioBuffer<float> hit (1, 64);
        hit.clear();
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (new juce::MemoryOutputStream (wav, false), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (hit, 0, 64);
        writer.reset();
        writeFile (root.getChildFile ("AudioFiles/hit.wav"), wav);
    }
    const auto chosen = f.m.machine.home.getChildFile ("Chosen Samples");
    chosen.createDirectory();
    f.m.scan();
    ASSERT_NE (f.m.handler().getExpansionFromName ("Strings"), nullptr);

    f.addFile ("Chosen", chosen);
    ASSERT_TRUE (f.compile ("const var h = Engine.createExpansionHandler();\nconst var e = h.getExpansion(\"Strings\");"));

    EXPECT_EQ ((int) f.eval ("h.FileBased"), 0);
    EXPECT_EQ ((int) f.eval ("h.Intermediate"), 1);
    EXPECT_EQ ((int) f.eval ("e.getExpansionType()"), 0);
    EXPECT_EQ (f.eval ("e.getProperties().Name").toString(), "Strings");
    EXPECT_EQ (f.eval ("e.getProperties().Version").toString(), "1.2.0");
    EXPECT_EQ (f.eval ("e.getRootFolder().toString(0)").toString(), root.getFullPathName());
    EXPECT_EQ (f.eval ("e.getSampleFolder().toString(0)").toString(), root.getChildFile ("Samples").getFullPathName());

    // Links that lead round in the preset and image folders (back up, and
    // through a link to a link) list nothing twice and end at once.
    for (const auto* folder : { "UserPresets", "Images" })
    {
        const auto f0 = root.getChildFile (folder);
        ASSERT_TRUE (f0.createSymbolicLink (f0.getChildFile ("loop"), true));
        ASSERT_TRUE (juce::File::createSymbolicLink (f0.getChildFile ("l1"), f0.getChildFile ("l2").getFullPathName(), true));
        ASSERT_TRUE (f0.createSymbolicLink (f0.getChildFile ("l2"), true));
    }

    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (toStrings (f.eval ("e.getUserPresetList()")), juce::StringArray ("Bank/Category/Soft Pad"));
    EXPECT_EQ (toStrings (f.eval ("e.getImageList()")), juce::StringArray ("{EXP::Strings}logo.png"));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);

    for (const auto* folder : { "UserPresets", "Images" })
        for (const auto* name : { "loop", "l1", "l2" })
            root.getChildFile (folder).getChildFile (name).deleteFile();

    EXPECT_EQ (toStrings (f.eval ("e.getAudioFileList()")), juce::StringArray ("{EXP::Strings}hit.wav"));
    EXPECT_EQ (toStrings (f.eval ("e.getMidiFileList()")), juce::StringArray());
    // Sample maps come from pool archives only (the demo library's test
    // lists one): a plain folder's pool has none.
    EXPECT_EQ (toStrings (f.eval ("e.getSampleMapList()")), juce::StringArray());

    EXPECT_EQ (f.eval ("e.getWildcardReference(\"Images/logo.png\")").toString(), "{EXP::Strings}Images/logo.png");
    EXPECT_EQ (f.eval ("e.getWildcardReference(\"{EXP::Strings}Images/logo.png\")").toString(),
               "{EXP::Strings}{EXP::Strings}Images/logo.png");

    // Written through a temporary file, UTF-8 without a mark, LF only; read
    // back as the same value.
    const juce::String accented (juce::CharPointer_UTF8 ("\xc3\xa9"));
    EXPECT_TRUE ((bool) f.eval ("e.writeDataFile(\"conf/settings.json\", { \"gain\": 0.25, \"names\": [\"a\", \"" + accented + "\"] })"));
    const auto written = root.getChildFile ("AdditionalSourceCode/conf/settings.json");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (written.loadFileAsData (bytes));
    const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (bytes.getData())), bytes.getSize());
    EXPECT_FALSE (text.containsChar ('\r')) << text;
    EXPECT_TRUE (text.containsChar ('\n')) << text;
    EXPECT_NE (static_cast<const juce::uint8*> (bytes.getData())[0], 0xef);
    EXPECT_TRUE (written.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size() == 1);
    EXPECT_EQ ((double) f.eval ("e.loadDataFile(\"conf/settings.json\").gain"), 0.25);
    EXPECT_EQ (f.eval ("e.loadDataFile(\"conf/settings.json\").names[1]").toString(), accented);

    // Not JSON, refused by the checked reader, missing: undefined.
    root.getChildFile ("AdditionalSourceCode/broken.json").replaceWithText ("{ \"a\": ");
    root.getChildFile ("AdditionalSourceCode/deep.json").replaceWithText (juce::String::repeatedString ("[", 5000));
    EXPECT_TRUE ((bool) f.eval ("e.loadDataFile(\"broken.json\") === undefined"));
    EXPECT_TRUE ((bool) f.eval ("e.loadDataFile(\"deep.json\") === undefined"));
    EXPECT_TRUE ((bool) f.eval ("e.loadDataFile(\"missing.json\") === undefined"));

    // The current sample folder: false, nothing written; another: the link.
    const auto link = root.getChildFile ("Samples/LinkWindows");
    EXPECT_FALSE ((bool) f.eval ("e.setSampleFolder(e.getSampleFolder())"));
    EXPECT_FALSE (link.exists());
    EXPECT_FALSE ((bool) f.eval ("e.setSampleFolder(\"not a file\")"));
    EXPECT_TRUE ((bool) f.eval ("e.setSampleFolder(Chosen)"));
    EXPECT_EQ (link.loadFileAsString(), chosen.getFullPathName());
    EXPECT_EQ (f.eval ("e.getSampleFolder().toString(0)").toString(), chosen.getFullPathName());
    EXPECT_FALSE ((bool) f.eval ("e.setSampleFolder(Chosen)"));

    // No package to rebuild from: false, no folder touched.
    const auto presetsBefore = root.getChildFile ("UserPresets").findChildFiles (juce::File::findFilesAndDirectories, true);
    EXPECT_FALSE ((bool) f.eval ("e.rebuildUserPresets()"));
    EXPECT_EQ (root.getChildFile ("UserPresets").findChildFiles (juce::File::findFilesAndDirectories, true), presetsBefore);
}

// Data-file paths come from scripts: one that would lead out of the
// library's data folder (up, absolute, from the home folder, through a
// link that stands in it) writes nothing and reads nothing.
TEST (ScriptExpansion, DataFilePathsStayInTheLibrarysDataFolder)
{
    ExpansionScriptFixture f;
    const auto root = writeFileBasedExpansion (f.m.expansions(), "Strings", "Strings");
    const auto data = root.getChildFile ("AdditionalSourceCode");
    data.createDirectory();
    const auto outside = f.m.machine.home.getChildFile ("outside");
    outside.createDirectory();
    outside.getChildFile ("secret.json").replaceWithText ("{ \"secret\": 1 }");
    ASSERT_TRUE (outside.createSymbolicLink (data.getChildFile ("away"), true));
    f.m.scan();
    ASSERT_TRUE (f.compile ("const var e = Engine.createExpansionHandler().getExpansion(\"Strings\");"));

    const auto relativeToData = outside.getChildFile ("secret.json").getRelativePathFrom (data);

    for (const auto& path : { relativeToData,
                              "conf/../" + relativeToData,
                              outside.getChildFile ("secret.json").getFullPathName(),
                              juce::String ("away/secret.json") })
    {
        SCOPED_TRACE (path);
        EXPECT_TRUE ((bool) f.eval ("e.loadDataFile(\"" + path + "\") === undefined"));
        EXPECT_FALSE ((bool) f.eval ("e.writeDataFile(\"" + path + "\", { \"written\": 1 })"));
        EXPECT_EQ (outside.getChildFile ("secret.json").loadFileAsString(), "{ \"secret\": 1 }");
    }

    EXPECT_FALSE ((bool) f.eval ("e.writeDataFile(\"../escaped.json\", 1)"));
    EXPECT_FALSE ((bool) f.eval ("e.writeDataFile(\"~/escaped.json\", 1)"));
    EXPECT_FALSE (root.getChildFile ("escaped.json").exists());
    EXPECT_FALSE (f.m.machine.home.getChildFile ("escaped.json").exists());
    EXPECT_EQ (outside.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 1);

    // A plain path below the folder still works.
    EXPECT_TRUE ((bool) f.eval ("e.writeDataFile(\"conf/ok.json\", { \"ok\": 1 })"));
    EXPECT_EQ ((int) f.eval ("e.loadDataFile(\"conf/ok.json\").ok"), 1);

    // Parts that start with "~" are plain names below the folder (the link
    // check had read them as home folders and recursed for ever).
    for (const auto& name : tildePaths ("x.json"))
    {
        EXPECT_TRUE ((bool) f.eval ("e.writeDataFile(\"" + name + "\", { \"ok\": 2 })")) << name;
        EXPECT_TRUE (juce::File (data.getFullPathName() + "/" + name).existsAsFile()) << name;
        EXPECT_EQ ((int) f.eval ("e.loadDataFile(\"" + name + "\").ok"), 2) << name;
    }
}

// An installed package: its data files come from the package's pool, with
// or without the wildcard in front; rebuilding its user presets writes the
// package's over the ones of the same names; writing a data file goes to
// its folder, which only file-based libraries read back.
TEST (ScriptExpansion, APackageServesItsDataFilesAndRebuildsItsUserPresets)
{
    // The additional-file pool's archive, as an exporting library writes it.
    juce::MemoryBlock dataArchive;

    {
        LibraryMachine source;
        const auto folder = writeFileBasedExpansion (source.expansions(), "Src", "Grand");
        folder.getChildFile ("AdditionalSourceCode").createDirectory();
        folder.getChildFile ("AdditionalSourceCode/info.json").replaceWithText ("{ \"keys\": 88, \"name\": \"Grand\" }");
        source.scan();
        auto* pool = source.library ("Grand")->getPoolCollection()->getAdditionalDataPool();
        pool->loadAllFilesFromProjectFolder();
        ASSERT_TRUE (pool->getDataProvider()->writePool (new juce::MemoryOutputStream (dataArchive, false)).wasOk());
    }

    ExpansionScriptFixture f;
    juce::ValueTree preset ("Preset");
    preset.setProperty ("Version", "1.0.1", nullptr);

    auto package = packageWithPreset ("Grand", sinePreset ("Grand", "Sine"));
    package.appendChild (dataNode ("UserPresets", packedText<UserPresetDictionaryProvider> (presetCollection (preset))), nullptr);
    juce::ValueTree pools ("PoolData");
    pools.appendChild (dataNode ("AdditionalSourceCode", dataArchive.toBase64Encoding()), nullptr);
    package.appendChild (pools, nullptr);

    auto* e = f.m.install ("Grand", package);
    ASSERT_NE (e, nullptr);
    ASSERT_TRUE (e->loadContent().wasOk());

    ASSERT_TRUE (f.compile ("const var h = Engine.createExpansionHandler();\nconst var e = h.getExpansion(\"Grand\");"));
    EXPECT_EQ ((int) f.eval ("e.getExpansionType()"), 1);
    EXPECT_EQ ((int) f.eval ("e.loadDataFile(\"info.json\").keys"), 88);
    EXPECT_EQ (juce::JSON::toString (f.eval ("e.loadDataFile(\"info.json\")")),
               juce::JSON::toString (f.eval ("e.loadDataFile(\"{EXP::Grand}info.json\")")));
    EXPECT_TRUE ((bool) f.eval ("e.loadDataFile(\"other.json\") === undefined"));

    // The wildcard counts only in front: elsewhere in the path it does not
    // make a file outside the package a data file of it.
    const auto outside = f.m.machine.home.getChildFile ("outside{EXP::Grand}");
    outside.replaceWithText ("{ \"secret\": 1 }");
    EXPECT_TRUE ((bool) f.eval ("e.loadDataFile(\"" + outside.getFullPathName() + "\") === undefined"));
    EXPECT_EQ (toStrings (f.eval ("e.getDataFileList()")).size(), 1);

    EXPECT_TRUE ((bool) f.eval ("e.writeDataFile(\"mine.json\", { \"a\": 1 })"));
    EXPECT_TRUE (e->getRootFolder().getChildFile ("AdditionalSourceCode/mine.json").existsAsFile());

    // The presets come back over the user's edit.
    const auto presetFile = e->getRootFolder().getChildFile ("UserPresets/Factory/Pads/Soft.preset");
    ASSERT_TRUE (presetFile.existsAsFile());
    presetFile.replaceWithText ("edited by the user");
    EXPECT_TRUE ((bool) f.eval ("e.rebuildUserPresets()"));
    EXPECT_TRUE (ValueTreeReader::readXmlFile (presetFile).isEquivalentTo (preset));
    EXPECT_EQ (toStrings (f.eval ("e.getUserPresetList()")), juce::StringArray ("Factory/Pads/Soft"));

    // An XML package is not taken.
    writePackageFile (e->getRootFolder(), package, true);
    presetFile.replaceWithText ("edited again");
    EXPECT_FALSE ((bool) f.eval ("e.rebuildUserPresets()"));
    EXPECT_EQ (presetFile.loadFileAsString(), "edited again");
}

// An object whose library went with its handler answers the fallbacks.
TEST (ScriptExpansion, AnObjectWhoseLibraryIsGoneAnswersTheFallbacks)
{
    juce::var kept;

    {
        ExpansionScriptFixture f;
        writeFileBasedExpansion (f.m.expansions(), "Strings", "Strings");
        f.m.scan();
        ASSERT_TRUE (f.compile ("const var h = Engine.createExpansionHandler();\nconst var e = h.getExpansion(\"Strings\");"));
        kept = f.eval ("e");
    }

    auto* e = dynamic_cast<ScriptingObjects::ScriptExpansionReference*> (kept.getObject());
    ASSERT_NE (e, nullptr);
    EXPECT_FALSE (e->objectExists());

    for (const auto& list : { e->getSampleMapList(), e->getImageList(), e->getAudioFileList(), e->getMidiFileList(),
                              e->getDataFileList(), e->getUserPresetList(), e->getProperties(), e->getRootFolder(),
                              e->getSampleFolder(), e->loadDataFile ("a.json") })
        EXPECT_TRUE (list.isUndefined());

    EXPECT_EQ (e->getExpansionType(), -1);
    EXPECT_FALSE (e->writeDataFile ("a.json", 1));
    EXPECT_FALSE (e->setSampleFolder (juce::var (new ScriptingObjects::ScriptFile (nullptr, juce::File::getCurrentWorkingDirectory()))));
    EXPECT_FALSE (e->rebuildUserPresets());
    EXPECT_EQ (e->getWildcardReference ("Images/logo.png"), "");
    e->setAllowDuplicateSamples (true);
    e->unloadExpansion();
}

//==============================================================================
// Selecting by name, by object and by anything else; clearing brings the
// product's preset back; unloading the current library clears it too.
TEST (ScriptExpansionHandler, SelectsClearsAndUnloadsLibraries)
{
    ExpansionScriptFixture f;
    const auto productTree = describeModuleTree (*f.m.processor);
    f.m.install ("Grand", packageWithPreset ("Grand", sinePreset ("Grand", "Sine")));
    f.m.install ("Organ", packageWithPreset ("Organ", sinePreset ("Organ", "Pipe")));
    ASSERT_EQ (f.m.handler().getNumExpansions(), 2);

    ASSERT_TRUE (f.compile ("const var h = Engine.createExpansionHandler();"));
    auto& handler = f.m.handler();

    EXPECT_FALSE ((bool) f.eval ("h.setCurrentExpansion(\"\")"));
    EXPECT_TRUE (f.eval ("h.getCurrentExpansion()").isUndefined());
    EXPECT_FALSE ((bool) f.eval ("h.setCurrentExpansion(\"Unknown\")"));
    EXPECT_EQ (handler.getCurrentExpansion(), nullptr);

    EXPECT_TRUE ((bool) f.eval ("h.setCurrentExpansion(\"Grand\")"));
    ASSERT_TRUE (pumpUntil ([&] { return describeModuleTree (*f.m.processor) == "Grand: Sine"; }, 20000)) << describeModuleTree (*f.m.processor);
    EXPECT_EQ (f.eval ("h.getCurrentExpansion().getProperties().Name").toString(), "Grand");

    EXPECT_FALSE ((bool) f.eval ("h.setCurrentExpansion(42)"));
    EXPECT_EQ (handler.getCurrentExpansion(), handler.getExpansionFromName ("Grand"));

    EXPECT_TRUE ((bool) f.eval ("h.setCurrentExpansion(h.getExpansion(\"Organ\"))"));
    EXPECT_EQ (handler.getCurrentExpansion(), handler.getExpansionFromName ("Organ"));
    ASSERT_TRUE (pumpUntil ([&] { return describeModuleTree (*f.m.processor) == "Organ: Pipe"; }, 20000)) << describeModuleTree (*f.m.processor);

    EXPECT_TRUE ((bool) f.eval ("h.setCurrentExpansion(\"\")"));
    EXPECT_EQ (handler.getCurrentExpansion(), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return describeModuleTree (*f.m.processor) == productTree; }, 20000)) << describeModuleTree (*f.m.processor);

    // Unloading the current one clears it and the product's preset returns;
    // the object keeps working, the list no longer has it.
    EXPECT_TRUE ((bool) f.eval ("h.setCurrentExpansion(\"Grand\")"));
    ASSERT_TRUE (pumpUntil ([&] { return describeModuleTree (*f.m.processor) == "Grand: Sine"; }, 20000));
    ASSERT_TRUE (f.run ("const var grand = h.getCurrentExpansion(); grand.unloadExpansion();").wasOk());
    EXPECT_EQ (handler.getCurrentExpansion(), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return describeModuleTree (*f.m.processor) == productTree; }, 20000)) << describeModuleTree (*f.m.processor);
    EXPECT_EQ ((int) f.eval ("h.getExpansionList().length"), 1);
    EXPECT_EQ (f.eval ("grand.getProperties().Name").toString(), "Grand");

    // An object of a library that is gone selects nothing; the one of an
    // unloaded library (no longer in the list) neither.
    EXPECT_FALSE ((bool) f.eval ("h.setCurrentExpansion(grand)"));
}

// The list is new objects on every call; the allowed types take an array
// only; the expansion callback hears every change with an Expansion or
// undefined; the error function hears the handler's messages.
TEST (ScriptExpansionHandler, ListsAllowedTypesAndCallbacks)
{
    ExpansionScriptFixture f;
    writeFileBasedExpansion (f.m.expansions(), "Plain", "Plain");
    f.m.install ("Grand", packageWithPreset ("Grand", sinePreset ("Grand", "Sine")));
    ASSERT_EQ (f.m.handler().getNumExpansions(), 2);

    ASSERT_TRUE (f.compile ("const var h = Engine.createExpansionHandler();\n"
                            "const var other = Engine.createExpansionHandler();\n"
                            "var loads = [];\nvar errors = [];\nvar otherErrors = [];\n"
                            "h.setExpansionCallback(function(e) { loads.push(isDefined(e) ? e.getProperties().Name : \"none\"); });\n"
                            "const var silent = Engine.createExpansionHandler();\n"
                            "h.setErrorFunction(function(message, critical) { errors.push([message, critical]); });\n"
                            "other.setErrorFunction(function(message, critical) { otherErrors.push([message, critical]); });"));

    EXPECT_FALSE ((bool) f.eval ("h === other"));
    EXPECT_EQ ((int) f.eval ("h.getExpansionList().length"), 2);
    EXPECT_FALSE ((bool) f.eval ("h.getExpansionList() === h.getExpansionList()"));
    EXPECT_FALSE ((bool) f.eval ("h.getExpansionList()[0] === h.getExpansionList()[0]"));
    EXPECT_EQ (f.eval ("h.getExpansionList()[0].getProperties().Name").toString(), "Grand");

    // Only packages: the plain library leaves the list; an argument that is
    // no array changes nothing; both kinds again.
    ASSERT_TRUE (f.run ("h.setAllowedExpansionTypes([1]);").wasOk());
    EXPECT_EQ ((int) f.eval ("h.getExpansionList().length"), 1);
    ASSERT_TRUE (f.run ("h.setAllowedExpansionTypes(0);").wasOk());
    EXPECT_EQ (f.m.handler().getAllowedExpansionTypes(), juce::Array<int> { 1 });
    ASSERT_TRUE (f.run ("h.setAllowedExpansionTypes([0, 1]);").wasOk());
    EXPECT_EQ ((int) f.eval ("h.getExpansionList().length"), 2);

    // Selecting and clearing: an Expansion, then undefined.
    const int before = f.sizeOf ("loads");
    EXPECT_TRUE ((bool) f.eval ("h.setCurrentExpansion(\"Grand\")"));
    ASSERT_TRUE (pumpUntil ([&] { return f.sizeOf ("loads") > before && f.eval ("loads[loads.length - 1]").toString() == "Grand"; }, 20000))
        << juce::JSON::toString (f.copyOf ("loads"));
    EXPECT_TRUE ((bool) f.eval ("h.setCurrentExpansion(\"\")"));
    ASSERT_TRUE (pumpUntil ([&] { return f.eval ("loads[loads.length - 1]").toString() == "none"; }, 20000));

    // Without an error function nothing; with one (text, false); the
    // handler's own messages reach every object with an error function
    // (both heard the list changes above already).
    const auto texts = [&] (const char* name)
    {
        juce::StringArray s;

        const auto copy = f.copyOf (name);

        if (auto* a = copy.getArray())
            for (const auto& entry : *a)
                s.add (entry[0].toString() + (entry[1] ? " (critical)" : ""));

        return s;
    };

    ASSERT_TRUE (f.run ("errors = []; otherErrors = [];").wasOk());
    ASSERT_TRUE (f.run ("silent.setErrorMessage(\"x\");").wasOk());
    ASSERT_TRUE (f.run ("h.setErrorFunction(42);").wasOk());
    ASSERT_TRUE (f.run ("h.setErrorMessage(\"y\");").wasOk());
    ASSERT_TRUE (f.waitForEntries ("errors", 1));
    EXPECT_EQ (texts ("errors"), juce::StringArray ("y"));

    f.m.handler().sendLogMessage ("Can't override expansion metadata file", false);
    ASSERT_TRUE (f.waitForEntries ("errors", 2));
    ASSERT_TRUE (f.waitForEntries ("otherErrors", 1));
    EXPECT_EQ (texts ("errors"), juce::StringArray ("y", "Can't override expansion metadata file"));
    EXPECT_EQ (texts ("otherErrors"), juce::StringArray ("Can't override expansion metadata file"));
}

} // namespace vantor::test
