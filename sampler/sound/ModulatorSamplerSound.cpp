#include "sampler/sound/ModulatorSamplerSound.h"

#include "core/compression/ValueTreeReader.h"
#include "core/pools/PoolReference.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/BalanceCalculator.h"
#include "frontend/controller/MainController.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"
#include "sampler/sound/SampleMap.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>

namespace vantor
{

namespace
{

// A stored number as an int: clamped to the range of int, 0 for what is no
// number.
int asInt (const juce::var& v)
{
    return ValueTreeReader::toInt (v, INT_MIN, INT_MAX, 0);
}

// The balance law of the engine's generators (equal power, unity at the
// centre).
void getBalanceGains (double balance, float& left, float& right)
{
    left = BalanceCalculator::getChannelGain ((float) balance, true);
    right = BalanceCalculator::getChannelGain ((float) balance, false);
}

// The mic sample's file length: a monolith's map tells it from the start; a
// file is read when the length is not known yet (the readers opened for it
// are closed again); 0 or less while the file is missing.
juce::int64 readFileLength (StreamingSamplerSound& s)
{
    auto& access = s.getFileAccess();
    auto length = access.getSampleLength();

    if (length <= 0)
    {
        s.checkFileReference();

        if (! s.isMissing() && ! access.areReadersOpen())
        {
            access.openReaders();
            length = access.getSampleLength();
            access.closeReaders (true);
        }
    }

    return length;
}

// The properties a sound reads, by code (0: one it only stores, such as the
// file name or the monolith's offsets). The eight range settings come first,
// in the order of rangeValues, then the sample state: the nine forwarded to
// the mic samples; then the eight MIDI ones.
enum PropertyCode : int
{
    storedOnly = 0,
    sampleStartCode,
    sampleEndCode,
    sampleStartModCode,
    loopEnabledCode,
    loopStartCode,
    loopEndCode,
    loopXFadeCode,
    releaseStartCode,
    sampleStateCode,
    rootCode,
    hiKeyCode,
    loKeyCode,
    hiVelCode,
    loVelCode,
    rrGroupCode,
    lowerVelocityXFadeCode,
    upperVelocityXFadeCode,
    numQuartersCode,
    normalizedCode,
    volumeCode,
    panCode,
    pitchCode,
    gainTableCode,
    pitchTableCode,
    lowPassTableCode,
    numPropertyCodes
};

constexpr bool isRangeCode (int c) noexcept { return c >= sampleStartCode && c <= releaseStartCode; }
constexpr bool isForwardedCode (int c) noexcept { return c >= sampleStartCode && c <= sampleStateCode; }
constexpr bool isMidiCode (int c) noexcept { return c >= rootCode && c <= upperVelocityXFadeCode; }

// The identifier of each code (none for storedOnly).
const juce::Identifier& identifierOf (int code)
{
    using namespace SampleIds;
    static const juce::Identifier none;
    static const juce::Identifier* const ids[numPropertyCodes] = {
        &none,   &SampleStart,        &SampleEnd,          &SampleStartMod, &LoopEnabled, &LoopStart, &LoopEnd,
        &LoopXFade, &ReleaseStart,    &SampleState,        &Root,           &HiKey,       &LoKey,     &HiVel,
        &LoVel,  &RRGroup,            &LowerVelocityXFade, &UpperVelocityXFade, &NumQuarters, &Normalized, &Volume,
        &Pan,    &Pitch,              &GainTable,          &PitchTable,     &LowPassTable
    };
    return *ids[code];
}

// An identifier's code: its pooled text's address looked up in a table made
// once for the process (identifiers of equal text share that address), read
// only afterwards.
struct PropertyCodeTable
{
    static constexpr size_t size = 64; // a power of two, over twice the codes

    static size_t slotOf (const void* key) noexcept
    {
        const auto v = (std::uintptr_t) key;
        return (size_t) ((v >> 3) ^ (v >> 9)) & (size - 1);
    }

