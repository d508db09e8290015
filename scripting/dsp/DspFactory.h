#pragma once

// The script DSP module libraries.
//
// DspFactory: a library (a juce::DynamicObject with the script methods
// "createModule", "getModuleList" and "getErrorCode"); "createModule"
// returns a DspInstance (DspInstance.h) that runs one module of it.
// - StaticDspFactory: a library compiled into the engine, its modules
//   registered by id with a create function; VantorCoreDspFactory is the one
//   static library, "core".
// - DynamicDspFactory: a library file "dll/" + name + "_x64" + the
//   platform's extension in the product's application-data folder
//   (platform/dynamiclibrary/DynamicLibrarySeam.h), with the entry points
//   "initialise" (its init text; answers the status), "createDspObject",
//   "destroyDspObject" and "getModuleList" (a juce::StringArray of the
//   library's module names). Its status ("getErrorCode") is one of the
//   properties "LoadingSuccessful" 0, "Uninitialised" 1, "MissingLibrary" 2
//   (no folder, no file, or a name that is not made of letters, digits, "_"
//   and "-": such a name never reaches the file system), "NoValidLibrary" 3
//   (not a library, or no "initialise"), "NoVersionMatch" 4, or what
//   "initialise" answered. "unloadToRecompile" releases the file so that it
//   can be rebuilt, "reloadAfterRecompile" loads it again. A library counts
//   the modules it created that still live: releasing its file while any
//   does throws "Can't unload a library while its modules are in use" and
//   changes nothing, as the modules run its code.
//
// DspLibraryRegistry: one for the process, shared by every loader (created
// by the first, deleted with the last): the static libraries and the
// dynamic libraries loaded so far, under its lock, so that two plug-in
// instances that load one name at once get one library object.
//
// DspFactory::LibraryLoader: the script object "Libraries" of every script
// processor ("load" (name, init text) → the library, also a failed one with
// its status; "list" → the static and dynamic ids). A loader made without a
// processor has no methods.
//
// Every script method wrapper checks its this-object first; called on
// another object it does nothing and answers undefined.
//
// Threads: the script methods run on the calling script's thread; loading a
// file, its "initialise" and the file checks happen there, synchronously,
// under the registry's lock. The library's processor is set and read under
// the library's own lock.

#include "scripting/dsp/DspBaseObject.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace vantor
{

class DspInstance;
class DspLibraryRegistry;
class ProcessorWithScriptingContent;

class DspFactory : public juce::DynamicObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DspFactory>;

    class LibraryLoader;

    DspFactory();
    ~DspFactory() override;

    virtual juce::Identifier getId() const = 0;

    // A new DspInstance of the module as an object value; throws the
    // instance's initialisation errors.
    virtual juce::var createModule (const juce::String& name);

    // A new module object or null; its destroyModuleObject gives it back.
    virtual DspBaseObject* createModuleObject (const juce::String& name) = 0;
    virtual void destroyModuleObject (DspBaseObject* object) = 0;

    virtual juce::var getModuleList() = 0;
    virtual juce::var getErrorCode() { return 0; }

    // Closes the library file (a dynamic library); throws the in-use error
    // while modules live.
    virtual void releaseLibrary() {}

    // The processor that instances created from now on report to.
    void setProcessor (ProcessorWithScriptingContent* p);
    ProcessorWithScriptingContent* getProcessor() const;

    // The modules created by this library that were not destroyed yet.
    int getNumLiveModules() const noexcept { return numLiveModules.load(); }

    static const char* inUseError() { return "Can't unload a library while its modules are in use"; }

protected:
    // For the create and destroy operations of the subclasses.
    void moduleCreated() noexcept { numLiveModules.fetch_add (1); }
    void moduleDestroyed() noexcept { numLiveModules.fetch_sub (1); }

private:
    mutable juce::CriticalSection processorLock;
    juce::WeakReference<ProcessorWithScriptingContent> processor;
    std::atomic<int> numLiveModules { 0 };

    JUCE_DECLARE_NON_COPYABLE (DspFactory)
};

