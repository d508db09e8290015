/*
 * Gives the resource layer an application to live in, made of real folders on disk and objects in
 * memory. TestServices owns the front-end handler and, on request, an expansion handler, and hands
 * both out through the getters of ResourceServices. Each expansion gets a folder below the
 * handler's own and keeps a pointer back to the services, so the services must outlive it. Lookups
 * by root folder or wildcard search the one list that addExpansion fills.
 */
#pragma once

// Test doubles for the resource layer: services with a front-end handler, an
// expansion handler over a temporary expansion folder, and expansions that
// are plain file handlers with a name and a type. Log lines are recorded.

#include "core/files/ExpansionResolver.h"
#include "core/files/FrontendHandler.h"
#include "core/files/ResourceServices.h"
#include "core/pools/PoolCollection.h"
#include "tests/support/TestSupport.h"

#include <memory>

namespace vantor::test
{

// A fresh, empty folder below the test home.
inline juce::File makeTemporaryFolder (const juce::String& prefix)
{
    // Picks a name that is not taken yet, such as "Project" and then "Project2". The name is not
    // reserved until createDirectory has run.
    auto folder = testHome().getChildFile ("tmp").getNonexistentChildFile (prefix, {}, false);
    folder.createDirectory();
    return folder;
}

class TestExpansion : public FileHandlerBase
{
public:
    TestExpansion (ResourceServices* s, const juce::File& rootFolder, const juce::String& expansionName, int expansionType)
        : FileHandlerBase (s), root (rootFolder), name (expansionName), type (expansionType)
    {
        root.createDirectory();
        for (auto t : getSubDirectoryIds())
            root.getChildFile (getSubDirectoryName (t)).createDirectory();
        // Runs after the loop, so that it meets the sub-folders already made, and in this
        // constructor, because the base constructor can reach neither root nor the overrides
        // below.
        checkSubDirectories();
    }

    juce::File getRootFolder() override { return root; }

    juce::Array<SubDirectories> getSubDirectoryIds() const override
    {
        return { AdditionalSourceCode, Images, AudioFiles, SampleMaps, MidiFiles, Samples, UserPresets };
    }

    juce::File root;
    juce::String name;
    int type;
};

class TestExpansionHandler : public ExpansionResolver
{
public:
    bool isEnabled() const override { return enabled; }
    juce::File getExpansionFolder() override { folder.createDirectory(); return folder; }
    FileHandlerBase* getCurrentExpansion() override { return current; }

    FileHandlerBase* getExpansionForRootFolder (const juce::File& rootFolder) override
    {
        for (auto* e : expansions)
            if (e->getRootFolder() == rootFolder)
                return e;
        return nullptr;
    }

    FileHandlerBase* getExpansionForWildcardReference (const juce::String& reference) override
    {
        if (! enabled)
            return nullptr;

        // A current expansion takes the place of the project. Without one, a project reference
        // fails the next test and gives nullptr.
        if (current != nullptr && reference.startsWith ("{PROJECT_FOLDER}"))
            return current;

        if (! reference.startsWith ("{EXP::"))
            return nullptr;

        // "{EXP::Bank}a.png" becomes "Bank}a.png" and then "Bank", which must equal an expansion's
        // name, case included.
        const auto name = reference.fromFirstOccurrenceOf ("{EXP::", false, false).upToLastOccurrenceOf ("}", false, false);

        for (auto* e : expansions)
            if (e->name == name)
                return e;

        return nullptr;
    }

    // The cast is unchecked, so callers may pass only a TestExpansion, never the front-end or
    // project handler.
    juce::String getExpansionName (FileHandlerBase& e) override { return static_cast<TestExpansion&> (e).name; }
    int getExpansionType (FileHandlerBase& e) override { return static_cast<TestExpansion&> (e).type; }

    bool enabled = true;
    juce::File folder;
    juce::OwnedArray<TestExpansion> expansions;
    // Not owned: points to an entry of expansions, or is nullptr while no expansion is current.
    TestExpansion* current = nullptr;
};

class TestServices : public ResourceServices
{
public:
    // withExpansions: an expansion handler (enabled) over a fresh folder.
    explicit TestServices (bool withExpansions = false, int device = 0)
        : deviceType (device)
    {
        if (withExpansions)
        {
            expansionHandler = std::make_unique<TestExpansionHandler>();
            expansionHandler->folder = makeTemporaryFolder ("Expansions");
        }

        // Built last, so that the expansion resolver is already in place if the handler asks the
        // services for it.
        frontend = std::make_unique<FrontendHandler> (this);
    }

    ~TestServices() override
    {
        // Expansions go first, while the services they point to and the front-end handler still
        // exist. Member order alone would destroy the front-end handler before them.
        if (expansionHandler != nullptr)
            expansionHandler->expansions.clear();

        frontend.reset();
    }

    // Needs services built with withExpansions, as the handler is used unchecked. The handler owns
    // the result, so callers must not delete it.
    TestExpansion* addExpansion (const juce::String& name, int type, bool writeInfoFile = true)
    {
        auto root = expansionHandler->folder.getChildFile (name);
        root.createDirectory();

        if (writeInfoFile)
            root.getChildFile ("expansion_info.xml").replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ExpansionInfo Name=\"" + name + "\"/>\n");

        return expansionHandler->expansions.add (new TestExpansion (this, root, name, type));
    }

    ExpansionResolver* getExpansionResolver() override { return expansionHandler.get(); }
    FileHandlerBase* getProjectHandler() override { return frontend.get(); }
    void logMessage (const juce::String& message) override { logLines.add (message); }
    int getDeviceType() const override { return deviceType; }

    int deviceType = 0;
    juce::StringArray logLines;
    std::unique_ptr<TestExpansionHandler> expansionHandler;
    std::unique_ptr<FrontendHandler> frontend;
};

// A project handler over a temporary root folder with all sub-folders.
class TestProjectHandler : public FileHandlerBase
{
public:
    // The default argument is evaluated at each call, so two handlers built without a folder never
    // share one.
    explicit TestProjectHandler (ResourceServices* s, juce::File rootFolder = makeTemporaryFolder ("Project"))
        : FileHandlerBase (s), root (rootFolder)
    {
        for (auto t : getSubDirectoryIds())
            root.getChildFile (getSubDirectoryName (t)).createDirectory();
        checkSubDirectories();
    }

    juce::File getRootFolder() override { return root; }

    juce::File root;
};

} // namespace vantor::test