    PropertyCodeTable()
    {
        for (int code = 1; code < numPropertyCodes; ++code)
        {
            const void* key = identifierOf (code).getCharPointer().getAddress();
            auto slot = slotOf (key);

            while (keys[slot] != nullptr)
                slot = (slot + 1) & (size - 1);

            keys[slot] = key;
            codes[slot] = (unsigned char) code;
        }
    }

    const void* keys[size] = {};
    unsigned char codes[size] = {};
};

int propertyCodeOf (const juce::Identifier& id) noexcept
{
    using Table = PropertyCodeTable;
    static const Table table;
    const void* key = id.getCharPointer().getAddress();

    if (key == nullptr)
        return storedOnly;

    for (auto slot = Table::slotOf (key);; slot = (slot + 1) & (Table::size - 1))
    {
        if (table.keys[slot] == key)
            return table.codes[slot];

        if (table.keys[slot] == nullptr)
            return storedOnly;
    }
}

// The read properties' codes and values in the tree's order, held without
// the heap; a value is made only for a property that is read.
struct ReadProperties
{
    ReadProperties() = default;
    ReadProperties (const ReadProperties&) = delete;
    ReadProperties& operator= (const ReadProperties&) = delete;

    ~ReadProperties()
    {
        for (int i = 0; i < size; ++i)
            valueAt (i).~var();
    }

    const juce::var& add (int code, const juce::var& value)
    {
        jassert (size < numPropertyCodes);
        auto* v = new (raw + (size_t) size * sizeof (juce::var)) juce::var (value);
        codes[size++] = code;
        return *v;
    }

    juce::var& valueAt (int i) noexcept { return *std::launder (reinterpret_cast<juce::var*> (raw + (size_t) i * sizeof (juce::var))); }

