/*
 * Hands DSP modules to scripts by name, either from a table of create functions built into the
 * engine or through the entry points of a library file. A script's "load" goes through the shared
 * registry to a factory; "createModule" on that factory builds a DspInstance, whose initialise()
 * calls back into createModuleObject() for the module itself. A created module raises its
 * factory's live count and destroyModuleObject() lowers it, and a library file is not released
 * while the count is above zero. A failed load is kept as a status number instead of being thrown.
 */
#include "scripting/dsp/DspFactory.h"

#include "core/files/FrontendHandler.h"
#include "platform/dynamiclibrary/DynamicLibrarySeam.h"
#include "scripting/dsp/DspInstance.h"
#include "scripting/dsp/modules/CoreModules.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace vantor
{

namespace
{

using Args = juce::var::NativeFunctionArgs;

// A script may pass fewer arguments than the method takes; a missing one reads as empty text, so
// load ("x") arrives with an empty init text.
juce::String argText (const Args& a, int index)
{
    return index < a.numArguments ? a.arguments[index].toString() : juce::String();
}

// Library entry points of the file contract (C calling convention).
extern "C"
{
// getFunction() returns an untyped pointer and the casts to these types are unchecked, so a
// signature changed here must change in the library files too.
typedef int (*InitialiseFunction) (const char* initText);
typedef DspBaseObject* (*CreateObjectFunction) (const char* moduleName);
typedef void (*DestroyObjectFunction) (DspBaseObject* object);
// The result is cast back to a juce::StringArray in getModuleList(), which reads it and leaves its
// ownership alone.
typedef const void* (*ModuleListFunction)();
}

// The longest list and name a library file's module list may give.
constexpr int maxListedModules = 4096;
// Counted in bytes, not characters; a name without a zero byte in this range is cut here.
constexpr size_t maxModuleNameBytes = 1024;

// JUCE asserts on an Identifier made from empty text, so an empty name becomes the default, null
// Identifier instead.
juce::Identifier identifierOf (const juce::String& name)
{
    return name.isEmpty() ? juce::Identifier() : juce::Identifier (name);
}

} // namespace

//==============================================================================
DspFactory::DspFactory()
{
    setMethod ("createModule", [] (const Args& a) -> juce::var
    {
        // The lambda captures nothing and finds its factory through the call's this-object. The
        // call is virtual, so a library file's factory runs its own unloaded test first.
        if (auto* f = dynamic_cast<DspFactory*> (a.thisObject.getDynamicObject()))
            return f->createModule (argText (a, 0));

        return juce::var::undefined();
    });

    setMethod ("getModuleList", [] (const Args& a) -> juce::var
    {
        if (auto* f = dynamic_cast<DspFactory*> (a.thisObject.getDynamicObject()))
            return f->getModuleList();

        return juce::var::undefined();
    });

    // The base class answers 0, so a compiled-in library passes the status test in
    // DspInstance::initialise(); a library file answers with its load status.
    setMethod ("getErrorCode", [] (const Args& a) -> juce::var
    {
        if (auto* f = dynamic_cast<DspFactory*> (a.thisObject.getDynamicObject()))
            return f->getErrorCode();

        return juce::var::undefined();
    });
}

DspFactory::~DspFactory() = default;

// Affects later createModule() calls only; an instance that already exists keeps the processor it
// was given.
void DspFactory::setProcessor (ProcessorWithScriptingContent* p)
{
    const juce::ScopedLock sl (processorLock);
    processor = p;
}

ProcessorWithScriptingContent* DspFactory::getProcessor() const
{
    const juce::ScopedLock sl (processorLock);
    return processor.get();
}

juce::var DspFactory::createModule (const juce::String& name)
{
    DspInstance::Ptr instance (new DspInstance (this, name));

    if (auto* p = getProcessor())
        instance->setProcessor (p);

    instance->setDebugId (name);
    // Comes last because it throws when the library's status is not 0 or the module is not found.
    // The local pointer then gives up its reference, and the script never receives an instance
    // without a module.
    instance->initialise();
    return juce::var (instance.get());
}

//==============================================================================
DspBaseObject* StaticDspFactory::createModuleObject (const juce::String& name)
{
    // ids and createFunctions run in parallel, so the position of the id picks the function: in
    // the core library "smoother" is at 1 and runs createCoreModule<SignalSmoother>.
    const auto index = ids.indexOf (identifierOf (name));

    if (name.isEmpty() || index < 0)
        return nullptr;

    auto* object = createFunctions[index]();

    if (object != nullptr)
        moduleCreated();

    return object;
}

void StaticDspFactory::destroyModuleObject (DspBaseObject* object)
{
    if (object == nullptr)
        return;

    // Matches the plain new in createCoreModule(); the virtual destructor of DspBaseObject makes
    // the delete through the base pointer run the module's own destructor.
    delete object;
    moduleDestroyed();
}

juce::var StaticDspFactory::getModuleList()
{
    juce::Array<juce::var> list;

    for (const auto& id : ids)
        list.add (id.toString());

    return list;
}

// Both arrays must grow together, as equal positions tie an id to its function. With a duplicate
// id the earlier entry wins, because indexOf() returns the first match.
void StaticDspFactory::registerModule (const juce::Identifier& id, CreateFunction f)
{
    ids.add (id);
    createFunctions.add (f);
}

//==============================================================================
juce::Identifier VantorCoreDspFactory::getId() const
{
    static const juce::Identifier coreId ("core");
    return coreId;
}

namespace
{

// Each instantiation is an ordinary function, so its address fits CreateFunction and can be stored
// in the table.
template <class Module>
DspBaseObject* createCoreModule()
{
    return new Module();
}

} // namespace

// Has to run before the library can create or list anything; the registry's constructor calls it.
// The order here is the order scripts see in the module list.
void VantorCoreDspFactory::registerModules()
{
    using namespace ScriptingDsp;

    registerModule ("delay", createCoreModule<Delay>);
    registerModule ("smoother", createCoreModule<SignalSmoother>);
    registerModule ("smoothed_gainer", createCoreModule<SmoothedGainer>);
    registerModule ("stereo", createCoreModule<StereoWidener>);
    registerModule ("sine", createCoreModule<SineGenerator>);
    registerModule ("noise", createCoreModule<NoiseGenerator>);
    registerModule ("allpass", createCoreModule<Allpass>);
    registerModule ("ms_encoder", createCoreModule<MidSideEncoder>);
    registerModule ("peak_meter", createCoreModule<PeakMeter>);
    registerModule ("additive_synth", createCoreModule<AdditiveSynthesiser>);
    registerModule ("glitch_creator", createCoreModule<GlitchCreator>);
    registerModule ("biquad", createCoreModule<Biquad>);
}

//==============================================================================
juce::File DynamicDspFactory::getLibraryFolder()
{
    // Only the path is formed here; a folder that does not exist shows up later as MissingLibrary.
    return FrontendHandler::getAppDataDirectory().getChildFile ("dll");
}

DynamicDspFactory::DynamicDspFactory (const juce::String& name, const juce::String& text)
    : libraryName (name), id (identifierOf (name)), initText (text)
{
    // Relies on libraryName and initText, both set in the initialiser list. A failure does not
    // throw, so the object is completed and a script can ask it for the status.
    loadLibrary();

    setMethod ("unloadToRecompile", [] (const Args& a) -> juce::var
    {
        if (auto* f = dynamic_cast<DynamicDspFactory*> (a.thisObject.getDynamicObject()))
            f->unloadToRecompile();

        return juce::var::undefined();
    });

    setMethod ("reloadAfterRecompile", [] (const Args& a) -> juce::var
    {
        if (auto* f = dynamic_cast<DynamicDspFactory*> (a.thisObject.getDynamicObject()))
            f->reloadAfterRecompile();

        return juce::var::undefined();
    });

    // Scripts compare getErrorCode() with these. The file's "initialise" answers in the same
    // number range, so its answer 4 reads as NoVersionMatch.
    setProperty ("LoadingSuccessful", (int) LoadingState::LoadingSuccessful);
    setProperty ("Uninitialised", (int) LoadingState::Uninitialised);
    setProperty ("MissingLibrary", (int) LoadingState::MissingLibrary);
    setProperty ("NoValidLibrary", (int) LoadingState::NoValidLibrary);
    setProperty ("NoVersionMatch", (int) LoadingState::NoVersionMatch);
}

DynamicDspFactory::~DynamicDspFactory()
{
    // Every module holds its library: none lives any more.
    jassert (getNumLiveModules() == 0);

    if (library != nullptr)
        library->close();
}

void DynamicDspFactory::loadLibrary()
{
    // Held across the file's "initialise" as well, so a create or list on another thread waits
    // until the load has ended.
    const juce::ScopedLock sl (libraryLock);

    // A name that is no plain file name never reaches the file system.
    if (! platform::isValidDspLibraryName (libraryName))
    {
        errorCode = (int) LoadingState::MissingLibrary;
        return;
    }

    const auto folder = getLibraryFolder();

    if (! folder.isDirectory())
    {
        errorCode = (int) LoadingState::MissingLibrary;
        return;
    }

    const auto file = platform::findDspLibraryFile (folder, libraryName);

    if (file == juce::File())
    {
        errorCode = (int) LoadingState::MissingLibrary;
        return;
    }

    // On a reload the closed object of the previous load is still held here; a fresh one replaces
    // it.
    if (library != nullptr)
        library->close();

    library = std::make_unique<juce::DynamicLibrary>();

    // A file that cannot be opened and a file without "initialise" both end as null here and share
    // one status.
    auto initialise = platform::openDspLibrary (*library, file) ? (InitialiseFunction) library->getFunction ("initialise") : nullptr;

    if (initialise == nullptr)
    {
        errorCode = (int) LoadingState::NoValidLibrary;
        return;
    }

    unloadedForRecompile = false;
    // Whatever the file answers becomes the status; DspInstance::initialise() goes on only with 0.
    errorCode = initialise (initText.toRawUTF8());
}

bool DynamicDspFactory::holdsOpenFile() const
{
    // Both tests are needed: after unloadToRecompile() the library object still exists but its
    // handle is null.
    return library != nullptr && library->getNativeHandle() != nullptr;
}

// Looked up anew on each call and not cached, so no pointer into a closed or replaced file is
// kept.
void* DynamicDspFactory::getEntryPoint (const char* name) const
{
    return holdsOpenFile() ? library->getFunction (name) : nullptr;
}

juce::var DynamicDspFactory::createModule (const juce::String& name)
{
    // Unloading leaves errorCode as it was, so without this test a script would be told that the
    // module was not found.
    if (unloadedForRecompile)
        throw juce::String ("Can't load modules for \"unloaded for recompile\" Libraries");

    return DspFactory::createModule (name);
}

DspBaseObject* DynamicDspFactory::createModuleObject (const juce::String& name)
{
    // Covers look-up, creation and counting as one step: an unload on another thread either sees
    // the new module in the count or closes the file first, and then the look-up gives null.
    const juce::ScopedLock sl (libraryLock);

    auto create = (CreateObjectFunction) getEntryPoint ("createDspObject");

    if (create == nullptr)
        return nullptr;

    auto* object = create (name.toRawUTF8());

    // A null answer is not counted, since no destroy call would follow and the count would block
    // later unloads.
    if (object != nullptr)
        moduleCreated();

    return object;
}

void DynamicDspFactory::destroyModuleObject (DspBaseObject* object)
{
    // The live module keeps the file open: no lock needed to reach it.
    if (object == nullptr)
        return;

    // The file's own code frees what it allocated; a delete here might use a different heap.
    if (auto destroy = (DestroyObjectFunction) getEntryPoint ("destroyDspObject"))
        destroy (object);

    // Must follow the destroy call: once the count is zero another thread may close the file whose
    // code that call runs.
    moduleDestroyed();
}

juce::var DynamicDspFactory::getModuleList()
{
    const juce::ScopedLock sl (libraryLock);

    // True when the load stopped before opening a file, or after releaseLibrary(). A file unloaded
    // for recompiling still has its object and reaches the throw below.
    if (library == nullptr)
        return juce::var::undefined();

    auto listFunction = (ModuleListFunction) getEntryPoint ("getModuleList");

    if (listFunction == nullptr)
        throw juce::String ("getModuleList not implemented in Dynamic Library " + libraryName);

    juce::Array<juce::var> result;

    // Outside code: the list is read as the engine's own text array, each
    // text copied by its bytes after a check that they are UTF-8.
    if (auto* list = static_cast<const juce::StringArray*> (listFunction()))
    {
        const auto n = juce::jmin (list->size(), maxListedModules);

        for (int i = 0; i < n; ++i)
        {
            const auto* text = list->getReference (i).getCharPointer().getAddress();

            if (text == nullptr)
                continue;

            size_t numBytes = 0;

            // The length is tested first, so the byte at position 1024 is not read.
            while (numBytes < maxModuleNameBytes && text[numBytes] != 0)
                ++numBytes;

            // A name that fails the check is listed as empty text and keeps its place; only a null
            // text pointer is left out.
            if (juce::CharPointer_UTF8::isValidString (text, (int) numBytes))
                result.add (juce::String::fromUTF8 (text, (int) numBytes));
            else
                result.add (juce::String());
        }
    }

    return result;
}

void DynamicDspFactory::releaseLibrary()
{
    const juce::ScopedLock sl (libraryLock);

    // Tested under the lock createModuleObject() counts under, so no module can appear between
    // this test and the close.
    if (getNumLiveModules() > 0)
        throw juce::String (inUseError());

    if (library != nullptr)
        library->close();

    library.reset();
}

void DynamicDspFactory::unloadToRecompile()
{
    const juce::ScopedLock sl (libraryLock);

    if (unloadedForRecompile)
        return;

    if (getNumLiveModules() > 0)
        throw juce::String (inUseError());

    if (library != nullptr)
        library->close();

    // Set after the in-use test, so a refused unload leaves the file open and the flag clear.
    unloadedForRecompile = true;
}

void DynamicDspFactory::reloadAfterRecompile()
{
    // Tests and clears in one step, so of two simultaneous calls one reloads; without an unload
    // before it the call does nothing.
    if (! unloadedForRecompile.exchange (false))
        return;

    loadLibrary();
}

//==============================================================================
DspLibraryRegistry::DspLibraryRegistry()
{
    auto* core = new VantorCoreDspFactory();
    core->registerModules();
    staticLibraries.add (core);
}

DspLibraryRegistry::~DspLibraryRegistry()
{
    // Drops the registry's references only; a library that a script still holds lives on until
    // that reference goes.
    dynamicLibraries.clear();
    staticLibraries.clear();
}

DspFactory::Ptr DspLibraryRegistry::getLibrary (const juce::String& name, const juce::String& initText)
{
    const auto id = identifierOf (name);
    const juce::ScopedLock sl (lock);

    // Compiled-in libraries come first, so "core" never leads to a library file.
    for (auto* l : staticLibraries)
        if (l->getId() == id)
            return l;

    // Failed libraries match too: a name first loaded while its file was missing comes back with
    // status 2, and the file is not tried again here.
    for (auto* l : dynamicLibraries)
        if (l->getId() == id)
            return l;

    DspFactory::Ptr library (new DynamicDspFactory (name, initText));
    dynamicLibraries.add (library.get());
    return library;
}

void DspLibraryRegistry::getStaticLibraryIds (juce::StringArray& ids) const
{
    const juce::ScopedLock sl (lock);

    for (auto* l : staticLibraries)
        ids.add (l->getId().toString());
}

void DspLibraryRegistry::getDynamicLibraryIds (juce::StringArray& ids) const
{
    const juce::ScopedLock sl (lock);

    for (auto* l : dynamicLibraries)
        ids.add (l->getId().toString());
}

//==============================================================================
DspFactory::LibraryLoader::LibraryLoader (ProcessorWithScriptingContent* p) : processor (p)
{
    if (processor == nullptr)
        return;

    setMethod ("load", [] (const Args& a) -> juce::var
    {
        if (auto* loader = dynamic_cast<LibraryLoader*> (a.thisObject.getDynamicObject()))
            return loader->load (argText (a, 0), argText (a, 1));

        return juce::var::undefined();
    });

    setMethod ("list", [] (const Args& a) -> juce::var
    {
        if (auto* loader = dynamic_cast<LibraryLoader*> (a.thisObject.getDynamicObject()))
            return loader->list();

        return juce::var::undefined();
    });
}

DspFactory::LibraryLoader::~LibraryLoader() = default;

juce::var DspFactory::LibraryLoader::load (const juce::String& name, const juce::String& initText)
{
    auto library = registry->getLibrary (name, initText);
    // Also done for a library that was loaded before, so its next modules report to the processor
    // of the latest load().
    library->setProcessor (processor);
    return juce::var (library.get());
}

juce::String DspFactory::LibraryLoader::list() const
{
    juce::StringArray staticIds, dynamicIds;
    registry->getStaticLibraryIds (staticIds);
    registry->getDynamicLibraryIds (dynamicIds);

    return "Available static libraries: \n" + staticIds.joinIntoString ("\n") + "\nAvailable dynamic libraries: " + "\n"
           + dynamicIds.joinIntoString ("\n");
}

} // namespace vantor
