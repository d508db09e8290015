#pragma once

// MarkdownDatabaseHolder: the owner of a documentation database, as markdown
// parsers see it. A parser that has a holder roots every inline link at the
// holder's documentation folder (MarkdownParser::setDatabaseHolder).
//
// This is the part of the holder that parsers use: the folder, and the
// database's link lookup that the HTML export of elements asks. The database
// itself, its rebuild, its listeners and content processors belong to the
// holder's documentation side.
//
// Threads: getDatabaseRootDirectory may be called from the thread that uses
// the parser (the message thread for views, a build thread for temporary
// parsers); holders answer it without locks.

#include "docs/MarkdownLink.h"

#include <juce_core/juce_core.h>

namespace vantor
{

class MarkdownDatabaseHolder
{
public:
    virtual ~MarkdownDatabaseHolder() = default;

    // The folder that every documentation link is relative to.
    virtual juce::File getDatabaseRootDirectory() const = 0;

    // The database's link for a url with its anchor: the page or folder it
    // names, or a link that is still of type FileOrFolder when the database
    // has none.
    virtual MarkdownLink findLink (const juce::String& urlWithAnchor) const = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MarkdownDatabaseHolder)
};

} // namespace vantor
