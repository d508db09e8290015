/*
 * Writes and removes a group of files as one step. stage hands the caller a hidden file beside the
 * destination to fill, remove records a deletion, and commit moves the existing files aside before
 * it moves the staged ones in. A failed move reverses the earlier ones, and a transaction
 * destroyed without a commit deletes its hidden files and the empty folders it made. Hidden names
 * carry the transaction's token; a process-wide set of live tokens lets transactions tell files in
 * use from leftovers, which they clear when they first touch a destination.
 */
#include "core/files/FileTransaction.h"

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace vantor
{

namespace
{

// The hidden names are "." + name + "." + token + ["-" + number] + suffix.
constexpr int tokenLength = 12;
const char* const hiddenSuffixes[] = { ".new", ".tmp", ".old" };

// Whether anything stands at the path, a link that leads nowhere included.
bool isTaken (const juce::File& f)
{
    return f.exists() || f.isSymbolicLink();
}

// The tokens of the transactions that live in this process.
struct LiveTokens
{
    std::mutex lock;
    std::set<std::string> tokens;
};

LiveTokens& liveTokens()
{
    static LiveTokens live;
    return live;
}

bool isLive (const juce::String& token)
{
    auto& live = liveTokens();
    const std::lock_guard<std::mutex> sl (live.lock);
    return live.tokens.count (token.toStdString()) > 0;
}

// A hidden file that a transaction wrote beside the file named `name`: its
// token and suffix; false for any other name.
bool readHiddenName (const juce::String& hiddenName, const juce::String& name, juce::String& token, juce::String& suffix)
{
    // For "a.xml", the name ".a.xml.0123456789ab-2.old" leaves "0123456789ab-2.old" after the
    // head: token "0123456789ab", tail "-2", suffix ".old". The strict check of token and tail
    // keeps a user's own hidden file such as ".a.xml.draft.old" from being cleared. token and
    // suffix may be written even when the result is false.
    const auto head = "." + name + ".";

    if (! hiddenName.startsWith (head))
        return false;

    const auto rest = hiddenName.substring (head.length());

    for (const juce::String s : hiddenSuffixes)
    {
        if (! rest.endsWith (s))
            continue;

        const auto tail = rest.substring (tokenLength, rest.length() - s.length());

        token = rest.substring (0, tokenLength);
        suffix = s;

        return token.length() == tokenLength && token.containsOnly ("0123456789abcdef")
            && (tail.isEmpty() || (tail.startsWithChar ('-') && tail.length() > 1 && tail.substring (1).containsOnly ("0123456789")));
    }

    return false;
}

} // namespace

FileTransaction::FileTransaction()
    : token (juce::Uuid().toString().substring (0, tokenLength))
{
    auto& live = liveTokens();
    const std::lock_guard<std::mutex> sl (live.lock);
    live.tokens.insert (token.toStdString());
}

FileTransaction::~FileTransaction()
{
    // The token stays registered until the hidden files are dealt with; if it were erased earlier,
    // another transaction could take them for leftovers.
    rollback();

    auto& live = liveTokens();
    const std::lock_guard<std::mutex> sl (live.lock);
    live.tokens.erase (token.toStdString());
}

void FileTransaction::clearLeftovers (const juce::File& destination)
{
    if (destination == juce::File() || clearedDestinations.contains (destination))
        return;

    clearedDestinations.add (destination);
    const auto folder = destination.getParentDirectory();
    const auto key = folder.getFullPathName();

    // The folder's hidden files, listed once (the transaction's own come
    // later and are never taken for leftovers).
    if (hiddenFilesByFolder.count (key) == 0)
    {
        auto& names = hiddenFilesByFolder[key];

        if (folder.isDirectory())
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, ".*", juce::File::findFiles))
                names.add (entry.getFile().getFileName());
    }

    juce::Array<juce::File> written, movedAside;

    for (const auto& name : hiddenFilesByFolder[key])
    {
        juce::String fileToken, suffix;

        // A staged or scratch file is unfinished work and can go, but an ".old" file may be the
        // only copy of the destination, so it is sorted apart.
        if (readHiddenName (name, destination.getFileName(), fileToken, suffix) && fileToken != token && ! isLive (fileToken))
            (suffix == ".old" ? movedAside : written).add (folder.getChildFile (name));
    }

    for (const auto& file : written)
        file.deleteFile();

    // A file moved aside returns where nothing stands now; beside its
    // replacement it goes.
    for (const auto& file : movedAside)
    {
        if (! isTaken (destination))
            file.moveFileTo (destination);
        else
            file.deleteFile();
    }
}

bool FileTransaction::createDirectory (const juce::File& folder)
{
    if (folder == juce::File())
        return false;

    if (folder.isDirectory())
        return true;

    juce::Array<juce::File> missing;

    // Climbs to the nearest existing parent. With "/a" present, "/a/b/c" records "/a/b" and then
    // "/a/b/c", so rollback, walking the list backwards, deletes the inner folder before the outer
    // one.
    for (auto f = folder; ! isTaken (f) && f.getParentDirectory() != f; f = f.getParentDirectory())
        missing.insert (0, f);

    // Recorded before it is made: a folder made halfway goes as well.
    madeFolders.addArray (missing);
    return folder.createDirectory().wasOk() && folder.isDirectory();
}

