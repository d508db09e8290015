#pragma once

// FaustLanguage ("Faust"): the C-like folds and comments, the Faust library
// completions and the words of its editor's document. Every Faust editor
// shares one collection: the first fills it with the library provider and
// its document's words, every later one adds the words of its own document
// (a word provider goes quiet once its document is gone).
//
// Threads: message thread only.

#include "editor/mcl/tokens/LanguageManager.h"

namespace mcl
{

class FaustLanguage : public LanguageManager
{
public:
    juce::CodeTokeniser* createTokeniser() override { return nullptr; }
    juce::Identifier getLanguageIdentifier() const override { return "Faust"; }
    void rewriteBookmarkTitle (juce::String&) override {}
    void registerTokenProviders (TokenCollection* collection) override;
    void joinTokenCollection (TokenCollection* collection) override;

    // The editor served (set when the manager is installed).
    TextEditor* editor = nullptr;
};

} // namespace mcl
