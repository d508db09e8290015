/*
 * Writes and reads the one small file that records the library folder. Both directions get its
 * place from the same helper, which reads the product information and then appends company and
 * product to the application-data folder. Writing checks the text against the reader's own limits,
 * creates the folders and only then replaces the file; reading checks size and encoding before it
 * trims the text. The forms without a folder argument pass in the system's folder.
 */
#include "installer/core/LinkFile.h"

#include "core/files/CheckedFileWrite.h"
#include "core/files/ZipDirectory.h"
#include "installer/core/FileErrors.h"
#include "platform/folders/SystemFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor::installer
{

namespace
{

// Larger than any folder path; a bigger file is no link.
constexpr juce::int64 maxLinkFileBytes = 65536;

// Appends to bytes chunk by chunk. After a failure the block still holds what was read before it,
// so it is of use only when the result is ok.
juce::Result readWhole (const juce::File& file, juce::MemoryBlock& bytes)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the path names a FIFO.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);

    if (fd < 0)
        return juce::Result::fail (io_error_text (errno));

    char buffer[4096];
    auto result = juce::Result::ok();

    for (;;)
    {
        const auto n = ::read (fd, buffer, sizeof (buffer));

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0)
        {
            // The text is made here, before close can change errno.
            result = juce::Result::fail (io_error_text (errno));
            break;
        }

        if (n == 0)
            break;

        // Tested before the append, so the block never grows past the limit. Exactly 65536 bytes
        // are accepted, sixteen full buffers; one more byte fails.
        if ((juce::int64) bytes.getSize() + n > maxLinkFileBytes)
        {
            result = juce::Result::fail ("the file holds more than " + juce::String (maxLinkFileBytes) + " bytes");
            break;
        }

        bytes.append (buffer, (size_t) n);
    }

    ::close (fd);
    return result;
}

// The link file below the folder, after the product information.
juce::Result linkFileBelow (const juce::File& applicationDataFolder, juce::File& link)
{
    ProductInfo info;

    if (auto r = read_product_info (info); r.failed())
        return r;

    return link_file_path (info, applicationDataFolder, link);
}

} // namespace

// Works from the top down by recursion: for "/a/b/c" with only "/a" there, the call for "/a"
// returns 0, then "b" and "c" are made in that order. A path component that is a file ends it with
// EEXIST. Folders made before a failure stay.
int create_folders (const juce::File& folder)
{
    if (folder == juce::File())
        return ENOENT;

    struct stat st {};

    if (::stat (folder.getFullPathName().toRawUTF8(), &st) == 0)
        return S_ISDIR (st.st_mode) ? 0 : EEXIST;

    const auto parent = folder.getParentDirectory();

    // The root is its own parent; without this test the recursion would not end there.
    if (parent != folder)
        if (const auto e = create_folders (parent); e != 0)
            return e;

    // EEXIST is accepted because another process may create the folder between the stat above and
    // this call.
    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0755) != 0 && errno != EEXIST)
        return errno;

    return 0;
}

juce::Result link_file_path (const ProductInfo& info, juce::File& result)
{
    return link_file_path (info, platform::getUserApplicationDataFolder(), result);
}

juce::Result link_file_path (const ProductInfo& info, const juce::File& appData, juce::File& result)
{
    if (appData == juce::File())
        return juce::Result::fail ("Could not determine AppData directory of the current user.");

    // With company "A" and product "B" below "/home/u/.config" this is
    // "/home/u/.config/A/B/LinkWindows".
    result = appData.getChildFile (info.company).getChildFile (info.product).getChildFile ("LinkWindows");
    return juce::Result::ok();
}

juce::Result write_link_file (const juce::String& libraryPath)
{
    return write_link_file (libraryPath, platform::getUserApplicationDataFolder());
}

juce::Result write_link_file (const juce::String& libraryPath, const juce::File& applicationDataFolder)
{
    juce::File link;

    if (auto r = linkFileBelow (applicationDataFolder, link); r.failed())
        return r;

    // Only what get_default_library_path reads back: a text that is not
    // well-formed UTF-8 (a lone surrogate of a JSON escape, an overlong
    // form) or too long for the reader would leave a link that fails every
    // read after it.
    const auto bytes = libraryPath.toStdString();

    if (! ZipDirectory::isWellFormedUtf8 (bytes.data(), bytes.size()))
        return juce::Result::fail ("Could not write LinkWindows file: the library path is not valid UTF-8");

    if ((juce::int64) bytes.size() > maxLinkFileBytes)
        return juce::Result::fail ("Could not write LinkWindows file: the library path holds more than "
                                   + juce::String (maxLinkFileBytes) + " bytes");

    const auto folder = link.getParentDirectory();

    if (folder == link)
        return juce::Result::fail ("Invalid Link file path: " + link.getFullPathName());

    if (const auto e = create_folders (folder); e != 0)
        return juce::Result::fail ("Could not create Link directory: " + io_error_text (e));

    CheckedFileWrite::StagedReplacement replacement (link);

    // The commit is tried only after the whole text was written. Leaving before it keeps the old
    // link in place.
    if (! replacement.write (bytes.data(), bytes.size()) || ! replacement.commit())
        return juce::Result::fail ("Could not write LinkWindows file: " + io_error_text (replacement.getError()));

    return juce::Result::ok();
}

juce::Result get_default_library_path (std::optional<juce::String>& result)
{
    return get_default_library_path (result, platform::getUserApplicationDataFolder());
}

juce::Result get_default_library_path (std::optional<juce::String>& result, const juce::File& applicationDataFolder)
{
    result.reset();
    juce::File link;

    if (auto r = linkFileBelow (applicationDataFolder, link); r.failed())
        return r;

    struct stat st {};

    // The result was emptied at the start, so a link that was never written gives success without
    // a path.
    if (::stat (link.getFullPathName().toRawUTF8(), &st) != 0)
        return juce::Result::ok();

    juce::MemoryBlock bytes;

    if (auto r = readWhole (link, bytes); r.failed())
        return juce::Result::fail ("Error reading Link file: " + r.getErrorMessage());

    if (! ZipDirectory::isWellFormedUtf8 (bytes.getData(), bytes.getSize()))
        return juce::Result::fail ("Error reading Link file: stream did not contain valid UTF-8");

    // The cast to int cannot overflow, since readWhole refuses more than 65536 bytes.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
    // The writer stores the path untrimmed, so blanks or a line feed at its ends are dropped only
    // here.
    const auto trimmed = text.trim();

    if (trimmed.isNotEmpty())
        result = trimmed;

    return juce::Result::ok();
}

} // namespace vantor::installer
