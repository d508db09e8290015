#pragma once

// The link file "LinkWindows" that records the library folder: the
// installer writes it and reads it back, the plug-in follows it
// (FrontendHandler::getSampleLinkFile names the same file): the user's
// application-data folder (platform/folders/SystemFolders.h) / company /
// product / "LinkWindows". Its content is the folder's path in UTF-8 as it
// was given: no byte-order mark, no line end, no trimming.
//
// Threads: any but the audio thread.

#include "installer/core/ProductInfo.h"

#include <optional>

namespace vantor::installer
{

// The link file of the product, or "Could not determine AppData directory
// of the current user." when the system names no application-data folder.
juce::Result link_file_path (const ProductInfo& info, juce::File& result);

// The same below a given application-data folder (empty: none).
juce::Result link_file_path (const ProductInfo& info, const juce::File& applicationDataFolder, juce::File& result);

// The library folder recorded: the link file replaced whole or not at all
// (its folders created first). The forms with a folder use it in place of
// the system's application-data folder (an empty file: the system names
// none). Failures: the texts of read_product_info and
// link_file_path, "Invalid Link file path: ", "Could not create Link
// directory: " or "Could not write LinkWindows file: " with the system
// text; the old link then stays as it was. A path that the reader below
// could not read back (not well-formed UTF-8, more than 65536 bytes) is
// refused before anything is written: "Could not write LinkWindows file: "
// and the reason.
juce::Result write_link_file (const juce::String& libraryPath);
juce::Result write_link_file (const juce::String& libraryPath, const juce::File& applicationDataFolder);

// The recorded library folder, trimmed of white space at both ends; none
// for a missing file or a text of white space only. A file that cannot be
// read or holds no valid UTF-8 fails with "Error reading Link file: " and
// the reason.
juce::Result get_default_library_path (std::optional<juce::String>& result);
juce::Result get_default_library_path (std::optional<juce::String>& result, const juce::File& applicationDataFolder);

// Creates a folder with every missing parent; 0 or the errno of the step
// that failed.
int create_folders (const juce::File& folder);

} // namespace vantor::installer
