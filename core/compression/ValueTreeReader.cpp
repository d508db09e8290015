#include "core/compression/ValueTreeReader.h"

namespace vantor
{

namespace
{

// Walks the binary value-tree form exactly as JUCE's reader consumes it, and
// fails where a well-formed writer never leads: a read past the end, a count
// larger than the bytes left, a negative count, an empty property name, or
// nesting deeper than the limit.
class FormWalker
{
public:
    FormWalker (const uint8_t* d, size_t n) : data (d), size (n) {}

    bool walkTree (int depth)
    {
        if (depth > ValueTreeReader::maxDepth)
            return false;

        bool empty = false;
        if (! readString (empty))
            return false;

        // JUCE stops at an empty type: the tree (or the child) is invalid and
        // nothing after it is read.
        if (empty)
        {
            stopped = true;
            return true;
        }

        int numProps = 0;
        if (! readCompressedInt (numProps) || numProps < 0 || (size_t) numProps > remaining())
            return false;

        for (int i = 0; i < numProps; ++i)
        {
            bool nameEmpty = false;
            if (! readString (nameEmpty) || nameEmpty)
                return false;

            if (! walkVar (depth + 1))
                return false;
        }

        int numChildren = 0;
        if (! readCompressedInt (numChildren) || numChildren < 0 || (size_t) numChildren > remaining())
            return false;

        for (int i = 0; i < numChildren; ++i)
        {
            if (! walkTree (depth + 1))
                return false;

            if (stopped)
                return true;
        }

        return true;
    }

private:
    size_t remaining() const { return size - pos; }

    bool skip (size_t n)
    {
        if (n > remaining())
            return false;
        pos += n;
        return true;
    }

    bool readByte (uint8_t& b)
    {
        if (remaining() < 1)
            return false;
        b = data[pos++];
        return true;
    }

    bool readString (bool& isEmpty)
    {
        const auto start = pos;
        while (pos < size)
        {
            if (data[pos++] == 0)
            {
                isEmpty = (pos - start) == 1;
                return true;
            }
        }
        return false;
    }

    bool readCompressedInt (int& value)
    {
        uint8_t sizeByte = 0;
        if (! readByte (sizeByte))
            return false;

        if (sizeByte == 0)
        {
            value = 0;
            return true;
        }

        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || (size_t) numBytes > remaining())
            return false;

        uint32_t v = 0;
        for (int i = 0; i < numBytes; ++i)
            v |= (uint32_t) data[pos + (size_t) i] << (8 * i);
        pos += (size_t) numBytes;

        const auto num = (int) v;
        value = (sizeByte >> 7) != 0 ? -num : num;
        return true;
    }

    bool walkVar (int depth)
    {
        if (depth > ValueTreeReader::maxDepth)
            return false;

        int numBytes = 0;
        if (! readCompressedInt (numBytes))
            return false;

        if (numBytes <= 0)
            return numBytes == 0;

        uint8_t marker = 0;
        if (! readByte (marker))
            return false;

        const auto payload = (size_t) numBytes - 1;

        switch (marker)
        {
            case 1: return skip (4);              // int
            case 6: return skip (8);              // int64
            case 2: case 3: return true;          // bools
            case 4: return skip (8);              // double
            case 5: case 8: return skip (payload); // string, binary
            case 7:                                // array
            {
                int count = 0;
                if (! readCompressedInt (count) || count < 0 || (size_t) count > remaining())
                    return false;

                for (int i = 0; i < count; ++i)
                    if (! walkVar (depth + 1))
                        return false;

                return true;
            }
            default: return skip (payload);
        }
    }

    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool stopped = false;
};

} // namespace

bool ValueTreeReader::isSafeToRead (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return false;

    FormWalker walker (static_cast<const uint8_t*> (data), numBytes);
    return walker.walkTree (0);
}

juce::ValueTree ValueTreeReader::read (const void* data, size_t numBytes)
{
    if (! isSafeToRead (data, numBytes))
        return {};

    juce::MemoryInputStream in (data, numBytes, false);
    return juce::ValueTree::readFromStream (in);
}

juce::ValueTree ValueTreeReader::read (const juce::MemoryBlock& block)
{
    return read (block.getData(), block.getSize());
}

juce::ValueTree ValueTreeReader::readFromStream (juce::InputStream& input, size_t maxBytes)
{
    juce::MemoryBlock block;
    input.readIntoMemoryBlock (block, (ssize_t) juce::jmin (maxBytes, (size_t) std::numeric_limits<ssize_t>::max()));
    return read (block);
}

} // namespace vantor
