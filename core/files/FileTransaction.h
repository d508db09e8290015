#pragma once

// FileTransaction: changes to files that happen whole or not at all, for the
// writers of downloaded content (the extraction of a sample archive, the
// install of a library).
//
// A new file is written beside the one it replaces, under a hidden name of
// its own ("." + name + "." + a token of the transaction + ".new"), and takes
// its place only at commit; files to remove go at commit as well. A commit
// first moves every file it replaces or removes aside (to "." + name + "." +
// token + ".old"), then moves the new files in; when any move fails, it puts
// back what it had moved and undoes the rest, so the files are as they were.
// Only after every move succeeded are the old files deleted. Folders that
// the transaction made are removed again when it is undone (when they are
// empty by then). A transaction that goes without a commit is undone.
//
// Every staged file lies beside its destination (a redirected one beside
// where it goes), so the moves of a commit and of its undo are renames
// within one folder.
//
// A transaction that never ended (its process was killed or crashed) leaves
// its hidden files behind. The first time a later transaction stages,
// scratches beside or removes a file, it clears what such a transaction
// left beside that file: new and scratch files are deleted, and a file moved
// aside by a commit that did not finish is put back where nothing stands
// (deleted where its replacement stands). The hidden files of transactions
// that live in this process are left alone.
//
// Threads: one thread at a time per transaction, the one that writes the
// files; transactions on several threads at once keep apart.

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace vantor
{

class FileTransaction
{
public:
    FileTransaction();
    ~FileTransaction();

    // Makes the folder and its missing parents; those made here go again
    // when the transaction is undone. False when it cannot be made.
    bool createDirectory (const juce::File& folder);

    // A new empty file that replaces the destination (or its redirection)
    // at commit; its folder is made. Asked again for the same destination,
    // the same file (emptied). None when the destination is a folder or the
    // file cannot be created.
    juce::File stage (const juce::File& destination);

    // A file staged for `from` from now on replaces `to` instead (it is
    // written beside `to`).
    void redirect (const juce::File& from, const juce::File& to);

    // The file staged for the destination (after its redirection), or none.
    juce::File getStagedFile (const juce::File& destination) const;

    // An empty scratch file beside the given one (its folder made), removed
    // when the transaction ends; none when it cannot be created.
    juce::File createScratchFile (const juce::File& beside);

    // The destination is removed at commit (and put back when the commit
    // fails). A destination staged as well is replaced, not removed.
    void remove (const juce::File& destination);

    // Moves the staged files in and removes the removed ones (see above).
    // On failure everything is as before the transaction and the result
    // names the file that could not be moved. A second commit does nothing.
    juce::Result commit();

    // Deletes every staged and scratch file and the folders made here.
    // Nothing after a commit.
    void rollback();

    bool isCommitted() const noexcept { return committed; }

private:
    struct Entry
    {
        juce::File destination;
        juce::File staged;   // none: the destination is removed
        juce::File backup;   // where the destination went during the commit
        bool placed = false; // the staged file stands at the destination
    };

    juce::File getDestination (const juce::File& file) const;
    void clearLeftovers (const juce::File& destination);
    juce::File makeHiddenSibling (const juce::File& file, const char* suffix) const;
    Entry* findEntry (const juce::File& destination);
    void undoMoves();

    // Puts back what a commit moved, undoes the rest, and fails with the text.
    juce::Result undo (const juce::String& failure);

    const juce::String token;
    std::vector<Entry> entries;
    std::vector<std::pair<juce::File, juce::File>> redirections;
    juce::Array<juce::File> scratchFiles;
    juce::Array<juce::File> madeFolders;
    juce::Array<juce::File> clearedDestinations;
    std::map<juce::String, juce::StringArray> hiddenFilesByFolder;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (FileTransaction)
};

} // namespace vantor
