#pragma once

// What the completion tests share: a settled token collection of given
// tokens (text, priority, description, colour, documentation link), a
// window for the popup to live in, and a key press helper.

#include "editor/mcl/editor/TextEditor.h"

#include "tests/editor/mcl/editor/EditorTestSupport.h"
#include "tests/editor/mcl/tokens/TokenTestSupport.h"
#include "ui/infrastructure/TopLevelWindowWithOptionalOpenGL.h"

#include <vector>

namespace mcl::test
{

struct TokenSpec
{
    juce::String text;
    int priority = 0;
    juce::String description;
    juce::Colour colour { 0xFFFFFFFF };
    juce::String link;
};

// A token with a documentation link of its own.
struct LinkedToken : public TokenCollection::Token
{
    using Token::Token;

    vantor::MarkdownLink getDocumentationLink() const override
    {
        return link.isEmpty() ? vantor::MarkdownLink() : vantor::MarkdownLink ({}, link);
    }

    juce::String link;
};

struct SpecProvider : public TokenCollection::Provider
{
    explicit SpecProvider (std::vector<TokenSpec> s) : specs (std::move (s)) {}

    void collectTokens (TokenCollection::List& tokens) override
    {
        for (const auto& s : specs)
        {
            auto* t = new LinkedToken (s.text);
            t->priority = s.priority;
            t->description = s.description;
            t->colour = s.colour;
            t->link = s.link;
            tokens.add (t);
        }
    }

    std::vector<TokenSpec> specs;
};

// The collection has published its list.
inline TokenCollection::Ptr collectionOf (std::vector<TokenSpec> specs)
{
    TokenCollection::Ptr c = new TokenCollection ("Test");
    c->addProvider (new SpecProvider (std::move (specs)));
    EXPECT_TRUE (settle (*c)) << "the collection's first rebuild";
    return c;
}

inline TokenCollection::Ptr collectionOf (const juce::StringArray& texts)
{
    std::vector<TokenSpec> specs;

    for (const auto& t : texts)
    {
        TokenSpec token;
        token.text = t;
        specs.push_back (token);
    }

    return collectionOf (std::move (specs));
}

// The root a popup is placed in, as the plug-in's editor is.
struct TestWindow : public juce::Component, public vantor::TopLevelWindowWithOptionalOpenGL
{
};

inline juce::KeyPress keyOf (int code, int mods = 0, juce::juce_wchar text = 0)
{
    return juce::KeyPress (code, juce::ModifierKeys (mods), text);
}

} // namespace mcl::test
