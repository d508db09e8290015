/*
 * Owners' settings travel to the filters in two ways: a parameter is stored with a change count
 * that the rendering bank compares at its next render, while a mode or a raised voice count builds
 * a bank beforehand and publishes it through one atomic pointer. Renders count themselves in and
 * out, and those two counts decide when a replaced bank may be deleted. Growing the voice count
 * takes two calls: prepareGrowth does the allocating, then commitGrowth installs the result while
 * no render runs. The display curve is worked out apart from the filters, from the stored values
 * alone.
 */
#include "modules/effects/filters/FilterBank.h"

#include <cmath>
#include <new>

namespace vantor
{

namespace
{

struct ModeRow
{
    const char* name;
    int kind;    // bank index, -1: no filter of its own
    int subMode;
};

// Indexed by the mode number, so the rows must keep the order of FilterMode. A row left out at the
// end would be zero-filled: a null name and kind 0, which is a valid bank index and not "no
// filter".
constexpr ModeRow modeRows[FilterBank::numFilterModes] = {
    { "LowPass", StaticBiquadSubType::bankIndex, 0 },
    { "HighPass", StaticBiquadSubType::bankIndex, 1 },
    { "LowShelf", StaticBiquadSubType::bankIndex, 2 },
    { "HighShelf", StaticBiquadSubType::bankIndex, 3 },
    { "Peak", StaticBiquadSubType::bankIndex, 4 },
    { "ResoLow", StaticBiquadSubType::bankIndex, 5 },
    { "StateVariableLP", StateVariableFilterSubType::bankIndex, StateVariableFilterSubType::LP },
    { "StateVariableHP", StateVariableFilterSubType::bankIndex, StateVariableFilterSubType::HP },
    { "MoogLP", MoogFilterSubType::bankIndex, 0 },
    { "OnePoleLowPass", SimpleOnePoleSubType::bankIndex, 0 },
    { "OnePoleHighPass", SimpleOnePoleSubType::bankIndex, 1 },
    { "StateVariablePeak", -1, -1 },
    { "StateVariableNotch", StateVariableFilterSubType::bankIndex, StateVariableFilterSubType::Notch },
    { "StateVariableBandPass", StateVariableFilterSubType::bankIndex, StateVariableFilterSubType::BP },
    { "Allpass", PhaseAllpassSubType::bankIndex, 0 },
    { "LadderFourPoleLP", LadderSubType::bankIndex, 0 },
    { "LadderFourPoleHP", -1, -1 },
    { "RingMod", RingmodFilterSubType::bankIndex, 0 },
};

template <class T>
std::unique_ptr<FilterBank::InternalBankBase> makeBank (int numVoices)
{
    // A count of 0 also gets a poly bank; with no voice states, each index then renders through
    // the spare.
    if (numVoices == 1)
        return std::make_unique<FilterBank::InternalMonoBank<T>>();

    return std::make_unique<FilterBank::InternalPolyBank<T>> (numVoices);
}

} // namespace

const char* FilterBank::getModeName (int mode) noexcept
{
    return juce::isPositiveAndBelow (mode, (int) numFilterModes) ? modeRows[mode].name : "";
}

bool FilterBank::getKindForMode (int mode, int& kind, int& subMode) noexcept
{
    // On false, kind and subMode are left as the caller set them.
    if (! juce::isPositiveAndBelow (mode, (int) numFilterModes) || modeRows[mode].kind < 0)
        return false;

    kind = modeRows[mode].kind;
    subMode = modeRows[mode].subMode;
    return true;
}

//==============================================================================
FilterBank::FilterBank (int numVoicesToUse)
    : numVoices (numVoicesToUse)
{
    // The mode starts as numFilterModes and the current kind as -1, so this call passes both early
    // returns of setMode and builds the first bank.
    setMode (StateVariableLP);
    setSampleRate (44100.0);
}

FilterBank::~FilterBank() = default;

std::unique_ptr<FilterBank::InternalBankBase> FilterBank::createBank (int kind) const
{
    // The larger count matters between prepareGrowth and commitGrowth. With 1 voice in use and 16
    // prepared, a mode change builds a poly bank for 16, and the later commit finds no voices left
    // to add.
    const auto count = juce::jmax (getNumVoices(), pendingVoices);

    switch (kind)
    {
        case MoogFilterSubType::bankIndex:          return makeBank<MoogFilterSubType> (count);
        case LadderSubType::bankIndex:              return makeBank<LadderSubType> (count);
        case StateVariableFilterSubType::bankIndex: return makeBank<StateVariableFilterSubType> (count);
        case StaticBiquadSubType::bankIndex:        return makeBank<StaticBiquadSubType> (count);
        case SimpleOnePoleSubType::bankIndex:       return makeBank<SimpleOnePoleSubType> (count);
        case PhaseAllpassSubType::bankIndex:        return makeBank<PhaseAllpassSubType> (count);
        case RingmodFilterSubType::bankIndex:       return makeBank<RingmodFilterSubType> (count);
        default:                                    return nullptr;
    }
}

void FilterBank::setMode (int newMode)
{
    const juce::ScopedLock sl (modeLock);
    // Done before the early returns, so even setting the same mode again gives replaced banks a
    // chance to go.
    freeRetiredBanks();

    // The new mode is kept even if no bank follows from it, because the display curve reads it.
    if (mode.exchange (newMode, std::memory_order_relaxed) == newMode)
        return;

    int kind = -1, subMode = -1;

    if (! getKindForMode (newMode, kind, subMode))
        return;

    // Compares with the running bank and not with the previous mode. Going 6, 11, 6 builds
    // nothing: mode 11 leaves the state-variable low pass running, and the return to 6 finds its
    // kind and sub-mode still current.
    if (kind == currentKind.load (std::memory_order_relaxed) && subMode == currentSubMode.load (std::memory_order_relaxed))
        return;

    auto newBank = createBank (kind);

    if (newBank == nullptr)
        return;

    // A value set on another thread from here on counts as a change the new
    // bank has not taken: it takes it at its first render.
    markAllTaken (*newBank);
    applyParameters (*newBank, subMode);
    ++numBanksBuilt;

    // Room for the old bank, should a render still use it, and, while a
    // prepared bank waits for its commit, the room its prepare made for the
    // bank it replaces (the commit cannot make room).
    retiredBanks.reserve (retiredBanks.size() + (pendingBank != nullptr ? 2 : 1));

    // What can throw, the new bank and the room for the old one, is done by now; the steps from
    // here on do not allocate.
    currentKind.store (kind, std::memory_order_relaxed);
    currentSubMode.store (subMode, std::memory_order_relaxed);
    handOver (newBank);

    // newBank (the old one, unless it was retired) goes here.
}

// growVoices sets up added voices in this same order; keep the two alike so that new and grown
// voices start equal. The bank must not be rendering yet, as the setters are called directly on
// its filters.
void FilterBank::applyParameters (InternalBankBase& b, int subMode) const noexcept
{
    b.setMode (subMode);
    b.setFrequency (getFrequency());
    b.setGain (getGain());
    b.setQ (getQ());
    b.setSampleRate (getSampleRate());
}

// This includes the smoothing time, which applyParameters does not pass on. A new bank therefore
// counts it as taken and keeps its filters' default until setSmoothingTime is called again.
void FilterBank::markAllTaken (InternalBankBase& b) const noexcept
{
    for (int v = 0; v < InternalBankBase::numValues; ++v)
        b.takenChanges[v] = changes[v].load (std::memory_order_acquire);
}

// Several sets between two renders collapse into one setter call with the latest value: with a
// count of 5 against a record of 3, the setter runs once.
void FilterBank::takeChanges (InternalBankBase& b) noexcept
{
    for (int v = 0; v < InternalBankBase::numValues; ++v)
    {
        // The count is read before the value. A set that lands in between may already be picked up
        // below, but its higher count makes the next render take it again, so no change is lost.
        const auto count = changes[v].load (std::memory_order_acquire);

        if (count == b.takenChanges[v])
            continue;

        b.takenChanges[v] = count;

        switch (v)
        {
            case InternalBankBase::frequencyValue:  b.setFrequency (getFrequency()); break;
            case InternalBankBase::gainValue:       b.setGain (getGain()); break;
            case InternalBankBase::qValue:          b.setQ (getQ()); break;
            case InternalBankBase::sampleRateValue: b.setSampleRate (getSampleRate()); break;
            case InternalBankBase::smoothingValue:  b.setSmoothingTime (smoothingTime.load (std::memory_order_relaxed)); break;
            default:                                break;
        }
    }
}

bool FilterBank::noRenderRuns() const noexcept
{
    // The ends first: a render that began before the hand-over and still
    // runs is counted among the beginnings read after.
    const auto ended = rendersEnded.load (std::memory_order_seq_cst);
    // A render that begins and ends between the two reads makes the answer false (10 ended, 11
    // begun). That error only keeps a bank longer.
    return rendersBegun.load (std::memory_order_seq_cst) == ended;
}

void FilterBank::handOver (std::unique_ptr<InternalBankBase>& newBank) noexcept
{
    // The store must come before the check of the render counts. As a render counts itself in
    // before it loads this pointer, and all of these are sequentially consistent, it either gets
    // the new bank or is seen by the check.
    liveBank.store (newBank.get(), std::memory_order_seq_cst);
    std::swap (bank, newBank);

    // A render that read the old pointer before the store may still use the
    // old bank. Room was made for it, except in a commit, where no render
    // runs.
    if (newBank != nullptr && ! noRenderRuns() && retiredBanks.size() < retiredBanks.capacity())
        retiredBanks.push_back (std::move (newBank));
}

void FilterBank::freeRetiredBanks() noexcept
{
    // One moment without a render is enough: liveBank no longer points to these banks, so later
    // renders cannot reach them.
    if (! retiredBanks.empty() && noRenderRuns())
        retiredBanks.clear();
}

bool FilterBank::prepareGrowth (int n)
{
    const juce::ScopedLock sl (modeLock);
    freeRetiredBanks();

    // Each call drops an earlier preparation that was not committed. If the count is already large
    // enough, pendingVoices stays 0 and the commit changes nothing.
    pendingBank.reset();
    pendingVoices = 0;
    n = juce::jlimit (0, maxVoices, n);

    if (n <= getNumVoices())
        return true;

    const auto kind = currentKind.load (std::memory_order_relaxed);
    const auto subMode = currentSubMode.load (std::memory_order_relaxed);

    // A bank for one voice is a mono bank: a poly bank takes its place.
    if (getNumVoices() == 1 && kind != -1)
    {
        try
        {
            // Must be set before createBank, which sizes the bank by it. Going from 1 voice to 16,
            // it would otherwise see a count of 1 and build another mono bank.
            pendingVoices = n;
            pendingBank = createBank (kind);

            // Room for the mono bank, should a render still use it when the
            // commit replaces it.
            retiredBanks.reserve (retiredBanks.size() + 1);
        }
        catch (const std::bad_alloc&)
        {
            // The reserve can throw after the bank was built, so both are undone; a commit after
            // this failure leaves the bank in use alone.
            pendingBank.reset();
            pendingVoices = 0;
            return false;
        }

        if (pendingBank != nullptr)
        {
            markAllTaken (*pendingBank);
            applyParameters (*pendingBank, subMode);
            // Remembered so that the commit can tell whether the mode has changed since.
            pendingKind = kind;
            pendingSubMode = subMode;
            // Counted here even if the commit later discards the bank.
            ++numBanksBuilt;
        }
    }

    // For a poly bank this number is the whole preparation, since its array already holds filters
    // for maxVoices.
    pendingVoices = n;
    return true;
}

void FilterBank::commitGrowth() noexcept
{
    std::unique_ptr<InternalBankBase> unused;

    {
        const juce::ScopedLock sl (modeLock);

        if (pendingVoices <= getNumVoices())
        {
            unused = std::move (pendingBank);
            pendingVoices = 0;
            return;
        }

        // A mode set since prepareGrowth built its bank for the new count
        // already.
        if (pendingBank != nullptr && pendingKind == currentKind.load (std::memory_order_relaxed)
            && pendingSubMode == currentSubMode.load (std::memory_order_relaxed))
        {
            // The values set since the prepare went to the bank in use only.
            markAllTaken (*pendingBank);
            applyParameters (*pendingBank, pendingSubMode);
            // Afterwards pendingBank holds the replaced mono bank, unless it was retired, and the
            // move below takes it out of the lock.
            handOver (pendingBank);
        }
        else if (bank != nullptr)
        {
            // No render runs here: the bank grows in place. The new voices
            // start from the stored values; changes not taken yet reach
            // every voice at the next render.
            InternalBankBase::Parameters p;
            p.subMode = currentSubMode.load (std::memory_order_relaxed);
            p.frequency = getFrequency();
            p.gain = getGain();
            p.q = getQ();
            p.sampleRate = getSampleRate();
            // Growing from 8 to 16 sets up and clears voices 8 to 15, while 0 to 7 keep their
            // states and ramps.
            bank->growVoices (pendingVoices, p);
        }

        numVoices.store (pendingVoices, std::memory_order_relaxed);
        pendingVoices = 0;
        unused = std::move (pendingBank);
    }

    // The replaced bank (or an unused prepared one) goes here, outside the
    // lock.
}

void FilterBank::store (std::atomic<double>* stored, Value which, double value) noexcept
{
    stored->store (value, std::memory_order_relaxed);
    // The release pairs with the acquire loads of the count: a thread that sees the new count also
    // sees the value stored before it.
    changes[which].fetch_add (1, std::memory_order_release);
}

void FilterBank::setFrequency (double hz) { store (&frequency, InternalBankBase::frequencyValue, hz); }
void FilterBank::setGain (double gainFactor) { store (&gain, InternalBankBase::gainValue, gainFactor); }
void FilterBank::setQ (double newQ) { store (&q, InternalBankBase::qValue, newQ); }
void FilterBank::setSampleRate (double newSampleRate) { store (&sampleRate, InternalBankBase::sampleRateValue, newSampleRate); }
void FilterBank::setSmoothingTime (double seconds) { store (&smoothingTime, InternalBankBase::smoothingValue, seconds); }

FilterBank::InternalBankBase* FilterBank::getCurrentBank() noexcept
{
    // This writes the bank's plain takenChanges on the calling thread, which would race with a
    // render doing the same.
    if (bank != nullptr)
        takeChanges (*bank);

    return bank.get();
}

// Call it with a RenderScope already open and keep that scope until the bank is no longer used;
// the count is what holds back the bank's deletion.
FilterBank::InternalBankBase* FilterBank::beginRender() noexcept
{
    auto* b = liveBank.load (std::memory_order_seq_cst);

    if (b != nullptr)
        takeChanges (*b);

    return b;
}

void FilterBank::reset()
{
    // In a poly bank, -1 reaches just the spare; the voices keep their states and need resetVoice
    // with their own index.
    resetVoice (-1);
}

void FilterBank::resetVoice (int voiceIndex)
{
    const RenderScope rs (*this);

    if (auto* b = beginRender())
        b->reset (voiceIndex);
}

void FilterBank::renderMono (FilterRenderData& d)
{
    // Written into the caller's data, so the index is still -1 after the call.
    d.voiceIndex = -1;
    renderPoly (d);
}

void FilterBank::renderPoly (FilterRenderData& d)
{
    const RenderScope rs (*this);

    if (auto* b = beginRender())
        b->render (d);
}

//==============================================================================
CurveCoefficients FilterBank::getApproximateCoefficients() const noexcept
{
    using C = juce::IIRCoefficients;

    const auto m = getMode();

    if (! juce::isPositiveAndBelow (m, (int) numFilterModes))
        return {};

    auto r = getSampleRate();

    // Written as a negated comparison so that NaN also falls back to 44100.
    if (! (r >= 1.0) || ! std::isfinite (r))
        r = 44100.0;

    // NaN fails each comparison and would pass through jlimit unchanged, so it is mapped to the
    // lower limit first.
    auto limit = [] (double v, double lo, double hi) { return std::isnan (v) ? lo : juce::jlimit (lo, hi, v); };

    const auto f = limit ((double) getDisplayFrequency(), 20.0, r * 0.5);
    const auto qv = limit (getQ(), 0.3, 8.0);
    // The limit applies to the product: a display factor of 8 with a gain of 8 gives 64 and is
    // drawn as 32.
    const auto g = (float) limit ((double) getDisplayGainFactor() * getGain(), 0.01, 32.0);
    const auto butterworth = 1.0 / std::sqrt (2.0);

    C c;

    // Chosen by the stored mode and not by the bank's kind, so the curve can differ from the
    // filter that is running, as in modes 11 and 16.
    switch (m)
    {
        case LowPass:
        case OnePoleLowPass:        c = C::makeLowPass (r, f, butterworth); break;
        case HighPass:
        case StateVariableHP:       c = C::makeHighPass (r, f, qv); break;
        case LowShelf:              c = C::makeLowShelf (r, f, qv, g); break;
        case HighShelf:             c = C::makeHighShelf (r, f, qv, g); break;
        case Peak:
        case StateVariablePeak:     c = C::makePeakFilter (r, f, qv, g); break;
        case ResoLow:
        case StateVariableLP:
        case MoogLP:                c = C::makeLowPass (r, f, qv); break;
        case OnePoleHighPass:       c = C::makeHighPass (r, f, butterworth); break;
        case StateVariableNotch:    c = C::makeNotchFilter (r, f, qv); break;
        case StateVariableBandPass: c = C::makeBandPass (r, f, qv); break;
        case Allpass:
        // An all-pass changes phase but not level, so the magnitude curve of these modes is a flat
        // line.
        case RingMod:               c = C::makeAllPass (r, f, qv); break;
        // Doubled after the limiting, so the ladder curves use a Q from 0.6 to 16.
        case LadderFourPoleLP:      c = C::makeLowPass (r, f, 2.0 * qv); break;
        case LadderFourPoleHP:      c = C::makeHighPass (r, f, 2.0 * qv); break;
        default:                    return {};
    }

    return toCurveCoefficients (c, 1);
}

} // namespace vantor
