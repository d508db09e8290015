/*
 * Looks identifiers up in constant tables split by length, so a word is compared only with the
 * candidates of one table. The length picks the table, and the lookup and the word listing both
 * walk it up to its closing nullptr. Nothing is written, so calls share no changing state.
 */
#include "editor/tokenisers/ScriptKeywords.h"

namespace vantor::ScriptKeywords
{
namespace
{

// A new word belongs in the table of its own length, since the lookup consults no other. The
// nullptr has to stay last: it is the only end the loops know.
const char* const words2[] = { "if", "in", "do", "or", nullptr };
const char* const words3[] = { "for", "reg", "let", "int", "new", "try", "var", "NaN", nullptr };
const char* const words4[] = { "void", "this", "true", "JSON", "long", "else", "char", "Math",
                               "enum", "case", "goto", "byte", "eval", "null", "with", nullptr };
const char* const words5[] = { "Synth", "float", "const", "while", "break", "false",
                               "class", "catch", "Array", "trace", "local", nullptr };
const char* const words6[] = { "string", "Engine", "return", "delete", "Buffer", "double", "export", "public",
                               "static", "switch", "global", "typeof", "inline", "object", "number", "Server", nullptr };
const char* const words7[] = { "Console", "Content", "Colours", "default", "finally",
                               "Message", "private", "Sampler", "Threads", nullptr };
const char* const words8[] = { "continue", "function", "parseInt", "Settings", nullptr };
// Lengths 9 to 11 share this table, so a 9-character identifier is also compared with the
// 10-character "FileSystem", and matches has to check the length itself.
const char* const wordsLong[] = { "FileSystem", "namespace", "protected", "undefined", "isDefined", nullptr };

const char* const* groupFor (int numCharacters) noexcept
{
    switch (numCharacters)
    {
        case 2: return words2;
        case 3: return words3;
        case 4: return words4;
        case 5: return words5;
        case 6: return words6;
        case 7: return words7;
        case 8: return words8;
        case 9:
        case 10:
        case 11: return wordsLong;
        default: return nullptr;
    }
}

// The words are ASCII, so a byte of the word is one character.
bool matches (const char* word, juce::String::CharPointerType identifier, int numCharacters) noexcept
{
    int i = 0;

    for (; word[i] != 0; ++i)
    {
        // Tested before the read, so nothing past numCharacters is touched: "FileSyste" (9)
        // against "FileSystem" stops here at i = 9.
        if (i >= numCharacters)
            return false;

        if (identifier.getAndAdvance() != (juce::juce_wchar) (unsigned char) word[i])
            return false;
    }

    // Refuses a table word that is only a prefix: for "namespaces" (10) the entry "namespace" ends
    // at i = 9.
    return i == numCharacters;
}

} // namespace

bool isKeyword (juce::String::CharPointerType identifier, int numCharacters) noexcept
{
    const auto* group = groupFor (numCharacters);

    if (group == nullptr || identifier.getAddress() == nullptr)
        return false;

    for (; *group != nullptr; ++group)
        if (matches (*group, identifier, numCharacters))
            return true;

    return false;
}

bool isKeyword (const juce::String& identifier) noexcept
{
    // length() counts characters, not UTF-8 bytes, which is the unit groupFor and matches expect.
    return isKeyword (identifier.getCharPointer(), identifier.length());
}

juce::StringArray getWordsForLength (int numCharacters)
{
    juce::StringArray result;

    if (const auto* group = groupFor (numCharacters))
        for (; *group != nullptr; ++group)
            result.add (*group);

    return result;
}

} // namespace vantor::ScriptKeywords
