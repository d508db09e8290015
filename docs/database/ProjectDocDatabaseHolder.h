#pragma once

// ProjectDocDatabaseHolder: the documentation holder of the product. Its
// database always comes from the cached documentation ("content.dat" and
// "images.dat") that the documentation updater keeps in the product's
// application-data folder + "Documentation"; that folder is also the
// database's root, so the preview works without any source folder. It adds
// no item generators. Every content processor gets, kept sorted by priority
// (highest first), the default link resolver, the cached database's
// resolver and its image provider over that folder.
//
// The main controller makes it on first request and rebuilds it once
// (MainController::getProjectDocHolder); it lives as long as the
// controller.
//
// Threads: as MarkdownDatabaseHolder (registration and the swap on the
// message thread). The folder getters may be called on any thread.

#include "docs/database/MarkdownDatabaseHolder.h"
#include "frontend/controller/ControlledObject.h"

namespace vantor
{

class ProjectDocDatabaseHolder : public MarkdownDatabaseHolder,
                                 public ControlledObject
{
public:
    explicit ProjectDocDatabaseHolder (MainController* mc);
    ~ProjectDocDatabaseHolder() override;

    // The server-update address: empty until the updater's setter gives one.
    juce::URL getDocumentationUrl() override { return serverUpdateURL; }

    void setupContentProcessor (MarkdownContentProcessor* processor) override;

    // Always the cache: nothing to generate.
    void createItemGenerators() override {}

    // The application-data folder + "Documentation" (not created here).
    juce::File getCacheFolder() const override;
    juce::File getSourceFolder() const override { return getCacheFolder(); }

    bool shouldUseCache() const override { return true; }

    // The documentation folder of the application-data folder.
    static juce::File getDocumentationFolder();

protected:
    juce::URL serverUpdateURL;

    JUCE_DECLARE_NON_COPYABLE (ProjectDocDatabaseHolder)
};

} // namespace vantor
