#include "ui/infrastructure/dispatch/StringBuilder.h"

#include <cstring>

namespace vantor
{

StringBuilder::StringBuilder() noexcept
    : data (inlineBuffer)
{
    inlineBuffer[0] = 0;
}

void StringBuilder::ensureCapacity (int needed)
{
    if (needed <= capacity)
        return;

    // The new capacity is exactly what is needed; from 64 bytes on the text
    // lives in a heap block.
    juce::HeapBlock<char> newBlock ((size_t) needed);
    std::memcpy (newBlock.get(), data, (size_t) len + 1);
    heapBlock.swapWith (newBlock);
    data = heapBlock.get();
    capacity = needed;
}

void StringBuilder::reserve (int n)
{
    ensureCapacity (len + juce::jmax (0, n) + 1);
}

StringBuilder& StringBuilder::appendText (const char* text, int numBytes)
{
    if (text == nullptr || numBytes <= 0)
        return *this;

    ensureCapacity (len + numBytes + 1);
    std::memcpy (data + len, text, (size_t) numBytes);
    len += numBytes;
    data[len] = 0;
    return *this;
}

StringBuilder& StringBuilder::appendCString (const char* zeroTerminated)
{
    return zeroTerminated != nullptr ? appendText (zeroTerminated, (int) std::strlen (zeroTerminated)) : *this;
}

StringBuilder& StringBuilder::appendString (const juce::String& s)
{
    return appendText (s.toRawUTF8(), (int) s.getNumBytesAsUTF8());
}

StringBuilder& StringBuilder::appendInt (int64_t value)
{
    // Room for every 64-bit value: 19 digits, a sign and the terminator.
    char buffer[24];
    const int n = std::snprintf (buffer, sizeof (buffer), "%lld", (long long) value);
    return appendText (buffer, n);
}

} // namespace vantor
