#include "sampler/xyz/XYZSampleMapProvider.h"

#include "core/pools/PoolHelpers.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/Expansion.h"
#include "core/files/ExpansionHandler.h"
#include "core/pools/PoolCollection.h"
#include "core/pools/PoolReference.h"
#include "frontend/controller/MainController.h"
#include "core/files/FrontendHandler.h"
#include "frontend/threads/SampleManager.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"
#include "sampler/streaming/StreamingSamplerSound.h"
#include "sampler/xyz/XYZSFZProvider.h"

#include <cmath>
#include <limits>

// Rendering a sample's properties into its zone (left gain gL, right gain
// gR; a mono sample's right channel is its left):
//   1. gL = gR = "NormalizedPeak" when present and not 0, else 1.
//   2. "Volume" v dB (v not 0): both times 10^(v / 20), 0 at -100 dB or
//      below.
//   3. "Pan" p (p not 0): w = clamp (p / 100, -1, 1), a = (w + 1) pi / 4;
//      gL times cos (a) sqrt 2, gR times sin (a) sqrt 2.
//   4. Gains other than 1 scale the channels.
//   5. "Pitch" c cents (c not 0): the root note decreases by c / 100.
//   6. Range: s = "SampleStart", e = max ("SampleEnd" (without one: the
//      sample's length), s), loop start
//      ls = max ("LoopStart", s), loop end le = max (ls, min (e, max
//      ("LoopStart", "LoopEnd"))). Unless s equals e or [s, e) is the whole
//      sample, the sample is cut to [s, e) (limited to what it holds) and the
//      loop points move back by s.
//   7. "LoopEnabled" with ls != le: the loop range becomes [ls, le); a
//      positive "LoopXFade" x fades the x samples before le out and adds the
//      x samples before ls, faded in.

