#include "docs/database/ProjectDocDatabaseHolder.h"

#include "core/files/FrontendHandler.h"
#include "docs/database/DatabaseCrawler.h"
#include "docs/database/MarkdownContentProcessor.h"

namespace vantor
{

namespace
{
// Inserted after every entry of the same or a higher priority, so the list
// stays sorted highest first as the parsers keep theirs.
template <typename T>
void insertSorted (juce::OwnedArray<T>& list, T* entry)
{
    int index = 0;

    while (index < list.size() && list.getUnchecked (index)->getPriority() >= entry->getPriority())
        ++index;

    list.insert (index, entry);
}
} // namespace

ProjectDocDatabaseHolder::ProjectDocDatabaseHolder (MainController* mc)
    : ControlledObject (mc)
{
    forceCachedData = true;
}

ProjectDocDatabaseHolder::~ProjectDocDatabaseHolder() = default;

juce::File ProjectDocDatabaseHolder::getDocumentationFolder()
{
    return FrontendHandler::getAppDataDirectory().getChildFile ("Documentation");
}

juce::File ProjectDocDatabaseHolder::getCacheFolder() const
{
    return getDocumentationFolder();
}

void ProjectDocDatabaseHolder::setupContentProcessor (MarkdownContentProcessor* processor)
{
    if (processor == nullptr)
        return;

    const auto folder = getCacheFolder();

    insertSorted (processor->linkResolvers, static_cast<MarkdownParser::LinkResolver*> (new MarkdownParser::DefaultLinkResolver (nullptr)));
    insertSorted (processor->linkResolvers, static_cast<MarkdownParser::LinkResolver*> (new DatabaseCrawler::Resolver (folder)));
    insertSorted (processor->imageProviders, static_cast<MarkdownParser::ImageProvider*> (new DatabaseCrawler::Provider (folder, nullptr)));
}

} // namespace vantor
