/*
 * Checks each embedded zstd dictionary for its size, id and header and has zstd digest it, then
 * checks that a provider hands out a fresh block on each call. dictionaryOf makes a provider for a
 * single call, so the first test's table holds blocks of its own. The second test keeps one
 * provider and alters a returned block to show that later ones are unaffected.
 */
#include "project/DictionaryProviders.h"

#include <gtest/gtest.h>
#include <zstd.h>

using namespace vantor;

namespace
{

template <typename Provider>
juce::MemoryBlock dictionaryOf()
{
    Provider p;
    return p.createMemoryBlock();
}

} // namespace

TEST (DictionaryProviders, EmbeddedDictionariesHaveTheirSizesAndIds)
{
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        size_t size;
        unsigned id;
    } cases[] = {
        { "preset", dictionaryOf<PresetDictionaryProvider>(), 14225, 0x47e14fb2 },
        { "script", dictionaryOf<JavascriptDictionaryProvider>(), 70059, 0x32148be8 },
        { "user preset", dictionaryOf<UserPresetDictionaryProvider>(), 112642, 0x7f503702 },
        { "sample map", dictionaryOf<SampleMapDictionaryProvider>(), 112642, 0x1b16fb91 },
    };

    for (const auto& tc : cases)
    {
        EXPECT_EQ (tc.bytes.getSize(), tc.size) << tc.name;
        // zstd reports id 0 for bytes without a dictionary header, so a damaged start fails here
        // too.
        EXPECT_EQ (ZSTD_getDictID_fromDict (tc.bytes.getData(), tc.bytes.getSize()), tc.id) << tc.name;

        const auto* b = static_cast<const uint8_t*> (tc.bytes.getData());
        EXPECT_TRUE (b[0] == 0x37 && b[1] == 0xa4 && b[2] == 0x30 && b[3] == 0xec) << tc.name;

        // zstd can digest it.
        auto* cdict = ZSTD_createCDict (tc.bytes.getData(), tc.bytes.getSize(), 19);
        EXPECT_NE (cdict, nullptr) << tc.name;
        ZSTD_freeCDict (cdict);
    }

    // The two dictionaries of equal size hold different data.
    EXPECT_NE (cases[2].bytes, cases[3].bytes);
}

TEST (DictionaryProviders, EachCallReturnsAnIndependentCopy)
{
    PresetDictionaryProvider provider;
    auto a = provider.createMemoryBlock();
    const auto b = provider.createMemoryBlock();

    EXPECT_EQ (a, b);
    EXPECT_NE (a.getData(), b.getData());

    // Flipping all eight bits changes the byte whatever its value was.
    a[100] = (char) (a[100] ^ 0xff);
    EXPECT_EQ (provider.createMemoryBlock(), b);
}
