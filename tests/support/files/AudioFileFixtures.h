#pragma once

// Audio-file slot contents made in memory for the players' tests: a single
// file from generated channels, and a multi-sample file whose zones the
// test lists (key and velocity ranges, root, round-robin group, the zone's
// samples and loop).

#include "ui/data/ExternalData.h"
#include "ui/data/MultiChannelAudioBuffer.h"

#include <cmath>
#include <functional>
#include <vector>

namespace vantor::test
{

using AudioFile = MultiChannelAudioBuffer;

// numChannels x n samples of f (channel, index).
inline juce::AudioSampleBuffer generated (int numChannels, int n, const std::function<float (int, int)>& f)
{
    juce::AudioSampleBuffer b (numChannels, n);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, f (c, i));

    return b;
}

// Sample i of channel c is i / 1000 (+ 0.5 on the right): every read shows
// its index.
inline juce::AudioSampleBuffer indexRamp (int numChannels, int n)
{
    return generated (numChannels, n, [] (int c, int i) { return (float) i / 1000.0f + (c == 1 ? 0.5f : 0.0f); });
}

inline juce::AudioSampleBuffer sineSamples (int numChannels, int n, double hz, double sampleRate, float gain = 0.5f)
{
    return generated (numChannels, n, [=] (int, int i)
                      { return gain * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate); });
}

inline AudioFile::Ptr embeddedFile (const juce::AudioSampleBuffer& b, double sampleRate)
{
    AudioFile::Ptr f (new AudioFile());
    f->loadFromEmbeddedData (b, sampleRate);
    return f;
}

struct Zone
{
    juce::Range<int> keys { 0, 128 };
    juce::Range<int> velocities { 0, 128 };
    double root = 60.0;
    int group = 1;
    juce::AudioSampleBuffer samples;
    juce::Range<int> loop;
    double sampleRate = 44100.0;
};

struct ZoneListProvider : public AudioFile::XYZProviderBase
{
    explicit ZoneListProvider (std::vector<Zone> z) : XYZProviderBase (nullptr), zones (std::move (z)) {}

    juce::Identifier getId() const override { return "TestZones"; }

    bool parse (const juce::String&, juce::Array<AudioFile::XYZItem>& items) override
    {
        for (const auto& z : zones)
        {
            AudioFile::XYZItem item;
            item.keyRange = z.keys;
            item.veloRange = z.velocities;
            item.root = z.root;
            item.rrGroup = z.group;
            item.data = new AudioFile::SampleReference (true, "zone");
            item.data->buffer = z.samples;
            item.data->loopRange = z.loop;
            item.data->sampleRate = z.sampleRate;
            items.add (item);
        }

        return true;
    }

    AudioFile::DataProvider::Ptr getFileProvider() override { return nullptr; }

    std::vector<Zone> zones;
};

inline AudioFile::Ptr zoneFile (std::vector<Zone> zones)
{
    AudioFile::Ptr f (new AudioFile());
    f->registerXYZProvider ("TestZones", [zones] { return new ZoneListProvider (zones); });
    f->fromBase64String ("{XYZ::TestZones}zones");
    jassert (f->isXYZ());
    return f;
}

} // namespace vantor::test
