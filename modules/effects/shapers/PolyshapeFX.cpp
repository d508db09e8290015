/*
 * Drives and waveshapes the audio of each voice, with oversamplers and offset filters kept per
 * voice so that notes do not share their states. The constructor fills the shaper slots and the
 * first voice tables, prepareToPlay sets their rates, startVoice clears one voice, and applyEffect
 * cuts a block into steps that process scales, shapes and levels. Growing the voice count takes
 * two calls: prepareVoiceStates allocates into pending members, then commitVoiceStates puts them
 * in place. Settings reach the audio code and the display curve through atomics, with Drive held
 * as a gain and turned into decibels for reading and storing.
 */
#include "modules/effects/shapers/PolyshapeFX.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "frontend/controller/MainController.h"

#include <cmath>
#include <limits>
#include <new>

namespace vantor
{

namespace
{
// Value tree keys, indexed by the Parameters enum. The loops that use them stop before Bias, so a
// parameter placed ahead of Bias needs its key here at the same position.
const char* const parameterIds[] = { "Drive", "Mode", "Oversampling" };

// Slots that process treats differently from the rest. They must match the numbers given to
// shapers.set in the constructor.
constexpr int sinMode = 4, tanCosMode = 9, asymmetricalMode = 33;
} // namespace

// The drive smoothers are sized for maxVoices at once, so they stay put when the voice count
// grows; oversamplers and DC filters follow the actual count. Without a controller both updaters
// receive null.
PolyshapeFX::PolyshapeFX (MainController* mc, const juce::String& id, int numVoices)
    : VoiceEffectProcessor (mc, id, numVoices),
      ProcessorWithStaticExternalData (mc, 2, 0),
      WaveformComponent::Broadcaster (mc != nullptr ? mc->getGlobalUIUpdater() : nullptr),
      driveSmoothers ((size_t) maxVoices),
      numDcFilters (juce::jlimit (0, maxVoices, numVoices)),
      polyUpdater (*this, mc != nullptr ? mc->getGlobalUIUpdater() : nullptr)
{
    modChains += { this, "Drive Modulation", ModulatorChain::BufferedChain::Normal, Modulation::GainMode };
    finaliseModulationChains();
    // Lets the chain deliver one value per sample; process still handles the slower form with one
    // value per eight samples.
    modChains[DriveModulation].options.expandToAudioRate = true;

    if (auto* rb = getDisplayBuffer (0))
        connectWaveformUpdaterToComplexUI (rb, true);

    // Made even while Oversampling is off, so that switching it on during playback allocates
    // nothing.
    for (int i = 0; i < numDcFilters; ++i)
        oversamplers.push_back (makeOversampler());

    // One filter more than there are voices: with 8 voices, entries 0 to 7 belong to them and
    // entry 8 is the spare that getDcFilter returns for an index outside the table.
    dcBlocks.push_back (std::unique_ptr<DcFilter[]> (new DcFilter[(size_t) numDcFilters + 1]));

    for (int i = 0; i <= numDcFilters; ++i)
        dcFilters.push_back (&dcBlocks.front()[(size_t) i]);

    using F = shaping::ShapeFunctions;
    // The slot number is the Mode value written to the value tree, so renumbering a shaper changes
    // how stored trees sound.
    shapers.set (1, std::make_unique<shaping::FuncShaper<F::Linear>>(), "Linear");
    shapers.set (2, std::make_unique<shaping::FuncShaper<F::Atan>>(), "Atan");
    shapers.set (4, std::make_unique<shaping::FuncShaper<F::Sin>>(), "Sin");
    shapers.set (9, std::make_unique<shaping::FuncShaper<F::TanCos>>(), "TanCos");
    shapers.set (5, std::make_unique<shaping::FuncShaper<F::Asinh>>(), "Asinh");
    shapers.set (10, std::make_unique<shaping::FuncShaper<F::Chebichev1>>(), "Chebichev1");
    shapers.set (11, std::make_unique<shaping::FuncShaper<F::Chebichev2>>(), "Chebichev2");
    shapers.set (12, std::make_unique<shaping::FuncShaper<F::Chebichev3>>(), "Chebichev3");
    shapers.set (32, std::make_unique<PolytableShaper> (*this, 0), "Curve");
    shapers.set (33, std::make_unique<PolytableAsymetricalShaper> (*this, 1), "Asymetrical Curve");

    for (int i = 0; i < 2; ++i)
        connectWaveformUpdaterToComplexUI (getTable (i), true);

    // The names must be added in the order of the Parameters enum.
    for (const auto* p : { "Drive", "Mode", "Oversampling", "Bias" })
        addParameterName (p);

    polyUpdater.start();
}

PolyshapeFX::~PolyshapeFX()
{
    // The display timer detaches (waiting for a tick in progress) as the
    // first member to go; its callback touches only the broadcaster's flag.
    for (int i = 0; i < 2; ++i)
        connectWaveformUpdaterToComplexUI (getTable (i), false);
}

juce::String PolyshapeFX::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String PolyshapeFX::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

// Drive is stored as a gain, so its decibels are worked out again on reading: a gain of 2 reads as
// about 6.02 dB, and a gain of 0 as -100 even if a lower value was set.
float PolyshapeFX::getAttribute (int index) const
{
    switch (index)
    {
        case Drive:        return juce::Decibels::gainToDecibels (driveGain.load(), -100.0f);
        case Mode:         return (float) mode.load();
        case Oversampling: return oversampling.load() ? 1.0f : 0.0f;
        case Bias:         return bias.load();
        default:           return 0.0f;
    }
}

void PolyshapeFX::setInternalAttribute (int index, float v)
{
    // Leaving here keeps the current setting. Further down, NaN would turn Drive into a gain of 0,
    // and so silently replace a good value.
    if (std::isnan (v))
        return;

    switch (index)
    {
        case Drive:
        {
            // -100 dB or less is 0, and so is a gain too large for a float.
            const auto g = juce::Decibels::decibelsToGain (juce::jmin (v, maxDriveDecibels), -100.0f);
            driveGain.store (std::isfinite (g) ? g : 0.0f);
            break;
        }
        // The limits are much wider than the shaper slots, so a mode without a shaper, such as 50,
        // is stored and reads back unchanged.
        case Mode:         mode.store (ValueTreeReader::clampToInt ((double) v, -1000000, 1000000, 1)); break;
        case Oversampling: oversampling.store (v > 0.5f); break;
        case Bias:         bias.store (std::isfinite (v) ? juce::jlimit (-1.0f, 1.0f, v) : 0.0f); break;
        default:           break;
    }
}

Processor* PolyshapeFX::getChildProcessor (int index)
{
    return index == DriveModulation ? modChains.getChain (DriveModulation) : nullptr;
}

const Processor* PolyshapeFX::getChildProcessor (int index) const
{
    return const_cast<PolyshapeFX*> (this)->getChildProcessor (index);
}

// An index outside the range is held at the nearest voice, so -1 gives the smoother of voice 0.
const juce::SmoothedValue<float>& PolyshapeFX::getDriveSmoother (int voiceIndex) const noexcept
{
    return driveSmoothers[(size_t) juce::jlimit (0, maxVoices - 1, voiceIndex)];
}

// The oversamplers share the same settings, so the first one speaks for them. The half-band IIR
// filters are built without integer latency, hence the rounding.
int PolyshapeFX::getOversamplingLatency() const noexcept
{
    return oversamplers.empty() ? 0 : juce::roundToInt (oversamplers.front()->getLatencyInSamples());
}

// The first 2 is the channel count, matching the pair that process hands over; the second is an
// exponent, so the rate rises by 2 to the power of 2, or four times.
std::unique_ptr<PolyshapeFX::Oversampler> PolyshapeFX::makeOversampler()
{
    return std::make_unique<Oversampler> (2, 2, Oversampler::filterHalfBandPolyphaseIIR, false, false);
}

void PolyshapeFX::prepareDcFilter (DcFilter& f, double sampleRate) noexcept
{
    f.setFrequency (20.0);
    f.setType (SimpleOnePoleSubType::HP);
    f.setSampleRate (sampleRate);
    f.setNumChannels (2);
    f.reset();
}

// Does the allocating half of a growth and leaves the playing tables usable. Going from 4 to 8
// voices makes oversamplers for slots 4 to 7 and four filters, and a table of nine pointers: four
// old, four new, then the old spare. A count that is not larger needs no new tables here, since
// they never shrink. Results of an earlier call that was not committed are dropped first.
bool PolyshapeFX::prepareVoiceStates (int n)
{
    pendingOversamplers.clear();
    pendingDcBlock.reset();
    pendingDcFilters.clear();
    pendingNumDcFilters = 0;
    n = juce::jlimit (0, maxVoices, n);

    const auto ok = VoiceEffectProcessor::prepareVoiceStates (n);

    if (n <= numDcFilters)
        return ok;

    try
    {
        // The slots of the playing voices stay empty until the commit moves
        // their oversamplers in.
        pendingOversamplers.resize ((size_t) n);
        const auto rate = getSampleRate();
        const auto blockSize = getLargestBlockSize();

        for (auto i = (size_t) numDcFilters; i < (size_t) n; ++i)
        {
            pendingOversamplers[i] = makeOversampler();

            // Without a sample rate the new oversamplers stay uninitialised; prepareToPlay
            // initialises them once they are committed. The DC filters get 44100 until then.
            if (rate > 0.0)
            {
                pendingOversamplers[i]->initProcessing ((size_t) juce::jmax (blockSize, maxStepSize));
                pendingOversamplers[i]->reset();
            }
        }

        // The playing voices keep their filters and the spare stays last.
        const auto numNew = (size_t) (n - numDcFilters);
        pendingDcBlock.reset (new DcFilter[numNew]);
        pendingDcFilters.reserve ((size_t) n + 1);
        pendingDcFilters.assign (dcFilters.begin(), dcFilters.begin() + numDcFilters);

        for (size_t i = 0; i < numNew; ++i)
        {
            prepareDcFilter (pendingDcBlock[i], rate > 0.0 ? rate : 44100.0);
            pendingDcFilters.push_back (&pendingDcBlock[i]);
        }

        pendingDcFilters.push_back (dcFilters.back());
        // Room for the new block, so that the commit does not allocate.
        dcBlocks.reserve (dcBlocks.size() + 1);
        // Set last, when nothing more can throw: commitVoiceStates takes a count above
        // numDcFilters as the sign that the pending tables are complete.
        pendingNumDcFilters = n;
        return ok;
    }
    catch (const std::bad_alloc&)
    {
        // With the pending members emptied, a later commit changes nothing in this class and the
        // present voices keep their tables.
        pendingOversamplers.clear();
        pendingDcBlock.reset();
        pendingDcFilters.clear();
        pendingNumDcFilters = 0;
        return false;
    }
}

// Puts the pending tables in place by moves and swaps. It must not allocate, because an exception
// leaving a noexcept function ends the program.
void PolyshapeFX::commitVoiceStates() noexcept
{
    VoiceEffectProcessor::commitVoiceStates();

    if (pendingNumDcFilters > numDcFilters && pendingDcBlock != nullptr)
    {
        // Moving the pointers keeps the oversamplers of playing voices as they are, filter history
        // included, so their sound goes on without a break.
        for (size_t i = 0; i < oversamplers.size() && i < pendingOversamplers.size(); ++i)
            pendingOversamplers[i] = std::move (oversamplers[i]);

        oversamplers.swap (pendingOversamplers);
        // Earlier blocks stay in dcBlocks, because the new table still points into them for the
        // old voices and the spare.
        dcBlocks.push_back (std::move (pendingDcBlock));
        dcFilters.swap (pendingDcFilters);
        numDcFilters = pendingNumDcFilters;
    }

    // The old tables (or unused prepared ones) go here, on the thread that
    // commits.
    decltype (pendingOversamplers)().swap (pendingOversamplers);
    pendingDcBlock.reset();
    // Swapping with an empty temporary gives the memory back, whereas clear would keep the
    // capacity.
    decltype (pendingDcFilters)().swap (pendingDcFilters);
    pendingNumDcFilters = 0;
}

PolyshapeFX::DcFilter& PolyshapeFX::getDcFilter (int voiceIndex) noexcept
{
    return *dcFilters[(size_t) (juce::isPositiveAndBelow (voiceIndex, numDcFilters) ? voiceIndex : numDcFilters)];
}

void PolyshapeFX::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    VoiceEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    // Smoothers hold gain minus 1, so unity gain is 0 and the modulation then has no effect.
    // Current and target are set together to avoid a glide at the start.
    const auto target = driveGain.load() - 1.0f;

