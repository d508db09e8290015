#pragma once

// ScriptingObjects::ScriptFile: the script object "File", a handle on one
// path of the local file system. It holds the path and nothing else: every
// method looks at the file system when it is called. Scripts never make one
// themselves; the file system, download and expansion objects and the File's
// own methods hand them out (each new File belongs to the same module).
//
// Constants (toString's formats): FullPath 0, NoExtension 1, Extension 2,
// Filename 3.
//
// Methods, registered in this order under their argument counts:
//   getParentDirectory () File; getChildFile (name) File ("/" and "\"
//   separate, ".." is followed; the child of an empty path is empty);
//   createDirectory (name) the child, made with its parents when missing;
//   getSize () bytes, 0 when unknown; getHash () SHA-256 as 64 lower-case hex
//   digits, 64 "0" when the file cannot be read; toString (format);
//   isFile (); getBytesFreeOnVolume (); setExecutePermission (on) (false on
//   Windows); startAsProcess (parameters) opens the file with its default
//   action through the desktop shell (platform/shell: never a shell command
//   line); isDirectory (); deleteFileOrDirectory () a folder with everything
//   in it, false when nothing is there; hasWriteAccess () false only for an
//   existing read-only file; writeObject, writeString,
//   writeEncryptedObject, writeAudioFile, loadAsString, loadAsObject,
//   loadAsAudioFile, loadEncryptedObject, loadMidiMetadata,
//   loadAudioMetadata (contents, below); rename (newName) moves to the
//   sibling named newName with the current extension; move (File) and copy
//   (File) (same path: true untouched; an existing target is replaced; a
//   folder is moved but never copied); show () reveals the file in the file
//   browser from the message thread; isChildOf (File, recursive);
//   isSameFileAs (File); getNonExistentSibling (); extractZipFile (target,
//   overwrite, callback) (below); extractZipFileStaged (target, overwrite,
//   callback, transaction) the same into a FileTransaction (end of file); getNumZippedItems (); setReadOnly (on,
//   recursive); toReferenceString (folderType) the pool reference of the
//   file for a sub-folder name ("Samples" or "Samples/" ...; "" for any
//   other); getRelativePathFrom (File) with "/" separators; loadFromXmlFile,
//   writeAsXmlFile; loadAsMidiFile, writeMidiFile; getRedirectedFolder ()
//   the folder a "LinkWindows" file in this folder names, else this object.
// Misuse (an argument that is no File, an unknown format) gives the neutral
// answer: false, 0, "" or this object; no method raises a script error.
//
// Move and copy replace an existing target whole or not at all: the target
// steps aside (a hidden sibling) until the new file is in place and comes
// back when the move or copy fails; a copy (also that of a move to another
// volume) counts only when every byte reached the target. A path is never
// moved or copied onto a folder that holds it, nor a folder into itself
// (false, nothing touched).
//
// Contents (ScriptFileContents.cpp): text is UTF-8 written through a hidden
// temporary file that then replaces the target once every byte reached it
// (a write stopped part way gives false and leaves the target; "\n" line
// ends; a file that holds the same bytes of a text without "\r" already is
// left as it is, true; one that holds the beginning of the bytes gets the
// rest appended (to the very file compared, under a lock), without waiting
// for the disk, and is cut back when the append fails; a link at the path
// is replaced, never written through);
// JSON as JUCE writes it (15 decimals; writeObject over several
// lines); objects
// read through the checked JSON reader (a top-level plain value such as
// true stays that value; a refused or empty text gives undefined); XML as
// the tree of ValueTreeConverters (attributes read back as texts), read
// through the checked XML reader; encrypted objects as one line of JUCE's
// memory-block base-64 text of the Blowfish-enciphered JSON (the String
// class's cipher: the key's first 72 UTF-8 bytes). A value that holds itself
// or nests too deeply is not written (false).
// Audio and MIDI contents (ScriptFileAudio.cpp), through the basic formats
// ("WAV file", "AIFF file", "FLAC file", "Ogg-Vorbis file"):
// writeAudioFile (data, rate, bits) takes a Buffer, an Array of numbers, an
// Array of Buffers or an Array of Arrays (one per channel, each the first
// one's length: a shorter one ends in zeros; numbers that are not finite or
// denormal become 0) and writes into memory first, then replaces the target
// through a hidden sibling: an extension no format has, a folder target, a
// rate that is not finite above 0, a bit depth or channel count the format
// refuses or a failed write leave the target byte for byte (false).
// loadAsAudioFile () a Buffer for a mono file, else an Array of Buffers (all
// channels), raising "File <path> does not exist" or "File <name> can not be
// opened"; loadAudioMetadata () {SampleRate, NumChannels, NumSamples,
// BitDepth, Format, File, Metadata} or undefined. loadMidiMetadata () the
// time signature of a MIDI file; loadAsMidiFile (track) of a ".mid" file
// (exactly) {TimeSignature, Events: MessageHolders in ticks}, the first
// track for an index it lacks; writeMidiFile (events, metadata) the
// MessageHolders (others skipped) as a standard MIDI file in ticks, the
// metadata through the checked time-signature restore (without bars: as many
// quarters as the latest event needs), replacing the target by one move.
// MIDI files above 64 MiB are not read.
//
// extractZipFile (ScriptFileZip.cpp): one job for the sample-loading thread
// (KillStateHandler::killVoicesAndCall, or at once where the guard decides)
// that extracts the archive entry by entry into the target folder and calls
// the script function (this File as this-object) with a progress object
// { Status, Progress, TotalBytesWritten, Cancel, Target, CurrentFile, Error }:
// Status 0 at the start, 1 for each entry when the archive has fewer than
// 500, 2 at the end (also after an error or "User abort"); entries over 200
// MiB report every 200 ms (PartUpdater). The job keeps the File object and
// the function alive until it ends. Entries are written only inside the
// target folder, also where a link in it leads elsewhere; symbolic-link entries are refused; a thread asked to exit
// stops without a final call. Each entry is written beside its target and
// put in place only when it holds exactly its declared size and matches its
// CRC-32 (ZipDirectory: the stored records, whose names are checked as
// UTF-8 first); Zip64 archives and damaged directories are refused before
// any entry. Sets the sample manager's preload progress.
//
// Threads: the script thread that calls a method runs it (no lock of the
// object's own); on an audio thread (a MIDI callback) every method that
// touches the file system is refused with the script error "File methods
// can't be called on the audio thread"; show posts to the message thread; the zip job runs as said
// above and never touches a progress object once the script has it, apart
// from reading (atomically) whether its "Cancel" was set; the error and
// abort calls get a fresh object with the entry's values.