    int codes[numPropertyCodes];
    alignas (juce::var) unsigned char raw[numPropertyCodes * sizeof (juce::var)];
    int size = 0;
};

} // namespace

//==============================================================================
ModulatorSamplerSound::ModulatorSamplerSound (SampleMap& map, const juce::ValueTree& d, VlacMonolithInfo::Ptr monolith, int indexInMap)
    : ControlledObject (map.getSampler().getSamplerModule().getMainController()),
      owner (&map),
      data (d)
{
    // Made now, so that no later weak reference builds it on another thread.
    masterReference.getSharedPointer (this);
    undoManager = getMainController()->getControlUndoManager();
    maxRRGroup = map.getSampler().getRRGroupAmount();
    isMultiMic = data.getNumChildren() > 0;

    // The stored properties the sound reads, each looked up once and kept
    // with its code in the tree's order for the pass below (the mic samples
    // attached between them add only "Duplicate", which the sound does not
    // read); the range settings now, as the mic samples carry their text.
    // Names are unique in a tree, so no more than one per code are read.
    ReadProperties read;

    for (int i = 0, numStored = data.getNumProperties(); i < numStored; ++i)
    {
        const auto id = data.getPropertyName (i);
        const auto code = propertyCodeOf (id);

        if (code == storedOnly || read.size == numPropertyCodes)
            continue;

        const auto* stored = data.getPropertyPointer (id);
        const auto& value = read.add (code, stored != nullptr ? *stored : juce::var());

        if (isRangeCode (code))
            rangeValues[(size_t) (code - sampleStartCode)] = asInt (value);
    }

    if (isMultiMic)
    {
        for (auto child : data)
            attachMicSample (child, monolith, indexInMap);
    }
    else
    {
        attachMicSample (data, monolith, indexInMap);
    }

    firstSound = soundArray.getFirst().get();

    const auto gamma = ValueTreeReader::toFloat (map.getValueTree()[SampleIds::CrossfadeGamma], 1.0f);
    const auto options = map.getReleaseStartOptions();

    for (auto* s : soundArray)
    {
        if (s->getReleaseStartOptions() != options.get())
        {
            s->setReleaseStartOptions (options);
            s->rebuildReleaseStartBuffer();
        }

        s->setDelayPreloadInitialisation (true);
        s->setCrossfadeGamma (gamma);
    }

    const auto wasAsync = asyncPropertyChanges;
    asyncPropertyChanges = false;

    for (int i = 0; i < read.size; ++i)
        applyProperty (read.codes[i], identifierOf (read.codes[i]), read.valueAt (i));

    asyncPropertyChanges = wasAsync;
    constructed = true;

    // The preload the owner plays this sound with is read once, as the delay
    // ends (the size known now that the key range and root are applied),
    // instead of an empty one now and the real one when the map adds it.
    // Whether the key range reaches so far above the root that the whole
    // sample is read: told by the properties just applied, asked once.
    const auto whole = needsWholeSamplePreload();

    if (auto& owningSampler = map.getSampler(); ! owningSampler.isPurged())
    {
        const auto size = whole ? -1 : owningSampler.getPreloadSize();

        for (auto* s : soundArray)
            s->setPreloadSize (size, true);
    }

    // A read that fails (no memory for the preload) leaves that mic sample
    // without one and the constructor whole: the map reads it again once it
    // holds the sound, and reports the failure there.
    for (auto* s : soundArray)
    {
        try
        {
            s->setDelayPreloadInitialisation (false);
        }
        catch (const StreamingSamplerSound::LoadingError&)
        {
            s->setPreloadSize (0, true);
        }
    }

    // Once, now that the sound is whole: a job queued for the loading thread
    // while the constructor still wrote its fields would race with them.
    if (whole)
        preloadWholeSampleForHighPitch();
}

ModulatorSamplerSound::~ModulatorSamplerSound()
{
    // Queued jobs of the sound do nothing from now on.
    alive->store (false);

    if (owner != nullptr)
        getPool()->markForCleaning();

    // The tables first: a rebuild that runs meanwhile on the message thread
    // still meets the whole sound.
    for (auto& e : envelopes)
        delete e.exchange (nullptr);

    {
        const std::lock_guard<std::mutex> sl (retired->lock);
        retired->tables.clear();
    }

    masterReference.clear();
    firstSound = nullptr;
    soundArray.clear();

    data = {};
}

std::shared_ptr<ModulatorSamplerSound::SharedState> ModulatorSamplerSound::makeSharedState()
{
    return std::make_shared<SharedState>();
}

SamplerSoundOwner* ModulatorSamplerSound::getOwnerSampler() const
{
    return owner != nullptr ? &owner->getSampler() : nullptr;
}

ModulatorSamplerSoundPool* ModulatorSamplerSound::getPool() const
{
    return owner != nullptr ? &owner->getCurrentSamplePool() : nullptr;
}

void ModulatorSamplerSound::attachMicSample (juce::ValueTree sampleData, const VlacMonolithInfo::Ptr& monolith, int indexInMap)
{
    auto reference = sampleData[SampleIds::FileName].toString();

    if (monolith != nullptr && FileHandlerBase::isAbsolutePathCrossPlatform (reference))
        reference = "{PROJECT_FOLDER}" + FileHandlerBase::getPortableFilePath (reference);

    auto& pool = *getPool();
    const auto ref = owner->getSampleReference (reference);
    const auto rangeKey = getRangeKey();

    // The pool hands out only live samples that play this zone's range, and
    // none while sharing is off.
    if (auto existing = pool.findSampleForReference (ref, rangeKey))
    {
        if (existing->isMonolithic() == (monolith != nullptr))
        {
            soundArray.add (existing);
            data.setProperty (SampleIds::Duplicate, true, nullptr);
            return;
        }

        pool.removeEntry (ref, existing.get());
    }

    data.setProperty (SampleIds::Duplicate, false, nullptr);

    StreamingSamplerSound::Ptr sample;

    if (monolith != nullptr)
    {
        const auto micIndex = isMultiMic ? data.indexOf (sampleData) : 0;
        sample = new StreamingSamplerSound (monolith, micIndex, indexInMap >= 0 ? indexInMap : getIndexInSampleMap());
    }
    else
    {
        sample = new StreamingSamplerSound (ref.getFile().getFullPathName(), &pool);
    }

    sample->setRangeKey (rangeKey);
    soundArray.add (sample);
    pool.addEntry ({ ref, sample.get() });
}

int ModulatorSamplerSound::getRangeIndex (const juce::Identifier& id)
{
    // The codes' order: a stored range read by the constructor and one
    // edited later land in the same slot.
    static_assert (releaseStartCode - sampleStartCode + 1 == (int) std::tuple_size<decltype (rangeValues)>::value,
                   "one value per range setting");

    const auto code = propertyCodeOf (id);
    return isRangeCode (code) ? code - sampleStartCode : -1;
}

juce::String ModulatorSamplerSound::getRangeKey() const
{
    // Written into one buffer and made a text once: every sound of a map
    // asks for it while the map is built.
    char text[std::tuple_size<decltype (rangeValues)>::value * 13 + 1];
    char* end = text;

    for (const auto& v : rangeValues)
    {
        if (v.has_value())
            end = std::to_chars (end, end + 12, *v).ptr;
        else
            *end++ = '-';

        *end++ = ';';
    }

    return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (end));
}

