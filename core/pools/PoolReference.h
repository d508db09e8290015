#pragma once

// A pool reference names one resource (image, audio file, sample map, MIDI
// file, text file or sample) independently of where it lives: an absolute
// file, a file inside an expansion, a file in the project's folders, or an
// item of a pool archive. Parsing turns the given string into a canonical
// reference string, decides the mode, resolves the file and derives the
// 64-bit hash code (juce::String::hashCode64 of the reference string) by
// which every pool identifies the resource. Reference strings know the
// prefixes "{PROJECT_FOLDER}", "{SAMPLE_FOLDER}", "{AUDIO_FILES}",
// "{EXP::name}" and absolute paths.
//
// An archive item's reference knows the pool that owns it only weakly: a
// reference that outlives its pool (an entry in the process-wide cache that
// another instance loaded) answers no pool and no stream.
//
// Threads: a reference is an immutable value after construction and may be
// copied between threads; parse on the thread that loads the resource.

#include "core/files/FileHandlerBase.h"

namespace vantor
{

class PoolBase;
class ResourceServices;

class PoolReference
{
public:
    enum Mode
    {
        Invalid = 0,
        AbsolutePath,
        ExpansionPath,
        ProjectPath,
        EmbeddedResource,
        numModes
    };

    // Invalid: empty reference and file, hash code 0, file type none.
    PoolReference() = default;

    // Parses a reference string for a file type against the services'
    // expansions and project folders (services may be null: no expansions
    // and no project folders).
    PoolReference (ResourceServices* services, const juce::String& referenceString, FileHandlerBase::SubDirectories fileType);

    // An item of a pool archive: EmbeddedResource, owned by that pool.
    PoolReference (PoolBase* pool, const juce::String& id, FileHandlerBase::SubDirectories fileType);

    // The inverse of createDragDescription (fields taken as given, not
    // parsed); anything but an object gives an invalid reference.
    explicit PoolReference (const juce::var& description);

    const juce::String& getReferenceString() const noexcept { return reference; }
    const juce::File& getFile() const noexcept { return file; }
    Mode getMode() const noexcept { return mode; }
    juce::int64 getHashCode() const noexcept { return hashCode; }
    FileHandlerBase::SubDirectories getFileType() const noexcept { return fileType; }
    // The pool that owns an archive item, null for other references and
    // once that pool is gone.
    PoolBase* getPool() const noexcept { return pool.get(); }

    bool isEmbeddedReference() const noexcept { return mode == EmbeddedResource; }

    // AbsolutePath: only while the file exists as a file; other modes: not
    // Invalid.
    bool isValid() const;

    // A stream on the file, or on the owning pool's archive item; null when
    // it cannot be opened or the pool is gone. The caller owns the stream.
    juce::InputStream* createInputStream() const;

    // {"HashCode", "Mode", "Reference", "Type", "File"}: the drag payload of
    // pool browser tables.
    juce::var createDragDescription() const;

    // Equal when the hash codes are equal; nothing else is compared.
    bool operator== (const PoolReference& other) const noexcept { return hashCode == other.hashCode; }
    bool operator!= (const PoolReference& other) const noexcept { return hashCode != other.hashCode; }

private:
    void parse (ResourceServices* services, const juce::String& s);

    juce::String reference;
    juce::File file;
    Mode mode = Invalid;
    juce::int64 hashCode = 0;
    juce::WeakReference<PoolBase> pool;
    FileHandlerBase::SubDirectories fileType = FileHandlerBase::numSubDirectories;
};

} // namespace vantor
