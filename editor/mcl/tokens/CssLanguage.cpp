/*
 * Splits style-sheet text into coloured tokens and feeds the same vocabulary to the editor's
 * completion list. Colouring runs through the static readNextToken, which the tokeniser calls with
 * its own database handle. Completion runs through the provider that registerTokenProviders adds
 * beside the words of the document. Both depend on one numbering: a token class, its position in
 * the colour scheme and, for vocabulary words, the database's keyword type are the same integer.
 * setupEditor installs the language, and prepare has to run before a collection is filled, or the
 * words of the document are left out.
 */
#include "editor/mcl/tokens/CssLanguage.h"

#include "editor/mcl/editor/TextEditor.h"
#include "editor/mcl/tokens/TokenProviders.h"

namespace vantor::simple_css
{

namespace
{
bool isWordCharacter (juce::juce_wchar c)
{
    // The hyphen counts, so a name such as "border-radius" is read and looked up as one word.
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '-';
}

bool isNumberCharacter (juce::juce_wchar c)
{
    // Letters count as well, which keeps the unit with its number: "12px" and "50%" are one token
    // each. The dot does not, so "1.5em" comes out as "1" and ".5em", both of class Value.
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '%' || c == '-';
}

juce::String readWord (juce::CodeDocument::Iterator& source)
{
    juce::String word;

    // Gives an empty string, consuming nothing, when the next character is no word character.
    while (! source.isEOF() && isWordCharacter (source.peekNextChar()))
        word << juce::String::charToString (source.nextChar());

    return word;
}

// The rest of a value after ":word": up to the next '!', quote, ';' or
// comment start, or a brace (a value never holds one; without this stop a
// missing ';' would colour the following rules as this value).
void skipRestOfValue (juce::CodeDocument::Iterator& source)
{
    while (! source.isEOF())
    {
        // Only peeks, so the character that ends the value stays unread and becomes the start of
        // the next token.
        const auto c = source.peekNextChar();

        if (c == '!' || c == '"' || c == '\'' || c == ';' || c == '{' || c == '}')
            return;

        if (c == '/')
        {
            // Looks past the slash on a copy, since the iterator itself must stay in front of a
            // comment start. A plain slash, as in "12px/1.5", is skipped as part of the value.
            auto ahead = source;
            ahead.skip();

            if (ahead.peekNextChar() == '*')
                return;
        }

        source.skip();
    }
}
} // namespace

//==============================================================================
juce::CodeEditorComponent::ColourScheme LanguageManager::getColourScheme()
{
    struct Entry
    {
        const char* name;
        juce::uint32 colour;
    };

    static constexpr juce::uint32 valueColour = 0xFFCCCCEE;

    juce::CodeEditorComponent::ColourScheme scheme;

    // The order is binding: a colour is found by its position, so these entries must follow
    // TokenClass, with "String" set last as index 12. A class added in one place needs its colour
    // at the same position here.
    for (const auto& e : { Entry { "Type", 0xFFDDAADD }, Entry { "Properties", 0xFFBBBBFF },
                           Entry { "PseudoClass", 0xFFEEAA00 }, Entry { "AtRule", 0xFFB474C1 },
                           Entry { "Keyword", 0xFFFFA500 }, Entry { "Expression", 0xFFF787F5 },
                           Entry { "Class", 0xFF88BEC5 }, Entry { "ID", 0xFFDDAAAA },
                           Entry { "SpecialCharacters", 0xFFFFFFFF }, Entry { "Value", valueColour },
                           Entry { "Comment", 0xFF77CC77 }, Entry { "Important", 0xFFBB3333 } })
        scheme.set (e.name, juce::Colour (e.colour));

    scheme.set ("String", juce::Colour (valueColour).withMultipliedBrightness (0.8f).withAlpha ((juce::uint8) 0xFF));
    return scheme;
}

int LanguageManager::readNextToken (juce::CodeDocument::Iterator& source, const KeywordDataBase& database)
{
    source.skipWhitespace();

    if (source.isEOF())
        return SpecialCharacters;

    // Still unread at this point; the branches below consume it themselves.
    const auto c = source.peekNextChar();

    switch (c)
    {
        case '{':
        case '}':
        case ';':
            source.skip();
            return SpecialCharacters;

        case '!':
            source.skip();
            // The word must follow directly: "! important" gives a Value for the mark alone, and
            // the word is read by the next call.
            return readWord (source) == "important" ? Important : Value;

        case '"':
        case '\'':
            source.skip();

            // Only the quote that opened the string closes it, so an apostrophe inside double
            // quotes stays part of it. An unclosed string runs to the end of the text.
            while (! source.isEOF())
                if (source.nextChar() == c)
                    break;

            return String;

        case '*':
            source.skip();
            return Type;

        default:
            break;
    }

    juce::juce_wchar mark = 0;

    if (c == '/')
    {
        source.skip();

        if (source.peekNextChar() == '*')
        {
            source.skip();

            while (! source.isEOF())
            {
                if (source.nextChar() == '*' && source.peekNextChar() == '/')
                {
                    source.skip();
                    break;
                }
            }

            return Comment;
        }

        // A '/' without '*' goes on as an unmarked character.
    }
    else if (c == ':')
    {
        source.skip();

        if (source.peekNextChar() == ':')
        {
            source.skip();
            // The name after a double colon is consumed without a lookup; known or not, the token
            // is a PseudoClass.
            readWord (source);
            return PseudoClass;
        }

        mark = ':';
    }
    else if (c == '#' || c == '.' || c == '@')
    {
        source.skip();
        mark = c;
    }

    // Behind a mark or slash this is the character after it; otherwise it is still c, as nothing
    // has been consumed. For "#fff" it is the first "f", for "fff" also the first "f".
    const auto next = source.peekNextChar();

    if (! source.isEOF() && juce::CharacterFunctions::isLetter (next))
    {
        const auto word = readWord (source);

        switch (mark)
        {
            case '.': return Class;
            case '#': return ID;
            case '@': return AtRule;
            default: break;
        }

        // Only unmarked words and those after a single colon or a slash get here. The database's
        // type number is returned directly as the class, so its types must keep the order of the
        // first entries of TokenClass.
        const auto kind = (int) database.getKeywordType (word);

        if (kind >= 0 && kind < (int) KeywordType::NumKeywords)
            return kind;

        // An unknown word after a colon is taken as the start of a value. If the database does not
        // know "red", "color:red 1px;" gives one Value from the colon up to the semicolon. A known
        // word, such as a pseudo-class, ends the token at once.
        if (mark == ':')
            skipRestOfValue (source);

        return Value;
    }

    // The colon stands alone when no letter follows: "width:10px" gives ":" here and "10px" on the
    // next call.
    if (mark == ':')
        return Value;

    if (! source.isEOF() && (juce::CharacterFunctions::isDigit (next) || next == '-'))
    {
        while (! source.isEOF() && isNumberCharacter (source.peekNextChar()))
            source.skip();

        return Value;
    }

    // A mark or a '/' with nothing after it stands alone; any other
    // character is read as one.
    if (mark == 0 && c != '/')
        source.skip();

    return SpecialCharacters;
}

//==============================================================================
int LanguageManager::Tokeniser::readNextToken (juce::CodeDocument::Iterator& source)
{
    return LanguageManager::readNextToken (source, *database);
}

juce::CodeEditorComponent::ColourScheme LanguageManager::Tokeniser::getDefaultColourScheme()
{
    return getColourScheme();
}

//==============================================================================
LanguageManager::CssTokens::CssTokens()
{
    // Copied in scheme order, so a TokenClass value or a keyword type can index the array.
    for (const auto& t : getColourScheme().types)
        colours.add (t.colour);
}

void LanguageManager::CssTokens::collectTokens (mcl::TokenCollection::List& tokens)
{
    auto add = [&tokens] (const juce::String& text, const juce::String& description, juce::Colour colour,
                          int priority)
    {
        auto* t = new mcl::TokenCollection::Token (text);
        t->description = description;
        t->colour = colour;
        t->priority = priority;
        tokens.add (t);
    };

    // Indexed by keyword type, so it needs a label for each type below NumKeywords, in the same
    // order.
    static const char* const labels[] = { "Type",    "Property",         "PseudoClass",
                                          "AtRules", "ReservedKeywords", "Expression operator" };

    for (int kind = 0; kind < (int) KeywordType::NumKeywords; ++kind)
    {
        // Checked once before each kind; an abort leaves the tokens added so far in the list.
        if (shouldAbortRebuild (juce::Thread::getCurrentThread()))
            return;

        const juce::String suffix = kind == (int) KeywordType::Expression ? "(op1, op2)" : "";

        // The kind selects the words, label and colour and is also the priority. A word "calc" of
        // the Expression kind is offered as "calc(op1, op2)", while its description names plain
        // "calc".
        for (const auto& word : database->getKeywords ((KeywordType) kind))
            add (word + suffix, "`" + word + "` (" + labels[kind] + ")", colours[kind], kind);
    }

    // Values and expressions come after every word of a kind.
    static constexpr int valuePriority = -8;
    const auto valueColour = colours[SpecialCharacters];

    for (const auto& [property, keywords] : database->getValueKeywordMap())
        for (const auto& v : keywords)
            add (v, v + " (property value for `" + property + "`)", valueColour, valuePriority);

    for (const auto& [property, names] : database->getExpressionNameMap())
        for (const auto& f : names)
            add (f + "(expr)", f + " (property expression for `" + property + "`)", valueColour, valuePriority);
}

//==============================================================================
void LanguageManager::setupEditor (mcl::TextEditor& editor)
{
    if (dynamic_cast<LanguageManager*> (editor.getLanguageManager()) != nullptr)
        return;

    // Fetched before the language is installed, because installing it moves the editor to the
    // shared collection.
    mcl::TokenCollection::Ptr own = editor.getTokenCollection();
    auto manager = std::make_unique<LanguageManager>();
    // Kept because the manager is moved away below, while its restriction still has to be lifted
    // at the end.
    auto* css = manager.get();

    // Installing a language joins its shared collection; an editor with a
    // collection of its own is handed that one back at once, and the shared
    // one gets nothing from it meanwhile.
    css->onlyCollection = own.get();
    editor.setLanguageManager (std::move (manager));

    if (own != nullptr)
        mcl::TextEditor::shareTokenCollection (css->getLanguageIdentifier(), own) (&editor);

    // Lifted once the hand-over is done; from then on the manager may fill whichever collection it
    // is given.
    css->onlyCollection = nullptr;
}

bool LanguageManager::mayFill (const mcl::TokenCollection* collection) const
{
    // Null is refused, so callers may dereference after a yes. Without a restriction, as for an
    // editor that had no collection, any other collection passes.
    return collection != nullptr && (onlyCollection == nullptr || onlyCollection == collection);
}

void LanguageManager::addDocumentWords (mcl::TokenCollection& collection)
{
    // Null until prepare has run; nothing is added then.
    if (editor != nullptr)
        collection.addProvider (new mcl::SimpleDocumentTokenProvider (editor->getTextDocument().getCodeDocument()));
}

void LanguageManager::registerTokenProviders (mcl::TokenCollection* collection)
{
    if (collection == nullptr)
        return;

    // Left empty (the editor goes back to its own collection): the next CSS
    // editor that joins this one still fills it.
    if (! mayFill (collection))
    {
        collection->providersRegistered = false;
        return;
    }

    addDocumentWords (*collection);
    collection->addProvider (new CssTokens());
    // Requested after both providers are in, so that the rebuild covers them.
    collection->requestRebuild();
}

void LanguageManager::joinTokenCollection (mcl::TokenCollection* collection)
{
    if (! mayFill (collection))
        return;

    // The vocabulary is not added here: it came with the registration that filled this collection,
    // and a second provider would offer its words twice.
    addDocumentWords (*collection);
    collection->requestRebuild();
}

void LanguageManager::prepare (mcl::TextEditor& e)
{
    // Not owned, and only one is kept: preparing another editor replaces it as the source of
    // document words.
    editor = &e;

    // The editor paints a token with the colour of its class's index.
    e.colourScheme = getColourScheme();
}

} // namespace vantor::simple_css