//==============================================================================
bool ModulatorSamplerSound::appliesToNote (int note)
{
    return ! purged.load() && allFilesExist.load() && keyRange.contains (note);
}

bool ModulatorSamplerSound::appliesToVelocity (int velocity)
{
    return velocityRange.contains (velocity);
}

bool ModulatorSamplerSound::isForwardedProperty (const juce::Identifier& id)
{
    return isForwardedCode (propertyCodeOf (id));
}

void ModulatorSamplerSound::applyPropertyChange (const juce::Identifier& id, const juce::var& value)
{
    applyProperty (propertyCodeOf (id), id, value);
}

void ModulatorSamplerSound::applyProperty (int code, const juce::Identifier& id, const juce::var& value)
{
    // What the sound does not read (the file name, the monolith's offsets,
    // flags the map writes) is stored only: its value is not converted.
    if (code == storedOnly)
    {
        if (asyncPropertyChanges)
            preloadWholeSampleForHighPitch();

        return;
    }

    // Note, velocity and group numbers are those of MIDI (as reads give
    // them); volume and pitch stay within the ranges that edits keep, so a
    // stored value cannot make a gain or pitch factor infinite.
    auto n = isMidiCode (code) ? ValueTreeReader::toInt (value, 0, 127, 0) : asInt (value);

    if (code == volumeCode)
        n = juce::jmin (n, 18);
    else if (code == pitchCode)
        n = juce::jlimit (-100, 100, n);

    // Volume, pan and pitch keep their decimals (an imported -6.5 dB).
    const auto decimal = [&value] (double lowest, double highest)
    {
        return juce::jlimit (lowest, highest, ValueTreeReader::toDouble (value, 0.0));
    };

    if (isForwardedCode (code))
    {
        if (! asyncPropertyChanges)
        {
            applySampleRangeChange (id, n);
            return;
        }

        auto* mc = getMainController();
        auto* sampler = getOwnerSampler();

        // The queued change holds the sound (a weak reference cannot be
        // read on the loading thread while another thread destroys the
        // sound); a sound that nobody holds yet plays in no voice and takes
        // the change at once. It is queued for the sampler, not the whole
        // tree: a sampler removed meanwhile (its deletion still to come on
        // the message thread) drops it instead of running it.
        if (sampler != nullptr && mc->getRootChain() != nullptr && getReferenceCount() > 0)
        {
            mc->getKillStateHandler().killVoicesAndCall (
                &sampler->getSamplerModule(), [self = Ptr (this), id, n] (Processor*) mutable
                {
                    if (! self->isDeletePending())
                        self->applySampleRangeChange (id, n);

                    // Let go within the call, which began with the sampler
                    // live, not later with the queued function.
                    self = nullptr;
                    return SafeFunctionCall::Status::Done;
                },
                MainController::KillStateHandler::ThreadKind::SampleLoading);
        }
        else
        {
            applySampleRangeChange (id, n);
        }

        return;
    }

    // The tree's HiKey and Root as getMidiProperty reads them (127 and 0
    // while absent), for the highest pitch ratio: the constructor applies
    // the stored values themselves, a later change reads the tree.
    if (code == hiKeyCode)
        treeHiKey.store (constructed ? getMidiProperty (SampleIds::HiKey, 127) : n);
    else if (code == rootCode)
        treeRoot.store (constructed ? getMidiProperty (SampleIds::Root, 0) : n);

    switch (code)
    {
        case rootCode:
            rootNote.store (n);
            break;

        case hiVelCode:
        case hiKeyCode:
        {
            auto& span = code == hiVelCode ? velocityRange : keyRange;
            int lo, hi;
            span.getEnds (lo, hi);
            const auto from = lo < 0 ? 0 : juce::jmin (n, lo);
            span.set (from > 127 ? 127 : from, n);
            break;
        }

        case loVelCode:
        case loKeyCode:
        {
            auto& span = code == loVelCode ? velocityRange : keyRange;
            int lo, hi;
            span.getEnds (lo, hi);
            span.set (n, juce::jmax (n, hi));
            break;
        }

        case numQuartersCode:
            numQuarters.store (juce::jlimit (0, 128, n));
            break;

        case normalizedCode:
            normalised = n != 0;

            if (! normalised)
                normalizationGain = 1.0f;
            else if (data.hasProperty (SampleIds::NormalizedPeak))
            {
                // A computed gain lies in 1 ... 1024 (0 for silence); a stored
                // one is kept within that.
                const auto g = ValueTreeReader::toFloat (data[SampleIds::NormalizedPeak], 0.0f);
                normalizationGain = std::isnormal (g) ? juce::jlimit (0.0f, 1024.0f, g) : 0.0f;
            }
            else
                calculateNormalizationGain();

            break;

        case rrGroupCode:
            rrGroup = juce::jmin (n, maxRRGroup);
            break;

        case volumeCode:
        {
            const auto db = decimal (-100.0, 18.0);
            gain.exchange (db > -100.0 ? (float) std::pow (10.0, db * 0.05) : 0.0f);
            break;
        }

        case panCode:
        {
            float left, right;
            getBalanceGains (decimal (-100.0, 100.0), left, right);
            leftBalanceGain.store (left);
            rightBalanceGain.store (right);
            break;
        }

        case pitchCode:
            pitchFactor.exchange ((double) std::pow (2.0f, (float) decimal (-100.0, 100.0) / 1200.0f));
            break;

        case lowerVelocityXFadeCode:
            lowerVelocityXFade = n;
            break;

        case upperVelocityXFadeCode:
            upperVelocityXFade = n;
            break;

        case gainTableCode:
        case pitchTableCode:
        case lowPassTableCode:
        {
            const auto type = code == gainTableCode ? GainEnvelope : (code == pitchTableCode ? PitchEnvelope : LowPassEnvelope);
            const auto text = value.toString();
            auto& slot = envelopes[(size_t) type];

            if (text.isEmpty())
            {
                if (auto* old = slot.exchange (nullptr, std::memory_order_acq_rel))
                    retireEnvelope (std::unique_ptr<EnvelopeTable> (old));
            }
            else if (slot.load (std::memory_order_acquire) == nullptr)
            {
                slot.store (new EnvelopeTable (*this, type, text), std::memory_order_release);

                if (type == LowPassEnvelope)
                    if (auto* s = getOwnerSampler())
                        s->createEnvelopeFilter();
            }

            break;
        }

        default:
            break;
    }

    // During construction the constructor asks once at its end.
    if (asyncPropertyChanges)
        preloadWholeSampleForHighPitch();
}

