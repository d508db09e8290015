#pragma once

// The sampler test preset (tools/data/test-sampler.json) and what it plays,
// and the comparison of a render with the material a sampler streams.
//
// The preset:
// the root chain with one sampler ("Sampler": gain 1, an AHDSR with attack
// 0 and sustain 0 dB, preload 2048, buffer 4096) whose map ("TestSampler",
// embedded in the sampler's state) is one monolith sample on keys 0 ... 72
// (an octave above the root at most, so it streams from disk), root 60,
// 120000 samples of structured 16-bit stereo material at 48 kHz.
// The monolith itself is written by the tests with the engine's VLAC
// writer into a sample folder that the product's sample link names, as an
// installed library would be found.
//
// Threads: the message thread (the tests' main thread).

#include "core/files/FrontendHandler.h"
#include "tests/sampler/streaming/StreamingTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#ifndef CORVANE_SOURCE_DIR
 #define CORVANE_SOURCE_DIR CORVANE_TEST_SOURCE_DIR
#endif

namespace vantor::test
{

// Compares a render with 16-bit source channels: from the output's first
// non-zero sample on (aligned with the source's), every sample of both
// channels within one step of 16 bits. Gives the first difference as a
// failure.
inline void expectPlayedSource (const juce::AudioBuffer<float>& out, const std::vector<int16_t>& left,
                                const std::vector<int16_t>& right, const juce::String& what)
{
    const auto length = (int) left.size();
    int sourceOnset = 0;

    while (sourceOnset < length && left[(size_t) sourceOnset] == 0 && right[(size_t) sourceOnset] == 0)
        ++sourceOnset;

    int onset = 0;

    while (onset < out.getNumSamples() && out.getSample (0, onset) == 0.0f && out.getSample (1, onset) == 0.0f)
        ++onset;

    const auto offset = onset - sourceOnset;
    ASSERT_LT (onset, out.getNumSamples()) << what << ": nothing played";
    ASSERT_GE (offset, 0) << what << ": the output starts before the material";
    ASSERT_GE (out.getNumSamples(), offset + length) << what << ": shorter than the sample";

    for (int c = 0; c < 2; ++c)
    {
        const auto& values = c == 0 ? left : right;

        for (int i = 0; i < length; ++i)
        {
            const auto played = (double) out.getSample (c, offset + i) * 32768.0;
            const auto expected = (double) values[(size_t) i];

            if (std::abs (played - expected) > 1.0)
            {
                FAIL() << what << ": channel " << c << ", sample " << i << " (output " << offset + i << ") is " << played
                       << " x 2^-15, the source " << expected;
            }
        }
    }
}

struct HarnessSampler
{
    static constexpr int length = 120000;
    static constexpr double sampleRate = 48000.0;
    static constexpr int rootNote = 60;

    static juce::File presetFile() { return juce::File (CORVANE_SOURCE_DIR "/tools/data/test-sampler.json"); }

    // Left and right: the structured material, channels of their own.
    static MonolithSampleData material()
    {
        auto s = makeMonolithSample (1, 2, length, 11);
        s.sampleRate = sampleRate;
        return s;
    }

    // Points the product's sample link at the folder (made when missing)
    // and, unless told otherwise, writes the monolith into it. Returns the
    // folder.
    static juce::File installLibrary (const juce::String& folderName, bool withMonolith = true)
    {
        const auto folder = testHome().getChildFile (folderName);
        folder.deleteRecursively();
        FrontendHandler::writeSampleFolderLinkFile (folder);

        if (withMonolith)
        {
            const auto set = writeMonolithSet (folder, "TestSampler", { material() }, 0, sampleRate);
            EXPECT_EQ (set.files.size(), 1);
            EXPECT_EQ ((int) set.map.getChild (0)["MonolithLength"], length);
        }

        return folder;
    }

    // Compares what a held root note rendered with the source (see
    // expectPlayedSource).
    static void expectSource (const juce::AudioBuffer<float>& out, const juce::String& what)
    {
        const auto src = material();
        expectPlayedSource (out, src.mics[0][0], src.mics[0][1], what);
    }
};

} // namespace vantor::test