//==============================================================================
class StaticDspFactory : public DspFactory
{
public:
    using CreateFunction = DspBaseObject* (*)();

    virtual void registerModules() = 0;

    DspBaseObject* createModuleObject (const juce::String& name) override;
    void destroyModuleObject (DspBaseObject* object) override;
    juce::var getModuleList() override;

protected:
    void registerModule (const juce::Identifier& id, CreateFunction f);

private:
    juce::Array<juce::Identifier> ids;
    juce::Array<CreateFunction> createFunctions;
};

// The core library, "core": the engine's twelve built-in modules
// (modules/CoreModules.h) in their order: "delay", "smoother",
// "smoothed_gainer", "stereo", "sine", "noise", "allpass", "ms_encoder",
// "peak_meter", "additive_synth", "glitch_creator", "biquad".
class VantorCoreDspFactory : public StaticDspFactory
{
public:
    juce::Identifier getId() const override;
    void registerModules() override;
};

//==============================================================================
class DynamicDspFactory : public DspFactory
{
public:
    enum class LoadingState : int
    {
        LoadingSuccessful = 0,
        Uninitialised,
        MissingLibrary,
        NoValidLibrary,
        NoVersionMatch,
        numLoadingStates
    };

    // The library folder of the product: "dll" in its application-data
    // folder.
    static juce::File getLibraryFolder();

    DynamicDspFactory (const juce::String& name, const juce::String& initText);
    ~DynamicDspFactory() override;

    juce::Identifier getId() const override { return id; }

    juce::var createModule (const juce::String& name) override;
    DspBaseObject* createModuleObject (const juce::String& name) override;
    void destroyModuleObject (DspBaseObject* object) override;
    juce::var getModuleList() override;
    juce::var getErrorCode() override { return errorCode.load(); }
    void releaseLibrary() override;

    // Releases the file unless it is released already (throws the in-use
    // error while modules live); reloadAfterRecompile loads it again.
    void unloadToRecompile();
    void reloadAfterRecompile();

    bool isUnloadedForRecompile() const noexcept { return unloadedForRecompile.load(); }
    const juce::String& getLibraryName() const noexcept { return libraryName; }

private:
    void loadLibrary();
    void* getEntryPoint (const char* name) const;
    bool holdsOpenFile() const;

    // Guards the file against a create, a list or a reload of another
    // thread; a module's destruction needs no lock (its count keeps the
    // file open).
    juce::CriticalSection libraryLock;
    std::atomic<bool> unloadedForRecompile { false };
    std::atomic<int> errorCode { (int) LoadingState::Uninitialised };
    const juce::String libraryName;
    const juce::Identifier id;
    const juce::String initText;
    std::unique_ptr<juce::DynamicLibrary> library;
};

//==============================================================================
class DspLibraryRegistry
{
public:
    DspLibraryRegistry();
    ~DspLibraryRegistry();

    // A static library of the name, else the dynamic library of that name
    // loaded before (whatever its init text was), else a new dynamic library
    // (its load's status on it).
    DspFactory::Ptr getLibrary (const juce::String& name, const juce::String& initText);

    void getStaticLibraryIds (juce::StringArray& ids) const;
    void getDynamicLibraryIds (juce::StringArray& ids) const;

private:
    juce::CriticalSection lock;
    juce::ReferenceCountedArray<DspFactory> staticLibraries;
    juce::ReferenceCountedArray<DspFactory> dynamicLibraries;

    JUCE_DECLARE_NON_COPYABLE (DspLibraryRegistry)
};

//==============================================================================
class DspFactory::LibraryLoader : public juce::DynamicObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LibraryLoader>;

    // With a processor the loader has "load" and "list".
    explicit LibraryLoader (ProcessorWithScriptingContent* p);
    ~LibraryLoader() override;

    juce::var load (const juce::String& name, const juce::String& initText);
    juce::String list() const;

    ProcessorWithScriptingContent* getProcessor() const noexcept { return processor; }

private:
    juce::SharedResourcePointer<DspLibraryRegistry> registry;
    ProcessorWithScriptingContent* const processor;
};

} // namespace vantor
