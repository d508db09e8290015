#include "editor/mcl/tokens/LanguageManager.h"

namespace mcl
{

LanguageManager::~LanguageManager() = default;

FoldableLineRange::List LanguageManager::createFoldRanges (const juce::CodeDocument&)
{
    return {};
}

bool LanguageManager::collectInlineValues (juce::Array<InlineValue>&)
{
    return false;
}

void LanguageManager::prepare (TextEditor&) {}

} // namespace mcl
