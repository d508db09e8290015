#include "frontend/settings/ProjectDocDatabaseHolder.h"

#include "core/files/FrontendHandler.h"
#include "docs/database/DatabaseCrawler.h"
#include "docs/database/MarkdownContentProcessor.h"

namespace vantor
{

ProjectDocDatabaseHolder::ProjectDocDatabaseHolder (MainController* controller)
    : ControlledObject (controller)
{
    forceCachedData = true;
}

ProjectDocDatabaseHolder::~ProjectDocDatabaseHolder() = default;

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
