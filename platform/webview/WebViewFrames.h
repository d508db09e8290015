#pragma once

// The frames that the browser-view process (tools/webview) and the engine's
// side of it (WebKitProcessView.h) exchange over their socket. One frame:
// its length (4 bytes, little-endian, at most maxFrameBytes), a kind byte
// and its fields, each a length (4 bytes) and that many bytes. Both sides
// read the other's frames as outside input: a length past the bound or a
// field past the frame's end ends the connection.
//
// The engine sends: Start (host window id, debug flag "1" or "0"; the view
// embeds itself into that window and loads the page), InitScript (code),
// Bind (name), Evaluate (code), Resource (request id, MIME type, bytes; an
// empty type and no bytes: not found), Answer (call id, the answer as a
// JavaScript expression) and Size (width, height: the host window's size in
// pixels, which the view takes).
// The process sends: Request (request id, path with its query part) and
// Call (call id, function name, JSON text of the argument list).
//
// Header only and without JUCE: the process links neither the engine nor
// JUCE. Threads: any (no state).

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vantor::platform::webview::frames
{

constexpr size_t maxFrameBytes = 256u * 1024u * 1024u;

enum Kind : std::uint8_t
{
    Start = 'S',
    InitScript = 'I',
    Bind = 'B',
    Evaluate = 'E',
    ResourceAnswer = 'R',
    CallAnswer = 'A',
    Size = 'Z',
    Request = 'r',
    Call = 'c'
};

struct Frame
{
    std::uint8_t kind = 0;
    std::vector<std::string> fields;
};

inline void putLength (std::string& out, size_t n)
{
    for (int i = 0; i < 4; ++i)
        out.push_back ((char) ((n >> (8 * i)) & 0xff));
}

inline size_t getLength (const char* p)
{
    size_t n = 0;

    for (int i = 0; i < 4; ++i)
        n |= (size_t) (unsigned char) p[i] << (8 * i);

    return n;
}

// The bytes of one frame (empty when the fields are too large for one).
inline std::string encode (std::uint8_t kind, const std::vector<std::string>& fields)
{
    size_t size = 1;

    for (const auto& f : fields)
        size += 4 + f.size();

    if (size > maxFrameBytes)
        return {};

    std::string out;
    out.reserve (size + 4);
    putLength (out, size);
    out.push_back ((char) kind);

    for (const auto& f : fields)
    {
        putLength (out, f.size());
        out.append (f);
    }

    return out;
}

// Collects received bytes and hands out the whole frames in them.
class Reader
{
public:
    // False once the stream is broken (no more frames come out then).
    bool append (const char* data, size_t size)
    {
        if (broken)
            return false;

        buffer.append (data, size);
        return true;
    }

    // The next whole frame: true and the frame, or false (none complete yet,
    // or the stream is broken: see isBroken).
    bool next (Frame& frame)
    {
        if (broken || buffer.size() - offset < 4)
            return false;

        const auto size = getLength (buffer.data() + offset);

        if (size < 1 || size > maxFrameBytes)
        {
            broken = true;
            return false;
        }

        if (buffer.size() - offset - 4 < size)
            return false;

        const char* p = buffer.data() + offset + 4;
        const char* end = p + size;
        frame.kind = (std::uint8_t) *p++;
        frame.fields.clear();

        while (p < end)
        {
            if (end - p < 4)
            {
                broken = true;
                return false;
            }

            const auto n = getLength (p);
            p += 4;

            if ((size_t) (end - p) < n)
            {
                broken = true;
                return false;
            }

            frame.fields.emplace_back (p, n);
            p += n;
        }

        offset += 4 + size;

        // The consumed front goes once it is the larger part.
        if (offset > buffer.size() / 2)
        {
            buffer.erase (0, offset);
            offset = 0;
        }

        return true;
    }

    bool isBroken() const noexcept { return broken; }

private:
    std::string buffer;
    size_t offset = 0;
    bool broken = false;
};

} // namespace vantor::platform::webview::frames