    for (auto& s : driveSmoothers)
    {
        s.reset (sampleRate, 0.05);
        s.setCurrentAndTargetValue (target);
    }

    for (auto& o : oversamplers)
    {
        o->initProcessing ((size_t) juce::jmax (samplesPerBlock, maxStepSize));
        o->reset();
    }

    for (auto* f : dcFilters)
        prepareDcFilter (*f, sampleRate);
}

void PolyshapeFX::startVoice (int voiceIndex, const VantorEvent& e)
{
    VoiceEffectProcessor::startVoice (voiceIndex, e);

    if (juce::isPositiveAndBelow (voiceIndex, maxVoices))
        driveSmoothers[(size_t) voiceIndex].setCurrentAndTargetValue (driveGain.load() - 1.0f);

    // A note starts from cleared filter states: the end of the voice's last
    // note does not sound into it (resetting clears buffers, no allocation).
    if (juce::isPositiveAndBelow (voiceIndex, (int) oversamplers.size()) && oversamplers[(size_t) voiceIndex] != nullptr)
        oversamplers[(size_t) voiceIndex]->reset();

    // The check is needed although getDcFilter accepts any index: without it, a voice beyond the
    // table would clear the spare.
    if (juce::isPositiveAndBelow (voiceIndex, numDcFilters))
        getDcFilter (voiceIndex).reset();
}

