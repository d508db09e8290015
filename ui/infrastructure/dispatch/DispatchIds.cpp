/*
 * Builds ids from various text forms and splits dotted paths into four of them. The public
 * HashedId constructors settle the kind and pass it to the private one, which computes the hash
 * that matches later compares. A parsed path first stores the text in its own buffer and then
 * points its ids into it, so the buffer must not change afterwards.
 */
#include "ui/infrastructure/dispatch/DispatchIds.h"

#include <cstring>

namespace vantor::dispatch
{

namespace
{
bool isWildcardText (const char* p, int numBytes)
{
    return numBytes == 1 && p != nullptr && p[0] == '*';
}
} // namespace

IdText::IdText (const char* zeroTerminated)
    : IdText (zeroTerminated, zeroTerminated != nullptr ? (int) std::strlen (zeroTerminated) : 0)
{
    // The delegated constructor has already recognised "*"; only the ordinary kind is renamed, so
    // a wildcard stays one.
    if (kind == pointerAndLengthId)
        kind = cStringId;
}

IdText::IdText (const char* p, int numBytes)
    : text (p != nullptr ? p : ""), length (p != nullptr ? juce::jmax (0, numBytes) : 0),
      kind (isWildcardText (p, numBytes) ? wildcardId : pointerAndLengthId)
{
}

int32_t HashedId::hashText (const char* text, int numBytes) noexcept
{
    uint32_t h = 0;

    // The cast to a signed byte gives the same hash whether char is signed or not, and unsigned
    // arithmetic makes the wrap-around well defined. "ab" gives 97 * 31 + 98 = 3105.
    for (int i = 0; i < numBytes; ++i)
        h = h * 31u + (uint32_t) (int32_t) (int8_t) text[i];

    return (int32_t) h;
}

HashedId::HashedId (const char* p, int numBytes, int kind_)
    : text (p != nullptr ? p : ""), length (p != nullptr ? juce::jmax (0, numBytes) : 0), kind (kind_)
{
    hash = kind == wildcardId ? 42 : hashText (text, length);
}

// sizeInBytes counts the terminating zero, hence the - 1.
HashedId::HashedId (const juce::Identifier& id)
    : HashedId (id.getCharPointer().getAddress(), (int) id.getCharPointer().sizeInBytes() - 1, identifierId)
{
}

HashedId::HashedId (const char* zeroTerminated)
    : HashedId (zeroTerminated, zeroTerminated != nullptr ? (int) std::strlen (zeroTerminated) : 0,
                isWildcardText (zeroTerminated, zeroTerminated != nullptr ? (int) std::strlen (zeroTerminated) : 0) ? wildcardId : cStringId)
{
}

HashedId::HashedId (const char* p, int numBytes)
    : HashedId (p, numBytes, isWildcardText (p, numBytes) ? wildcardId : pointerAndLengthId)
{
}

// The id points into the string's own bytes, so a temporary string would leave it dangling. The
// kind is stringId even for "*".
HashedId::HashedId (const juce::String& s)
    : HashedId (s.toRawUTF8(), (int) s.getNumBytesAsUTF8(), stringId)
{
}

HashedId::HashedId (const IdText& t)
    : HashedId (t.text, t.length, t.kind)
{
}

HashedId HashedId::wildcard()
{
    return HashedId ("*", 1, wildcardId);
}

HashedPath::HashedPath (const HashedId& m, const HashedId& s, const HashedId& ss, const HashedId& sl)
    : manager (m), source (s), slotSender (ss), slot (sl)
{
}

HashedPath::HashedPath (const juce::String& t)
{
    text.appendString (t);
    parse();
}

HashedPath::HashedPath (const char* t)
{
    text.appendCString (t);
    parse();
}

HashedPath HashedPath::wildcard()
{
    const auto w = HashedId::wildcard();
    return HashedPath (w, w, w, w);
}

void HashedPath::parse()
{
    const char* p = text.get();
    const int n = text.length();

    if (n > 0 && p[0] == '.')
        throw juce::Result::fail ("expected token");

    HashedId* targets[] = { &manager, &source, &slotSender, &slot };
    int segment = 0, start = 0;

    // "modules.*.attribute" sets manager, the wildcard source and slotSender; slot keeps its
    // default, the empty id, which matches nothing.
    while (segment < 4 && start <= n)
    {
        int end = start;
        bool isWildcard = false;

        while (end < n && p[end] != '.')
        {
            if (p[end] == '*')
            {
                // One star turns the whole segment into the wildcard; text before it, as in
                // "abc*", is dropped.
                isWildcard = true;

                if (end + 1 < n && p[end + 1] != '.')
                    throw juce::Result::fail ("expected '.'");
            }

            ++end;
        }

        *targets[segment] = isWildcard ? HashedId::wildcard() : HashedId (p + start, end - start);
        ++segment;

        if (end >= n)
            break;

        start = end + 1;
    }
}

juce::String HashedPath::toString() const
{
    // The three dots are written even for empty ids, so a default path gives "...".
    return manager.toString() + "." + source.toString() + "." + slotSender.toString() + "." + slot.toString();
}

} // namespace vantor::dispatch
