#pragma once

// CheckedFileWrite: file writes that happen whole or not at all, and
// extensions of a file that are cut back when they fail.
//
// JUCE's own writes (File::replaceWithText, File::replaceWithData,
// File::appendText, OutputStream::writeFromInputStream) drop the result of a
// write or a flush that the file system stopped part way (a full disk, a
// file-size limit): a truncated file can then replace a good one while the
// call reports success. These functions write to a hidden sibling of the
// target, flush it, check the stream's status and the size that reached the
// disk, and only then move it onto the target; on any failure the target is
// as it was and no temporary file is left.
//
// Threads: any thread but the audio thread (they do file I/O); calls on
// different targets keep apart.

#include <juce_core/juce_core.h>

namespace vantor::CheckedFileWrite
{

// The target replaced with the text in UTF-8 (no byte-order mark), each line
// break written as lineFeed. False, with the target unchanged, when the
// target is a folder, its folder does not exist or any byte failed to reach
// the disk.
bool replaceWithText (const juce::File& target, const juce::String& text, const char* lineFeed = "\n");

// The target replaced with the bytes (an empty file for none), as above.
bool replaceWithData (const juce::File& target, const void* data, size_t numBytes);

// The file made to hold exactly the bytes when it holds their beginning
// already: the rest appended, without waiting for the disk (no flush to it:
// the bytes are the system's once the call returns, so they outlive the
// program, though not a power cut; a program that dies part way through
// leaves a beginning of them). A file that holds all of them already is
// left alone when leaveEqual is true (and never opened for writing). The
// file's bytes are compared, and the rest appended to that very file, under
// an exclusive advisory lock that other extensions of it wait for: a file
// renamed, replaced or extended by another caller meanwhile is never
// appended to at a wrong place. True when the file holds the bytes. False, with the file as it
// was, when the target is no regular file (a link at the target is not
// followed), its bytes are no beginning of these (or all of them while
// leaveEqual is false), or a byte failed to reach it (the file is then cut
// back to its old length, unless the system refuses even that); false too
// when another program wrote into the file in place meanwhile. The caller
// then replaces the file. On Windows always false.
bool extendTo (const juce::File& target, const void* data, size_t numBytes, bool leaveEqual);

// The source's bytes copied to the destination: numBytes of them, or all
// that remain when numBytes is negative. True only when every byte was read
// and every write (and, for a file stream, the closing flush) succeeded; a
// source that ends early or whose length is known but not reached fails.
bool copyStream (juce::InputStream& source, juce::OutputStream& destination, juce::int64 numBytes = -1);

// The source file's bytes copied to a path where nothing is; true only when
// every byte reached it. Nothing is left at the target otherwise.
bool copyFile (const juce::File& source, const juce::File& target);

//==============================================================================
// A replacement in steps, for a caller that names the failed step and the
// system's error in its own messages. The bytes go into a new hidden sibling
// of the target (".<name>.<random>.part", never opened through a link), are
// flushed to the disk and checked for their size, and the sibling is then
// renamed over the target: a program that has the old file open or mapped
// keeps reading the old bytes, and a link standing at the target is replaced,
// never written through. Until commit() succeeds the target is as it was;
// a replacement that fails or is dropped removes its sibling.
//
// Threads: any but the audio thread; one object on one thread at a time.
class StagedReplacement
{
public:
    enum class Step { none, create, write, flush, replace };

    // Creates the sibling; a failure is reported as Step::create.
    explicit StagedReplacement (const juce::File& target);
    ~StagedReplacement();

    // Appends bytes to the sibling; false (Step::write) when any of them
    // did not reach it.
    bool write (const void* data, size_t numBytes);

    // Lets whoever may read the new file also run it (each read bit copied
    // to its run bit), before it takes the target's place: the target is
    // never runnable with bytes it should not have. False (Step::write) when
    // the mode cannot be changed.
    bool makeRunnable();

    // Flushes the sibling to the disk (Step::flush), checks that every byte
    // is there and renames it over the target (Step::replace). False with
    // the target unchanged on any failure.
    bool commit();

    // The step that failed (none while all went well) and the system error
    // number it gave (errno; EIO for a size that does not match).
    Step getFailedStep() const noexcept { return failedStep; }
    int getError() const noexcept { return error; }

    const juce::File& getTarget() const noexcept { return target; }

private:
    bool fail (Step step, int errorNumber);

    const juce::File target;
    juce::File sibling;
    int fd = -1;
    juce::int64 written = 0;
    Step failedStep = Step::none;
    int error = 0;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (StagedReplacement)
};

} // namespace vantor::CheckedFileWrite
