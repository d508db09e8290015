#pragma once

// PendingFiles: the files a tool writes, put in place whole or not at all.
// Each file is first written under a hidden temporary name beside its
// target (the folders it needs are made); commit() then puts every one in
// place, replacing older files, and removes the files named for removal:
// the older files and those to remove first step aside (each renamed to a
// hidden name beside itself), then the new ones take their places; when
// a step fails, the new files placed so far go and every older file comes
// back, and only after the last new file is in place are the older ones
// deleted. Until the commit the targets stay as they were; when this goes
// without a commit (or the commit fails), the temporaries and the folders
// that were made for them are removed, so that a tool that fails leaves
// the file system as it found it. Shared by the project's tools.
//
// Threads: one object is used by one thread.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace vantor::harness
{

class PendingFiles
{
public:
    PendingFiles() = default;

    ~PendingFiles()
    {
        if (! committed)
            discard();
    }

    // What is wrong with a target before anything is written: a folder in
    // its place. Empty when nothing is.
    static juce::String checkTarget (const juce::File& target)
    {
        if (target.isDirectory())
            return target.getFullPathName() + " is a directory";

        return {};
    }

    // The temporary file to write for the target (empty when the target is
    // a folder or its folder cannot be made; `error` then says why).
    juce::File add (const juce::File& target, juce::String& error)
    {
        if (error = checkTarget (target); error.isNotEmpty())
            return {};

        if (! makeFolder (target.getParentDirectory(), error))
            return {};

        files.push_back ({ target, std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile) });
        return files.back().temporary->getFile();
    }

    // The target written with the bytes (not yet in place).
    bool add (const juce::File& target, const void* data, size_t size, juce::String& error)
    {
        const auto temporary = add (target, error);

        if (temporary == juce::File())
            return false;

        if (! temporary.replaceWithData (data, size) || temporary.getSize() != (juce::int64) size)
        {
            error = "cannot write " + target.getFullPathName();
            return false;
        }

        return true;
    }

    bool add (const juce::File& target, const juce::MemoryBlock& data, juce::String& error)
    {
        return add (target, data.getData(), data.getSize(), error);
    }

    // A file that the commit removes (an older file that the new ones make
    // stale).
    void removeAtCommit (const juce::File& file) { stale.add (file); }

    // Puts every file in place and removes the stale ones, all of it or
    // (returning false) nothing.
    bool commit (juce::String& error)
    {
        std::vector<std::pair<juce::File, juce::File>> setAside; // an older file and where it waits
        size_t placed = 0;

        const auto undo = [&]
        {
            for (size_t i = 0; i < placed; ++i)
                files[i].target.deleteFile();

            for (const auto& [original, aside] : setAside)
                aside.moveFileTo (original);
        };

        const auto stepAside = [&] (const juce::File& f)
        {
            if (! f.existsAsFile() || std::any_of (setAside.begin(), setAside.end(), [&] (const auto& s) { return s.first == f; }))
                return true;

            const auto aside = f.getSiblingFile ("." + f.getFileName() + ".old").getNonexistentSibling (false);

            if (! f.moveFileTo (aside))
                return false;

            setAside.push_back ({ f, aside });
            return true;
        };

        for (const auto& f : files)
        {
            if (! stepAside (f.target))
            {
                error = "cannot replace " + f.target.getFullPathName();
                undo();
                return false;
            }
        }

        for (const auto& f : stale)
        {
            if (! stepAside (f))
            {
                error = "cannot remove " + f.getFullPathName();
                undo();
                return false;
            }
        }

        for (auto& f : files)
        {
            if (! f.temporary->getFile().moveFileTo (f.target))
            {
                error = "cannot write " + f.target.getFullPathName();
                undo();
                return false;
            }

            ++placed;
        }

        for (const auto& s : setAside)
            s.second.deleteFile();

        committed = true;
        return true;
    }

    // The targets, in the order they were added.
    juce::Array<juce::File> getTargets() const
    {
        juce::Array<juce::File> targets;

        for (const auto& f : files)
            targets.add (f.target);

        return targets;
    }

private:
    struct Entry
    {
        juce::File target;
        std::unique_ptr<juce::TemporaryFile> temporary;
    };

    // Makes the folder and remembers the outermost one that did not exist.
    bool makeFolder (const juce::File& folder, juce::String& error)
    {
        if (folder.isDirectory())
            return true;

        if (folder.exists())
        {
            error = folder.getFullPathName() + " is no folder";
            return false;
        }

        auto outermost = folder;

        while (! outermost.getParentDirectory().exists() && outermost.getParentDirectory() != outermost)
            outermost = outermost.getParentDirectory();

        if (const auto r = folder.createDirectory(); r.failed())
        {
            error = "cannot make the folder " + folder.getFullPathName() + ": " + r.getErrorMessage();
            outermost.deleteRecursively();
            return false;
        }

        madeFolders.add (outermost);
        return true;
    }

    void discard()
    {
        // The temporaries go first (each removes its file), then the folders
        // made for them, newest first.
        files.clear();

        for (int i = madeFolders.size(); --i >= 0;)
            madeFolders[i].deleteRecursively();
    }

    std::vector<Entry> files;
    juce::Array<juce::File> stale, madeFolders;
    bool committed = false;
};

} // namespace vantor::harness