namespace
{
// Runs f on the sample-loading thread once the owner's voices were killed,
// unless the sound died before (alive false). The job holds no pointer to
// the sound: f captures what it works on, shared with the sound, so that the
// sound may die on another thread at any time and never waits for the job.
template <typename F>
void callAfterVoicesKilled (ModulatorSamplerSound& sound, SamplerSoundOwner& owner,
                            std::shared_ptr<const std::atomic<bool>> alive, F f)
{
    sound.getMainController()->getKillStateHandler().killVoicesAndCall (
        &owner.getSamplerModule(), [alive = std::move (alive), f] (Processor*)
        {
            if (alive->load())
                f();

            return SafeFunctionCall::Status::Done;
        },
        MainController::KillStateHandler::ThreadKind::SampleLoading);
}
} // namespace

void ModulatorSamplerSound::retireEnvelope (std::unique_ptr<EnvelopeTable> table)
{
    {
        const std::lock_guard<std::mutex> sl (retired->lock);
        retired->tables.push_back (std::move (table));
    }

    if (auto* s = getOwnerSampler())
        callAfterVoicesKilled (*this, *s, alive, [list = retired]
        {
            auto dead = std::make_shared<std::vector<std::unique_ptr<EnvelopeTable>>>();

            // Their rebuilds read the sound: they end under the list's lock,
            // before the sound (dying meanwhile on another thread) could be
            // gone while a table it no longer sees in the list still has a
            // rebuild to come. From here on they may outlive the sound.
            {
                const std::lock_guard<std::mutex> sl (list->lock);
                dead->swap (list->tables);

                for (auto& t : *dead)
                    t->cancelRebuild();
            }

            // A table is switched off from inside its own edit callback (an
            // edit back to the default curve); with no voice running this
            // call can come at once, still inside that callback. The tables
            // die on a later turn of the message loop instead.
            if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
                if (mm->callAsync ([dead] { dead->clear(); }))
                    return;

            dead->clear();
        });
}

