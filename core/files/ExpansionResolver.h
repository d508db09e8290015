#pragma once

// How pool references and pools find expansions. The expansion handler
// implements this interface (an expansion is a file handler of its own with
// a name and a type); pool references ask it which expansion a reference
// string names, which one is current and where the expansion folder is.
//
// Threads: called while references are parsed and pools load, on the thread
// that loads the resource; the implementation answers while its list of
// expansions changes on another thread (it holds the list under a lock),
// never on the audio thread.

#include <juce_core/juce_core.h>

namespace vantor
{

class FileHandlerBase;

class ExpansionResolver
{
public:
    virtual ~ExpansionResolver() = default;

    // While false, no reference resolves into an expansion.
    virtual bool isEnabled() const = 0;

    // The folder that holds the expansions' folders (created when missing).
    virtual juce::File getExpansionFolder() = 0;

    // The expansion whose content replaces the project's, or null.
    virtual FileHandlerBase* getCurrentExpansion() = 0;

    // The loaded expansion whose root folder is this folder, or null.
    virtual FileHandlerBase* getExpansionForRootFolder (const juce::File& rootFolder) = 0;

    // The current expansion for a "{PROJECT_FOLDER}" reference, the expansion
    // that a leading "{EXP::name}" names, else null (null while disabled).
    virtual FileHandlerBase* getExpansionForWildcardReference (const juce::String& reference) = 0;

    // The "Name" of an expansion returned above (its wildcard is
    // "{EXP::" + name + "}").
    virtual juce::String getExpansionName (FileHandlerBase& expansion) = 0;

    // 0 FileBased (resources are files), 1 Intermediate (resources are
    // packaged), 3 no metadata file.
    virtual int getExpansionType (FileHandlerBase& expansion) = 0;
};

} // namespace vantor
