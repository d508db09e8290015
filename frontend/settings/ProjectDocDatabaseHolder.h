#pragma once

// ProjectDocDatabaseHolder: the product's own documentation. Its database
// always comes from the cached documentation in the product's
// application-data folder ("Documentation": "content.dat" and "images.dat"),
// never from a source folder, so it works without one; it adds no item
// generators. A content processor registered with it gets, in this order,
// the default link resolver, the cached-content resolver and the cached
// image provider over that folder.
//
// The main controller makes it on first request (getProjectDocHolder),
// rebuilds it once and keeps it for its own life. The first panel that
// shows it uses that build (takeFreshBuild) instead of rebuilding again.
//
// The server-update address (setServerUpdateURL, also the holder's base
// address, getDocumentationUrl): each change starts one documentation
// updater in automatic mode (docs/updater/DocUpdater.h), which the holder
// owns; a new address stops the running one first, an updater that has
// finished is deleted on the message thread, and the destructor stops a
// running one (asks its worker to stop and waits for it) before anything
// else of the holder goes. The updater is a dialog window: without a
// display none is made (the address is kept, nothing is updated).
//
// Threads: the message thread (as every holder; see MarkdownDatabaseHolder.h).

#include "docs/database/MarkdownDatabaseHolder.h"
#include "frontend/controller/ControlledObject.h"

#include <memory>
#include <utility>

namespace vantor
{

class DocUpdater;

class ProjectDocDatabaseHolder : public MarkdownDatabaseHolder,
                                 public ControlledObject
{
public:
    explicit ProjectDocDatabaseHolder (MainController* controller);
    ~ProjectDocDatabaseHolder() override;

    // The application-data folder + "Documentation".
    static juce::File getDocumentationFolder();

    void setupContentProcessor (MarkdownContentProcessor* processor) override;
    void createItemGenerators() override {}

    juce::File getCacheFolder() const override { return getDocumentationFolder(); }
    juce::File getSourceFolder() const override { return getDocumentationFolder(); }
    juce::File getDatabaseRootDirectory() const override { return getDocumentationFolder(); }
    bool shouldUseCache() const override { return true; }

    juce::URL getServerUpdateURL() const { return serverUpdateURL; }
    juce::URL getDocumentationUrl() override { return serverUpdateURL; }

    // Nothing for the address it has; otherwise stores it and starts an
    // automatic updater with editing not allowed (none without a display).
    void setServerUpdateURL (const juce::URL& url);

    // The running automatic updater, or null.
    DocUpdater* getAutomaticUpdater() const noexcept { return automaticUpdater.get(); }

    // True once after the rebuild that the main controller asked for when it
    // made the holder: the first view to ask takes that build.
    bool takeFreshBuild() noexcept { return std::exchange (freshBuild, false); }
    void markFreshBuild() noexcept { freshBuild = true; }

private:
    std::unique_ptr<DocUpdater> automaticUpdater;
    juce::uint32 updaterGeneration = 0;
    juce::URL serverUpdateURL;
    bool freshBuild = false;

    JUCE_DECLARE_NON_COPYABLE (ProjectDocDatabaseHolder)
};

} // namespace vantor
