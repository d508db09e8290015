#pragma once

// A documentation holder for tests that need only what parsers ask of it
// (its folder and its link lookup, which the tests override): no cache, no
// sources, nothing to set up.

#include "docs/database/MarkdownDatabaseHolder.h"

namespace vantor::test
{

struct PlainDatabaseHolder : public MarkdownDatabaseHolder
{
    void setupContentProcessor (MarkdownContentProcessor*) override {}
    void createItemGenerators() override {}
    juce::File getCacheFolder() const override { return {}; }
    juce::File getSourceFolder() const override { return {}; }
};

} // namespace vantor::test
