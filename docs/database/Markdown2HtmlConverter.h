#pragma once

// Markdown2HtmlConverter: one documentation page as an HTML file. The
// converter parses its text at construction (with the database's footer
// flag, so a page of a database that shows footers ends with its footer),
// prepares its elements' links for export (each link replaced by the one
// the database and the link resolvers give for it; an unresolvable link
// throws "Can't resolve link `...`" as a juce::String) and writes the page:
// the header text, every element's HTML with its links filled in, the
// footer text. Nothing in the page text is escaped.
//
// linkMode: 0 (the start) prepares nothing; 1 writes links relative to
// rootDirectory; 2 prepares them without a root (prepareLinksWithoutRoot).
//
// Threads: one converter is used by one thread (the exporter's worker);
// its elements take the message manager's lock for what needs it.

#include "docs/parser/MarkdownParser.h"

namespace vantor
{

class MarkdownDataBase;

class Markdown2HtmlConverter : public MarkdownParser
{
public:
    Markdown2HtmlConverter (const MarkdownDataBase& database, const juce::String& markdownText);

    // With linkMode 1 or 2: every element's resolveLinksForExport.
    void prepareLinks();

    // Sets linkMode 2 and prepares every element's links; the text is not
    // used.
    void prepareLinksWithoutRoot (const juce::String& unusedBase);

    // The whole file as text; a file that cannot be read gives an empty text.
    void setHeaderFile (const juce::File& file) { headerText = file.loadFileAsString(); }
    void setFooterFile (const juce::File& file) { footerText = file.loadFileAsString(); }

    void setHeaderText (const juce::String& text) { headerText = text; }
    void setFooterText (const juce::String& text) { footerText = text; }

    // The page the converter writes, as the current link of its parser.
    void setCurrentLink (const MarkdownLink& link) { lastLink = link; }

    juce::String generateHtml();

    // The page with line feeds only, written beside the file and moved into
    // its place (the parent folder made first); on a failure the old file
    // stays and false is returned.
    bool writeToFile (const juce::File& file);

    int linkMode = 0;
    juce::File rootDirectory;
    juce::String headerText;
    juce::String footerText;
    const MarkdownDataBase& database;

private:
    void prepareAllElements();
};

} // namespace vantor
