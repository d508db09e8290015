/*
 * Turns style-sheet text into raw rules with a scanner that keeps no token list: matchIf asks for
 * one kind of token at the current position, and match does the same but records an error when the
 * token is missing. Keywords and value words are left in currentToken, so a caller must use or
 * copy that text before it asks for the next one. parse drives the reading: parseSelectorList up
 * to the "{", then the declarations, then the "}". A syntax error is kept in error and ends the
 * run, while an unknown name adds a warning and reading goes on.
 */
#include "dialogs/css/parser/StyleSheetParser.h"

#include "scripting/engine/parser/ScriptCharacters.h"

namespace vantor::simple_css
{

namespace
{

bool isWhite (juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::isWhitespace (c);
}

// Letters and digits by the fixed Unicode tables: the C library's answers
// follow the host's locale (in the "C" locale only ASCII letters are).
bool isKeywordCharacter (juce::juce_wchar c) noexcept
{
    return c == '-' || ScriptCharacters::isLetter (c) || ScriptCharacters::isDigit (c);
}

// The buffer has no terminating zero, so count is what bounds the copy.
juce::String toText (const juce::juce_wchar* start, size_t count)
{
    // An empty vector may hand out a null pointer; with a count of 0 it is not looked at.
    if (count == 0)
        return {};

    return juce::String (juce::CharPointer_UTF32 (start), count);
}

} // namespace

juce::String StyleSheet::Parser::getTokenName (TokenType t)
{
    switch (t)
    {
        case TokenType::EndOfFile:    return "EOF";
        case TokenType::OpenBracket:  return "{";
        case TokenType::CloseBracket: return "}";
        case TokenType::Keyword:      return "css keyword";
        case TokenType::Colon:        return ":";
        case TokenType::Semicolon:    return ";";
        case TokenType::OpenParen:    return "(";
        case TokenType::CloseParen:   return ")";
        case TokenType::ValueString:  return "value";
        case TokenType::At:
        case TokenType::Dot:
        case TokenType::Hash:
        case TokenType::Comma:
        case TokenType::Quote:
        case TokenType::Asterisk:
        default:                      return {};
    }
}

StyleSheet::Parser::Parser (const juce::String& text)
{
    // Our own UTF-8 reader: malformed sequences read as U+FFFD and never
    // step over the terminating zero.
    const char* p = text.toRawUTF8();
    // A character takes at least one byte in UTF-8, so the byte count is room enough.
    code.reserve ((size_t) text.getNumBytesAsUTF8());

    while (*p != 0)
        code.push_back (ScriptCharacters::read (p));
}

// Keeps the first message and drops later ones. The result is false either way, so a caller can
// write "return fail (...)".
bool StyleSheet::Parser::fail (const juce::String& message, int position)
{
    if (error.isEmpty())
        error = getLocation (position) + message;

    return false;
}

juce::String StyleSheet::Parser::getLocation (int position)
{
    // The position just past the last character is allowed, since an error about a missing "}" can
    // point there.
    position = juce::jlimit (0, (int) code.size(), position);

    // The count runs forwards only, so an earlier position starts again from the top.
    if (position < locationPosition)
    {
        locationPosition = 0;
        locationLine = 1;
        locationColumn = 1;
    }

    for (; locationPosition < position; ++locationPosition)
    {
        if (code[(size_t) locationPosition] == '\n')
        {
            ++locationLine;
            locationColumn = 1;
        }
        else
        {
            ++locationColumn;
        }
    }

    return "Line " + juce::String (locationLine) + ", column " + juce::String (locationColumn) + ": ";
}

// Comments count as blanks here. At the end of the text this does nothing, so it may be called at
// any point.
void StyleSheet::Parser::skipWhitespace()
{
    const auto size = (int) code.size();

    for (;;)
    {
        while (pos < size && isWhite (code[(size_t) pos]))
            ++pos;

        if (pos + 1 < size && code[(size_t) pos] == '/' && code[(size_t) pos + 1] == '*')
        {
            pos += 2;

            while (pos < size && ! (code[(size_t) pos] == '*' && pos + 1 < size && code[(size_t) pos + 1] == '/'))
                ++pos;

            // An unclosed comment runs to the end of the text; the limit keeps pos from passing
            // it.
            pos = juce::jmin (size, pos + 2);
            // Blanks or a further comment may follow, so both tests start over.
            continue;
        }

        return;
    }
}

bool StyleSheet::Parser::match (TokenType t)
{
    if (matchIf (t))
        return true;

    // readValue may have recorded its own message already. pos stands behind any blanks here,
    // because matchIf skipped them, so the location is that of the unexpected character.
    return error.isNotEmpty() ? false : fail ("Expected token: " + getTokenName (t), pos);
}

// Blanks and comments before the token are consumed even when the answer is false. A caller that
// needs to know whether a blank was there must look before it calls this.
bool StyleSheet::Parser::matchIf (TokenType t)
{
    skipWhitespace();

    // Nothing but EndOfFile matches at the end, so the cases below have at least one character to
    // look at.
    if (atEnd())
        return t == TokenType::EndOfFile;

    auto single = [this] (bool matches)
    {
        if (matches)
            ++pos;

        return matches;
    };

    const auto c = peek();

    switch (t)
    {
        case TokenType::EndOfFile:    return false;
        case TokenType::OpenBracket:  return single (c == '{');
        case TokenType::CloseBracket: return single (c == '}');
        case TokenType::At:           return single (c == '@');
        case TokenType::Dot:          return single (c == '.');
        case TokenType::Hash:         return single (c == '#');
        case TokenType::Colon:        return single (c == ':');
        case TokenType::Comma:        return single (c == ',');
        case TokenType::Semicolon:    return single (c == ';');
        case TokenType::OpenParen:    return single (c == '(');
        case TokenType::Quote:        return single (c == '\'' || c == '"');
        case TokenType::CloseParen:   return single (c == ')');
        case TokenType::Asterisk:     return single (c == '*');

        case TokenType::Keyword:
        {
            const auto start = pos;

            while (! atEnd() && isKeywordCharacter (peek()))
                ++pos;

            // With no keyword character at pos this clears currentToken and the answer is false.
            currentToken = toText (code.data() + start, (size_t) (pos - start));
            return currentToken.isNotEmpty();
        }

        case TokenType::ValueString:
            return readValue();

        default:
            return false;
    }
}

// Reads one value word into currentToken and leaves the ";" for the caller. In "1px solid red;"
// three calls give "1px", "solid" and "red". An empty word is no match, except for a quoted empty
// text directly before ";".
bool StyleSheet::Parser::readValue()
{
    currentToken.clear();
    std::vector<juce::juce_wchar> word;

    auto finish = [&]
    {
        currentToken = toText (word.data(), word.size()).trim();
        return currentToken.isNotEmpty();
    };

    if (atEnd() || peek() == ' ')
        return finish();

    for (;;)
    {
        if (peek() == ';')
            return finish();

        if (peek() == '\'' || peek() == '"')
        {
            const auto quote = peek();
            ++pos;

            // Blanks, ";" and "}" are plain text between quotes, and the quotes themselves are
            // dropped. A quote that is never closed takes the rest of the text.
            while (! atEnd() && peek() != quote)
                word.push_back (code[(size_t) pos++]);

            if (! atEnd())
            {
                ++pos;

                // A quoted text closed right before ";" is a whole word, an
                // empty one too.
                if (peek() == ';')
                {
                    // Does not go through finish, which would trim the text and refuse an empty
                    // one.
                    currentToken = toText (word.data(), word.size());
                    return true;
                }
            }
        }

        skipWhitespace();

        // A word that ends with a line break before its ";" ends there.
        if (atEnd() || peek() == ';')
            return finish();

        const auto c = code[(size_t) pos++];

        // A "}" outside quotes and parentheses means that the declaration lacks its ";", as in
        // "color: red }".
        if (c == '}')
            return fail ("Expected ;", pos);

        if (c == '(')
        {
            // A function stays one word up to its matching ")", blanks and commas included:
            // "rgba(0, 0, 0, 0.5)" is a single word. In "calc((1px + 2px) * 3)" the depth goes 1,
            // 2, 1, 0, so the inner ")" does not end it.
            word.push_back (c);
            int depth = 1;

            while (! atEnd() && depth > 0)
            {
                const auto inner = code[(size_t) pos++];
                word.push_back (inner);

                if (inner == '(')
                    ++depth;
                else if (inner == ')')
                    --depth;
            }

            return finish();
        }

        word.push_back (c);

        if (atEnd() || peek() == ' ')
            return finish();
    }
}

// Reads the name from currentToken, so it has to run before another keyword is matched. The
// position is the one remembered before that name was read.
void StyleSheet::Parser::check (KeywordType kind, int rememberedPosition)
{
    if (keywords->getKeywords (kind).contains (currentToken))
        return;

    warnings.add (getLocation (rememberedPosition) + "unsupported " + getKeywordTypeName ((int) kind) + ": "
                  + currentToken);
}

// Reads any run of ":name" and "::name" parts; none at all is a success with an empty state.
// ":hover:focus" gives 8 | 32 = 40, whereas of several pseudo-elements the last known one stays.
bool StyleSheet::Parser::parsePseudoState (PseudoState& state)
{
    state = {};

    while (matchIf (TokenType::Colon))
    {
        if (matchIf (TokenType::Colon))
        {
            const auto remembered = pos;

            if (! match (TokenType::Keyword))
                return false;

            check (KeywordType::PseudoClass, remembered);

            if (currentToken == "before")
                state.element = PseudoElementType::Before;
            else if (currentToken == "after")
                state.element = PseudoElementType::After;
        }
        else
        {
            const auto remembered = pos;

            if (! match (TokenType::Keyword))
                return false;

            check (KeywordType::PseudoClass, remembered);

            static const std::pair<const char*, int> bits[] = {
                { "first-child", PseudoClassFirst }, { "last-child", PseudoClassLast }, { "root", PseudoClassRoot },
                { "hover", PseudoClassHover },       { "active", PseudoClassActive },  { "focus", PseudoClassFocus },
                { "disabled", PseudoClassDisabled }, { "hidden", PseudoClassHidden },  { "checked", PseudoClassChecked }
            };

            // A name outside the table leaves the bits as they are.
            for (auto& [name, bit] : bits)
                if (currentToken == name)
                    state.stateFlag |= bit;
        }

        skipWhitespace();
    }

    return true;
}

// Stops in front of "{", at the end of the text or behind an at-rule, and leaves it to parse to
// decide whether that is allowed.
bool StyleSheet::Parser::parseSelectorList (RawRule& rule)
{
    skipWhitespace();
    std::vector<SelectorItem> group;

    while (! atEnd() && peek() != '{')
    {
        // A comma closes the group before it and must be followed by another selector: "a, {"
        // fails below for want of a keyword.
        if (matchIf (TokenType::Comma) && ! group.empty())
        {
            rule.selectors.push_back (std::move (group));
            group = {};
        }

        SelectorItem item;

        if (matchIf (TokenType::Asterisk))
        {
            item.selector = Selector (SelectorType::All, "*");
        }
        else if (matchIf (TokenType::At))
        {
            if (! match (TokenType::Keyword))
                return false;

            item.selector = Selector (SelectorType::AtRule, currentToken);
        }
        else if (matchIf (TokenType::Colon))
        {
            if (! match (TokenType::Colon) || ! match (TokenType::Keyword))
                return false;

            // A "::name" with no selector before it becomes a class whose name keeps both colons,
            // so it cannot equal a class written ".name".
            item.selector = Selector (SelectorType::Class, "::" + currentToken);
        }
        else if (matchIf (TokenType::Dot))
        {
            if (! match (TokenType::Keyword))
                return false;

            item.selector = Selector (SelectorType::Class, currentToken);
        }
        else if (matchIf (TokenType::Hash))
        {
            if (! match (TokenType::Keyword))
                return false;

            item.selector = Selector (SelectorType::ID, currentToken);
        }
        else
        {
            skipWhitespace();
            const auto remembered = pos;

            if (! match (TokenType::Keyword))
                return false;

            // "element" is reserved for the form "element(name)", so it cannot serve as a type
            // selector.
            if (currentToken != "element")
            {
                check (KeywordType::Type, remembered);
                item.selector = Selector (SelectorType::Type, currentToken);
            }
            else
            {
                if (! match (TokenType::OpenParen) || ! match (TokenType::Keyword))
                    return false;

                const auto inner = currentToken;

                if (! match (TokenType::CloseParen))
                    return false;

                item.selector = Selector (SelectorType::Element, inner);
            }
        }

        // Has to be read before parsePseudoState, which skips blanks while it looks for a colon.
        const bool whitespaceFollows = ! atEnd() && isWhite (peek());

        if (! parsePseudoState (item.state))
            return false;

        const bool isAtRule = item.selector.type == SelectorType::AtRule;
        group.push_back (std::move (item));

        // What follows an at-rule is a block or, for "@import", a value, neither of which may be
        // read as a selector.
        if (isAtRule)
            break;

        if (whitespaceFollows)
            group.push_back ({ Selector (SelectorType::ParentDivider, " "), PseudoState() });

        skipWhitespace();
    }

    // Runs even for an empty group, so a rule has at least one group and parse may call front().
    rule.selectors.push_back (std::move (group));
    return true;
}

// Starts afresh on each call. A rule is stored once its closing "}" or the ";" of an import has
// been read, so a rule cut short by an error does not appear in rules.
juce::String StyleSheet::Parser::parse()
{
    rules.clear();
    warnings.clear();
    error.clear();
    pos = 0;

    auto run = [this]
    {
        while (! atEnd())
        {
            RawRule rule;

            if (! parseSelectorList (rule))
                return false;

            if (! matchIf (TokenType::OpenBracket))
            {
                const auto& first = rule.selectors.front();

                if (! first.empty() && first.front().selector.toString() == "@import")
                {
                    if (! match (TokenType::ValueString))
                        return false;

                    const auto source = currentToken;

                    if (! match (TokenType::Semicolon))
                        return false;

                    rule.properties.push_back ({ "src", juce::StringArray (source) });
                    rules.push_back (std::move (rule));
                    skipWhitespace();
                    continue;
                }

                // Only blanks or comments were left, for example after an opening comment with no
                // rule behind it: no error, and no rule is stored.
                if (rule.selectors.size() == 1 && first.empty() && atEnd())
                    return true;

                // This token was just refused, so the call is made to record the "Expected token:
                // {" error.
                return match (TokenType::OpenBracket);
            }

            auto remembered = pos;

            while (matchIf (TokenType::Keyword))
            {
                RawProperty property;
                property.name = currentToken;
                check (KeywordType::Property, remembered);

                if (! match (TokenType::Colon))
                    return false;

                // Needs at least one word before the ";", so "color: ;" is an error. If the text
                // ends first, the missing "}" is reported below.
                while (! atEnd())
                {
                    if (! match (TokenType::ValueString))
                        return false;

                    property.values.add (currentToken);

                    if (matchIf (TokenType::Semicolon))
                        break;
                }

                rule.properties.push_back (std::move (property));
                skipWhitespace();
                remembered = pos;
            }

            if (! match (TokenType::CloseBracket))
                return false;

            // Takes trailing blanks away, so that the loop sees the end of the text and does not
            // begin another rule.
            skipWhitespace();
            rules.push_back (std::move (rule));
        }

        return match (TokenType::EndOfFile);
    };

    // The result can be dropped, as each path that answers false has set error.
    run();
    return error;
}

} // namespace vantor::simple_css
