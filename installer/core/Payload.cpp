/*
 * Unpacks an archive of plug-ins into one folder per plug-in format, chosen by the extension found
 * in each entry's name. extract_payload goes through the entries twice: first it checks every
 * entry and existing destination file, then it writes. Both passes use the same entry reader and
 * destination rule, so they agree on what goes where. Each file is replaced on its own and nothing
 * is rolled back, so an entry whose data proves damaged in the second pass leaves the files before
 * it installed. check_existing_plugins only asks whether a top-level item is already there.
 */
#include "installer/core/Payload.h"

#include "core/files/CheckedFileWrite.h"
#include "core/files/ZipDirectory.h"
#include "installer/core/LinkFile.h"
#include "platform/inuse/FileInUse.h"

#include <cerrno>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor::installer
{

namespace
{

// Each entry is decompressed while it is copied through this buffer.
constexpr int copyBufferBytes = 8192;

// True for the bundle itself and for what lies inside it: "X.vst3" and "X.vst3/Contents/a" match,
// "X.vst3x/a" does not. The comparison is case-sensitive and knows only "/", so backslashes must
// be converted before the call.
bool matches (const juce::String& name, const char* extension)
{
    return name.endsWith (extension) || name.contains (juce::String (extension) + "/");
}

juce::Result described (const char* action, const juce::File& path, const FileError& error)
{
    return juce::Result::fail (describe_file_error (action, path, error));
}

juce::File destinationFolderFile (const juce::String& folder)
{
    return juce::File::isAbsolutePath (folder) ? juce::File (folder)
                                               : juce::File::getCurrentWorkingDirectory().getChildFile (folder);
}

// An entry of the archive as both passes read it.
struct ArchiveEntry
{
    juce::String convertedName;
    std::optional<juce::String> relativePath;
};

// Fails only for an entry that could not be unpacked. An unusable name is no failure: relativePath
// stays empty and the callers skip the entry.
juce::Result readEntry (juce::InputStream& archive, const ZipDirectory& directory, int index, ArchiveEntry& result)
{
    const auto failure = [index] (const juce::String& why)
    { return juce::Result::fail ("Error reading archive entry " + juce::String (index) + ": " + why); };

    // The index comes from juce::ZipFile's count, so the directory's entries must be in the same
    // order and number.
    const auto& stored = directory.entries[(size_t) index];

    if ((stored.flags & 1) != 0)
        return failure ("the entry is encrypted, which isn't supported");

    if (stored.method != 0 && stored.method != 8)
        return failure ("compression method " + juce::String (stored.method) + " isn't supported");

    if (! ZipDirectory::hasLocalHeader (archive, stored))
        return failure ("the entry's local header is missing or damaged");

    juce::String name;
    // Clears what an earlier call may have left, so a name that cannot be read yields an empty
    // name and no path.
    result = {};

    // A name that is no valid UTF-8 has no safe relative path.
    if (ZipDirectory::getName (stored, name))
    {
        result.convertedName = name.replaceCharacter ('\\', '/');
        result.relativePath = safe_relative_path (name);
    }

    return juce::Result::ok();
}

// Decompresses the entry into a staged copy and puts it in the destination's place with the commit
// at the end. Each return before that leaves the installed file as it was, so a damaged entry
// cannot replace a working one.
juce::Result write_entry_file (const juce::File& destination, juce::ZipFile& zip, int index,
                               const ZipDirectory::Entry& stored)
{
    CheckedFileWrite::StagedReplacement replacement (destination);

    if (replacement.getFailedStep() != CheckedFileWrite::StagedReplacement::Step::none)
        return described (FileAction::create, destination, FileError::system (replacement.getError()));

    std::unique_ptr<juce::InputStream> data (zip.createStreamForEntry (index));

    // The archive's reader gives no errno here, so the error carries a text of its own.
    if (data == nullptr)
        return described (FileAction::write, destination, FileError::library ("the archive entry cannot be read"));

    const auto status = ZipDirectory::copyEntry (*data, stored, copyBufferBytes,
                                                 [&replacement] (const void* bytes, size_t n)
                                                 { return replacement.write (bytes, n); });

    // The data is judged as a whole only after copying: length and CRC-32 must both match what the
    // archive declares before the commit is reached.
    switch (status)
    {
        case ZipDirectory::CopyStatus::copied:
            break;
        case ZipDirectory::CopyStatus::writeFailed:
            return described (FileAction::write, destination, FileError::system (replacement.getError()));
        case ZipDirectory::CopyStatus::endedEarly:
            return described (FileAction::write, destination,
                              FileError::library ("the archive entry ends before its declared size (it is damaged)"));
        case ZipDirectory::CopyStatus::longerThanDeclared:
            return described (FileAction::write, destination,
                              FileError::library ("the archive entry holds more than its declared size"));
        case ZipDirectory::CopyStatus::checksumMismatch:
            return described (FileAction::write, destination,
                              FileError::library ("the archive entry is damaged, its CRC-32 does not match"));
    }

    // An entry stored with a Unix mode of a regular file that its owner may
    // run (a program of the bundle, such as its web view's) can be run once
    // installed: whoever may read it may run it. Other bits of the stored
    // mode (set-id bits among them) are not taken over. The mode is set on
    // the staged copy, so the installed file is runnable from the moment it
    // appears.
    if (const auto* info = zip.getEntry (index))
    {
        // The upper 16 bits hold the Unix mode. 0x81ED0000 gives 0100755: the type bits are
        // 0100000, a regular file, and the owner's 0100 is set, so the copy is made runnable.
        // 0100644 lacks that bit, and a folder's 040755 fails the type test.
        const auto mode = info->externalFileAttributes >> 16;

        if ((mode & 0170000u) == 0100000u && (mode & 0100u) != 0 && ! replacement.makeRunnable())
            return described (FileAction::write, destination, FileError::system (replacement.getError()));
    }

    if (! replacement.commit())
        return described (replacement.getFailedStep() == CheckedFileWrite::StagedReplacement::Step::flush ? FileAction::flush
                                                                                                          : FileAction::write,
                          destination, FileError::system (replacement.getError()));

    return juce::Result::ok();
}

} // namespace

// The first match wins, so "A.component/B.vst3" goes to the VST3 folder. A name such as
// "readme.txt" matches none and is not installed.
std::optional<juce::String> destination_for_entry (const juce::String& name, const InstallOptions& options)
{
    if (matches (name, ".vst3"))
        return options.vst3Path;

    if (matches (name, ".component"))
        return options.auPath;

    if (matches (name, ".aaxplugin"))
        return options.aaxPath;

    return std::nullopt;
}

bool is_aax_entry (const juce::String& name)
{
    return matches (name, ".aaxplugin");
}

// Resolves the name without touching the file system, so that the result stays below the folder it
// is joined to. "a/b/../c" gives "a/c"; "a/../../b" gives none, because the second ".." finds
// nothing left to remove.
std::optional<juce::String> safe_relative_path (const juce::String& entryName)
{
    if (entryName.containsChar (0) || entryName.isEmpty())
        return std::nullopt;

    const auto converted = entryName.replaceCharacter ('\\', '/');

    // A root, a network share ("\\server") or a drive ("C:").
    if (converted.startsWithChar ('/'))
        return std::nullopt;

    juce::StringArray parts;
    // No quote characters are passed, so a quotation mark in a name cannot keep a "/" from
    // splitting it.
    parts.addTokens (converted, "/", {});

    // Only the first component can name a drive: "C:/x" and "C:x" are refused, while "a/b:c" is
    // kept.
    if (parts[0].containsChar (':'))
        return std::nullopt;

    juce::StringArray kept;

    for (const auto& p : parts)
    {
        if (p.isEmpty() || p == ".")
            continue;

        if (p == "..")
        {
            if (kept.isEmpty())
                return std::nullopt;

            kept.remove (kept.size() - 1);
            continue;
        }

        kept.add (p);
    }

    // Names such as "./" or "a/.." end up here; they would stand for the destination folder
    // itself.
    if (kept.isEmpty())
        return std::nullopt;

    // The final "/" that marks a folder entry was lost in the split and is put back.
    return kept.joinIntoString ("/") + (converted.endsWithChar ('/') ? "/" : "");
}

juce::Result check_existing_file (const juce::File& destination)
{
    const auto path = destination.getFullPathName().toStdString();
    struct stat st {};

    // ENOTDIR means that a parent in the path is a file. Nothing exists at the destination then,
    // and create_folders reports the obstacle in the writing pass.
    if (::lstat (path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? juce::Result::ok()
                                                   : described (FileAction::checkExisting, destination, FileError::system (errno));

    // A link is replaced by the new file, never written through.
    if (S_ISLNK (st.st_mode))
        return juce::Result::ok();

    // A trial open for writing; without O_TRUNC the content stays untouched. O_NONBLOCK avoids
    // waiting on a FIFO, and O_NOFOLLOW refuses a link put there since the lstat. An ETXTBSY from
    // here becomes the request to close the workstation.
    const auto fd = ::open (path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);

    // ENOENT means the file vanished after the lstat, which leaves nothing in the way.
    if (fd < 0)
        return errno == ENOENT ? juce::Result::ok()
                               : described (FileAction::checkExisting, destination, FileError::system (errno));

    ::close (fd);

    // Opening a file that another process holds does not fail here: the
    // in-use layer tells.
    if (platform::is_file_in_use (destination))
        return described (FileAction::checkExisting, destination, FileError::heldByAnotherProcess());

    return juce::Result::ok();
}

// Runs the step with the owner's write bit set on a read-only AAX file and puts the old mode back
// afterwards, also when the step failed. A file of mode 0444 is 0644 during the step and 0444
// again after it. Other entries, missing files, links, folders and writable files go straight to
// the step.
juce::Result with_read_only_cleared (const juce::File& destination, bool isAaxEntry, const std::function<juce::Result()>& step)
{
    if (! isAaxEntry)
        return step();

    const auto path = destination.getFullPathName().toStdString();
    struct stat st {};

    if (::lstat (path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? step()
                                                   : described (FileAction::readAttributes, destination, FileError::system (errno));

    if (! S_ISREG (st.st_mode) || (st.st_mode & S_IWUSR) != 0)
        return step();

    // Keeps the permission bits without the file type, in the form chmod takes.
    const auto mode = st.st_mode & 07777;

    if (::chmod (path.c_str(), mode | S_IWUSR) != 0)
        return described (FileAction::clearReadOnly, destination, FileError::system (errno));

    const auto result = step();

    // Back on the file now at the path (the new one after a write).
    const auto restored = ::chmod (path.c_str(), mode) == 0;

    // The step's own failure is the one reported, even if the mode could not be restored either.
    if (result.failed())
        return result;

    // errno is still the one from the chmod above; a call placed between them could overwrite it.
    return restored ? juce::Result::ok() : described (FileAction::restoreReadOnly, destination, FileError::system (errno));
}

juce::Result check_existing_plugins (juce::InputStream& archive, const InstallOptions& options, bool& result)
{
    result = false;
    archive.setPosition (0);
    juce::ZipFile zip (archive);
    ZipDirectory directory;

    if (auto r = ZipDirectory::read (archive, zip, directory); r.failed())
        return juce::Result::fail ("Invalid ZIP archive: " + r.getErrorMessage());

    // A set, because the many files of one bundle share a top: "X.vst3/Contents/a" and
    // "X.vst3/Contents/b" both give "X.vst3" below the VST3 folder, which is looked up once. A
    // name without "/" is its own top.
    std::set<juce::String> tops;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        ArchiveEntry e;

        if (auto r = readEntry (archive, directory, i, e); r.failed())
            return r;

        if (! e.relativePath.has_value())
            continue;

        if (const auto folder = destination_for_entry (e.convertedName, options))
            tops.insert (destinationFolderFile (*folder).getFullPathName() + "/"
                         + e.relativePath->upToFirstOccurrenceOf ("/", false, false));
    }

    // Reached only when all entries were read, so a failed call leaves the result false.
    for (const auto& path : tops)
    {
        struct stat st {};

        // A link counts as there, also one that leads nowhere: it would be
        // replaced.
        if (::lstat (path.toRawUTF8(), &st) == 0)
            result = true;
    }

    return juce::Result::ok();
}

juce::Result extract_payload (juce::InputStream& archive, const InstallOptions& options)
{
    archive.setPosition (0);
    juce::ZipFile zip (archive);
    ZipDirectory directory;

    if (auto r = ZipDirectory::read (archive, zip, directory); r.failed())
        return juce::Result::fail ("Invalid ZIP archive: " + r.getErrorMessage());

    const auto numEntries = zip.getNumEntries();

    // The destination of an entry, or an empty file for none.
    const auto destinationOf = [&options] (const ArchiveEntry& e)
    {
        if (! e.relativePath.has_value())
            return juce::File();

        const auto folder = destination_for_entry (e.convertedName, options);

        // Joined as text: getChildFile takes a path that starts with "~" as
        // a home folder ("~/x" the user's, "~name/x" another account's).
        return folder.has_value() ? juce::File (destinationFolderFile (*folder).getFullPathName() + "/" + *e.relativePath)
                                  : juce::File();
    };

    // Pre-flight: nothing is written.
    for (int i = 0; i < numEntries; ++i)
    {
        ArchiveEntry e;

        if (auto r = readEntry (archive, directory, i, e); r.failed())
            return r;

        // Folder entries need no check, since create_folders accepts a folder that is already
        // there.
        if (e.convertedName.endsWithChar ('/'))
            continue;

        const auto destination = destinationOf (e);

        if (destination == juce::File())
            continue;

        // The trial open would be denied on a read-only AAX file, so the check runs with the write
        // bit set. That bit, taken back at once, is the only thing this pass changes.
        if (auto r = with_read_only_cleared (destination, is_aax_entry (e.convertedName),
                                             [&] { return check_existing_file (destination); });
            r.failed())
            return r;
    }

    // Starts only when every entry passed. The entries are read again, because the first pass
    // keeps nothing but the directory.
    for (int i = 0; i < numEntries; ++i)
    {
        ArchiveEntry e;

        if (auto r = readEntry (archive, directory, i, e); r.failed())
            return r;

        const auto destination = destinationOf (e);

        if (destination == juce::File())
            continue;

        if (e.convertedName.endsWithChar ('/'))
        {
            if (const auto error = create_folders (destination); error != 0)
                return juce::Result::fail (io_error_text (error));

            continue;
        }

        // An archive may list a file without entries for its folders, so the parents are made
        // here.
        if (const auto error = create_folders (destination.getParentDirectory()); error != 0)
            return juce::Result::fail (io_error_text (error));

        // For a read-only AAX file the mode put back afterwards lands on the newly installed file,
        // which is then read-only like the one it replaced.
        if (auto r = with_read_only_cleared (destination, is_aax_entry (e.convertedName),
                                             [&] { return write_entry_file (destination, zip, i, directory.entries[(size_t) i]); });
            r.failed())
            return r;
    }

    return juce::Result::ok();
}

} // namespace vantor::installer