void ModulatorSamplerSound::preloadWholeSampleForHighPitch()
{
    if (! needsWholeSamplePreload())
        return;

    // The mic samples are held by the job: they may outlive the sound.
    if (auto* s = getOwnerSampler())
        callAfterVoicesKilled (*this, *s, alive, [mics = soundArray]
        {
            for (auto* m : mics)
                m->loadEntireSample();
        });
}

void ModulatorSamplerSound::applySampleRangeChange (const juce::Identifier& id, int rawValue)
{
    using namespace SampleIds;

    if (id == SampleState)
    {
        setPurged (rawValue == 1);
        return;
    }

    if (id == Reversed)
    {
        setPlayReversed (rawValue == 1);
        return;
    }

    for (auto* s : soundArray)
    {
        // Every forwarded number is a position or length within the file: a
        // stored one beyond it would make the mic sample read (and preload)
        // that far. The length is read from the file when not yet known (the
        // readers opened for it are closed again); for a missing file the
        // value goes on as stored.
        const auto length = readFileLength (*s);
        auto value = rawValue;

        if (length > 0)
            value = (int) juce::jlimit ((juce::int64) 0, length, (juce::int64) rawValue);

        if (id == SampleStart)
            s->setSampleStart (value);
        else if (id == SampleEnd)
            s->setSampleEnd (value);
        else if (id == SampleStartMod)
            s->setSampleStartModulation (value); // the mic sample takes its own lock
        else if (id == LoopEnabled)
            s->setLoopEnabled (value == 1);
        else if (id == LoopStart)
            s->setLoopStart (value);
        else if (id == LoopEnd)
            s->setLoopEnd (value);
        else if (id == LoopXFade)
            s->setLoopCrossfade (value);
        else if (id == ReleaseStart)
            s->setReleaseStart (value);
    }

    if (id == ReleaseStart)
        if (auto* s = getOwnerSampler())
            s->refreshReleaseStartFlag();

    if (const auto index = getRangeIndex (id); index >= 0)
        rangeValues[(size_t) index] = rawValue;

    // An edit after construction: the mic samples now play the range the
    // tree holds (a later zone of that range may share them, others not).
    if (constructed)
    {
        const auto key = getRangeKey();

        for (auto* s : soundArray)
        {
            if (auto* pool = getPool())
                pool->setRangeKey (*s, key);
            else
                s->setRangeKey (key);
        }
    }
}

