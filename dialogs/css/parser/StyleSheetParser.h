#pragma once

// simple_css::StyleSheet::Parser: reads a style-sheet text in one pass into
// raw rules. A rule is a list of comma-separated selector groups (each an
// ordered list of selector items with their pseudo states) and the
// declarations of its one block (a property name with its value words, in
// the order written). Blocks do not nest; the only combinator is the
// descendant blank; an at-rule other than "@import" is a rule whose selector
// is that at-rule, "@import x;" a rule with the one property "src".
//
// parse() answers "" or the first syntax error, "Line L, column C: ..."
// (columns count characters, not bytes); the rules read before the error
// stay readable. Names that the vocabulary (KeywordDataBase) does not list
// only add warnings. Errors travel as values: nothing is thrown.
//
// The text is read up to its first NUL character; malformed UTF-8 reads as
// U+FFFD. Every step is linear in the text's length: no recursion, and
// locations are counted on from the previous one.
//
// expandShorthands() turns the rules read into style sheets.
//
// Threads: a short-lived local object of the calling thread (message
// thread, or the script thread for a script look-and-feel); independent of
// the message thread. Never the audio thread.

#include "dialogs/css/parser/KeywordDataBase.h"
#include "dialogs/css/parser/Selector.h"
#include "dialogs/css/sheets/StyleSheet.h"
#include "dialogs/css/sheets/StyleSheetCollection.h"

#include <vector>

namespace vantor::simple_css
{

struct RawProperty
{
    juce::String name;
    juce::StringArray values;
};

struct RawRule
{
    std::vector<std::vector<SelectorItem>> selectors;
    std::vector<RawProperty> properties;
};

class StyleSheet::Parser
{
public:
    enum class TokenType
    {
        EndOfFile = 0,
        OpenBracket = 1,
        CloseBracket = 2,
        At = 3,
        Keyword = 4,
        Dot = 5,
        Hash = 6,
        Colon = 7,
        Comma = 8,
        Semicolon = 9,
        OpenParen = 10,
        Quote = 11,
        CloseParen = 12,
        ValueString = 13,
        Asterisk = 14
    };

    // The kind's text in error messages ("" for kinds never expected by name).
    static juce::String getTokenName (TokenType t);

    explicit Parser (const juce::String& code);

    // Reads the whole text; "" on success, else the first error message.
    juce::String parse();

    const std::vector<RawRule>& getRules() const noexcept { return rules; }

    // Builds the style sheets of the rules read: one sheet per distinct
    // selector list (a later rule for equal selectors, pseudo-classes aside,
    // adds to the earlier sheet), shorthands expanded into their longhands,
    // value words in their stored form, "!important" and the rule's
    // transitions applied. Declarations that mean nothing for their
    // property are dropped. A rule stores values for at most
    // maxStatesPerRule distinct pseudo states and transitions for at most
    // maxTransitionsPerRule property names, so what is stored stays linear
    // in the text's length; a rule's transitions reach the values of its
    // sheet until maxTransitionVisits property visits were made in one call
    // (a text of thousands of rules for one selector, each with a
    // transition, would otherwise walk the growing sheet once per rule).
    // At most maxVariablesPerParse distinct variable names are stored (each
    // becomes an Identifier in JUCE's global pool).
    Collection expandShorthands();

    static constexpr int maxStatesPerRule = 32;
    static constexpr int maxTransitionsPerRule = 16;
    static constexpr juce::int64 maxTransitionVisits = 1 << 22;
    static constexpr int maxVariablesPerParse = 4096;
    const juce::StringArray& getWarnings() const noexcept { return warnings; }

private:
    bool atEnd() const noexcept { return pos >= (int) code.size(); }
    juce::juce_wchar peek() const noexcept { return atEnd() ? 0 : code[(size_t) pos]; }

    void skipWhitespace();
    bool matchIf (TokenType t);
    bool match (TokenType t);
    bool readValue();
    bool fail (const juce::String& message, int position);

    juce::String getLocation (int position);

    bool parseSelectorList (RawRule& rule);
    bool parsePseudoState (PseudoState& state);
    void check (KeywordType kind, int rememberedPosition);

    juce::String currentToken;
    std::vector<RawRule> rules;
    std::vector<juce::juce_wchar> code;
    int pos = 0;
    juce::StringArray warnings;

    juce::String error;
    KeywordDataBase::Ptr keywords;

    // The last location counted, so that the next one counts on from it.
    int locationPosition = 0, locationLine = 1, locationColumn = 1;
};

} // namespace vantor::simple_css