// Splits the block so that each piece fits the fixed stack arrays here and in process. For a mono
// buffer the right half of the pair is scratch, and its result is thrown away.
void PolyshapeFX::applyEffect (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    if (! juce::isPositiveAndBelow (voiceIndex, maxVoices) || numSamples <= 0 || buffer.getNumChannels() < 1)
        return;

    // One channel is shaped as a pair with itself in a scratch copy.
    float scratch[maxStepSize];

    for (int pos = 0; pos < numSamples; pos += maxStepSize)
    {
        const auto n = juce::jmin (maxStepSize, numSamples - pos);
        auto* l = buffer.getWritePointer (0, startSample + pos);
        auto* r = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, startSample + pos) : scratch;

        if (r == scratch)
            juce::FloatVectorOperations::copy (scratch, l, n);

        process (voiceIndex, l, r, buffer, startSample + pos, n);
    }
}

// Builds the drive curve d once and uses it for both channels, so the smoother advances one step
// per sample, not per channel. With a gain of 3 and modulation at 0.5, d is 1 + 2 x 0.5 = 2.
void PolyshapeFX::process (int voiceIndex, float* l, float* r, juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    auto& smoother = driveSmoothers[(size_t) voiceIndex];
    smoother.setTargetValue (driveGain.load (std::memory_order_relaxed) - 1.0f);

    float d[maxStepSize];
    auto& bc = modChains[DriveModulation];

    if (const auto* values = bc.getReadPointerForVoiceValues (startSample))
    {
        const auto perSample = bc.areValuesAtAudioRate();

        for (int i = 0; i < numSamples; ++i)
            d[i] = values[perSample ? i : i / 8];
    }
    else
    {
        juce::FloatVectorOperations::fill (d, bc.getConstantModulationValue(), numSamples);
    }

    if (smoother.isSmoothing())
        for (int i = 0; i < numSamples; ++i)
            d[i] *= smoother.getNextValue();
    else
        juce::FloatVectorOperations::multiply (d, smoother.getTargetValue(), numSamples);

    juce::FloatVectorOperations::add (d, 1.0f, numSamples);

    const auto m = mode.load (std::memory_order_relaxed);
    const auto b = bias.load (std::memory_order_relaxed);

    // Sin and TanCos add the bias after scaling, so the drive does not enlarge it. Other modes add
    // it first: with d = 2, x = 0.2 and b = 0.1 the shaper sees 0.9, against 0.5 for Sin.
    for (auto* x : { l, r })
    {
        if (m == sinMode || m == tanCosMode)
        {
            juce::FloatVectorOperations::multiply (x, d, numSamples);

            if (b != 0.0f)
                juce::FloatVectorOperations::add (x, b, numSamples);
        }
        else
        {
            for (int i = 0; i < numSamples; ++i)
                x[i] = (x[i] + b) * (d[i] + 1.0f);
        }
    }

    auto& s = shapers.get (m);

    // A voice without an oversampler is shaped at the normal rate. Otherwise 64 samples become 256
    // for the shaper and return to the same l and r.
    if (oversampling.load (std::memory_order_relaxed) && voiceIndex < (int) oversamplers.size())
    {
        float* channels[2] = { l, r };
        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) numSamples);
        auto& o = *oversamplers[(size_t) voiceIndex];
        auto up = o.processSamplesUp (block);
        s.processBlock (up.getChannelPointer (0), up.getChannelPointer (1), (int) up.getNumSamples());
        o.processSamplesDown (block);
    }
    else
    {
        s.processBlock (l, r, numSamples);
    }

    // Offsets part of the added level, sample by sample: d = 1 divides by about 1.03, d = 100 by
    // about 4.16.
    for (auto* x : { l, r })
        for (int i = 0; i < numSamples; ++i)
            x[i] /= d[i] * outputDriveFactor + 1.0f;

    if (b != 0.0f || m == asymmetricalMode)
    {
        float* channels[2] = { l, r };
        // The view refers to l and r without copying, so the filter works in place; for mono it
        // leaves out the scratch channel.
        juce::AudioBuffer<float> view (channels, buffer.getNumChannels() > 1 ? 2 : 1, numSamples);
        FilterBlockData fd (view);
        fd.voiceIndex = voiceIndex;
        fd.numSamples = numSamples;
        getDcFilter (voiceIndex).process (fd);
    }
}