int ModulatorSamplerSound::readFirstFileLength() const
{
    if (auto* s = firstSound.get())
        return (int) juce::jlimit ((juce::int64) 0, (juce::int64) INT_MAX, readFileLength (*s));

    return 0;
}

//==============================================================================
int ModulatorSamplerSound::getIndexInSampleMap() const
{
    const auto parent = data.getParent();
    return parent.isValid() ? parent.indexOf (data) : -1;
}

float ModulatorSamplerSound::getNormalizationGain() const noexcept
{
    const auto g = normalizationGain.load();
    return normalised.load() && g != -1.0f ? g : 1.0f;
}

juce::Range<int> ModulatorSamplerSound::getVelocitySpan() const
{
    const auto lo = (int) getSampleProperty (SampleIds::LoVel);
    return { lo, juce::jmax (lo, (int) getSampleProperty (SampleIds::HiVel) + 1) };
}

juce::Range<int> ModulatorSamplerSound::getKeySpan() const
{
    const auto lo = (int) getSampleProperty (SampleIds::LoKey);
    return { lo, juce::jmax (lo, (int) getSampleProperty (SampleIds::HiKey) + 1) };
}

float ModulatorSamplerSound::getVelocityFadeGain (int v) const noexcept
{
    const auto up = upperVelocityXFade.load();
    const auto down = lowerVelocityXFade.load();

    if (up == 0 && down == 0)
        return 1.0f;

    int lo, hi;
    velocityRange.getEnds (lo, hi);

    if (up > 0 && v >= hi - up && v < hi)
        return 1.0f - (float) (v - (hi - up)) / (float) up;

    if (down > 0 && v >= lo && v < lo + down)
        return (float) (v - lo) / (float) down;

    return 1.0f;
}

double ModulatorSamplerSound::getHighestPitchRatio() const
{
    if (soundArray.isEmpty())
        return 1.0;

    const auto semitones = treeHiKey.load() - treeRoot.load();
    return std::pow (2.0, (double) semitones / 12.0);
}

void ModulatorSamplerSound::setRoundRobinGroupCount (int maxGroup)
{
    // The stored group read as an applied one is (a MIDI number, 0 ... 127).
    maxRRGroup = maxGroup;
    rrGroup = juce::jmin (maxGroup, ValueTreeReader::toInt (data[SampleIds::RRGroup], 0, 127, 0));
}

void ModulatorSamplerSound::setPurged (bool shouldBePurged)
{
    if (purged == shouldBePurged)
        return;

    purged = shouldBePurged;

    for (auto* s : soundArray)
        s->setPurged (shouldBePurged);
}

void ModulatorSamplerSound::setMicPositionPurged (int micIndex, bool shouldBePurged)
{
    if (purged || ! juce::isPositiveAndBelow (micIndex, 128))
        return;

    purgedChannels.setBit (micIndex, shouldBePurged);

    if (auto* s = soundArray[micIndex].get())
        s->setPurged (shouldBePurged);
}

void ModulatorSamplerSound::setPlayReversed (bool shouldBeReversed)
{
    if (reversed == shouldBeReversed)
        return;

    reversed = shouldBeReversed;

    for (auto* s : soundArray)
        if (s->isReversed() != shouldBeReversed)
            s->setReversed (shouldBeReversed);
}

