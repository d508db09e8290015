#include "core/files/FileTransaction.h"

namespace vantor
{

namespace
{

// Whether anything stands at the path, a link that leads nowhere included.
bool isTaken (const juce::File& f)
{
    return f.exists() || f.isSymbolicLink();
}

} // namespace

FileTransaction::FileTransaction()
    : token (juce::Uuid().toString().substring (0, 12))
{
}

FileTransaction::~FileTransaction()
{
    rollback();
}

bool FileTransaction::createDirectory (const juce::File& folder)
{
    if (folder == juce::File())
        return false;

    if (folder.isDirectory())
        return true;

    juce::Array<juce::File> missing;

    for (auto f = folder; ! isTaken (f) && f.getParentDirectory() != f; f = f.getParentDirectory())
        missing.insert (0, f);

    // Recorded before it is made: a folder made halfway goes as well.
    madeFolders.addArray (missing);
    return folder.createDirectory().wasOk() && folder.isDirectory();
}

juce::File FileTransaction::getDestination (const juce::File& file) const
{
    for (const auto& [from, to] : redirections)
        if (from == file)
            return to;

    return file;
}

juce::File FileTransaction::makeHiddenSibling (const juce::File& file, const char* suffix) const
{
    const auto base = "." + file.getFileName() + "." + token;
    auto sibling = file.getSiblingFile (base + suffix);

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

    if (destination == juce::File() || destination.isDirectory()
        || ! createDirectory (destination.getParentDirectory()))
        return {};

    auto* entry = findEntry (destination);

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

    const auto scratch = makeHiddenSibling (beside, ".tmp");

    if (! scratch.create().wasOk())
        return {};

    scratchFiles.add (scratch);
    return scratch;
}

void FileTransaction::remove (const juce::File& file)
{
    const auto destination = getDestination (file);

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
    undoMoves();
    rollback();
    return juce::Result::fail (failure);
}

void FileTransaction::undoMoves()
{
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

    entries.clear();
    scratchFiles.clear();

    // Deepest first; a folder that holds anything by now stays.
    for (int i = madeFolders.size(); --i >= 0;)
        if (madeFolders.getReference (i).isDirectory())
            madeFolders.getReference (i).deleteFile();

    madeFolders.clear();
}

} // namespace vantor