// Fills displayValues and returns a pointer into it, so the next call overwrites the curve. The
// ramp runs from -a at index 0 through 0 at index 256 to just below a. The second channel is
// silent and serves only to complete the pair the shaper takes.
void PolyshapeFX::getWaveformTableValues (int, const float** tableValues, int& numValues, float& normalizeValue)
{
    const auto* chain = modChains.getChain (DriveModulation);
    const auto a = (driveGain.load() - 1.0f) * (chain != nullptr ? chain->getDisplayValue (1) : 1.0f) + 1.0f;

    for (int i = 0; i < displaySize; ++i)
        displayValues[0][i] = ((float) i / (float) displaySize * 2.0f - 1.0f) * a;

    juce::FloatVectorOperations::clear (displayValues[1], displaySize);

    const auto m = mode.load();

    if (shaping::ShaperList::isValidMode (m))
        shapers.get (m).processBlock (displayValues[0], displayValues[1], displaySize);

    *tableValues = displayValues[0];
    numValues = displaySize;
    // Modes 2 and 5 are scaled by the inverse of their function at a: for a = 1, atan gives 0.785
    // and the factor is about 1.27. At a = 0 the division is infinite and 1 is used.
    normalizeValue = m == 2 ? 1.0f / std::atan (a) : (m == 5 ? 1.0f / std::asinh (a) : 1.0f);

    if (! std::isfinite (normalizeValue))
        normalizeValue = 1.0f;
}

