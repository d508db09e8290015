/*
 * Backs the File object that scripts use: each script method name is bound in the constructor to a
 * small function that passes the object through self(), calls the C++ method and stores its answer
 * in the result value. The path is const, so a method that leads to another path answers with a
 * new object from makeFile, while File arguments come in through fromVar, which gives null for
 * other values. rename, move and copy all end in replaceTarget, the one place where an existing
 * target is put aside and, after a failure, brought back.
 */
#include "scripting/objects/files/ScriptFile.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/CheckedFileWrite.h"
#include "core/files/ChildFiles.h"
#include "core/files/FileHandlerBase.h"
#include "core/pools/PoolReference.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/MainController.h"
#include "platform/shell/DesktopShell.h"

#include <juce_cryptography/juce_cryptography.h>
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <cerrno>
#include <cstdio>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace vantor::ScriptingObjects
{

namespace
{

// Every method reads or writes the file system (or makes a new object): on
// an audio thread (a MIDI callback) that is refused with a script error.
ScriptFile* self (ApiClass* o)
{
    // The cast is unchecked. It holds because self() is called from functions that the ScriptFile
    // constructor registers, so the object handed in is a ScriptFile.
    auto* f = static_cast<ScriptFile*> (o);
    auto* owner = f->getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;

    // The wrappers call this before the method itself, so a refused call has changed nothing on
    // disk. Without an owner, a controller or a handler that is already built there is nothing to
    // ask, and the call goes through.
    if (guard != nullptr && guard->isAudioThread())
        throw juce::String ("File methods can't be called on the audio thread");

    return f;
}

bool toBool (const juce::var& v) { return (bool) v; }
// The -1 lies outside the Format values 0 to 3, so toString answers it with an empty text.
int toInt (const juce::var& v) { return ValueTreeReader::toInt (v, -1); }

// A name from a script with either separator.
juce::String withSeparators (const juce::String& name)
{
   #if JUCE_WINDOWS
    return name;
   #else
    // Here a backslash is an ordinary character in a file name, so "a\b" would otherwise name one
    // file instead of b inside a. On Windows JUCE takes both separators itself.
    return name.replaceCharacter ('\\', '/');
   #endif
}

// Elsewhere than on Windows this looks at the mode bits and not at who is asking: 0444 is
// read-only, while 0644 is not, even when the file belongs to another user.
bool isReadOnlyFile (const juce::File& f)
{
   #if JUCE_WINDOWS
    return ! f.hasWriteAccess();
   #else
    struct stat info {};

    // A path that cannot be examined does not count as read-only.
    if (::stat (f.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
   #endif
}

// A file or folder renamed to a path where nothing is; a file on another
// volume is copied whole and then deleted.
bool moveWhole (const juce::File& source, const juce::File& target)
{
   #if JUCE_WINDOWS
    return source.moveFileTo (target);
   #else
    // rename() replaces an existing file without asking, so the caller must have cleared the
    // target path first, as replaceTarget does.
    if (std::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    // errno has to be tested first, since the calls after it may overwrite it. EXDEV means that
    // the two paths are on different volumes. This is the one failure answered with a copy, and
    // just for files: a folder does not move across volumes here.
    if (errno != EXDEV || source.isDirectory() || ! CheckedFileWrite::copyFile (source, target))
        return false;

    if (source.deleteFile())
        return true;

    // The source could not be removed, so the copy goes again. Otherwise a move reported as failed
    // would leave the file in both places.
    target.deleteFile();
    return false;
   #endif
}

} // namespace

//==============================================================================
ScriptFile::ScriptFile (ProcessorWithScriptingContent* owner, const juce::File& f)
    : ConstScriptingObject (owner, 4),
      file (f)
{
    // These numbers come back as the argument of toString, whose switch uses the same enum. The
    // four entries match the 4 given to the base class.
    addConstant ("FullPath", (int) FullPath);
    addConstant ("NoExtension", (int) NoExtension);
    addConstant ("Extension", (int) Extension);
    addConstant ("Filename", (int) Filename);

    // The functions capture nothing and get the object as an argument, so self() must run in each
    // one: a wrapper without it would skip the thread check.
    addFunction0 ("getParentDirectory", [] (juce::var& r, ApiClass* o) { r = self (o)->getParentDirectory(); });
    addFunction1 ("getChildFile", [] (juce::var& r, ApiClass* o, juce::var a) { r = self (o)->getChildFile (a.toString()); });
    addFunction1 ("createDirectory", [] (juce::var& r, ApiClass* o, juce::var a) { r = self (o)->createDirectory (a.toString()); });
    addFunction0 ("getSize", [] (juce::var& r, ApiClass* o) { r = self (o)->getSize(); });
    addFunction0 ("getHash", [] (juce::var& r, ApiClass* o) { r = self (o)->getHash(); });
    addFunction1 ("toString", [] (juce::var& r, ApiClass* o, juce::var a) { r = self (o)->toString (toInt (a)); });
    addFunction0 ("isFile", [] (juce::var& r, ApiClass* o) { r = self (o)->isFile(); });
    addFunction0 ("getBytesFreeOnVolume", [] (juce::var& r, ApiClass* o) { r = self (o)->getBytesFreeOnVolume(); });
    addFunction1 ("setExecutePermission", [] (juce::var& r, ApiClass* o, juce::var a) { r = self (o)->setExecutePermission (toBool (a)); });
    // An undefined value turned into text reads "undefined", which would be passed on as a
    // parameter, so a missing argument becomes an empty text here.
    addFunction1 ("startAsProcess", [] (juce::var& r, ApiClass* o, juce::var a) { r = self (o)->startAsProcess (a.isVoid() || a.isUndefined() ? juce::String() : a.toString()); });
    addFunction0 ("isDirectory", [] (juce::var& r, ApiClass* o) { r = self (o)->isDirectory(); });
    addFunction0 ("deleteFileOrDirectory", [] (juce::var& r, ApiClass* o) { r = self (o)->deleteFileOrDirectory(); });
    addFunction0 ("hasWriteAccess", [] (juce::var& r, ApiClass* o) { r = self (o)->hasWriteAccess(); });
    addFunction1 ("writeObject", [] (juce::var& r, ApiClass* o, juce::var a) { r = self (o)->writeObject (a); });
    addFunction1 ("writeString", [] (juce::var& r, ApiClass* o, juce::var a) { r = self (o)->writeString (a.toString()); });
    addFunction2 ("writeEncryptedObject", [] (juce::var& r, ApiClass* o, juce::var a, juce::var b) { r = self (o)->writeEncryptedObject (a, b.toString()); });

    // A rate that is no number, such as the text "44100", becomes 0.0 instead of being converted,
    // and a rate of 0 is refused by writeAudioFile.
    addFunction3 ("writeAudioFile", [] (juce::var& r, ApiClass* o, juce::var a, juce::var b, juce::var c)
                  { r = self (o)->writeAudioFile (a, b.isDouble() || b.isInt() || b.isInt64() ? (double) b : 0.0, toInt (c)); });
    addFunction0 ("loadAsString", [] (juce::var& r, ApiClass* o) { r = self (o)->loadAsString(); });
    addFunction0 ("loadAsObject", [] (juce::var& r, ApiClass* o) { r = self (o)->loadAsObject(); });
    addFunction0 ("loadAsAudioFile", [] (juce::var& r, ApiClass* o) { r = self (o)->loadAsAudioFile(); });
    addFunction1 ("loadEncryptedObject", [] (juce::var& r, ApiClass* o, juce::var a) { r = self (o)->loadEncryptedObject (a.toString()); });
    addFunction0 ("loadMidiMetadata", [] (juce::var& r, ApiClass* o) { r = self (o)->loadMidiMetadata(); });
    addFunction0 ("loadAudioMetadata", [] (juce::var& r, ApiClass* o) { r = self (o)->loadAudioMetadata(); });
    addFunction1 ("rename", [] (juce::var& r, ApiClass* o, juce::var a) { r = self (o)->rename (a.toString()); });
    addFunction1 ("move", [] (juce::var& r, ApiClass* o, juce::var a) { r = self (o)->move (a); });
    addFunction1 ("copy", [] (juce::var& r, ApiClass* o, juce::var a) { r = self (o)->copy (a); });
    // show returns nothing, so the result value is left as it came in. The same goes for the two
    // extract functions and setReadOnly.
    addFunction0 ("show", [] (juce::var&, ApiClass* o) { self (o)->show(); });
    addFunction2 ("isChildOf", [] (juce::var& r, ApiClass* o, juce::var a, juce::var b) { r = self (o)->isChildOf (a, toBool (b)); });
    addFunction1 ("isSameFileAs", [] (juce::var& r, ApiClass* o, juce::var a) { r = self (o)->isSameFileAs (a); });
    addFunction0 ("getNonExistentSibling", [] (juce::var& r, ApiClass* o) { r = self (o)->getNonExistentSibling(); });
    addFunction3 ("extractZipFile", [] (juce::var&, ApiClass* o, juce::var a, juce::var b, juce::var c) { self (o)->extractZipFile (a, toBool (b), c); });
    addFunction4 ("extractZipFileStaged", [] (juce::var&, ApiClass* o, juce::var a, juce::var b, juce::var c, juce::var d) { self (o)->extractZipFileStaged (a, toBool (b), c, d); });
    addFunction0 ("getNumZippedItems", [] (juce::var& r, ApiClass* o) { r = self (o)->getNumZippedItems(); });
    addFunction2 ("setReadOnly", [] (juce::var&, ApiClass* o, juce::var a, juce::var b) { self (o)->setReadOnly (toBool (a), toBool (b)); });
    addFunction1 ("toReferenceString", [] (juce::var& r, ApiClass* o, juce::var a) { r = self (o)->toReferenceString (a.isVoid() || a.isUndefined() ? juce::String() : a.toString()); });
    addFunction1 ("getRelativePathFrom", [] (juce::var& r, ApiClass* o, juce::var a) { r = self (o)->getRelativePathFrom (a); });
    addFunction0 ("loadFromXmlFile", [] (juce::var& r, ApiClass* o) { r = self (o)->loadFromXmlFile(); });
    addFunction2 ("writeAsXmlFile", [] (juce::var& r, ApiClass* o, juce::var a, juce::var b) { r = self (o)->writeAsXmlFile (a, b.toString()); });
    addFunction1 ("loadAsMidiFile", [] (juce::var& r, ApiClass* o, juce::var a) { r = self (o)->loadAsMidiFile (toInt (a)); });
    addFunction2 ("writeMidiFile", [] (juce::var& r, ApiClass* o, juce::var a, juce::var b) { r = self (o)->writeMidiFile (a, b); });
    addFunction0 ("getRedirectedFolder", [] (juce::var& r, ApiClass* o) { r = self (o)->getRedirectedFolder(); });
}

ScriptFile::~ScriptFile() = default;

void ScriptFile::doubleClicked (const juce::MouseEvent&, juce::Component*)
{
    platform::shell::revealInFileBrowser (file);
}

ScriptFile* ScriptFile::fromVar (const juce::var& value)
{
    // A value that holds no object gives a null pointer, which the cast passes on as null. The
    // result is not owned: it is valid while something, such as the script value, keeps the object
    // alive.
    return dynamic_cast<ScriptFile*> (value.getObject());
}

juce::var ScriptFile::makeFile (const juce::File& f) const
{
    // The var holds a counted reference to the new object and so owns it. Passing on the script
    // processor lets the new File make the same thread check in self().
    return juce::var (new ScriptFile (getScriptProcessor(), f));
}

//==============================================================================
juce::var ScriptFile::getParentDirectory() const
{
    return makeFile (file.getParentDirectory());
}

juce::var ScriptFile::getChildFile (const juce::String& name) const
{
    // An empty path stays empty, so that no path is built from the name alone.
    if (file == juce::File())
        return makeFile ({});

    return makeFile (file.getChildFile (withSeparators (name)));
}

juce::var ScriptFile::createDirectory (const juce::String& name) const
{
    const auto child = file == juce::File() ? juce::File() : file.getChildFile (withSeparators (name));

    // The outcome of the creation is not part of the answer: the child comes back either way, and
    // isDirectory on it tells whether the folder is there.
    if (child != juce::File() && ! child.isDirectory())
        child.createDirectory();

    return makeFile (child);
}

juce::int64 ScriptFile::getSize() const
{
    return file == juce::File() ? 0 : juce::jmax ((juce::int64) 0, file.getSize());
}

juce::String ScriptFile::getHash() const
{
    if (file.existsAsFile())
    {
        // The whole file is read through this stream on the calling thread, so the time taken
        // grows with the file's size.
        juce::FileInputStream in (file);

        if (in.openedOk())
            return juce::SHA256 (in).toHexString();
    }

    return juce::String::repeatedString ("0", 64);
}

juce::String ScriptFile::toString (int formatType) const
{
    // For "/a/kick.wav" the answers are "/a/kick.wav", "kick", ".wav" (with its dot) and
    // "kick.wav".
    switch (formatType)
    {
        case FullPath:    return file.getFullPathName();
        case NoExtension: return file.getFileNameWithoutExtension();
        case Extension:   return file.getFileExtension();
        case Filename:    return file.getFileName();
        default:          return {};
    }
}

bool ScriptFile::isFile() const
{
    return file != juce::File() && file.existsAsFile();
}

juce::int64 ScriptFile::getBytesFreeOnVolume() const
{
    return file == juce::File() ? 0 : juce::jmax ((juce::int64) 0, file.getBytesFreeOnVolume());
}

bool ScriptFile::setExecutePermission (bool shouldBeExecutable) const
{
   #if JUCE_WINDOWS
    juce::ignoreUnused (shouldBeExecutable);
    return false;
   #else
    return file != juce::File() && file.setExecutePermission (shouldBeExecutable);
   #endif
}

bool ScriptFile::startAsProcess (const juce::String& parameters) const
{
    return platform::shell::openWithDefaultAction (file, parameters);
}

bool ScriptFile::isDirectory() const
{
    return file != juce::File() && file.isDirectory();
}

bool ScriptFile::deleteFileOrDirectory() const
{
    // JUCE reports success when asked to delete a file that is not there, so this check is what
    // makes the answer false in that case. It also keeps an empty path away from the recursive
    // delete.
    if (file == juce::File() || ! file.exists())
        return false;

    return file.isDirectory() ? file.deleteRecursively() : file.deleteFile();
}

bool ScriptFile::hasWriteAccess() const
{
    if (file == juce::File() || ! file.exists() || file.isDirectory())
        return true;

    return ! isReadOnlyFile (file);
}

bool ScriptFile::rename (const juce::String& newName) const
{
    if (file == juce::File())
        return false;

    // withFileExtension swaps whatever follows the last dot of the new name. For "kick.wav", both
    // "snare" and "snare.aif" lead to "snare.wav", and "take.2" leads to "take.wav".
    const auto target = file.getSiblingFile (newName).withFileExtension (file.getFileExtension());
    return replaceTarget (makeFile (target), true);
}

bool ScriptFile::move (const juce::var& target) const
{
    return replaceTarget (target, true);
}

bool ScriptFile::copy (const juce::var& target) const
{
    return replaceTarget (target, false);
}

// Works in a fixed order: all refusals come before the first change on disk, then the old target
// steps aside, then the file is moved or copied, and last the old target is deleted or put back.
bool ScriptFile::replaceTarget (const juce::var& targetValue, bool moving) const
{
    auto* other = fromVar (targetValue);

    if (other == nullptr)
        return false;

    const auto target = other->getFile();

    // Comes before the test for existence, so the same path gives true even when nothing is there.
    if (target == file)
        return true;

    if (file == juce::File() || target == juce::File() || ! file.exists())
        return false;

    if (! moving && file.isDirectory())
        return false;

    // Replacing a folder that holds this path would delete it, and a folder
    // cannot go inside itself.
    if (ChildFiles::isInside (target, file) || ChildFiles::isInside (file, target))
        return false;

    // Stays empty when the target path was free. The clean-up below uses that to tell whether
    // there is something to delete or bring back.
    juce::File aside;

    if (target.exists())
    {
        // "/s/kick.wav" steps aside to "/s/.kick.wav.replaced", or to a numbered name when that
        // one is taken. Staying in the same folder keeps this a plain rename on one volume.
        aside = target.getSiblingFile ("." + target.getFileName() + ".replaced").getNonexistentSibling (false);

        // Nothing has been changed at this point, so there is nothing to undo.
        if (! target.moveFileTo (aside))
            return false;
    }

    const auto done = moving ? moveWhole (file, target) : CheckedFileWrite::copyFile (file, target);

    if (aside != juce::File())
    {
        // The old content is given up once the new one is in place. Whether its deletion works
        // does not alter the answer.
        if (done)
        {
            if (aside.isDirectory())
                aside.deleteRecursively();
            else
                aside.deleteFile();
        }
        else
        {
            // A failed attempt may have left something at the target path, which must go before
            // the old target can take its place again.
            if (target.exists())
                target.isDirectory() ? target.deleteRecursively() : target.deleteFile();

            aside.moveFileTo (target);
        }
    }

    return done;
}

void ScriptFile::show() const
{
    // The message thread may run this after the File object is gone, so the function captures a
    // copy of the path and not the object.
    const auto f = file;
    juce::MessageManager::callAsync ([f] { platform::shell::revealInFileBrowser (f); });
}

bool ScriptFile::isChildOf (const juce::var& otherFile, bool checkSubdirectories) const
{
    auto* other = fromVar (otherFile);

    if (other == nullptr)
        return false;

    // For "/a/b/c.wav", the folder "/a" counts with subdirectories and does not without them,
    // while "/a/b" counts both ways.
    if (checkSubdirectories)
        return ChildFiles::isInside (other->getFile(), file);

    return file.getParentDirectory() == other->getFile();
}

bool ScriptFile::isSameFileAs (const juce::var& otherFile) const
{
    auto* other = fromVar (otherFile);
    // Compares the paths without looking at the disk, so a link and the file it leads to are
    // different files here.
    return other != nullptr && other->getFile() == file;
}

juce::var ScriptFile::getNonExistentSibling() const
{
    if (file == juce::File())
        return makeFile ({});

    // A path where nothing exists comes back unchanged. The false asks for numbers without
    // brackets: "kick2.wav", not "kick (2).wav".
    return makeFile (file.getNonexistentSibling (false));
}

int ScriptFile::getNumZippedItems() const
{
    if (! file.existsAsFile())
        return 0;

    juce::ZipFile zip (file);
    // Folder entries stored in the archive count too, and a file that is no zip archive gives 0.
    return zip.getNumEntries();
}

void ScriptFile::setReadOnly (bool shouldBeReadOnly, bool applyRecursively) const
{
    if (file != juce::File() && file.exists())
        file.setReadOnly (shouldBeReadOnly, applyRecursively);
}

juce::String ScriptFile::toReferenceString (const juce::String& folderType) const
{
    auto name = folderType;

    // The names compared below end in a slash, so "Samples" and "Samples/" must both become
    // "Samples/" to match.
    if (! name.endsWith ("/"))
        name << "/";

    for (int type = 0; type < FileHandlerBase::numSubDirectories; ++type)
    {
        if (FileHandlerBase::getSubDirectoryName (type) == name)
        {
            auto* owner = getScriptProcessor();
            auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;
            const PoolReference ref (mc, file.getFullPathName(), (FileHandlerBase::SubDirectories) type);
            return ref.getReferenceString();
        }
    }

    return {};
}

juce::String ScriptFile::getRelativePathFrom (const juce::var& otherFile) const
{
    auto* other = fromVar (otherFile);

    if (other == nullptr)
        return {};

    // Gives the same text on every platform, and getChildFile accepts it again there: "/a/b/c.wav"
    // seen from "/a" is "b/c.wav".
    return file.getRelativePathFrom (other->getFile()).replaceCharacter ('\\', '/');
}

juce::var ScriptFile::getRedirectedFolder()
{
    if (file != juce::File() && file.isDirectory())
    {
        const auto redirected = FileHandlerBase::getFolderOrRedirect (file);

        // An equal path means that there is no redirection, and then the script gets its own
        // object back instead of a second one for the same folder.
        if (redirected != file)
            return makeFile (redirected);
    }

    // Adds a reference to this very object, which is why the method is not const.
    return juce::var (this);
}

} // namespace vantor::ScriptingObjects
