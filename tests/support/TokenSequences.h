#pragma once

// Reading a text with a juce::CodeTokeniser into (token text, type) pairs,
// for the tests of the colouring tokenisers. A token's text is what the
// call read, trimmed (a tokeniser skips white space before a token);
// tokens of white space alone are left out. A call that neither advances
// nor is at the end fails the test (an editor would loop for ever).

#include <juce_gui_extra/juce_gui_extra.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vantor::test
{

using TokenSequence = std::vector<std::pair<juce::String, int>>;

inline TokenSequence readTokens (juce::CodeTokeniser& t, const juce::String& text)
{
    juce::CodeDocument doc;
    doc.replaceAllContent (text);
    juce::CodeDocument::Iterator it (doc);
    TokenSequence result;

    // The end is the document's last character position (JUCE's iterator
    // may still say it is not at EOF there, after a final line break).
    const auto end = doc.getNumCharacters();

    while (it.getPosition() < end && ! it.isEOF())
    {
        const auto start = it.getPosition();
        const auto type = t.readNextToken (it);
        const auto stop = it.getPosition();

        if (stop == start)
        {
            ADD_FAILURE() << "no advance at " << start << " (next character " << (int) it.peekNextChar() << ", type " << type
                          << ") in " << text.replace ("\r", "\\r");
            break;
        }

        const auto token = doc.getTextBetween (juce::CodeDocument::Position (doc, start),
                                               juce::CodeDocument::Position (doc, stop)).trim();

        if (token.isNotEmpty())
            result.push_back ({ token, type });
    }

    return result;
}

inline std::string describeTokens (const TokenSequence& tokens)
{
    std::string s;

    for (const auto& t : tokens)
        s += "[" + t.first.toStdString() + "] " + std::to_string (t.second) + "  ";

    return s;
}

} // namespace vantor::test
