#pragma once

// FaustLibraryTokenProvider: the completions of the Faust DSP language: the
// standard library functions (one built-in table of 764 entries, each with
// its usage line and a link to its reference page), the six composition
// operators (placeholders at A and B), ten interface primitives (the label
// quoted) and four iterations. The whole table is built afresh inside every
// rebuild; the provider keeps nothing. No Faust compiler is involved and
// nothing is fetched.
//
// Threads: collectTokens on the collection's rebuild thread (it touches
// nothing shared); createLibraryEntries and the tokens from any thread.

#include "editor/mcl/tokens/TokenCollection.h"

namespace mcl
{

class FaustLibraryTokenProvider : public TokenCollection::Provider
{
public:
    // The address every reference link starts with.
    static const char* const documentationBase;

    struct LibraryEntry
    {
        juce::String name, code, link;
    };

    // A library function: matched after the previous token ("aa." and "cl"
    // find aa.clip); inserts its usage line (the name when it has none).
    struct LibraryToken : public TokenCollection::Token
    {
        explicit LibraryToken (const LibraryEntry& entry);
        bool isMatch (const juce::String& input, const juce::String& previousToken, int lineNumber) const override;
        juce::String getTextToInsert (const juce::String& input) const override;

        juce::String code;
    };

    // A composition operator: inserts its pattern with A and B to overtype.
    struct OperatorToken : public TokenCollection::Token
    {
        OperatorToken (const juce::String& op, const juce::String& code, const juce::String& help);
        juce::Array<juce::Range<int>> getParameterRanges (const juce::String& input) const override;
        juce::String getTextToInsert (const juce::String& input) const override;

        juce::String code;
    };

    // An interface primitive (QuoteFirst 1: the label is quoted) or an
    // iteration (0): inserts its call with every argument to overtype.
    template <int QuoteFirst>
    struct UISnippet : public TokenCollection::Token
    {
        UISnippet (const juce::String& name, const juce::String& help, const juce::StringArray& arguments);
        juce::String getTextToInsert (const juce::String& input) const override;

        juce::StringArray arguments;
    };

    static juce::Array<LibraryEntry> createLibraryEntries();

    void collectTokens (TokenCollection::List& tokens) override;
};

} // namespace mcl