namespace vantor
{

namespace
{
int readInt (const juce::ValueTree& v, const char* id)
{
    return ValueTreeReader::toInt (v.getProperty (id), 0);
}

double readDouble (const juce::ValueTree& v, const char* id)
{
    return ValueTreeReader::toDouble (v.getProperty (id), 0.0);
}

// A copy that rendering may change: the cached sample stays as loaded.
MultiChannelAudioBuffer::SampleReference::Ptr makeOwnCopy (const MultiChannelAudioBuffer::SampleReference& s)
{
    MultiChannelAudioBuffer::SampleReference::Ptr copy = new MultiChannelAudioBuffer::SampleReference (true, s.reference);
    copy->r = s.r;
    copy->buffer.makeCopyOf (s.buffer);
    copy->loopRange = s.loopRange;
    copy->sampleRate = s.sampleRate;
    return copy;
}

FileHandlerBase* getHandlerFor (MainController* mc, const juce::String& reference)
{
    if (mc == nullptr)
        return nullptr;

    auto& expansions = mc->getExpansionHandler();

    if (auto* e = expansions.getExpansionForWildcardReference (reference))
        return e;

    if (auto* e = expansions.getCurrentExpansion())
        return e;

    return &mc->getSampleManager().getProjectHandler();
}

// The sample pool that holds monoliths: the current expansion's, else the
// project's.
FileHandlerBase* getSampleHandler (MainController* mc)
{
    if (auto* e = mc->getExpansionHandler().getCurrentExpansion())
        return e;

    return &mc->getSampleManager().getProjectHandler();
}
} // namespace

//==============================================================================
XYZSampleMapProvider::FileBasedDataProvider::FileBasedDataProvider (MainController* m)
    : mc (m)
{
    formatManager.registerBasicFormats();
}

juce::String XYZSampleMapProvider::FileBasedDataProvider::getAbsolutePath (const juce::String& referenceString)
{
    const PoolReference ref (mc, referenceString, FileHandlerBase::Samples);
    return ref.getFile().getFullPathName();
}

MultiChannelAudioBuffer::SampleReference::Ptr XYZSampleMapProvider::FileBasedDataProvider::loadFile (const juce::String& referenceString)
{
    const auto path = getAbsolutePath (referenceString);

    if (! juce::File::isAbsolutePath (path))
        return createUnreadable (referenceString, referenceString);

    return loadAbsoluteFile (juce::File (path), referenceString);
}

//==============================================================================
XYZSampleMapProvider::MonolithDataProvider::MonolithDataProvider (MainController* mc, const juce::ValueTree& map)
    : sampleMap (map)
{
    auto* handler = getSampleHandler (mc);
    auto& pool = handler->getPoolCollection()->getSamplePool();
    const auto id = map.getProperty ("ID").toString();

    monolith = pool.findMonolith (id);

    if (monolith != nullptr)
        return;

    try
    {
        MonolithFileReference ref (map);
        ref.sampleRoots.add (handler->getSubDirectory (FileHandlerBase::Samples));
        ref.allowMissing = true;

        juce::Array<juce::File> files;

        for (const auto& f : ref.getAllFiles())
            if (f.existsAsFile())
                files.add (f);

        // Without its files every sample of the map is "not found".
        if (! files.isEmpty())
            monolith = pool.addMonolith (map, files);
    }
    catch (const juce::Result& r)
    {
        throw r.getErrorMessage();
    }
    catch (const StreamingSamplerSound::LoadingError& e)
    {
        throw e.fileName + ": " + e.errorDescription;
    }
}

MultiChannelAudioBuffer::SampleReference::Ptr XYZSampleMapProvider::MonolithDataProvider::loadFile (const juce::String& referenceString)
{
    const auto numEntries = monolith != nullptr ? monolith->getNumSamples() : 0;

    for (int i = 0; i < numEntries; ++i)
    {
        if (monolith->getFileName (0, i) != referenceString)
            continue;

        SampleReference::Ptr s = new SampleReference (true, referenceString);
        s->sampleRate = monolith->getMonolithSampleRate (i);

        auto reader = monolith->createUserInterfaceReader (i, 0);

        if (reader == nullptr)
            break;

        // The whole entry: the sample range is cut once, with the other
        // properties (a cached entry may serve zones of other ranges).
        const auto start = 0;
        const auto end = (int) juce::jlimit ((juce::int64) 0, (juce::int64) std::numeric_limits<int>::max() / 2, reader->lengthInSamples);

        // Storage rounded up to a multiple of 4.
        const auto numChannels = juce::jlimit (1, 2, (int) reader->numChannels);
        s->buffer.setSize (numChannels, ((end - start) + 3) & ~3);
        s->buffer.clear();
        s->buffer.setSize (numChannels, end - start, true, true, true);
        reader->read (&s->buffer, 0, end - start, start, true, true);
        PoolHelpers::sanitiseSamples (s->buffer);
        return s;
    }

    return new SampleReference (false, referenceString);
}

//==============================================================================
XYZSampleMapProvider::XYZSampleMapProvider (MainController* mc)
    : XYZProviderBase (mc != nullptr ? mc->getXYZPool() : nullptr),
      ControlledObject (mc)
{
}

XYZSampleMapProvider::~XYZSampleMapProvider()
{
    masterReference.clear();
}

bool XYZSampleMapProvider::parse (const juce::String& referenceString, juce::Array<XYZItem>& items)
{
    const auto prefix = getReferencePrefix (getId());
    const auto id = referenceString.contains (prefix) ? referenceString.fromFirstOccurrenceOf (prefix, false, false) : juce::String();
    auto* mc = getMainController();

    if (id.isEmpty() || mc == nullptr)
        return false;

    auto* handler = getHandlerFor (mc, referenceString);
    const PoolReference ref (mc, id, FileHandlerBase::SampleMaps);

    // A strong handle of a map that the pool did not keep: the entry goes
    // with the handle, so parsing leaves the pool as it was.
    auto entry = handler->getPoolCollection()->getSampleMapPool().loadFromReference (ref, PoolBase::FindOrLoad);

    if (entry.getData() == nullptr || ! entry.getData()->isValid())
        return false;

    const auto tree = entry.getData()->createCopy();
    entry = {};

    convertSampleMap (*this, tree, items);
    return true;
}

void XYZSampleMapProvider::convertSampleMap (XYZSampleMapProvider& provider, const juce::ValueTree& sampleMap,
                                             juce::Array<XYZItem>& items, bool keepFileLoader)
{
    if (ValueTreeReader::toInt (sampleMap.getProperty ("SaveMode"), 0) == 2)
        provider.fileLoader = new MonolithDataProvider (provider.getMainController(), sampleMap);
    else if (! keepFileLoader || provider.fileLoader == nullptr)
        provider.fileLoader = new FileBasedDataProvider (provider.getMainController());

    for (const auto& child : sampleMap)
    {
        if (! child.hasType ("sample"))
            continue;

        if (items.size() >= maxNumSamples)
            throw juce::String ("Too many samples (at most " + juce::String (maxNumSamples) + ")");

        const SampleKeyRange range (child);
        XYZItem item;
        item.keyRange = { range.loKey, juce::jmax ((int) range.loKey, range.hiKey + 1) };
        item.veloRange = { range.loVel, juce::jmax ((int) range.loVel, range.hiVel + 1) };
        item.root = range.root;
        item.rrGroup = readInt (child, "RRGroup");

        auto fileName = child.getProperty ("FileName").toString();

        // A multi-mic sample names its files in its mic children.
        if (fileName.isEmpty())
            fileName = child.getChild (0).getProperty ("FileName").toString();

        item.data = provider.loadFileCached (fileName);

        if (item.data == nullptr)
            throw fileName + " can't be loaded";

        const auto cached = item.data;

        // The changed copy replaces the zone's sample; the loaded one leaves
        // the pool unless another zone still uses it.
        if (renderSampleProperties (child, item) && cached->getReferenceCount() <= 2)
            provider.removeFromPool (cached.get());

        items.add (item);
    }
}

bool XYZSampleMapProvider::renderSampleProperties (const juce::ValueTree& sample, XYZItem& item)
{
    if (item.data == nullptr)
        return false;

    SampleReference::Ptr own;

    const auto writable = [&]() -> juce::AudioSampleBuffer&
    {
        if (own == nullptr)
        {
            own = makeOwnCopy (*item.data);
            item.data = own;
        }

        return own->buffer;
    };

    double gL = 1.0, gR = 1.0;

    if (const auto peak = readDouble (sample, "NormalizedPeak"); peak != 0.0)
        gL = gR = peak;

    if (const auto volume = readDouble (sample, "Volume"); volume != 0.0)
    {
        const auto g = volume > -100.0 ? std::pow (10.0, volume * 0.05) : 0.0;
        gL *= g;
        gR *= g;
    }

    if (const auto pan = readDouble (sample, "Pan"); pan != 0.0)
    {
        const auto w = juce::jlimit (-1.0, 1.0, pan / 100.0);
        const auto a = (w + 1.0) * juce::MathConstants<double>::pi / 4.0;
        gL *= std::cos (a) * std::sqrt (2.0);
        gR *= std::sin (a) * std::sqrt (2.0);
    }

    if (gL != 1.0 || gR != 1.0)
    {
        auto& b = writable();

        // A mono sample becomes stereo so that the pan reaches it.
        if (b.getNumChannels() == 1 && gL != gR)
        {
            b.setSize (2, b.getNumSamples(), true, false, false);
            b.copyFrom (1, 0, b, 0, 0, b.getNumSamples());
        }

        if (b.getNumChannels() > 0)
            b.applyGain (0, 0, b.getNumSamples(), (float) gL);

        if (b.getNumChannels() > 1)
            b.applyGain (1, 0, b.getNumSamples(), (float) gR);
    }

    if (const auto pitch = readDouble (sample, "Pitch"); pitch != 0.0)
        item.root -= pitch / 100.0;

    const auto length = juce::jmax (0, item.data->buffer.getNumSamples());
    const auto s = readInt (sample, "SampleStart");
    // Without a stored end the sample runs to the end of its file.
    const auto e = sample.hasProperty ("SampleEnd") ? juce::jmax (readInt (sample, "SampleEnd"), s) : juce::jmax (length, s);
    auto ls = juce::jmax (readInt (sample, "LoopStart"), s);
    auto le = juce::jmax (ls, juce::jmin (e, juce::jmax (readInt (sample, "LoopStart"), readInt (sample, "LoopEnd"))));

    if (s != e && ! (s == 0 && e == length))
    {
        auto& b = writable();
        const auto start = juce::jlimit (0, length, s);
        const auto end = juce::jlimit (start, length, e);
        juce::AudioSampleBuffer cut (juce::jmax (1, b.getNumChannels()), end - start);
        cut.clear();

        for (int c = 0; c < b.getNumChannels(); ++c)
            cut.copyFrom (c, 0, b, c, start, end - start);

        b = std::move (cut);
        ls -= s;
        le -= s;
    }

    if ((bool) ValueTreeReader::toInt (sample.getProperty ("LoopEnabled"), 0) && ls != le)
    {
        const auto numSamples = item.data->buffer.getNumSamples();
        ls = juce::jlimit (0, numSamples, ls);
        le = juce::jlimit (ls, numSamples, le);
        const auto x = juce::jmin (readInt (sample, "LoopXFade"), ls, le);

        if (x > 0)
        {
            auto& b = writable();
            own->loopRange = { ls, le };
            juce::AudioSampleBuffer fadeIn (b.getNumChannels(), x);

            for (int c = 0; c < b.getNumChannels(); ++c)
            {
                fadeIn.copyFrom (c, 0, b, c, ls - x, x);
                fadeIn.applyGainRamp (c, 0, x, 0.0f, 1.0f);
                b.applyGainRamp (c, le - x, x, 1.0f, 0.0f);
                b.addFrom (c, le - x, fadeIn, c, 0, x);
            }
        }
        else if (own != nullptr)
        {
            own->loopRange = { ls, le };
        }
        else
        {
            // Only the loop range differs: still a copy of its own.
            writable();
            own->loopRange = { ls, le };
        }
    }

    return own != nullptr;
}

void XYZSampleMapProvider::registerProviders (MultiChannelAudioBuffer& buffer, MainController* mc)
{
    buffer.registerXYZProvider (getStaticId(), [mc] { return new XYZSampleMapProvider (mc); });
    buffer.registerXYZProvider (XYZSFZProvider::getStaticId(), [mc] { return new XYZSFZProvider (mc); });
}

} // namespace vantor
