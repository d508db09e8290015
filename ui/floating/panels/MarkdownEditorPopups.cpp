#include "ui/floating/panels/MarkdownEditorPopups.h"

#include "core/files/CheckedFileWrite.h"
#include "docs/MarkdownLink.h"

namespace vantor::MarkdownEditorPopupComponents
{

juce::String iconImageText (const juce::String& icon, const juce::String& size)
{
    auto sizeSuffix = ":" + size;

    if (sizeSuffix == ":full")
        sizeSuffix = {};

    return "![" + icon + "](/images/icon_" + icon + sizeSuffix + ")";
}

juce::String linkText (const juce::String& name, const juce::String& url)
{
    return "[" + name + "](" + url + ")";
}

juce::String tableText (const juce::String& columnText, const juce::String& rowText)
{
    juce::StringArray columns;

    if (columnText.isNotEmpty())
    {
        columns.addTokens (columnText, "\n", {});

        for (auto& c : columns)
            if (c.endsWithChar ('\r'))
                c = c.dropLastCharacters (1);
    }

    const auto rows = juce::jmax (0, rowText.getIntValue());

    juce::String header ("|"), separator ("|"), row ("|");

    for (const auto& c : columns)
    {
        header << " " << c.trim() << " |";
        separator << " --- |";
        row << " cell |";
    }

    juce::String text;
    text << header << "\n" << separator << "\n";

    for (int i = 0; i < rows; ++i)
        text << row << "\n";

    return text;
}

bool placeImageFile (const juce::File& root, const juce::File& chosen, const juce::String& customName,
                     juce::String& markdown)
{
    markdown = {};

    if (chosen == juce::File() || root == juce::File())
        return false;

    const auto target = root.getChildFile ("images/custom");
    juce::File used;

    if (chosen.isAChildOf (target))
    {
        used = chosen;
    }
    else
    {
        const bool onlyDots = customName.isNotEmpty() && customName.containsOnly (".");

        if (customName.containsAnyOf ("/\\") || onlyDots)
            return false;

        const auto name = customName.isNotEmpty() ? customName + chosen.getFileExtension() : chosen.getFileName();

        if (name.isEmpty() || name.containsAnyOf ("/\\") || name.containsOnly ("."))
            return false;

        target.createDirectory();
        used = MarkdownLink::Helpers::getChildFileInside (target, name);

        if (used == juce::File() || used == target)
            return false;

        // Copied beside the target first, so that a failed copy leaves a
        // file of that name as it was.
        const auto temporary = used.getSiblingFile ("." + used.getFileName() + ".part").getNonexistentSibling();

        if (CheckedFileWrite::copyFile (chosen, temporary))
        {
            if (! temporary.moveFileTo (used))
                temporary.deleteFile();
        }
    }

    auto url = "/" + used.getRelativePathFrom (root);

    if (! url.startsWith ("http"))
        url = MarkdownLink::Helpers::getSanitizedURL (url);

    markdown = "![" + used.getFileNameWithoutExtension() + "](" + url + ") ";
    return true;
}

} // namespace vantor::MarkdownEditorPopupComponents
