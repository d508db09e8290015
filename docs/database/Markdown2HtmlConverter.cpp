/*
 * Construction parses the markdown into elements, the prepare calls change those elements' links
 * in place, and generateHtml joins what they render, so links have to be prepared before the page
 * is generated.
 */
#include "docs/database/Markdown2HtmlConverter.h"

#include "docs/database/ExportFiles.h"
#include "docs/database/MarkdownDataBase.h"
#include "docs/elements/MarkdownElements.h"

namespace vantor
{

Markdown2HtmlConverter::Markdown2HtmlConverter (const MarkdownDataBase& db, const juce::String& markdownText)
    : MarkdownParser (markdownText), database (db)
{
    setCreateFooter (db.createFooter);
    parse();
}

void Markdown2HtmlConverter::prepareAllElements()
{
    // A link that throws ends the loop and leaves the later elements unprepared.
    for (auto* e : elements)
        e->resolveLinksForExport (rootDirectory.getFullPathName());
}

void Markdown2HtmlConverter::prepareLinks()
{
    if (linkMode != 0)
        prepareAllElements();
}

void Markdown2HtmlConverter::prepareLinksWithoutRoot (const juce::String&)
{
    linkMode = 2;
    prepareAllElements();
}

juce::String Markdown2HtmlConverter::generateHtml()
{
    // Modes 0 and 2 render against an empty file, even when rootDirectory is set.
    const auto root = linkMode == 1 ? rootDirectory : juce::File();

    juce::String html (headerText);

    for (auto* e : elements)
        html << e->renderHtml (root);

    html << footerText;
    return html;
}

bool Markdown2HtmlConverter::writeToFile (const juce::File& file)
{
    // This covers the header and footer text too: "a\r\nb" becomes "a\nb".
    return ExportFiles::replaceWithText (file, generateHtml().removeCharacters ("\r"));
}

} // namespace vantor