#include "core/files/FileTransaction.h"
#include "core/files/ZipDirectory.h"
#include "scripting/objects/ScriptingBaseObjects.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace vantor
{

class WeakCallbackHolder;

// Calls a function every 200 ms (or the interval given) on the message
// thread until it is deleted:
// the function never runs once the destructor has returned. Construct and
// delete on any thread (its timer is deleted on the message thread, where no
// tick of it can be running).
class PartUpdater
{
public:
    explicit PartUpdater (std::function<void()> f, int intervalMs = 200);
    ~PartUpdater();

private:
    struct Ticker;
    Ticker* ticker = nullptr;

    JUCE_DECLARE_NON_COPYABLE (PartUpdater)
};

namespace ScriptingObjects
{

class ScriptFileTransaction;

class ScriptFile : public ConstScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptFile>;

    enum Format
    {
        FullPath = 0,
        NoExtension,
        Extension,
        Filename
    };

    // The entry size above which an entry reports its progress while it is
    // copied; entries of at least this size are copied in chunks.
    static constexpr juce::int64 partUpdateSize = 209715200;

    // Archives with this many entries or more get no per-entry callbacks.
    static constexpr int maxEntriesWithCallbacks = 500;

    ScriptFile (ProcessorWithScriptingContent* owner, const juce::File& file);
    ~ScriptFile() override;

    juce::Identifier getObjectName() const override { return "File"; }
    juce::String getValueText() const override { return file.getFullPathName(); }
    void doubleClicked (const juce::MouseEvent&, juce::Component*) override;
    bool objectExists() const override { return true; }

    const juce::File& getFile() const noexcept { return file; }

    // The file of a script value that holds a File object, else null.
    static ScriptFile* fromVar (const juce::var& value);

    // Any JSON value (also a plain value at the top, such as true) read
    // through the checked reader, as loadAsObject reads a file's text;
    // undefined for a refused or empty text.
    static juce::var parseJsonText (const juce::String& text);

    //==========================================================================
    juce::var getParentDirectory() const;
    juce::var getChildFile (const juce::String& name) const;
    juce::var createDirectory (const juce::String& name) const;
    juce::int64 getSize() const;
    juce::String getHash() const;
    juce::String toString (int formatType) const;
    bool isFile() const;
    juce::int64 getBytesFreeOnVolume() const;
    bool setExecutePermission (bool shouldBeExecutable) const;
    bool startAsProcess (const juce::String& parameters) const;
    bool isDirectory() const;
    bool deleteFileOrDirectory() const;
    bool hasWriteAccess() const;
    bool writeObject (const juce::var& jsonData) const;
    bool writeString (const juce::String& text) const;
    bool writeEncryptedObject (const juce::var& jsonData, const juce::String& key) const;
    juce::String loadAsString() const;
    juce::var loadAsObject() const;
    juce::var loadEncryptedObject (const juce::String& key) const;
    bool rename (const juce::String& newName) const;
    bool move (const juce::var& target) const;
    bool copy (const juce::var& target) const;
    void show() const;
    bool isChildOf (const juce::var& otherFile, bool checkSubdirectories) const;
    bool isSameFileAs (const juce::var& otherFile) const;
    juce::var getNonExistentSibling() const;
    void extractZipFile (const juce::var& targetDirectory, bool overwriteFiles, const juce::var& callback);

    // extractZipFile whose files are staged in the transaction (a
    // FileTransaction object) instead of written: they take their places
    // only when the transaction is committed, and none of them when it is
    // rolled back. Any other value as transaction: the plain extraction.
    void extractZipFileStaged (const juce::var& targetDirectory, bool overwriteFiles, const juce::var& callback,
                               const juce::var& transaction);
    int getNumZippedItems() const;
    void setReadOnly (bool shouldBeReadOnly, bool applyRecursively) const;
    juce::String toReferenceString (const juce::String& folderType) const;
    juce::String getRelativePathFrom (const juce::var& otherFile) const;
    juce::var loadFromXmlFile() const;
    bool writeAsXmlFile (const juce::var& jsonDataToBeXmled, const juce::String& tagName) const;

    // Audio and MIDI contents (ScriptFileAudio.cpp).
    bool writeAudioFile (const juce::var& audioData, double sampleRate, int bitDepth) const;
    juce::var loadAsAudioFile() const;
    juce::var loadAudioMetadata() const;
    juce::var loadMidiMetadata() const;
    juce::var loadAsMidiFile (int trackIndex) const;
    bool writeMidiFile (const juce::var& eventList, const juce::var& metadataObject) const;
    juce::var getRedirectedFolder();

    //==========================================================================
    // One entry of a zip archive extracted into a folder (the steps of the
    // job, for its callers and tests), with its stored record from the
    // archive's directory: its name is checked as UTF-8 and as a name inside
    // the folder before anything else, at most its declared size (and one
    // byte to detect more) is copied, and the copy must match its CRC-32.
    // partFraction, when given, follows the copy of an entry of at least
    // partUpdateSize bytes.
    // With a transaction, the entry's file is staged in it (and its folders
    // made through it) instead of written at its place.
    static juce::Result extractEntry (juce::ZipFile& zip, const ZipDirectory::Entry& stored, int index,
                                      const juce::File& targetFolder, bool overwrite, std::atomic<double>* partFraction,
                                      FileTransaction* transaction = nullptr);

private:
    juce::var makeFile (const juce::File& f) const;

    // Moves or copies onto the target, the target put aside meanwhile.
    bool replaceTarget (const juce::var& target, bool moving) const;

    void startZipJob (const juce::var& targetDirectory, bool overwriteFiles, const juce::var& callback,
                      juce::ReferenceCountedObjectPtr<ScriptFileTransaction> transaction);
    void runZipJob (const juce::File& target, bool overwrite, WeakCallbackHolder& holder, ScriptFileTransaction* transaction);
    void runZipJob (const juce::File& target, bool overwrite, WeakCallbackHolder& holder, FileTransaction* files,
                    const juce::String& refusal);

    const juce::File file;

    JUCE_DECLARE_NON_COPYABLE (ScriptFile)
};

// ScriptingObjects::ScriptFileTransaction: the script object
// "FileTransaction" (FileSystem.createFileTransaction ()), file changes that
// take place whole or not at all (core/files/FileTransaction): the
// extractions of File.extractZipFileStaged and writeString (file, text)
// stage into it; commit () puts everything in place and answers "" or why it
// could not (then nothing changed); rollback () discards what was staged
// and the folders made for it. One that goes without a commit is rolled
// back. Nothing can be staged after a commit or a rollback (writeString
// false, an extraction fails). Threads: the script thread and the
// extraction job (its methods are refused on an audio thread with a script
// error); a lock keeps them apart (an extraction holds it
// throughout, so a commit waits for the one that runs).
class ScriptFileTransaction : public ConstScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptFileTransaction>;

    explicit ScriptFileTransaction (ProcessorWithScriptingContent* owner);
    ~ScriptFileTransaction() override;

    juce::Identifier getObjectName() const override { return "FileTransaction"; }
    bool objectExists() const override { return true; }

    static ScriptFileTransaction* fromVar (const juce::var& value);

    bool writeString (const juce::var& file, const juce::String& text);
    juce::String commit();
    void rollback();

    // Runs the function with the open transaction under the lock; with
    // null once it was committed or rolled back.
    template <typename Function>
    auto withTransaction (Function&& f)
    {
        const std::lock_guard<std::recursive_mutex> sl (lock);
        return f (open ? &files : nullptr);
    }

private:
    std::recursive_mutex lock;
    FileTransaction files;
    bool open = true;

    JUCE_DECLARE_NON_COPYABLE (ScriptFileTransaction)
};

} // namespace ScriptingObjects
} // namespace vantor
