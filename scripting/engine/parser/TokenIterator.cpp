#include "scripting/engine/parser/TokenIterator.h"

#include "core/pools/ByteHash.h"
#include "core/pools/ProcessWide.h"
#include "scripting/engine/parser/ScriptCharacters.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <iterator>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace vantor
{

using RootObject = VantorJavascriptEngine::RootObject;
using TokenTypes = RootObject::TokenTypes;
using TokenIterator = RootObject::TokenIterator;

const TokenTypes::Type TokenTypes::keywords[] = {
#define VANTOR_LIST_TOKEN(name, text) TokenTypes::name,
    VANTOR_SCRIPT_KEYWORDS (VANTOR_LIST_TOKEN)
#undef VANTOR_LIST_TOKEN
};

const int TokenTypes::numKeywords = (int) std::size (TokenTypes::keywords);

const TokenTypes::Type TokenTypes::operators[] = {
#define VANTOR_LIST_TOKEN(name, text) TokenTypes::name,
    VANTOR_SCRIPT_OPERATORS (VANTOR_LIST_TOKEN)
#undef VANTOR_LIST_TOKEN
};

const int TokenTypes::numOperators = (int) std::size (TokenTypes::operators);

namespace
{

constexpr int longestKeyword = 9;

bool isAsciiDigit (char c) noexcept { return c >= '0' && c <= '9'; }

int getHexValue (char c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The keywords of each length, so that an identifier is only compared with
// the keywords of its own length.
struct KeywordsByLength
{
    KeywordsByLength()
    {
        for (int i = 0; i < TokenTypes::numKeywords; ++i)
        {
            const auto length = (int) std::strlen (TokenTypes::keywords[i]);
            jassert (length <= longestKeyword);
            byLength[length].add (TokenTypes::keywords[i]);
        }
    }

    juce::Array<TokenTypes::Type> byLength[longestKeyword + 1];
};

const KeywordsByLength& getKeywordsByLength()
{
    static const KeywordsByLength table;
    return table;
}

// Reads the double of a number text made of digits, an optional point and an
// optional exponent, independently of the locale. Numbers beyond the range of
// a double read as infinity, numbers too small for it as zero.
double readDouble (const char* start, const char* end)
{
    double value = 0.0;
    const auto result = std::from_chars (start, end, value);

    if (result.ec != std::errc::result_out_of_range)
        return value;

    // The decimal magnitude: the position of the first significant digit
    // relative to the point, plus the exponent (clamped; only its sign
    // matters here).
    long long magnitude = 0;
    bool seenPoint = false, seenSignificant = false;
    const char* t = start;

    for (; t != end && (isAsciiDigit (*t) || *t == '.'); ++t)
    {
        if (*t == '.')
            seenPoint = true;
        else if (*t != '0' || seenSignificant)
        {
            if (! seenSignificant && seenPoint)
                --magnitude;

            seenSignificant = true;

            if (! seenPoint)
                ++magnitude;
        }
        else if (seenPoint)
            --magnitude;
    }

    if (t != end && (*t == 'e' || *t == 'E'))
    {
        ++t;
        const bool negative = *t == '-';

        if (*t == '+' || *t == '-')
            ++t;

        long long exponent = 0;

        for (; t != end && isAsciiDigit (*t); ++t)
            exponent = juce::jmin (exponent * 10 + (*t - '0'), (long long) std::numeric_limits<int>::max());

        magnitude += negative ? -exponent : exponent;
    }

    return magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

bool isWhitespace (char c) noexcept
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// The trimmed text after the first "/**" of a block comment's text, or an
// empty text when it has none. Trimmed of the white space the tokenizer
// skips, whatever the locale.
juce::String getDocumentationText (const char* start, const char* end)
{
    for (auto* t = start; t + 3 <= end; ++t)
    {
        if (t[0] == '/' && t[1] == '*' && t[2] == '*')
        {
            auto* first = t + 3;
            auto* last = end;

            while (first < last && isWhitespace (*first))
                ++first;

            while (last > first && isWhitespace (last[-1]))
                --last;

            return juce::String (juce::CharPointer_UTF8 (first), juce::CharPointer_UTF8 (last));
        }
    }

    return {};
}

} // namespace

//==============================================================================
// The tokens of one text as a live reading gave them.
struct TokenIterator::TokenList
{
    struct Token
    {
        TokenType type;
        int offset;
        juce::var value;
        juce::Identifier identifier;
        juce::String comment;
    };

    juce::String source, program;
    std::uint64_t hash = 0;
    std::vector<Token> tokens;
    size_t bytes = 0;
    mutable std::atomic<std::uint64_t> lastUse { 0 };

    // Gives each identifier token its interned name, the distinct names
    // made in ascending order of their text (see the header).
    void internNames();
};

struct TokenIterator::SharedLists
{
    std::mutex lock;
    std::vector<std::shared_ptr<const TokenList>> lists;
    size_t bytes = 0;
    std::uint64_t clock = 0;
    int made = 0, replays = 0;
};

namespace
{
RootObject::CodeLocation locationOf (const juce::String& program, const juce::String& externalFile)
{
    RootObject::CodeLocation l;
    l.program = program;
    l.externalFile = externalFile;
    l.position = l.program.getCharPointer();
    return l;
}
} // namespace

void TokenIterator::TokenList::internNames()
{
    // A name, its first eight bytes as one number in their order (zero
    // after a shorter name's end: a name holds no zero byte), so that most
    // comparisons of the sort are one comparison of numbers; `slot` is its
    // place among the identifier tokens.
    struct Name
    {
        std::uint64_t prefix;
        const char* text;
        size_t length;
        size_t slot;
    };

    // The identifier tokens' places and texts in the order of the text: the
    // sorted walk below reads and writes only these compact arrays, and the
    // tokens are written once more in their order at the end (a walk over
    // the tokens in the order of their names missed the cache at every
    // step of a large literal).
    std::vector<size_t> tokenOfSlot;
    std::vector<juce::String> texts;
    std::vector<Name> names;

    for (size_t i = 0; i < tokens.size(); ++i)
    {
        if (tokens[i].type == TokenTypes::identifier)
        {
            tokenOfSlot.push_back (i);
            texts.push_back (tokens[i].value.toString());

            // The token's value holds the text, so its bytes stay.
            const auto* text = texts.back().toRawUTF8();
            const auto length = std::strlen (text);
            std::uint64_t prefix = 0;

            for (size_t b = 0; b < 8; ++b)
                prefix = (prefix << 8) | (b < length ? (std::uint8_t) text[b] : 0u);

            names.push_back ({ prefix, text, length, names.size() });
        }
    }

    // Byte order is the order of code points in UTF-8, the pool's order.
    auto less = [] (const Name& a, const Name& b)
    {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;

        if (a.length <= 8 || b.length <= 8)
            return a.length < b.length;

        const auto c = std::memcmp (a.text + 8, b.text + 8, std::min (a.length, b.length) - 8);
        return c != 0 ? c < 0 : a.length < b.length;
    };

    std::sort (names.begin(), names.end(), less);

    std::vector<juce::Identifier> identifiers (names.size());

    for (size_t i = 0; i < names.size(); ++i)
    {
        const auto slot = names[i].slot;

        if (i > 0 && ! less (names[i - 1], names[i]))
            identifiers[slot] = identifiers[names[i - 1].slot];
        else
            identifiers[slot] = juce::Identifier (texts[slot]);
    }

    for (size_t slot = 0; slot < identifiers.size(); ++slot)
        tokens[tokenOfSlot[slot]].identifier = std::move (identifiers[slot]);
}

std::shared_ptr<const TokenIterator::TokenList> TokenIterator::findOrReadTokens (const juce::String& code,
                                                                               const juce::String& externalFile)
{
    if (code.isEmpty())
        return nullptr;

    auto& s = ProcessWide<SharedLists>::get();
    const auto* text = code.toRawUTF8();

    auto take = [&s] (const std::shared_ptr<const TokenList>& l)
    {
        l->lastUse.store (++s.clock);
        ++s.replays;
        return l;
    };

    {
        const std::lock_guard<std::mutex> sl (s.lock);

        for (const auto& l : s.lists)
            if (l->source.toRawUTF8() == text)
                return take (l);
    }

    const auto numBytes = std::strlen (text);
    const auto hash = hashOfBytes (text, numBytes);
    auto matches = [&] (const TokenList& l)
    {
        return l.hash == hash && std::strlen (l.source.toRawUTF8()) == numBytes && std::memcmp (l.source.toRawUTF8(), text, numBytes) == 0;
    };

    {
        const std::lock_guard<std::mutex> sl (s.lock);

        for (const auto& l : s.lists)
            if (matches (*l))
                return take (l);
    }

    // A live reading of the whole text; a text with an error is not kept.
    auto list = std::make_shared<TokenList>();
    list->source = code;
    list->hash = hash;

    try
    {
        TokenIterator it (code, externalFile);
        list->program = it.location.program;
        const auto* start = list->program.toRawUTF8();

        for (;;)
        {
            list->tokens.push_back ({ it.currentType, (int) (it.location.position.getAddress() - start), it.currentValue, {}, it.lastComment });

            if (it.currentType == TokenTypes::eof)
                break;

            it.skip();
        }

        list->internNames();
    }
    catch (const Error&)
    {
        return nullptr;
    }

    list->bytes = numBytes + (list->program.toRawUTF8() != text ? numBytes : 0) + list->tokens.size() * sizeof (TokenList::Token);

    // A list too large to keep serves only this parse, as it is.
    if (list->bytes > maxSharedBytes / 2)
        return list;

    list->tokens.shrink_to_fit();

    const std::lock_guard<std::mutex> sl (s.lock);

    for (const auto& l : s.lists)
        if (matches (*l))
            return take (l);

    // The least recently used go until the new one fits.
    while (! s.lists.empty() && s.bytes + list->bytes > maxSharedBytes)
    {
        size_t oldest = 0;

        for (size_t i = 1; i < s.lists.size(); ++i)
            if (s.lists[i]->lastUse.load() < s.lists[oldest]->lastUse.load())
                oldest = i;

        s.bytes -= s.lists[oldest]->bytes;
        s.lists.erase (s.lists.begin() + (std::ptrdiff_t) oldest);
    }

    list->lastUse.store (++s.clock);
    s.lists.push_back (list);
    s.bytes += list->bytes;
    ++s.made;

    // The kept names and values were made after JUCE's own counters: the
    // lists go before those at the end of the process.
    ProcessWide<SharedLists>::keepUntilExit();
    return list;
}

TokenIterator::SharingFigures TokenIterator::getSharingFigures()
{
    auto& s = ProcessWide<SharedLists>::get();
    const std::lock_guard<std::mutex> sl (s.lock);

    SharingFigures f;
    f.listsMade = s.made;
    f.replays = s.replays;
    f.lists = (int) s.lists.size();
    f.bytes = s.bytes;
    return f;
}

TokenIterator::TokenIterator (const juce::String& code, const juce::String& externalFile, bool shareTokens)
    : TokenIterator (shareTokens ? findOrReadTokens (code, externalFile) : nullptr, code, externalFile)
{
}

TokenIterator::TokenIterator (const TokenIterator& reading, const juce::String& code, const juce::String& externalFile, bool shareTokens)
    : TokenIterator (reading.shared != nullptr && reading.shared->source.toRawUTF8() == code.toRawUTF8()
                         ? reading.shared
                         : (shareTokens ? findOrReadTokens (code, externalFile) : nullptr),
                     code, externalFile)
{
}

TokenIterator::TokenIterator (std::shared_ptr<const TokenList> list, const juce::String& code, const juce::String& externalFile)
    : location (list != nullptr ? locationOf (list->program, externalFile) : CodeLocation (code, externalFile)),
      p (list != nullptr ? nullptr : location.program.toRawUTF8()),
      shared (std::move (list))
{
    skip();
}

TokenIterator::~TokenIterator() = default;

void TokenIterator::skip()
{
    if (shared != nullptr)
    {
        // The end of the text gives its "$eof" on every further skip.
        const auto& t = shared->tokens[nextToken];

        if (nextToken + 1 < shared->tokens.size())
            ++nextToken;

        location.position = juce::String::CharPointerType (shared->program.toRawUTF8() + t.offset);
        currentType = t.type;
        currentValue = t.value;
        sharedIdentifier = t.identifier;
        lastComment = t.comment;
        return;
    }

    skipWhitespaceAndComments();
    location.position = juce::String::CharPointerType (p);
    currentType = readToken();
}

void TokenIterator::expect (TokenType expected)
{
    if (currentType != expected)
        location.raiseError ("Found " + getTokenName (currentType) + " when expecting " + getTokenName (expected));

    skip();
}

bool TokenIterator::acceptIf (TokenType expected)
{
    if (currentType != expected)
        return false;

    skip();
    return true;
}

juce::Identifier TokenIterator::readIdentifier()
{
    juce::Identifier result;

    if (currentType == TokenTypes::identifier)
        result = currentIdentifier();

    expect (TokenTypes::identifier);
    return result;
}

juce::Identifier TokenIterator::currentIdentifier() const
{
    if (sharedIdentifier.isValid() && currentType == TokenTypes::identifier)
        return sharedIdentifier;

    return juce::Identifier (currentValue.toString());
}

bool TokenIterator::skipTypeAnnotation()
{
    if (currentType == TokenTypes::colon)
    {
        skip();
        readIdentifier();
    }

    return false;
}

juce::String TokenIterator::getTokenName (TokenType t)
{
    if (t[0] == '$')
        return juce::String (t + 1);

    return "'" + juce::String (t) + "'";
}

//==============================================================================
void TokenIterator::skipWhitespaceAndComments()
{
    for (;;)
    {
        while (isWhitespace (*p))
            ++p;

        if (p[0] != '/')
            return;

        if (p[1] == '/')
        {
            while (*p != 0 && *p != '\n')
                ++p;

            continue;
        }

        if (p[1] != '*')
            return; // a division

        location.position = juce::String::CharPointerType (p);

        auto* end = p + 2;

        while (*end != 0 && ! (end[0] == '*' && end[1] == '/'))
            ++end;

        lastComment = getDocumentationText (p, end);

        if (*end == 0)
            location.raiseError ("Unterminated '/*' comment");

        p = end + 2;
    }
}

TokenIterator::TokenType TokenIterator::readToken()
{
    TokenType type;

    if (readIdentifierOrKeyword (type))
        return type;

    if (isAsciiDigit (*p))
    {
        if (! (readHexLiteral() || readFloatLiteral() || readOctalLiteral()))
            readDecimalLiteral();

        return TokenTypes::literal;
    }

    if (readStringLiteral())
        return TokenTypes::literal;

    if (*p == '.' && readFloatLiteral())
        return TokenTypes::literal;

    for (auto op : TokenTypes::operators)
    {
        if (matchesOperator (op))
        {
            p += std::strlen (op);
            return op;
        }
    }

    if (*p == 0)
        return TokenTypes::eof;

    auto* q = p;
    const auto c = ScriptCharacters::read (q);
    location.raiseError ("Unexpected character '" + juce::String::charToString (c) + "' in source");
}

bool TokenIterator::readIdentifierOrKeyword (TokenType& type)
{
    if (*p == 0)
        return false;

    auto* end = p;
    const auto first = ScriptCharacters::read (end);

    if (! (first == '_' || ScriptCharacters::isLetter (first)))
        return false;

    while (*end != 0)
    {
        auto* next = end;
        const auto c = ScriptCharacters::read (next);

        if (! (c == '_' || ScriptCharacters::isLetter (c) || ScriptCharacters::isDigit (c)))
            break;

        end = next;
    }

    const auto length = (size_t) (end - p);

    if (length >= 2 && length <= (size_t) longestKeyword)
    {
        for (auto keyword : getKeywordsByLength().byLength[length])
        {
            if (std::memcmp (keyword, p, length) == 0)
            {
                p = end;
                type = keyword;
                return true;
            }
        }
    }

    currentValue = juce::String (juce::CharPointer_UTF8 (p), juce::CharPointer_UTF8 (end));
    p = end;
    type = TokenTypes::identifier;
    return true;
}

bool TokenIterator::readHexLiteral()
{
    if (p[0] != '0' || (p[1] != 'x' && p[1] != 'X'))
        return false;

    // Past the "0" even when no hex digit follows: the number then reads as
    // the 0 alone, and the "x" starts an identifier.
    ++p;
    auto* t = p + 1;

    if (getHexValue (*t) < 0)
        return false;

    juce::uint64 value = 0;

    for (int digit; (digit = getHexValue (*t)) >= 0; ++t)
        value = value * 16 + (juce::uint64) digit;

    currentValue = (juce::int64) value;
    p = t;
    return true;
}

bool TokenIterator::readFloatLiteral()
{
    auto* t = p;
    int numDigits = 0;

    while (isAsciiDigit (*t))
    {
        ++t;
        ++numDigits;
    }

    const bool hasPoint = *t == '.';

    if (hasPoint)
    {
        ++t;

        while (isAsciiDigit (*t))
        {
            ++t;
            ++numDigits;
        }
    }

    if (numDigits == 0)
        return false;

    const bool hasExponent = *t == 'e' || *t == 'E';

    if (hasExponent)
    {
        ++t;

        if (*t == '+' || *t == '-')
            ++t;

        if (! isAsciiDigit (*t))
            return false;

        while (isAsciiDigit (*t))
            ++t;
    }

    if (! (hasPoint || hasExponent))
        return false;

    currentValue = readDouble (p, t);
    p = t;
    return true;
}

bool TokenIterator::readOctalLiteral()
{
    if (*p != '0')
        return false;

    auto* t = p + 1;
    juce::uint64 value = 0;

    for (;; ++t)
    {
        if (*t >= '0' && *t <= '7')
            value = value * 8 + (juce::uint64) (*t - '0');
        else if (*t == '8' || *t == '9')
            location.raiseError ("Decimal digit in octal constant");
        else
            break;
    }

    currentValue = (juce::int64) value;
    p = t;
    return true;
}

void TokenIterator::readDecimalLiteral()
{
    juce::uint64 value = 0;

    for (; isAsciiDigit (*p); ++p)
        value = value * 10 + (juce::uint64) (*p - '0');

    currentValue = (juce::int64) value;
}

bool TokenIterator::readStringLiteral()
{
    if (*p != '"' && *p != '\'')
        return false;

    juce::String::CharPointerType t (p);
    juce::var value;
    const auto result = juce::JSON::parseQuotedString (t, value);

    if (result.failed())
        location.raiseError (result.getErrorMessage());

    currentValue = value;
    p = t.getAddress();
    return true;
}

bool TokenIterator::matchesOperator (const char* text) const noexcept
{
    for (auto* t = p; *text != 0; ++t, ++text)
        if (*t != *text)
            return false;

    return true;
}

} // namespace vantor