juce::File FileTransaction::getDestination (const juce::File& file) const
{
    // The first matching redirection wins and is not followed further: with A to B and B to C, A
    // gives B.
    for (const auto& [from, to] : redirections)
        if (from == file)
            return to;

    return file;
}

juce::File FileTransaction::makeHiddenSibling (const juce::File& file, const char* suffix) const
{
    const auto base = "." + file.getFileName() + "." + token;
    auto sibling = file.getSiblingFile (base + suffix);

    // The plain name is taken when, for example, a second scratch file is wanted beside the same
    // file; that one gets "-2" after the token.
    for (int i = 2; isTaken (sibling); ++i)
        sibling = file.getSiblingFile (base + "-" + juce::String (i) + suffix);

    return sibling;
}

FileTransaction::Entry* FileTransaction::findEntry (const juce::File& destination)
{
    for (auto& e : entries)
        if (e.destination == destination)
            return &e;

    return nullptr;
}

juce::File FileTransaction::stage (const juce::File& file)
{
    jassert (! committed);
    const auto destination = getDestination (file);
    clearLeftovers (destination);

    if (destination == juce::File() || destination.isDirectory()
        || ! createDirectory (destination.getParentDirectory()))
        return {};

    auto* entry = findEntry (destination);

    // Staging a destination again drops what was written before and hands out the same path, so
    // there is still one entry per destination.
    if (entry != nullptr && entry->staged != juce::File())
        return entry->staged.replaceWithData (nullptr, 0) ? entry->staged : juce::File();

    const auto staged = makeHiddenSibling (destination, ".new");

    if (! staged.create().wasOk())
        return {};

    if (entry != nullptr)
        entry->staged = staged;
    else
        entries.push_back ({ destination, staged, {}, false });

    return staged;
}

void FileTransaction::redirect (const juce::File& from, const juce::File& to)
{
    redirections.emplace_back (from, to);
}

juce::File FileTransaction::getStagedFile (const juce::File& file) const
{
    const auto destination = getDestination (file);

    for (const auto& e : entries)
        if (e.destination == destination)
            return e.staged;

    return {};
}

juce::File FileTransaction::createScratchFile (const juce::File& beside)
{
    if (beside == juce::File() || ! createDirectory (beside.getParentDirectory()))
        return {};

    clearLeftovers (beside);
    const auto scratch = makeHiddenSibling (beside, ".tmp");

    if (! scratch.create().wasOk())
        return {};

    scratchFiles.add (scratch);
    return scratch;
}

void FileTransaction::remove (const juce::File& file)
{
    const auto destination = getDestination (file);
    clearLeftovers (destination);

    // An entry with no staged file means deletion: commit moves the destination aside, puts
    // nothing in its place and finally deletes the backup. Nothing is recorded where nothing
    // stands.
    if (findEntry (destination) == nullptr && isTaken (destination))
        entries.push_back ({ destination, {}, {}, false });
}

juce::Result FileTransaction::commit()
{
    if (committed)
        return juce::Result::ok();

    // Everything that is replaced or removed steps aside first.
    for (auto& e : entries)
    {
        if (! isTaken (e.destination))
            continue;

        const auto backup = makeHiddenSibling (e.destination, ".old");

        if (! e.destination.moveFileTo (backup))
            return undo ("Can't replace " + e.destination.getFullPathName());

        // Set only after the move succeeded, so undoMoves does not try to restore a file that
        // never left.
        e.backup = backup;
    }

    for (auto& e : entries)
    {
        if (e.staged == juce::File())
            continue;

        if (! e.staged.moveFileTo (e.destination))
            return undo ("Can't write " + e.destination.getFullPathName());

        e.placed = true;
    }

    // From here on rollback does nothing. The deletion of the backups is not checked: the new
    // files are already in place, and a later transaction clears a backup left beside its
    // replacement.
    committed = true;

    for (auto& e : entries)
        if (e.backup != juce::File())
            e.backup.deleteFile();

    for (const auto& f : scratchFiles)
        f.deleteFile();

    return juce::Result::ok();
}

juce::Result FileTransaction::undo (const juce::String& failure)
{
    // The order matters: undoMoves needs the entries and puts placed files back at their staged
    // paths, where rollback then deletes them before it clears the list.
    undoMoves();
    rollback();
    return juce::Result::fail (failure);
}

void FileTransaction::undoMoves()
{
    // Within an entry the new file must leave the destination before the backup can return to it.
    // An entry whose turn had not come has neither mark, so no file of it is moved.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    {
        if (it->placed)
            it->destination.moveFileTo (it->staged);

        if (it->backup != juce::File())
            it->backup.moveFileTo (it->destination);

        it->placed = false;
        it->backup = juce::File();
    }
}

void FileTransaction::rollback()
{
    if (committed)
        return;

    for (const auto& e : entries)
        if (e.staged != juce::File())
            e.staged.deleteFile();

    for (const auto& f : scratchFiles)
        f.deleteFile();

    // Emptying the lists leaves a second call nothing to do, as when the destructor runs after a
    // failed commit.
    entries.clear();
    scratchFiles.clear();

    // Deepest first; a folder that holds anything by now stays.
    for (int i = madeFolders.size(); --i >= 0;)
        if (madeFolders.getReference (i).isDirectory())
            madeFolders.getReference (i).deleteFile();

    madeFolders.clear();
}

} // namespace vantor
