#pragma once

// Library folders for the expansion tests: a file-based one (its metadata in
// "expansion_info.xml") and a packaged one ("info.vxi", a binary tree whose
// child "ExpansionInfo" holds the metadata), and the path of a fresh
// machine's expansion folder.

#include "tests/platform/folders/FolderTestSupport.h"

#include <juce_data_structures/juce_data_structures.h>

namespace vantor::test
{

inline juce::File expansionFolderOf (const FreshMachine& machine)
{
    return machine.appData().getChildFile ("Expansions");
}

// parent/folderName/"expansion_info.xml" with the Name and any further
// attributes (as XML text, e.g. VantorVersion="4.0.1"). Returns the folder.
inline juce::File writeFileBasedExpansion (const juce::File& parent, const juce::String& folderName,
                                           const juce::String& name, const juce::String& moreAttributes = {})
{
    const auto folder = parent.getChildFile (folderName);
    folder.createDirectory();
    folder.getChildFile ("expansion_info.xml")
        .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ExpansionInfo Name=\"" + name + "\" " + moreAttributes + "/>\n");
    return folder;
}

// parent/folderName/"info.vxi" as a binary tree with the metadata's Name.
inline juce::File writePackagedExpansion (const juce::File& parent, const juce::String& folderName, const juce::String& name)
{
    const auto folder = parent.getChildFile (folderName);
    folder.createDirectory();

    juce::ValueTree package ("FullData");
    package.appendChild (juce::ValueTree ("ExpansionInfo").setProperty ("Name", name, nullptr), nullptr);

    juce::FileOutputStream out (folder.getChildFile ("info.vxi"));
    out.setPosition (0);
    out.truncate();
    package.writeToStream (out);
    return folder;
}

} // namespace vantor::test