void ModulatorSamplerSound::recheckSampleFiles()
{
    auto allThere = true;

    for (auto* s : soundArray)
    {
        s->checkFileReference();

        if (s->isMissing())
            allThere = false;
    }

    allFilesExist.store (allThere);
}

void ModulatorSamplerSound::calculateNormalizationGain()
{
    auto peak = 0.0f;

    for (auto* s : soundArray)
        peak = juce::jmax (peak, s->calculatePeakValue());

    auto g = 0.0f;

    if (peak != 0.0f)
        g = juce::jlimit (1.0f, 1024.0f, 1.0f / peak);

    normalizationGain = g;
    data.setProperty (SampleIds::NormalizedPeak, (double) g, nullptr);
}

std::unique_ptr<juce::AudioFormatReader> ModulatorSamplerSound::openMicReader (int micIndex) const
{
    if (soundArray.isEmpty())
        return {};

    micIndex = juce::jlimit (0, soundArray.size() - 1, micIndex);
    return soundArray[micIndex]->getFileAccess().createUserInterfaceReader();
}

bool ModulatorSamplerSound::hasEnabledMicWithoutPreload() const
{
    // The sizes first, then the running loads: a size that a load has set
    // already was set after that load was counted, so a sound seen complete
    // with no load running is complete.
    for (auto* s : soundArray)
        if (! s->isPurged() && s->getInternalPreloadSize() == 0)
            return true;

    return lazyLoadsRunning.load() > 0;
}

bool ModulatorSamplerSound::hasEnabledMicWithPreload() const
{
    for (auto* s : soundArray)
        if (! s->isPurged() && s->getPreloadBuffer().getNumSamples() != 0)
            return true;

    return false;
}

//==============================================================================
bool ModulatorSamplerSound::MidiSpan::contains (int v) const noexcept
{
    const auto p = packed.load();
    return p >= 0 && v >= (p >> 8) && v <= (p & 0xff);
}

void ModulatorSamplerSound::MidiSpan::getEnds (int& lowest, int& highest) const noexcept
{
    const auto p = packed.load();
    lowest = p < 0 ? -1 : p >> 8;
    highest = p < 0 ? -1 : p & 0xff;
}

void ModulatorSamplerSound::MidiSpan::set (int from, int to) noexcept
{
    from = juce::jlimit (0, 127, from);
    to = juce::jmin (127, to);
    packed.store (to < from ? -1 : (from << 8) | to);
}

//==============================================================================
int ModulatorSamplerSound::RoundRobinMap::getHighestGroup (int note, int velocity) const noexcept
{
    if (! juce::isPositiveAndBelow (note, 128) || ! juce::isPositiveAndBelow (velocity, 128))
        return -1;

    return cells[(size_t) (note * 128 + velocity)];
}

void ModulatorSamplerSound::RoundRobinMap::raise (int note, int velocity, int group) noexcept
{
    if (juce::isPositiveAndBelow (note, 128) && juce::isPositiveAndBelow (velocity, 128))
    {
        auto& c = cells[(size_t) (note * 128 + velocity)];
        c = (uint8_t) juce::jlimit ((int) c, 255, group);
    }
}

void ModulatorSamplerSound::addToRoundRobinMap (RoundRobinMap& map) const
{
    if (purged || soundArray.isEmpty())
        return;

    for (auto* s : soundArray)
        if (s == nullptr || s->isMissing())
            return;

    const auto loKey = getMidiProperty (SampleIds::LoKey, 0);
    const auto hiKey = getMidiProperty (SampleIds::HiKey, 127);
    const auto loVel = getMidiProperty (SampleIds::LoVel, 0);
    const auto hiVel = getMidiProperty (SampleIds::HiVel, 127);

    for (int note = loKey; note <= hiKey; ++note)
        for (int v = loVel; v <= hiVel; ++v)
            map.raise (note, v, rrGroup.load());
}

juce::String ModulatorSamplerSound::getBalanceText (int balance)
{
    return BalanceCalculator::getBalanceAsString (balance);
}

} // namespace vantor