juce::ValueTree PolyshapeFX::exportAsValueTree() const
{
    auto v = VoiceEffectProcessor::exportAsValueTree();
    auto* self = const_cast<PolyshapeFX*> (this);

    if (auto* t = self->getTable (0))
        v.setProperty ("Curve", t->exportPointData(), nullptr);

    if (auto* t = self->getTable (1))
        v.setProperty ("AsymetricalCurve", t->exportPointData(), nullptr);

    for (int i = 0; i < Bias; ++i)
        v.setProperty (parameterIds[i], (double) getAttribute (i), nullptr);

    return v;
}

// A missing Drive counts as 0 dB, which is unity gain and not silence; a missing Mode selects slot
// 0.
void PolyshapeFX::restoreFromValueTree (const juce::ValueTree& v)
{
    VoiceEffectProcessor::restoreFromValueTree (v);

    if (auto* t = getTable (0))
        t->restorePointData (ValueTreeReader::toText (v.getProperty ("Curve")));

    if (auto* t = getTable (1))
        t->restorePointData (ValueTreeReader::toText (v.getProperty ("AsymetricalCurve")));

    for (int i = 0; i < Bias; ++i)
        setInternalAttribute (i, ValueTreeReader::toFloat (v.getProperty (parameterIds[i], 0.0), 0.0f));
}

} // namespace vantor
