#pragma once

// The ids and paths of the dispatch system, and its two enumerations.
//
// HashedId: an id that points at its text (it never copies it: the text must
// outlive the id) and compares by a 32-bit hash only. Two ids match when
// neither is empty and either one is the wildcard "*" or their hashes are
// equal.
//
// HashedPath: four ids (manager, source, slot sender, slot) addressing
// dispatch queues, parsed from a text such as "modules.*.attribute.*" that the
// path keeps in its own StringBuilder.
//
// Threads: value objects; a path is read-only once built.

#include "ui/infrastructure/dispatch/StringBuilder.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace vantor::dispatch
{

// How a change is delivered. The values 0 to 3 equal JUCE's notification types.
enum DispatchType : int
{
    dontSendNotification = 0,
    sendNotification = 1,
    sendNotificationSync = 2,
    sendNotificationAsync = 3,
    sendNotificationAsyncHiPriority = 4
};

enum class State : int
{
    running = 1,
    suspended = 2,
    shutdown = 4
};

// Kinds of ids: how they were built.
enum IdKind : int
{
    emptyId = 0,
    identifierId = 1,
    cStringId = 2,
    pointerAndLengthId = 3,
    stringId = 4,
    wildcardId = 42
};

// An id's text without a hash: the input form of path parsing and of a
// suspender's reason. "*" built from a zero-terminated string or from a
// pointer and a length is the wildcard.
struct IdText
{
    IdText() = default;
    IdText (const char* zeroTerminated);
    IdText (const char* p, int numBytes);

    const char* text = "";
    int length = 0;
    int kind = emptyId;
};

class HashedId
{
public:
    // The empty id (kind 0): matches nothing.
    HashedId() = default;

    explicit HashedId (const juce::Identifier& id);
    explicit HashedId (const char* zeroTerminated);
    HashedId (const char* p, int numBytes);
    explicit HashedId (const juce::String& s);
    explicit HashedId (const IdText& t);

    static HashedId wildcard();

    // The hash of a text: for every byte b (as a signed 8-bit value)
    // hash = hash * 31 + b, in 32-bit wrap-around arithmetic.
    static int32_t hashText (const char* text, int numBytes) noexcept;

    bool matches (const HashedId& other) const noexcept
    {
        if (kind == emptyId || other.kind == emptyId)
            return false;

        return kind == wildcardId || other.kind == wildcardId || hash == other.hash;
    }

    bool isEmpty() const noexcept { return kind == emptyId; }
    bool isWildcard() const noexcept { return kind == wildcardId; }
    int getKind() const noexcept { return kind; }
    int32_t getHash() const noexcept { return hash; }
    int getLength() const noexcept { return length; }
    const char* getText() const noexcept { return text; }
    juce::String toString() const { return juce::String::fromUTF8 (text, length); }

private:
    HashedId (const char* p, int numBytes, int kind_);

    const char* text = "";
    int length = 0;
    int kind = emptyId;
    int32_t hash = 0;
};

class HashedPath
{
public:
    // Every id empty.
    HashedPath() = default;

    // Four given ids (their texts must outlive the path).
    HashedPath (const HashedId& manager, const HashedId& source, const HashedId& slotSender, const HashedId& slot);

    // Parses a copy of the text: up to four segments separated by "."; later
    // segments are ignored, missing ones stay empty. A segment that is "*" or
    // ends with "*" is the wildcard. Throws a failed juce::Result: "expected
    // token" for a text starting with ".", "expected '.'" when a "*" is
    // followed by anything but "." or the end.
    explicit HashedPath (const juce::String& text);
    explicit HashedPath (const char* text);

    // All four ids are the wildcard.
    static HashedPath wildcard();

    juce::String toString() const;

    HashedId manager, source, slotSender, slot;

private:
    void parse();

    StringBuilder text;

    JUCE_DECLARE_NON_COPYABLE (HashedPath)
};

} // namespace vantor::dispatch
