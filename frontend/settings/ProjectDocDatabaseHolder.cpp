#include "frontend/settings/ProjectDocDatabaseHolder.h"

#include "core/files/FrontendHandler.h"
#include "docs/database/DatabaseCrawler.h"
#include "docs/database/MarkdownContentProcessor.h"
#include "docs/updater/DocUpdater.h"
#include "platform/dialogs/DialogSeam.h"

namespace vantor
{

ProjectDocDatabaseHolder::ProjectDocDatabaseHolder (MainController* controller)
    : ControlledObject (controller)
{
    forceCachedData = true;
}

ProjectDocDatabaseHolder::~ProjectDocDatabaseHolder()
{
    // Its worker reads and rebuilds this holder: it ends first.
    automaticUpdater.reset();
}

void ProjectDocDatabaseHolder::setServerUpdateURL (const juce::URL& url)
{
    // Compared as texts: JUCE's comparison of addresses hands their empty post
    // data to memcmp as null pointers (and these addresses carry none).
    if (url.toString (true) == serverUpdateURL.toString (true))
        return;

    serverUpdateURL = juce::URL (url); // moved in: see setDocumentationUrl

    // The old address's update is of no use any more.
    automaticUpdater.reset();

    // The updater is a dialog window, though it shows nothing in this mode,
    // and JUCE lays out an alert window on a display as it makes it (with
    // none it crashes). Without a display (a host on a render farm, a
    // command-line render) the address is kept and nothing is updated.
    if (! platform::DialogSeam::hasDisplay())
        return;

    automaticUpdater = std::make_unique<DocUpdater> (*this, true, false, getMainController());

    // Deleted once its end was told, on the message thread (never inside
    // its own end); a newer updater is left alone.
    const auto generation = ++updaterGeneration;
    const juce::WeakReference<MarkdownDatabaseHolder> weakThis (this);

    automaticUpdater->setDestroyWhenFinished (false);
    automaticUpdater->setFinishCallback ([weakThis, generation]
    {
        juce::MessageManager::callAsync ([weakThis, generation]
        {
            if (auto* h = dynamic_cast<ProjectDocDatabaseHolder*> (weakThis.get()))
                if (h->updaterGeneration == generation)
                    h->automaticUpdater.reset();
        });
    });
}

juce::File ProjectDocDatabaseHolder::getDocumentationFolder()
{
    return FrontendHandler::getAppDataDirectory().getChildFile ("Documentation");
}

void ProjectDocDatabaseHolder::setupContentProcessor (MarkdownContentProcessor* processor)
{
    if (processor == nullptr)
        return;

    const auto folder = getDocumentationFolder();

    // The lists keep the priority order: the cached resolver and provider
    // (4) before the default resolver (0).
    auto insert = [] (auto& list, auto* entry)
    {
        int i = 0;

        while (i < list.size() && list.getUnchecked (i)->getPriority() >= entry->getPriority())
            ++i;

        list.insert (i, entry);
    };

    insert (processor->linkResolvers, new MarkdownParser::DefaultLinkResolver (nullptr));
    insert (processor->linkResolvers, new DatabaseCrawler::Resolver (folder));
    insert (processor->imageProviders, new DatabaseCrawler::Provider (folder, nullptr));
}

} // namespace vantor
