// The Engine object's JSON files, compressed JSON and Base64 value trees,
// through a script MIDI processor's scripts; outside texts that would expand
// or nest without bound give the fallback within a small memory budget.

#include "core/compression/ZCompressor.h"
#include "frontend/controller/MainController.h"
#include "frontend/presets/UserPresetHandler.h"
#include "scripting/api/engine/ScriptingApiEngine.h"
#include "scripting/objects/data/ValueTreeConverters.h"
#include "tests/scripting/api/engine/EngineScriptFixture.h"

#include "tests/support/files/TildeNames.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantor::test
{
namespace
{

using Engine = ScriptingApi::Engine;

struct JsonFixture : public EngineScriptFixture
{
    JsonFixture()
    {
        folder = mc.getUserPresetHandler().getPresetRootFolder();
        EXPECT_NE (folder, juce::File());
        folder.createDirectory();
    }

    juce::var call (const juce::String& code) { return eval (code); }

    juce::File folder;
};

bool isVoid (const juce::var& v) { return v.isVoid() && ! v.isUndefined(); }

// Whether f answers true in a child process whose address space may grow
// by at most extraBytes (sanitizer builds, which reserve terabytes of
// shadow memory, run f without the limit).
bool answersWithinMemory (size_t extraBytes, const std::function<bool()>& f)
{
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    juce::ignoreUnused (extraBytes);
    return f();
#else
    const auto pid = fork();

    if (pid == 0)
    {
        size_t pages = 0;

        if (auto* statm = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (statm, "%zu", &pages) != 1)
                pages = 0;

            std::fclose (statm);
        }

        const rlimit limit { pages * (size_t) getpagesize() + extraBytes, pages * (size_t) getpagesize() + extraBytes };
        setrlimit (RLIMIT_AS, &limit);
        _exit (f() ? 0 : 1);
    }

    int status = 0;
    waitpid (pid, &status, 0);
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
#endif
}

// A zstd frame (single segment) that states contentSize bytes and holds an
// empty raw block.
juce::MemoryBlock frameClaiming (juce::uint64 contentSize)
{
    juce::MemoryOutputStream out;
    out.writeInt (0xFD2FB528);
    out.writeByte ((char) 0xE0);
    out.writeInt64 ((juce::int64) contentSize);
    out.writeByte (1);
    out.writeByte (0);
    out.writeByte (0);
    return out.getMemoryBlock();
}

TEST (EngineJson, CompressedJsonRoundTrips)
{
    JsonFixture f;

    const auto empty = f.call ("Engine.compressJSON({})").toString();
    const auto dot = empty.indexOfChar ('.');
    ASSERT_GT (dot, 0) << empty;
    EXPECT_TRUE (empty.substring (0, dot).containsOnly ("0123456789")) << empty;

    const auto back = f.call ("Engine.uncompressJSON(\"" + empty + "\")");
    ASSERT_NE (back.getDynamicObject(), nullptr);
    EXPECT_EQ (back.getDynamicObject()->getProperties().size(), 0);

    EXPECT_EQ (f.call ("var o = Engine.uncompressJSON(Engine.compressJSON({a: [1, 2.5, 'x'], b: {c: true}}));\n"
                       "o.a[0] + o.a[1] + o.a[2] + (o.b.c == true ? \"yes\" : \"no\")").toString(), "3.5xyes");

    EXPECT_TRUE (isVoid (f.call ("Engine.uncompressJSON(\"abc\")")));
    EXPECT_TRUE (isVoid (f.call ("Engine.uncompressJSON(\"\")")));
}

TEST (EngineJson, JsonFilesBelowTheUserPresetFolder)
{
    JsonFixture f;

    f.call ("Engine.dumpAsJSON(5, \"x.json\")");
    EXPECT_FALSE (f.folder.getChildFile ("x.json").exists());

    f.call ("Engine.dumpAsJSON([1, 2.123456789012, \"two\\nlines\"], \"list.json\")");
    const auto file = f.folder.getChildFile ("list.json");
    ASSERT_TRUE (file.existsAsFile());

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("\n"));
    EXPECT_FALSE (text.containsChar ('\r'));

    const auto loaded = f.call ("Engine.loadFromJSON(\"list.json\")");
    ASSERT_TRUE (loaded.isArray());
    EXPECT_EQ (loaded.size(), 3);
    EXPECT_EQ (loaded[2].toString(), "two\nlines");

    // An object written over a file with Windows line ends.
    file.replaceWithText ("{\r\n  \"a\": 1\r\n}\r\n", false, false, "\r\n");
    f.call ("var o = Engine.loadFromJSON(\"list.json\"); o.b = 2; Engine.dumpAsJSON(o, \"list.json\");");
    EXPECT_FALSE (file.loadFileAsString().containsChar ('\r'));
    EXPECT_EQ ((int) f.call ("Engine.loadFromJSON(\"list.json\").b"), 2);

    // Absolute paths as they are; sub-folders only where they exist.
    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("engine-json-test.json");
    outside.deleteFile();
    f.call ("Engine.dumpAsJSON({a: 1}, \"" + outside.getFullPathName() + "\")");
    EXPECT_TRUE (outside.existsAsFile());
    outside.deleteFile();

    f.call ("Engine.dumpAsJSON({a: 1}, \"missing/file.json\")");
    EXPECT_FALSE (f.folder.getChildFile ("missing").exists());

    // Relative names never leave the folder.
    f.call ("Engine.dumpAsJSON({a: 1}, \"../escaped.json\")");
    EXPECT_FALSE (f.folder.getSiblingFile ("escaped.json").exists());
    f.folder.getSiblingFile ("outside.json").replaceWithText ("{\"a\": 1}");
    EXPECT_TRUE (isVoid (f.call ("Engine.loadFromJSON(\"../outside.json\")")));

    f.folder.getChildFile ("folder.json").createDirectory();

    for (auto* name : { "folder.json", "none.json", "" })
        EXPECT_TRUE (isVoid (f.call (juce::String ("Engine.loadFromJSON(\"") + name + "\")"))) << name;

    f.folder.getChildFile ("bad.json").replaceWithText ("{\"a\": ");
    EXPECT_TRUE (isVoid (f.call ("Engine.loadFromJSON(\"bad.json\")")));
}

