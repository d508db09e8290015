#pragma once

// FullInstrumentExpansion: the product's expansion class; the expansion
// handler creates one for every expansion folder. Its type is the folder's
// (1 for a folder with "info.vxi", 0 for one with "expansion_info.xml", 3
// for neither).
//
// A file-based folder behaves as the base class says. A packaged folder
// ("info.vxi", the installed form of a library) is read for its header: the
// package is an XML document or a binary tree (read through the checked
// reader), and its child "ExpansionInfo" becomes the expansion's metadata
// (Name and the rest; a package without one gets the defaults). A package
// that cannot be read fails with "Error parsing vxi file". Nothing else of
// the package is decoded here, no folder is created and the package is
// never rewritten. Its sub-folders are "UserPresets" (when that folder
// exists) and "Samples".
//
// Threads: as the base class.

#include "core/files/Expansion.h"

namespace vantor
{

class MainController;

class FullInstrumentExpansion : public Expansion
{
public:
    FullInstrumentExpansion (MainController* mc, const juce::File& rootFolder);

    juce::Result initialise() override;

    // The folder's type.
    int getExpansionType() override { return getExpansionTypeFromFolder (root); }

    // Packaged: UserPresets (when the folder exists) and Samples; file-based:
    // the base class's list.
    juce::Array<SubDirectories> getSubDirectoryIds() const override;

    // The package file of that type ("info.vxi" for 1, else
    // "expansion_info.xml") read as XML or binary tree; invalid when it
    // cannot be read.
    juce::ValueTree readPackageTree (int type) const;

    // Whether the product treats every library as a whole instrument (its
    // expansion type is "Full"); always true in this product.
    static bool isFullExpansion();
};

} // namespace vantor
