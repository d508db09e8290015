#pragma once

// StringBuilder: a growing, always zero-terminated character buffer that
// keeps short texts (below 64 bytes) inline and longer ones in one heap block.
// The dispatch system's paths keep their text in one; their ids point into it.
//
// Threads: a plain value object (not copyable: ids may point into it).

#include <juce_core/juce_core.h>

#include <cstdint>

namespace vantor
{

class StringBuilder
{
public:
    static constexpr int InlineSize = 64;

    StringBuilder() noexcept;
    ~StringBuilder() = default;

    StringBuilder& appendText (const char* text, int numBytes);
    StringBuilder& appendCString (const char* zeroTerminated);
    StringBuilder& appendString (const juce::String& s);
    StringBuilder& appendInt (int64_t value);

    // Makes room for n more bytes (besides the terminator).
    void reserve (int n);

    const char* get() const noexcept { return data; }
    int length() const noexcept { return len; }
    int getCapacity() const noexcept { return capacity; }
    bool isOnHeap() const noexcept { return data != inlineBuffer; }

    juce::String toString() const { return juce::String::fromUTF8 (data, len); }

private:
    void ensureCapacity (int needed);

    char inlineBuffer[InlineSize];
    juce::HeapBlock<char> heapBlock;
    char* data;
    int capacity = InlineSize;
    int len = 0;

    JUCE_DECLARE_NON_COPYABLE (StringBuilder)
};

} // namespace vantor
