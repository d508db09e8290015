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
    setMode (StateVariableLP);
    setSampleRate (44100.0);
}

FilterBank::~FilterBank() = default;

std::unique_ptr<FilterBank::InternalBankBase> FilterBank::createBank (int kind) const
{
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

    if (mode.exchange (newMode, std::memory_order_relaxed) == newMode)
        return;

    int kind = -1, subMode = -1;

    if (! getKindForMode (newMode, kind, subMode))
        return;

    if (kind == currentKind.load (std::memory_order_relaxed) && subMode == currentSubMode.load (std::memory_order_relaxed))
        return;

    auto newBank = createBank (kind);

    if (newBank == nullptr)
        return;

    const auto f = getFrequency(), g = getGain(), qv = getQ(), sr = getSampleRate();

    applyParameters (*newBank, subMode);
    ++numBanksBuilt;

    {
        const SpinLock::ScopedLockType bl (bankLock);

        // A parameter or rate set on another thread while the bank was built
        // went to the old bank only.
        if (getFrequency() != f)
            newBank->setFrequency (getFrequency());

        if (getGain() != g)
            newBank->setGain (getGain());

        if (getQ() != qv)
            newBank->setQ (getQ());

        if (getSampleRate() != sr)
            newBank->setSampleRate (getSampleRate());

        currentKind.store (kind, std::memory_order_relaxed);
        currentSubMode.store (subMode, std::memory_order_relaxed);
        std::swap (bank, newBank);
    }

    // newBank (the old one) goes here, outside the lock.
}

void FilterBank::applyParameters (InternalBankBase& b, int subMode) const noexcept
{
    b.setMode (subMode);
    b.setFrequency (getFrequency());
    b.setGain (getGain());
    b.setQ (getQ());
    b.setSampleRate (getSampleRate());
}

bool FilterBank::prepareGrowth (int n)
{
    const juce::ScopedLock sl (modeLock);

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
            pendingVoices = n;
            pendingBank = createBank (kind);
        }
        catch (const std::bad_alloc&)
        {
            pendingBank.reset();
            pendingVoices = 0;
            return false;
        }

        if (pendingBank != nullptr)
        {
            applyParameters (*pendingBank, subMode);
            pendingKind = kind;
            pendingSubMode = subMode;
            ++numBanksBuilt;
        }
    }

    pendingVoices = n;
    return true;
}

void FilterBank::commitGrowth() noexcept
{
    std::unique_ptr<InternalBankBase> old, unused;

    {
        const juce::ScopedLock sl (modeLock);

        if (pendingVoices <= getNumVoices())
        {
            unused = std::move (pendingBank);
            pendingVoices = 0;
            return;
        }

        const SpinLock::ScopedLockType bl (bankLock);

        // A mode set since prepareGrowth built its bank for the new count
        // already.
        if (pendingBank != nullptr && pendingKind == currentKind.load (std::memory_order_relaxed)
            && pendingSubMode == currentSubMode.load (std::memory_order_relaxed))
        {
            // The values set since the prepare went to the bank in use only.
            applyParameters (*pendingBank, pendingSubMode);
            old = std::move (bank);
            bank = std::move (pendingBank);
        }
        else if (bank != nullptr)
        {
            InternalBankBase::Parameters p;
            p.subMode = currentSubMode.load (std::memory_order_relaxed);
            p.frequency = getFrequency();
            p.gain = getGain();
            p.q = getQ();
            p.sampleRate = getSampleRate();
            bank->growVoices (pendingVoices, p);
        }

        numVoices.store (pendingVoices, std::memory_order_relaxed);
        pendingVoices = 0;
        unused = std::move (pendingBank);
    }

    // The replaced bank (or an unused prepared one) goes here, outside the
    // locks.
}

void FilterBank::storeAndForward (std::atomic<double>* stored, double value, void (InternalBankBase::*operation) (double) noexcept)
{
    if (stored != nullptr)
        stored->store (value, std::memory_order_relaxed);

    const SpinLock::ScopedLockType bl (bankLock);

    if (bank != nullptr)
        (bank.get()->*operation) (value);
}

void FilterBank::setFrequency (double hz) { storeAndForward (&frequency, hz, &InternalBankBase::setFrequency); }
void FilterBank::setGain (double gainFactor) { storeAndForward (&gain, gainFactor, &InternalBankBase::setGain); }
void FilterBank::setQ (double newQ) { storeAndForward (&q, newQ, &InternalBankBase::setQ); }
void FilterBank::setSampleRate (double newSampleRate) { storeAndForward (&sampleRate, newSampleRate, &InternalBankBase::setSampleRate); }
void FilterBank::setSmoothingTime (double seconds) { storeAndForward (nullptr, seconds, &InternalBankBase::setSmoothingTime); }

void FilterBank::reset()
{
    resetVoice (-1);
}

void FilterBank::resetVoice (int voiceIndex)
{
    const SpinLock::ScopedLockType bl (bankLock);

    if (bank != nullptr)
        bank->reset (voiceIndex);
}

void FilterBank::renderMono (FilterRenderData& d)
{
    d.voiceIndex = -1;
    renderPoly (d);
}

void FilterBank::renderPoly (FilterRenderData& d)
{
    const SpinLock::ScopedLockType bl (bankLock);

    if (bank != nullptr)
        bank->render (d);
}

//==============================================================================
CurveCoefficients FilterBank::getApproximateCoefficients() const noexcept
{
    using C = juce::IIRCoefficients;

    const auto m = getMode();

    if (! juce::isPositiveAndBelow (m, (int) numFilterModes))
        return {};

    auto r = getSampleRate();

    if (! (r >= 1.0) || ! std::isfinite (r))
        r = 44100.0;

    auto limit = [] (double v, double lo, double hi) { return std::isnan (v) ? lo : juce::jlimit (lo, hi, v); };

    const auto f = limit ((double) getDisplayFrequency(), 20.0, r * 0.5);
    const auto qv = limit (getQ(), 0.3, 8.0);
    const auto g = (float) limit ((double) getDisplayGainFactor() * getGain(), 0.01, 32.0);
    const auto butterworth = 1.0 / std::sqrt (2.0);

    C c;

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
        case RingMod:               c = C::makeAllPass (r, f, qv); break;
        case LadderFourPoleLP:      c = C::makeLowPass (r, f, 2.0 * qv); break;
        case LadderFourPoleHP:      c = C::makeHighPass (r, f, 2.0 * qv); break;
        default:                    return {};
    }

    return toCurveCoefficients (c, 1);
}

} // namespace vantor
