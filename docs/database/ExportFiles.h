#pragma once

// The file writes of the documentation export.
//
// - replaceWithData / replaceWithText: one file's content replaced as a
//   whole, written to a hidden file beside it that then takes its place, so
//   a write that fails (a full or read-only disk, a write cut short) leaves
//   the old file.
// - StagedFiles: the files of one export, all or none. stage writes each
//   new content to a hidden file beside its target (its size checked);
//   commit, once every file was staged, moves each old file aside to a
//   hidden backup and the staged one into its place, then deletes the
//   backups. A move that fails puts every replaced file back and removes
//   the new ones. discard (also the destructor of a batch not committed)
//   deletes the staged files and the folders the staging made, so a failed
//   or stopped export leaves every file as it was and no hidden file
//   behind. Nothing is written outside the folders of the targets.
//
// Threads: any; a StagedFiles object is used by one thread.

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace vantor::ExportFiles
{

namespace detail
{
    // The data as the whole content of a new file; false (the file deleted)
    // when it cannot be written in full.
    inline bool writeNewFile (const juce::File& file, const void* data, size_t numBytes)
    {
        bool ok = false;

        {
            juce::FileOutputStream out (file);

            if (out.openedOk() && (numBytes == 0 || out.write (data, numBytes)))
            {
                out.flush();
                ok = out.getStatus().wasOk();
            }
        }

        // A write the disk cut short is no error to the stream: the file's
        // size tells.
        ok = ok && file.getSize() == (juce::int64) numBytes;

        if (! ok)
            file.deleteFile();

        return ok;
    }

    // A hidden name beside the file that nothing has yet.
    inline juce::File hiddenSibling (const juce::File& file, const char* kind)
    {
        juce::Random random;

        for (;;)
        {
            const auto name = "." + file.getFileName() + "." + juce::String::toHexString (random.nextInt64())
                              + "." + kind;
            const auto sibling = file.getSiblingFile (name);

            if (! sibling.exists())
                return sibling;
        }
    }
}

// The parent folder made first; false (the old file kept) on any failure.
inline bool replaceWithData (const juce::File& file, const void* data, size_t numBytes)
{
    if (file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory().wasOk())
        return false;

    juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);

    if (! detail::writeNewFile (temp.getFile(), data, numBytes))
        return false;

    return temp.overwriteTargetFileWithTemporary();
}

// 8-bit text without byte-order mark.
inline bool replaceWithText (const juce::File& file, const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    return replaceWithData (file, utf8.getAddress(), utf8.sizeInBytes() - 1);
}

class StagedFiles
{
public:
    StagedFiles() = default;
    ~StagedFiles() { discard(); }

    // The content for the target, written aside; a target staged again
    // gets the later content. False, with the failed file kept for
    // getFailedFile, when the target is a folder, its folder cannot be made
    // or the data is not written in full; the batch has failed then and
    // stages nothing more.
    bool stage (const juce::File& target, const void* data, size_t numBytes)
    {
        if (failed)
            return false;

        if (target == juce::File() || target.isDirectory() || ! makeFolders (target.getParentDirectory()))
            return fail (target);

        const auto staged = detail::hiddenSibling (target, "staged");

        if (! detail::writeNewFile (staged, data, numBytes))
            return fail (target);

        const auto key = target.getFullPathName();

        if (const auto it = indexByTarget.find (key); it != indexByTarget.end())
        {
            entries[it->second].staged.deleteFile();
            entries[it->second].staged = staged;
        }
        else
        {
            indexByTarget[key] = entries.size();
            entries.push_back ({ target, staged, {}, false });
        }

        return true;
    }

    // 8-bit text without byte-order mark.
    bool stageText (const juce::File& target, const juce::String& text)
    {
        const auto utf8 = text.toUTF8();
        return stage (target, utf8.getAddress(), utf8.sizeInBytes() - 1);
    }

    bool hasFailed() const noexcept { return failed; }
    const juce::File& getFailedFile() const noexcept { return failedFile; }
    int getNumStaged() const noexcept { return (int) entries.size(); }

    // Every staged file into its place, or (false, getFailedFile naming the
    // target that could not be replaced) none: a failed batch commits
    // nothing and is discarded.
    bool commit()
    {
        if (failed)
        {
            discard();
            return false;
        }

        for (auto& e : entries)
        {
            if (e.target.exists())
            {
                e.backup = detail::hiddenSibling (e.target, "old");

                if (e.target.isDirectory() || ! e.target.moveFileTo (e.backup))
                {
                    e.backup = juce::File();
                    fail (e.target);
                    rollBack();
                    return false;
                }
            }

            if (! e.staged.moveFileTo (e.target))
            {
                fail (e.target);
                rollBack();
                return false;
            }

            e.placed = true;
        }

        for (auto& e : entries)
            if (e.backup != juce::File())
                e.backup.deleteFile();

        entries.clear();
        indexByTarget.clear();
        madeFolders.clear();
        return true;
    }

    // The staged files and the folders made for them deleted; the targets
    // untouched.
    void discard()
    {
        for (auto& e : entries)
            e.staged.deleteFile();

        entries.clear();
        indexByTarget.clear();
        removeMadeFolders();
    }

private:
    struct Entry
    {
        juce::File target, staged, backup;
        bool placed = false;
    };

    bool fail (const juce::File& target)
    {
        if (! failed)
            failedFile = target;

        failed = true;
        return false;
    }

    // Every folder up to the first one that exists, remembered outermost
    // first so that a discard removes them innermost first.
    bool makeFolders (const juce::File& folder)
    {
        if (folder.isDirectory())
            return true;

        std::vector<juce::File> missing;

        for (auto f = folder; f != juce::File() && ! f.exists(); f = f.getParentDirectory())
        {
            missing.push_back (f);

            if (f.getParentDirectory() == f)
                break;
        }

        for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        {
            if (! it->createDirectory().wasOk())
                return false;

            madeFolders.push_back (*it);
        }

        return folder.isDirectory();
    }

    void removeMadeFolders()
    {
        // A folder that holds anything is kept: deleting a folder removes
        // only an empty one.
        for (auto it = madeFolders.rbegin(); it != madeFolders.rend(); ++it)
            it->deleteFile();

        madeFolders.clear();
    }

    // Undoes the moves made so far, the last one first: each new file out,
    // its old file back from the backup.
    void rollBack()
    {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        {
            if (it->placed)
                it->target.deleteFile();

            if (it->backup != juce::File())
                it->backup.moveFileTo (it->target);

            it->backup = juce::File();
            it->placed = false;
        }

        discard();
    }

    std::vector<Entry> entries;
    std::map<juce::String, size_t> indexByTarget;
    std::vector<juce::File> madeFolders;
    juce::File failedFile;
    bool failed = false;
};

} // namespace vantor::ExportFiles
