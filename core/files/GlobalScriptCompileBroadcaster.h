#pragma once

// GlobalScriptCompileBroadcaster: the first base of the main controller. It
// keeps
// - the registry of external script files (scripts included from outside the
//   script modules), one entry per file path, in order of registration;
// - the embedded project's script files ("ExternalScripts": one child per
//   file with "FileName" and "Content"), looked up by name with the device
//   wildcard "{DEVICE}";
// - the two lists of components that rebuild after a script compiled (first:
//   the components that render a script's interface, second: the panels that
//   host them), notified in this order;
// - the current script look-and-feel object and a second object slot.
//
// Threads: the message thread, apart from getEmbeddedExternalFile, which any
// thread that compiles scripts may call once the embedded files are set.

#include "core/files/ExternalScriptFile.h"

#include <juce_data_structures/juce_data_structures.h>

namespace vantor
{

class JavascriptProcessor;

// Told after a script was compiled. Held by weak reference.
class GlobalScriptCompileListener
{
public:
    virtual ~GlobalScriptCompileListener() { masterReference.clear(); }

    virtual void onScriptCompiled (JavascriptProcessor* processor) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (GlobalScriptCompileListener)
};

class GlobalScriptCompileBroadcaster
{
public:
    GlobalScriptCompileBroadcaster();
    virtual ~GlobalScriptCompileBroadcaster();

    // Keeps the object as the current script look-and-feel (releasing the
    // previous one). The main controller also installs or removes a
    // script-drawn look-and-feel here. Any thread: the slot is swapped and
    // copied under a spin lock (painting code reads it while a script sets
    // it); the replaced object is released outside the lock.
    virtual void setScriptLookAndFeel (juce::ReferenceCountedObject* newLaf);

    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> getScriptLookAndFeel() const;

    // Replaces the object of the second slot (the same object again changes
    // nothing).
    void setSecondObject (juce::ReferenceCountedObject* newObject);
    juce::ReferenceCountedObject* getSecondObject() const noexcept { return secondObject.get(); }

    //==========================================================================
    int getNumExternalScriptFiles() const noexcept { return externalScriptFiles.size(); }

    // The file at the index, or null when the index is not below the count.
    ExternalScriptFile::Ptr getExternalScriptFile (int index) const;

    // The registered file with this full path, made and registered when
    // there is none.
    ExternalScriptFile::Ptr getExternalScriptFile (const juce::File& file);

    void clearExternalScriptFiles();

    // Writes every file-based document to its file (UTF-8 without byte-order
    // mark, line feeds only). Files that could not be written keep their
    // unsaved state and are named in the failed result.
    juce::Result saveAllExternalFiles();

    //==========================================================================
    // The embedded project's script files.
    void setExternalScriptData (const juce::ValueTree& collection) { externalScriptCollection = collection; }
    const juce::ValueTree& getExternalScriptData() const noexcept { return externalScriptCollection; }

    // The "Content" of the first embedded file whose "FileName" (backslashes
    // read as slashes) equals the name, in which every "{DEVICE}" stands for
    // the name of the process's device type ("Desktop" in the plug-in);
    // empty when there is none.
    juce::String getEmbeddedExternalFile (const juce::String& name) const;

    //==========================================================================
    // Adds the listener to the first list (or the second) unless it is there.
    void addScriptCompileListener (GlobalScriptCompileListener* l, bool firstList = true);

    // Removes the listener from both lists.
    void removeScriptCompileListener (GlobalScriptCompileListener* l);

    // While compile messages are enabled: tells every listener of the first
    // list, then of the second; dead entries are removed on the way.
    void sendScriptCompileMessage (JavascriptProcessor* processor);

    bool isGlobalCompileEnabled() const noexcept { return enableGlobalRecompile; }
    void setEnableCompileAllScriptsOnPresetLoad (bool shouldBeEnabled) noexcept { enableGlobalRecompile = shouldBeEnabled; }

    int getNumScriptCompileListeners (bool firstList) const noexcept { return (firstList ? firstListeners : secondListeners).size(); }

private:
    mutable juce::SpinLock scriptLafLock;
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> currentScriptLaf;
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> secondObject;
    bool enableGlobalRecompile = true;
    juce::ValueTree externalScriptCollection;
    juce::ReferenceCountedArray<ExternalScriptFile> externalScriptFiles;
    juce::Array<juce::WeakReference<GlobalScriptCompileListener>> firstListeners;
    juce::Array<juce::WeakReference<GlobalScriptCompileListener>> secondListeners;

    JUCE_DECLARE_NON_COPYABLE (GlobalScriptCompileBroadcaster)
};

} // namespace vantor
