// The script DSP module libraries: the "Libraries" object of script
// processors and networks, the process-wide registry, the core library, and
// library files (the fixture files of tests/support/dsplibrary) found only
// as plain names directly in the product's "dll" folder, loaded, listed,
// unloaded for recompiling and reloaded.

#include "tests/scripting/dsp/DspTestSupport.h"

#include "nodes/network/DspNetwork.h"

#include <dlfcn.h>

namespace vantor::test
{
namespace
{

// What the fixture file at that path counted (it is opened here too: the
// same path gives the loader's copy of it, when the loader opened it).
int fixtureInitialiseCount (const juce::File& file)
{
    auto* handle = dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        return -1;

    auto count = (int (*)()) dlsym (handle, "fixtureInitialiseCount");
    const auto n = count != nullptr ? count() : -1;
    dlclose (handle);
    return n;
}

int fixtureLiveObjects (const juce::File& file)
{
    auto* handle = dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);

    if (handle == nullptr)
        return -1;

    auto live = (int (*)()) dlsym (handle, "fixtureLiveObjects");
    const auto n = live != nullptr ? live() : -1;
    dlclose (handle);
    return n;
}

TEST (DspLibraries, TheCoreLibraryIsListedAndReturnedWhateverItsText)
{
    freshLibraryFolder (false);
    LibraryScripts s;

    EXPECT_EQ (s.value ("Libraries.list()").toString(), "Available static libraries: \ncore\nAvailable dynamic libraries: \n");
    EXPECT_EQ (s.run ("const var a = Libraries.load(\"core\", \"\"); const var b = Libraries.load(\"core\", \"anything\");"), "");
    EXPECT_TRUE ((bool) s.value ("a == b"));
    EXPECT_EQ ((int) s.value ("a.getErrorCode()"), 0);
    EXPECT_TRUE (s.value ("a.getModuleList()").isArray());
    EXPECT_TRUE (s.run ("a.createModule(\"nonexistent\");").contains ("The module nonexistent wasn't found in the Library."));

    // Nothing was added to the dynamic list by loading "core".
    EXPECT_EQ (s.value ("Libraries.list()").toString(), "Available static libraries: \ncore\nAvailable dynamic libraries: \n");
}

// A network keeps a "Libraries" object of its own, for its owning
// processor: not the processor's, but over the same registry, so a library
// loaded through either is the same object, and it lives as long as the
// network.
TEST (DspLibraries, ANetworkHasItsOwnLoaderOverTheSharedRegistry)
{
    freshLibraryFolder (false);
    LibraryScripts s;

    juce::ValueTree tree ("Network");
    tree.setProperty ("ID", "net", nullptr);
    nodalis::DspNetwork::Ptr network (new nodalis::DspNetwork (s.script, tree, false));
    auto* loader = network->getLibraryLoader();
    ASSERT_NE (loader, nullptr);
    EXPECT_EQ (loader->getProcessor(), s.script);
    EXPECT_NE (juce::var (loader).getObject(), s.value ("Libraries").getObject());

    s.engine.registerNativeObject ("NetworkLibraries", juce::var (loader));
    EXPECT_EQ (s.run ("const var fromScript = Libraries.load(\"core\", \"\");"
                      "const var fromNetwork = NetworkLibraries.load(\"core\", \"\");"
                      "const var filter = fromNetwork.createModule(\"biquad\");"),
               "");
    EXPECT_TRUE ((bool) s.value ("fromScript == fromNetwork"));
    EXPECT_TRUE (s.value ("filter").isObject()) << "a module made through the network's loader";
    EXPECT_EQ (loader->list(), s.value ("Libraries.list()").toString());

    // A second network has another loader.
    nodalis::DspNetwork::Ptr second (new nodalis::DspNetwork (s.script, tree.createCopy(), false));
    EXPECT_NE (second->getLibraryLoader(), loader);
}

TEST (DspLibraries, AMissingLibraryIsReturnedWithItsStatusAndRefusesModules)
{
    freshLibraryFolder (false);
    LibraryScripts s;

    ASSERT_EQ (s.run ("const var l = Libraries.load(\"nothing\", \"\"); const var again = Libraries.load(\"nothing\", \"other\");"), "");
    EXPECT_EQ ((int) s.value ("l.getErrorCode()"), 2);
    EXPECT_TRUE ((bool) s.value ("l.getErrorCode() == l.MissingLibrary"));
    EXPECT_TRUE ((bool) s.value ("l == again")) << "the second load does not try again";
    EXPECT_TRUE (s.run ("l.createModule(\"gain\");").contains ("Library is not correctly loaded. Error code: 2"));
    EXPECT_EQ (s.value ("Libraries.list()").toString(), "Available static libraries: \ncore\nAvailable dynamic libraries: \nnothing");

    // A folder without the file answers the same.
    freshLibraryFolder (true);
    ASSERT_EQ (s.run ("const var m = Libraries.load(\"other\", \"\");"), "");
    EXPECT_EQ ((int) s.value ("m.getErrorCode()"), 2);
}

// Names that would lead out of the folder (the fixture beside it, through
// "..", a separator, an empty name, a link standing in the folder) never
// open a file: the fixture's "initialise" was never called.
TEST (DspLibraries, NamesThatLeaveTheFolderOpenNothing)
{
    const auto folder = freshLibraryFolder (true);
    const auto beside = folder.getParentDirectory().getChildFile ("fixture_x64.so");
    ASSERT_TRUE (fixtureLibraryFile().copyFileTo (beside));
    folder.getChildFile ("a").createDirectory();
    ASSERT_TRUE (fixtureLibraryFile().copyFileTo (folder.getChildFile ("a").getChildFile ("b_x64.so")));
    ASSERT_TRUE (beside.createSymbolicLink (folder.getChildFile ("linked_x64.so"), true));

    LibraryScripts s;

    for (const auto* name : { "../fixture", "a/b", "", "linked", "..\\\\fixture" })
    {
        SCOPED_TRACE (name);
        ASSERT_EQ (s.run ("var l = Libraries.load(\"" + juce::String (name) + "\", \"x\");"), "");
        EXPECT_EQ ((int) s.value ("l.getErrorCode()"), 2);
    }

    EXPECT_EQ (fixtureInitialiseCount (beside), 0);
    EXPECT_EQ (fixtureInitialiseCount (folder.getChildFile ("a").getChildFile ("b_x64.so")), 0);
    beside.deleteFile();
}

TEST (DspLibraries, TheFixtureLibraryLoadsListsAndCreatesItsModule)
{
    const auto folder = freshLibraryFolder (true);
    const auto file = placeLibrary (fixtureLibraryFile(), folder, "fixture");
    placeLibrary (brokenLibraryFile(), folder, "broken");
    placeLibrary (fixtureLibraryFile(), folder, "oldfixture");

    LibraryScripts s;
    ASSERT_EQ (s.run ("const var l = Libraries.load(\"fixture\", \"\");"
                      "const var broken = Libraries.load(\"broken\", \"\");"
                      "const var old = Libraries.load(\"oldfixture\", \"old-version\");"),
               "");

    EXPECT_EQ ((int) s.value ("l.getErrorCode()"), 0);
    EXPECT_TRUE ((bool) s.value ("l.getErrorCode() == l.LoadingSuccessful"));
    EXPECT_EQ (juce::JSON::toString (s.value ("l.getModuleList()"), true), "[\"gain\", \"ghost\"]");
    EXPECT_EQ ((int) s.value ("broken.getErrorCode()"), 3);
    EXPECT_EQ ((int) s.value ("old.getErrorCode()"), 4);
    EXPECT_TRUE ((bool) s.value ("old.getErrorCode() == old.NoVersionMatch"));
    EXPECT_TRUE (s.run ("old.createModule(\"gain\");").contains ("Library is not correctly loaded. Error code: 4"));
    EXPECT_TRUE (s.run ("l.createModule(\"ghost\");").contains ("The module ghost wasn't found in the Library."));
    EXPECT_EQ (s.value ("Libraries.list()").toString(),
               "Available static libraries: \ncore\nAvailable dynamic libraries: \nfixture\nbroken\noldfixture");

    ASSERT_EQ (s.run ("var m = l.createModule(\"gain\"); m.prepareToPlay(44100, 8);"
                      "var b = Buffer.create(8); b[0] = 1.0; m[m.Gain] = 0.5; m.processBlock(b);"),
               "");
    EXPECT_FLOAT_EQ ((float) s.value ("b[0]"), 0.5f);
    EXPECT_EQ (s.value ("m.getConstant(3)").toString(), "fixture gain");
    EXPECT_EQ ((int) s.value ("m.Table.length"), 8);
    EXPECT_EQ (fixtureLiveObjects (file), 1);

    ASSERT_EQ (s.run ("m = 0;"), "");
    EXPECT_EQ (fixtureLiveObjects (file), 0) << "the module went through the library's destroyDspObject";
}

TEST (DspLibraries, AFilesModuleListEntersAsCheckedBoundedTexts)
{
    const auto folder = freshLibraryFolder (true);
    placeLibrary (fixtureLibraryFile(), folder, "oddnames");

    LibraryScripts s;
    ASSERT_EQ (s.run ("const var l = Libraries.load(\"oddnames\", \"odd-names\");"), "");
    ASSERT_EQ ((int) s.value ("l.getErrorCode()"), 0);

    const auto list = s.value ("l.getModuleList()");
    ASSERT_TRUE (list.isArray());
    ASSERT_EQ (list.size(), 3) << "the entries keep their places";
    EXPECT_EQ (list[0].toString(), "gain");
    EXPECT_EQ (list[1].toString(), "") << "bytes that are no UTF-8 give no text";
    EXPECT_EQ (list[2].toString().getNumBytesAsUTF8(), 1024u) << "a long name is cut to its bound";
    EXPECT_TRUE (list[2].toString().containsOnly ("n"));
}

TEST (DspLibraries, UnloadingForRecompilingReleasesTheFileAndReloadingOpensItAgain)
{
    const auto folder = freshLibraryFolder (true);
    const auto file = placeLibrary (fixtureLibraryFile(), folder, "fixture");

    LibraryScripts s;
    ASSERT_EQ (s.run ("const var l = Libraries.load(\"fixture\", \"\");"), "");
    EXPECT_EQ (fixtureInitialiseCount (file), 1);

    // Never unloaded: nothing happens.
    ASSERT_EQ (s.run ("l.reloadAfterRecompile();"), "");
    EXPECT_EQ (fixtureInitialiseCount (file), 1);

    ASSERT_EQ (s.run ("l.unloadToRecompile();"), "");

    // The system may keep a library mapped after its last close (one with
    // unique symbols); otherwise its counters start again at the reload.
    const auto stillMapped = fixtureLiveObjects (file) != -1;
    EXPECT_TRUE (s.run ("l.createModule(\"gain\");").contains ("Can't load modules for \"unloaded for recompile\" Libraries"));
    EXPECT_TRUE (s.run ("l.getModuleList();").contains ("getModuleList not implemented in Dynamic Library fixture"));
    EXPECT_EQ (s.run ("l.unloadToRecompile();"), "");

    ASSERT_EQ (s.run ("l.reloadAfterRecompile();"), "");
    EXPECT_EQ ((int) s.value ("l.getErrorCode()"), 0);
    EXPECT_EQ (fixtureInitialiseCount (file), stillMapped ? 2 : 1) << "the reload called initialise";
    EXPECT_EQ (s.run ("var m = l.createModule(\"gain\");"), "");
}

// A live module runs the library's code: the file stays, and the module
// still processes.
TEST (DspLibraries, ALibraryWithALiveModuleIsNotUnloaded)
{
    const auto folder = freshLibraryFolder (true);
    placeLibrary (fixtureLibraryFile(), folder, "fixture");

    LibraryScripts s;
    ASSERT_EQ (s.run ("const var l = Libraries.load(\"fixture\", \"\");"
                      "const var m = l.createModule(\"gain\"); m.prepareToPlay(44100, 4); m.setParameter(0, 2.0);"),
               "");

    EXPECT_TRUE (s.run ("l.unloadToRecompile();").contains ("Can't unload a library while its modules are in use"));
    ASSERT_EQ (s.run ("var b = Buffer.create(4); b[1] = 0.25; m.processBlock(b);"), "");
    EXPECT_FLOAT_EQ ((float) s.value ("b[1]"), 0.5f);
    EXPECT_EQ (s.run ("var n = l.createModule(\"gain\");"), "") << "the library was not marked unloaded";

    auto library = DspFactory::Ptr (dynamic_cast<DspFactory*> (s.value ("l").getDynamicObject()));
    ASSERT_NE (library, nullptr);
    EXPECT_THROW (library->releaseLibrary(), juce::String);
    EXPECT_EQ (library->getNumLiveModules(), 2);
}

// Two loaders of two processors share the registry; the registry goes with
// the last loader (a new one builds a new core library and forgets the
// dynamic ones).
TEST (DspLibraries, LoadersShareOneRegistryThatGoesWithTheLast)
{
    freshLibraryFolder (false);
    ScriptProcessorFixture one, two;

    DspFactory::Ptr core, unknown;

    {
        DspFactory::LibraryLoader::Ptr a (new DspFactory::LibraryLoader (one.script));
        DspFactory::LibraryLoader::Ptr b (new DspFactory::LibraryLoader (two.script));

        core = dynamic_cast<DspFactory*> (a->load ("core", {}).getDynamicObject());
        unknown = dynamic_cast<DspFactory*> (a->load ("unknown", {}).getDynamicObject());
        EXPECT_EQ (b->load ("core", {}).getDynamicObject(), core.get());
        EXPECT_EQ (b->load ("unknown", "x").getDynamicObject(), unknown.get());
        EXPECT_EQ (unknown->getProcessor(), two.script) << "the last loader's processor";
        EXPECT_TRUE (b->list().endsWith ("\nunknown"));
    }

    DspFactory::LibraryLoader::Ptr c (new DspFactory::LibraryLoader (one.script));
    EXPECT_NE (c->load ("core", {}).getDynamicObject(), core.get());
    EXPECT_NE (c->load ("unknown", {}).getDynamicObject(), unknown.get());
}

TEST (DspLibraries, MethodsCalledOnAnotherObjectAnswerUndefined)
{
    ScriptProcessorFixture p;
    DspFactory::LibraryLoader::Ptr loader (new DspFactory::LibraryLoader (p.script));
    auto library = loader->load ("core", {});

    const juce::var notALibrary (new juce::DynamicObject());
    const juce::var name ("x");

    for (const auto& [object, method] : { std::pair<juce::var, const char*> { juce::var (loader.get()), "load" },
                                          { juce::var (loader.get()), "list" },
                                          { library, "createModule" },
                                          { library, "getModuleList" },
                                          { library, "getErrorCode" } })
    {
        SCOPED_TRACE (method);
        const auto f = object.getDynamicObject()->getProperty (method);
        ASSERT_TRUE (f.isMethod());
        EXPECT_TRUE (f.getNativeFunction() (juce::var::NativeFunctionArgs (notALibrary, &name, 1)).isUndefined());
    }

    // A loader without a processor has no methods.
    DspFactory::LibraryLoader::Ptr empty (new DspFactory::LibraryLoader (nullptr));
    EXPECT_FALSE (empty->hasMethod ("load"));
    EXPECT_FALSE (empty->hasMethod ("list"));
}

// Every script processor registers its "Libraries" object.
TEST (DspLibraries, ScriptProcessorsCarryALoader)
{
    freshLibraryFolder (false);
    ScriptProcessorFixture p;
    p.setCallback (JavascriptMidiProcessor::onInit, "const var listed = Libraries.list(); const var core = Libraries.load(\"core\", \"\");");
    ASSERT_TRUE (p.compile().r.wasOk());

    {
        const juce::ScopedLock sl (p.mc.getJavascriptThreadPool().getLock());
        auto* engine = p.script->getEngine();
        EXPECT_TRUE (engine->evaluate ("listed").toString().startsWith ("Available static libraries: \ncore"));
        const auto coreValue = engine->evaluate ("core");
        auto* core = dynamic_cast<DspFactory*> (coreValue.getDynamicObject());
        ASSERT_NE (core, nullptr);
        EXPECT_EQ (core->getProcessor(), p.script);
    }
}

} // namespace
} // namespace vantor::test
