/*
 * Turns the text metadata of an audio reader into a tree of int properties. createFromFile opens a
 * reader and passes its metadata to createFromReaderMetadata, which first gathers the texts that
 * the source format offers and then converts the non-empty ones with parseInteger. Nothing is kept
 * between calls.
 */
#include "sampler/sound/SampleMetadata.h"

#include "sampler/sound/SampleIds.h"

#include <climits>
#include <memory>

namespace vantor
{

int SampleMetadata::parseInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    juce::int64 sign = 1;

    if (*p == '-' || *p == '+')
    {
        sign = *p == '-' ? -1 : 1;
        ++p;
    }

    juce::int64 value = 0;

    while (juce::CharacterFunctions::isDigit (*p))
    {
        // Stops at 2147483648, one above INT_MAX, so a digit run of any length cannot overflow the
        // 64-bit product, while "-2147483648" still reaches INT_MIN; the same digits without the
        // minus are limited to 2147483647 below.
        value = juce::jmin ((juce::int64) INT_MAX + 1, value * 10 + (*p - '0'));
        ++p;
    }

    return (int) juce::jlimit ((juce::int64) INT_MIN, (juce::int64) INT_MAX, sign * value);
}

juce::ValueTree SampleMetadata::createFromReaderMetadata (const juce::StringPairArray& metadata)
{
    juce::ValueTree tree (SampleIds::Metadata);
    const auto source = metadata.getValue ("MetaDataSource", {});

    juce::String loVel, hiVel, loKey, hiKey, root, loopEnabled, loopStart, loopEnd;

    if (source == "WAV")
    {
        loopStart = metadata.getValue ("Loop0Start", {});
        loopEnd = metadata.getValue ("Loop0End", {});

        // A loop from "0" to "44100" keeps both points but leaves loopEnabled empty, so the tree
        // gets no LoopEnabled rather than 0.
        if (loopStart.isNotEmpty() && loopEnd.isNotEmpty() && loopStart != "0" && loopEnd != "0")
            loopEnabled = "1";
    }
    else if (source == "AIFF")
    {
        loVel = metadata.getValue ("LowVelocity", {});
        hiVel = metadata.getValue ("HighVelocity", {});
        loKey = metadata.getValue ("LowNote", {});
        hiKey = metadata.getValue ("HighNote", {});
        root = metadata.getValue ("MidiUnityNote", {});
        loopEnabled = metadata.getValue ("Loop0Type", {});

        // The fallbacks differ (-1 here, -2 for a cue), so a cue without an identifier does not
        // match a loop without one.
        const auto startId = parseInteger (metadata.getValue ("Loop0StartIdentifier", "-1"));
        const auto endId = parseInteger (metadata.getValue ("Loop0EndIdentifier", "-1"));
        const auto numCues = parseInteger (metadata.getValue ("NumCuePoints", "0"));

        for (int i = 0; i < numCues; ++i)
        {
            const auto id = parseInteger (metadata.getValue ("CueLabel" + juce::String (i) + "Identifier", "-2"));
            const auto offset = metadata.getValue ("Cue" + juce::String (i) + "Offset", {});

            // With loop identifiers 1 and 2, the cue labelled 1 gives the start and the one
            // labelled 2 the end; when both identifiers are equal, only the start is set.
            if (id == startId)
                loopStart = offset;
            else if (id == endId)
                loopEnd = offset;
        }
    }

    const std::pair<const juce::Identifier*, const juce::String*> values[] = {
        { &SampleIds::LoVel, &loVel },
        { &SampleIds::HiVel, &hiVel },
        { &SampleIds::LoKey, &loKey },
        { &SampleIds::HiKey, &hiKey },
        { &SampleIds::Root, &root },
        { &SampleIds::LoopEnabled, &loopEnabled },
        { &SampleIds::LoopStart, &loopStart },
        { &SampleIds::LoopEnd, &loopEnd },
    };

    for (const auto& v : values)
        if (v.second->isNotEmpty())
            tree.setProperty (*v.first, parseInteger (*v.second), nullptr);

    return tree;
}

juce::ValueTree SampleMetadata::createFromFile (const juce::File& file, juce::AudioFormatManager& formats)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return juce::ValueTree (SampleIds::Metadata);

    return createFromReaderMetadata (reader->metadataValues);
}

} // namespace vantor
