#pragma once

// simple_css::LanguageManager ("CSS"): the style-sheet mode of the code
// editor, built from the style-sheet engine's vocabulary (KeywordDataBase).
//
// - Colouring: `readNextToken` reads one token per call and gives the index
//   of its class in `getColourScheme` (selectors, properties,
//   pseudo-classes, at-rules, keywords, expression functions, classes, ids,
//   special characters, values, comments, "!important", strings). Every
//   call that does not stand at the end consumes at least one character.
// - Completion: `CssTokens` offers every word of the vocabulary with its
//   kind's colour and priority, the value keywords of the keyword-valued
//   properties and the function names of "transform" and colour values; a
//   `SimpleDocumentTokenProvider` offers the words of each editor's own
//   document beside them.
// - Editors: every CSS editor shares the one "CSS" collection (the editor's
//   language rule); the first fills it with its document's words and the
//   vocabulary, each later one adds the words of its own document.
//   `setupEditor` gives an editor the language and its colours; one that
//   already has a collection keeps it.
//
// Threads: message thread, except `CssTokens::collectTokens`, which runs on
// the collection's rebuild thread and only reads the shared vocabulary and
// the colours taken when the provider was made. `readNextToken` and
// `getColourScheme` touch no shared state (any thread).

#include "dialogs/css/parser/KeywordDataBase.h"
#include "editor/mcl/tokens/LanguageManager.h"

namespace vantor::simple_css
{

class LanguageManager : public mcl::LanguageManager
{
public:
    // The classes of the colour scheme, in index order.
    enum TokenClass
    {
        Type = 0,
        Properties,
        PseudoClass,
        AtRule,
        Keyword,
        Expression,
        Class,
        ID,
        SpecialCharacters,
        Value,
        Comment,
        Important,
        String,
        numTokenClasses
    };

    // The vocabulary as completion tokens (see the file comment). Holds the
    // shared vocabulary for its whole life.
    class CssTokens : public mcl::TokenCollection::Provider
    {
    public:
        CssTokens();

        void collectTokens (mcl::TokenCollection::List& tokens) override;

    private:
        KeywordDataBase::Ptr database;
        juce::Array<juce::Colour> colours;
    };

    // A juce::CodeTokeniser over readNextToken with getColourScheme.
    class Tokeniser : public juce::CodeTokeniser
    {
    public:
        int readNextToken (juce::CodeDocument::Iterator& source) override;
        juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;

    private:
        KeywordDataBase::Ptr database;
    };

    static juce::CodeEditorComponent::ColourScheme getColourScheme();

    // One token from the iterator's position (after the whitespace there);
    // returns its class. At the end of the text nothing is read and the
    // class is SpecialCharacters.
    static int readNextToken (juce::CodeDocument::Iterator& source, const KeywordDataBase& database);

    // Gives the editor this language. An editor without a token collection
    // joins the shared "CSS" collection (filled once); an editor that
    // already has one keeps it, and the providers are added to it (the
    // vocabulary only when no language has filled it before). An editor
    // whose language is CSS already is left as it is.
    static void setupEditor (mcl::TextEditor& editor);

    juce::CodeTokeniser* createTokeniser() override { return new Tokeniser(); }
    juce::Identifier getLanguageIdentifier() const override { return "CSS"; }
    void rewriteBookmarkTitle (juce::String&) override {}

    // The words of the editor's document, then the vocabulary; then a
    // rebuild.
    void registerTokenProviders (mcl::TokenCollection* collection) override;

    // The words of the editor's document; then a rebuild.
    void joinTokenCollection (mcl::TokenCollection* collection) override;

    // Remembers the editor whose document's words it offers and gives it
    // the colours of getColourScheme.
    void prepare (mcl::TextEditor& editor) override;

private:
    bool mayFill (const mcl::TokenCollection* collection) const;
    void addDocumentWords (mcl::TokenCollection& collection);

    mcl::TextEditor* editor = nullptr;

    // While setupEditor hands an editor back its own collection: the one
    // collection this manager may fill.
    const mcl::TokenCollection* onlyCollection = nullptr;
};

} // namespace vantor::simple_css