// Names whose parts start with "~" are plain names below the folder (the
// link check had read them as home folders and recursed for ever).
TEST (EngineJson, NamesWithTildePartsArePlainNamesBelowTheFolder)
{
    JsonFixture f;

    for (const auto& name : test::tildePaths ("x.json"))
    {
        SCOPED_TRACE (name);
        const juce::File plain (f.folder.getFullPathName() + "/" + name);
        ASSERT_TRUE (plain.getParentDirectory().createDirectory());

        f.call ("Engine.dumpAsJSON({name: \"" + name + "\"}, \"" + name + "\")");
        EXPECT_TRUE (plain.existsAsFile());
        EXPECT_EQ (f.call ("Engine.loadFromJSON(\"" + name + "\").name").toString(), name);
    }
}

TEST (EngineJson, LinksOutOfTheFolderAndFailedWritesChangeNothing)
{
    JsonFixture f;

    // A folder link and a file link standing in the preset folder that
    // lead out of it.
    const auto elsewhere = f.folder.getSiblingFile ("elsewhere");
    elsewhere.createDirectory();
    const auto outsideFile = elsewhere.getChildFile ("kept.json");
    ASSERT_TRUE (outsideFile.replaceWithText ("{\"a\": 1}"));
    ASSERT_TRUE (elsewhere.createSymbolicLink (f.folder.getChildFile ("out"), true));
    ASSERT_TRUE (outsideFile.createSymbolicLink (f.folder.getChildFile ("link.json"), true));

    for (auto* name : { "out/kept.json", "link.json" })
    {
        EXPECT_TRUE (isVoid (f.call (juce::String ("Engine.loadFromJSON(\"") + name + "\")"))) << name;
        f.call (juce::String ("Engine.dumpAsJSON({b: 2}, \"") + name + "\")");
        EXPECT_EQ (outsideFile.loadFileAsString(), "{\"a\": 1}") << name;
    }

    f.call ("Engine.dumpAsJSON({b: 2}, \"out/new.json\")");
    EXPECT_FALSE (elsewhere.getChildFile ("new.json").exists());

    // A value that cannot be written leaves the old file as it was.
    const auto file = f.folder.getChildFile ("old.json");
    ASSERT_TRUE (file.replaceWithText ("[1]"));
    f.call ("var o = {}; o.self = o; Engine.dumpAsJSON(o, \"old.json\"); o.self = 0;");
    EXPECT_EQ (file.loadFileAsString(), "[1]");
}

TEST (EngineJson, Base64TreesAsXml)
{
    JsonFixture f;

    EXPECT_EQ (f.call ("Engine.decodeBase64ValueTree(\"\")").toString(), "");
    EXPECT_EQ (f.call ("Engine.decodeBase64ValueTree(\"abc\")").toString(), "");

    juce::ValueTree tree ("Root");
    tree.setProperty ("Value", 5, nullptr);
    tree.appendChild (juce::ValueTree ("Child"), nullptr);

    // The compact (deflated) form.
    const auto compact = f.call ("Engine.decodeBase64ValueTree(\"" + ValueTreeConverters::convertValueTreeToBase64 (tree) + "\")")
                             .toString();
    EXPECT_TRUE (compact.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << compact;
    EXPECT_TRUE (compact.contains ("<Root Value=\"5\">")) << compact;
    EXPECT_TRUE (compact.contains ("<Child/>")) << compact;

    // The plain binary form.
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    const auto plain = f.call ("Engine.decodeBase64ValueTree(\"" + out.getMemoryBlock().toBase64Encoding() + "\")").toString();
    EXPECT_EQ (plain, compact);
}

TEST (EngineJson, HostileTextsGiveTheFallbackWithinASmallBudget)
{
    // A frame that claims 4 GB, as a compressed JSON text and as a tree.
    const auto claim = frameClaiming ((juce::uint64) 4 << 30).toBase64Encoding();

    // Text that expands into a 100,000-deep array.
    const auto deep = juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000);
    juce::MemoryBlock deepFrame;
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;
    ASSERT_TRUE (compressor.compress (deep, deepFrame).wasOk());
    const auto deepText = deepFrame.toBase64Encoding();

    constexpr size_t budget = (size_t) 64 << 20;

    EXPECT_TRUE (answersWithinMemory (budget, [&] { return Engine::uncompressJSON (claim).isVoid(); }));
    EXPECT_TRUE (answersWithinMemory (budget, [&] { return Engine::decodeBase64ValueTree (claim).isEmpty(); }));
    EXPECT_TRUE (answersWithinMemory (budget, [&] { return Engine::uncompressJSON (deepText).isVoid(); }));

    // A JSON file of the same depth.
    JsonFixture f;
    f.folder.getChildFile ("deep.json").replaceWithText (deep);
    EXPECT_TRUE (isVoid (f.call ("Engine.loadFromJSON(\"deep.json\")")));

    // A damaged count in the base-64 form.
    EXPECT_TRUE (Engine::uncompressJSON ("4000000000.abc").isVoid());
    EXPECT_EQ (Engine::decodeBase64ValueTree ("4000000000.abc"), "");
}

} // namespace
} // namespace vantor::test
