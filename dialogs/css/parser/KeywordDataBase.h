#pragma once

// simple_css::KeywordDataBase: the one vocabulary of the style-sheet engine.
// The element types, property names, pseudo-classes, at-rules and
// expression functions it knows, the value keywords of keyword-valued
// properties (in the order the layout code counts them), the functions
// allowed in "transform" and colour values, and the properties a component
// inherits from its parent.
//
// One instance is shared engine-wide through `KeywordDataBase::Ptr`: the
// first holder builds it, later holders get the same one, the last one to
// let go deletes it. Taking and releasing a holder is safe from any thread
// (a script look-and-feel parses its sheet on the script thread while the
// message thread paints); the tables are only read after construction.
//
// Threads: any (read-only tables).

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>

namespace vantor::simple_css
{

enum class KeywordType
{
    Type = 0,
    Property = 1,
    PseudoClass = 2,
    AtRule = 3,
    Keywords = 4,
    Expression = 5,
    NumKeywords = 6,
    Undefined = 7
};

// "type", "property", "pseudo-class", "at-rule", "keywords", "expression",
// "numKeywords", "undefined"; any other number gives "".
juce::String getKeywordTypeName (int kind);

class KeywordDataBase
{
public:
    using Ptr = juce::SharedResourcePointer<KeywordDataBase>;

    KeywordDataBase();
    ~KeywordDataBase();

    // The list of a kind 0 ... 5; an empty list for any other number.
    const juce::StringArray& getKeywords (KeywordType kind) const;

    // The first kind 0 ... 5 whose list holds the word (exact comparison),
    // else Undefined.
    KeywordType getKeywordType (const juce::String& word) const;

    // For a listed property name its value keywords, else its expression
    // names ("transform", "color"), else an empty list; also empty for an
    // unlisted name.
    juce::StringArray getValueKeywords (const juce::String& propertyName) const;

    // The function names of a property's values ("transform", "color").
    const juce::StringArray& getExpressionNames (const juce::String& propertyName) const;

    const std::map<juce::String, juce::StringArray>& getValueKeywordMap() const noexcept { return valueKeywords; }
    const std::map<juce::String, juce::StringArray>& getExpressionNameMap() const noexcept { return expressionNames; }

    // The properties a component takes over from its parent.
    const juce::StringArray& getInheritedNames() const noexcept { return inheritedNames; }
    bool isInherited (const juce::String& propertyName) const { return inheritedNames.contains (propertyName); }

    // How many instances exist right now (the shared one, or none, unless
    // someone built a private copy).
    static int getNumLiveInstances() noexcept { return liveInstances.load(); }

private:
    std::map<juce::String, juce::StringArray> valueKeywords;
    std::map<juce::String, juce::StringArray> expressionNames;
    juce::StringArray keywordLists[(int) KeywordType::NumKeywords];
    juce::StringArray inheritedNames;

    static std::atomic<int> liveInstances;

    JUCE_DECLARE_NON_COPYABLE (KeywordDataBase)
};

} // namespace vantor::simple_css
