/*
 * Implements the envelope nodes ahdsr and simple_ar and the voice-reset nodes voice_manager and
 * silent_killer. For the envelopes, knob callbacks and note events both end in
 * setParameter<Index>, which cleans the value, publishes it for the display and writes it into the
 * voice states. Each process call then takes the current voice's state, multiplies the audio by
 * its envelope and hands the activity before and after, with the last value, to postProcess. The
 * two voice-reset nodes generate no envelope: they keep the voice handler from prepare and send it
 * a reset message when their condition holds. The states and the handler are set up in prepare, so
 * it has to come before processing.
 */
#include "nodes/envelope/EnvelopeNodes.h"

#include <limits>

namespace nodalis::envelope
{

namespace
{
// A parameter value as a float: NaN, infinite and denormal values (and what
// would be one as a float) become 0, the rest is kept within the float range.
float toFloat (double value) noexcept
{
    // The order matters: NaN and infinity are gone before the clamp, and the clamp comes before
    // the cast, because converting a double outside the float range is undefined. 1e300 ends as
    // the largest float, while 1e-40, a normal double, only turns denormal in the cast and is
    // caught by the second sanitize.
    value = pimpl::sanitize (value);
    constexpr auto limit = (double) std::numeric_limits<float>::max();
    return pimpl::sanitize ((float) juce::jlimit (-limit, limit, value));
}

// Linear gain to dB with a floor of -100: 1 gives 0, 0.5 gives about -6.02, and 0 gives -100
// instead of minus infinity.
float toDecibels (float gain) noexcept
{
    return gain > 0.0f ? juce::Decibels::gainToDecibels (gain, -100.0f) : -100.0f;
}

// The declaration of a time parameter (ms): step 0.1, the skew that puts
// the mid-point at the middle of the range.
ParameterData timeParameter (const char* name, int index, double maximum, double midPoint, float defaultValue)
{
    ParameterData p (name, { 0.0, maximum, 0.1 });
    // With a maximum of 10000 and a mid-point of 300, half of the knob's travel covers 0 to 300
    // ms, where short times need the finer control.
    p.setSkewForMidpoint (midPoint);
    p.defaultValue = defaultValue;
    p.index = index;
    return p;
}

// An unskewed parameter. The callers pass step 1 over 0 to 1 for on/off switches and step 0 for
// continuous values.
ParameterData plainParameter (const char* name, int index, double minimum, double maximum, double step, float defaultValue)
{
    ParameterData p (name, { minimum, maximum, step });
    p.defaultValue = defaultValue;
    p.index = index;
    return p;
}
} // namespace

//==============================================================================
template <int NV, typename P>
ahdsr<NV, P>::ahdsr() : pimpl::envelope_base<P> (typeId())
{
    for (int i = 0; i < NV; ++i)
    {
        auto& s = states[i];
        // The state refers back to its node for the settings all voices share, such as the hold
        // time and the attack curve, so the node must stay at its address while the states are in
        // use.
        s.env = this;
        s.state = IDLE;
        s.value = 0.0f;
        s.holdCounter = 0;
        s.voiceAttackLevel = 1.0f;
        s.sustainLevelMod = 1.0f;
        // A time modifier of 0.5 doubles the time in updateAttack and updateDecayAndRelease, which
        // divide by it.
        s.attackTimeMod = 0.5f;
        s.decayTimeMod = 0.5f;
        s.releaseTimeMod = 0.5f;
    }
}

template <int NV, typename P>
ahdsr<NV, P>::~ahdsr() = default;

template <int NV, typename P>
void ahdsr<NV, P>::createParameters (ParameterDataList& list)
{
    // Binds the declaration to this object and adds it to the list. The callback holds a plain
    // pointer to the node, so it must not be called once the node is gone.
    auto add = [&] (ParameterData p, ParameterData::Callback::Function f)
    {
        p.callback = { this, f };
        list.add (p);
    };

    using A = ahdsr<NV, P>;
    // Every parameter gets its own instantiation of setParameter, so the index is fixed at compile
    // time and the callback carries only the value. The word template is required because A
    // depends on the template arguments.
    add (timeParameter ("Attack", Attack, 10000.0, 300.0, 10.0f), parameter::forwardTo<A, &A::template setParameter<Attack>>);
    add (plainParameter ("AttackLevel", AttackLevel, 0.0, 1.0, 0.0, 1.0f), parameter::forwardTo<A, &A::template setParameter<AttackLevel>>);
    add (timeParameter ("Hold", Hold, 10000.0, 300.0, 20.0f), parameter::forwardTo<A, &A::template setParameter<Hold>>);
    add (timeParameter ("Decay", Decay, 10000.0, 300.0, 300.0f), parameter::forwardTo<A, &A::template setParameter<Decay>>);
    add (plainParameter ("Sustain", Sustain, 0.0, 1.0, 0.0, 0.5f), parameter::forwardTo<A, &A::template setParameter<Sustain>>);
    add (timeParameter ("Release", Release, 10000.0, 300.0, 20.0f), parameter::forwardTo<A, &A::template setParameter<Release>>);
    add (plainParameter ("AttackCurve", AttackCurve, 0.0, 1.0, 0.0, 0.5f), parameter::forwardTo<A, &A::template setParameter<AttackCurve>>);
    add (plainParameter ("Retrigger", Retrigger, 0.0, 1.0, 1.0, 0.0f), parameter::forwardTo<A, &A::template setParameter<Retrigger>>);
    add (plainParameter ("Gate", Gate, 0.0, 1.0, 1.0, 0.0f), parameter::forwardTo<A, &A::template setParameter<Gate>>);
}

template <int NV, typename P>
void ahdsr<NV, P>::updateAttack (state_base& s) noexcept
{
    // The modifier is capped at 1, so it can lengthen the attack but not shorten it: 10 ms with
    // 0.5 passes 20 ms, with 1 or more it passes 10 ms. At 0 or below the division is skipped and
    // the previous attack stays in force.
    const auto m = juce::jmin (s.attackTimeMod, 1.0f);

    if (m > 0.0f)
        s.setAttackTime (s.attackTime / m);
}

template <int NV, typename P>
void ahdsr<NV, P>::updateDecayAndRelease (state_base& s) noexcept
{
    // The same rule as in updateAttack, applied to decay and release separately: a modifier of 0
    // for one leaves the other still updated.
    if (const auto m = juce::jmin (s.decayTimeMod, 1.0f); m > 0.0f)
        s.setDecayTime (s.decayTime / m);

    if (const auto m = juce::jmin (s.releaseTimeMod, 1.0f); m > 0.0f)
        s.setReleaseTime (s.releaseTime / m);
}

template <int NV, typename P>
void ahdsr<NV, P>::postDisplayChange (int index)
{
    // Tells the listeners of the display buffer which parameter moved. The message is
    // asynchronous, so the thread that sets the parameter does not run the listeners itself.
    pimpl::withRingBuffer (*this, [index] (vantor::SimpleRingBuffer& rb)
    {
        rb.getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, index);
    });
}

template <int NV, typename P>
template <int Index>
void ahdsr<NV, P>::setParameter (double value)
{
    // Posted for every parameter, including AttackCurve, which stores no display value in this
    // function.
    postDisplayChange (Index);
    const auto v = toFloat (value);

    // The display values are read while parameters change, hence the relaxed atomic store; each
    // value stands alone and orders no other data.
    auto store = [this] (int i, float x) { vantor::relaxed::store (displayValues[(size_t) i], x); };

    if constexpr (Index == Attack)
    {
        store (Attack, v);

        for (auto& s : states)
            s.setAttackTime (2.0f * v);
    }
    else if constexpr (Index == AttackLevel)
    {
        // The voices work with the linear level while the display gets dB: a level of 0.5 is shown
        // as about -6.02.
        const auto level = juce::jlimit (0.0f, 1.0f, v);
        store (AttackLevel, toDecibels (level));

        for (auto& s : states)
        {
            // The level is written before the attack is recomputed, so that the recomputation
            // already works on the new one.
            s.voiceAttackLevel = level;
            updateAttack (s);
        }
    }
    else if constexpr (Index == Hold)
    {
        store (Hold, v);
        // The hold time belongs to the node, not to a voice, so there is no loop over the states.
        setHoldTime (v);
    }
    else if constexpr (Index == Decay)
    {
        store (Decay, v);

        for (auto& s : states)
            s.setDecayTime (2.0f * v);
    }
    else if constexpr (Index == Sustain)
    {
        const auto level = juce::jlimit (0.0f, 1.0f, v);
        store (Sustain, toDecibels (level));

        for (auto& s : states)
        {
            // As with the attack level, the new sustain level has to be in the state before decay
            // and release are recomputed.
            s.sustainLevelMod = level;
            updateDecayAndRelease (s);
        }
    }
    else if constexpr (Index == Release)
    {
        store (Release, v);

        for (auto& s : states)
            s.setReleaseTime (2.0f * v);
    }
    else if constexpr (Index == AttackCurve)
    {
        // The curve is shared by the voices and set once on the node; afterwards each state has to
        // recompute its attack from it.
        setAttackCurve (v);

        for (auto& s : states)
            updateAttack (s);
    }
    else if constexpr (Index == Retrigger)
    {
        store (Retrigger, v);
        // Kept a second time as a flag, since handleEvent asks for a yes or no; exactly 0.5 counts
        // as off.
        retrigger.store (v > 0.5f, std::memory_order_relaxed);
    }
    else if constexpr (Index == Gate)
    {
        store (Gate, v);

        for (auto& s : states)
        {
            // An idle voice starts with ATTACK, one that is still sounding goes to RETRIGGER, even
            // if the gate was already on. Gate off sends a sounding voice to RELEASE but leaves an
            // idle one alone; otherwise a stray note-off would start a release from silence.
            if (v > 0.5f)
                s.state = s.state == IDLE ? ATTACK : RETRIGGER;
            else if (s.state != IDLE)
                s.state = RELEASE;
        }
    }
}

template <int NV, typename P>
void ahdsr<NV, P>::setGate (bool on)
{
    // Takes the parameter's path so that a gate from a note also updates the display value and
    // notifies its listeners.
    setParameter<Gate> (on ? 1.0 : 0.0);
}

template <int NV, typename P>
void ahdsr<NV, P>::prepare (const PrepareSpecs& specs)
{
    // The base goes first because the display interval below is computed from the sampleRate
    // member.
    ahdsr_base::prepare (specs);
    states.prepare (specs);

    // Guards the division; without a valid block size the previous interval stays.
    if (specs.blockSize > 0)
    {
        // At least 1, because updateDisplay takes a remainder by this number and a remainder by 0
        // is undefined. At 48000 Hz and 512 samples the quotient is 93.75 before displayDivisor is
        // applied.
        displayInterval = juce::jmax (1, juce::roundToInt (sampleRate / (double) specs.blockSize / displayDivisor));
        displayCounter = 0;
    }

    // The segment times are applied again now that the base and the states know the new specs.
    for (auto& s : states)
    {
        updateAttack (s);
        updateDecayAndRelease (s);
    }
}

template <int NV, typename P>
void ahdsr<NV, P>::reset()
{
    // Forgets the held keys, so that the key handling of the one-voice build starts from none.
    // Times and levels set by parameters are kept.
    this->numKeys = 0;

    // An idle voice is silent: its last value would otherwise scale the
    // audio until its next note.
    for (auto& s : states)
    {
        s.state = IDLE;
        s.value = 0.0f;
        s.holdCounter = 0;
        s.active = false;
    }

    // Only the one-voice build sends the zeros here, the gate (output 1) before the value (output
    // 0).
    if constexpr (NV == 1)
    {
        this->sendValue (1, 0.0);
        this->sendValue (0, 0.0);
    }
}

template <int NV, typename P>
void ahdsr<NV, P>::process (ProcessData& d)
{
    auto& s = states.get();
    // Copied before the multiplication, because the state changes during it and finishVoice
    // overwrites the flag; postProcess needs both ends of the block to see a gate change.
    const auto wasActive = s.active;

    pimpl::multiplyByEnvelope (d, s);

    finishVoice (s, wasActive);
    updateDisplay (d.numSamples);
}

template <int NV, typename P>
void ahdsr<NV, P>::processFrame (std::array<float, 1>& frame)
{
    // The same steps as process for a block of one sample, so the display counter advances by 1.
    auto& s = states.get();
    const auto wasActive = s.active;
    pimpl::multiplyByEnvelope (frame, s);
    finishVoice (s, wasActive);
    updateDisplay (1);
}

template <int NV, typename P>
void ahdsr<NV, P>::processFrame (std::array<float, 2>& frame)
{
    auto& s = states.get();
    const auto wasActive = s.active;
    pimpl::multiplyByEnvelope (frame, s);
    finishVoice (s, wasActive);
    updateDisplay (1);
}

template <int NV, typename P>
void ahdsr<NV, P>::finishVoice (state_base& s, bool wasActive)
{
    // The voice's activity as the block leaves it (the tick's own flag
    // trails by one sample), so that a release that ends in this block
    // closes the gate in this block.
    s.active = s.state != IDLE;
    // If the release ends inside the block, wasActive is true and s.active false, which is how
    // postProcess learns of the falling gate. A voice that stays idle passes false twice.
    this->postProcess (wasActive, s.active, s.value);
}

template <int NV, typename P>
void ahdsr<NV, P>::updateDisplay (int numSamples)
{
    // Counter and sample count belong to the node, so in a polyphonic build every voice that is
    // processed advances them.
    displayCounter += numSamples;

    if (displayCounter < displayInterval)
    {
        samplesInState += numSamples;
        return;
    }

    // Keeps the surplus instead of restarting at 0: with an interval of 100 and blocks of 64 the
    // counter reaches 128, a message goes out and 28 carry over.
    displayCounter %= displayInterval;

    pimpl::withRingBuffer (*this, [this] (vantor::SimpleRingBuffer& rb)
    {
        const auto& s = states.get();

        // A state change is noticed only when a message is due, so the time in the state counts
        // from that moment and not from the exact sample of the change.
        if (s.state != lastDisplayedState)
        {
            samplesInState = 0;
            lastDisplayedState = s.state;
        }

        // The position is given in milliseconds: 4800 samples at 48000 Hz are 100 ms.
        rb.sendDisplayIndexMessage (s.getUIPosition ((double) samplesInState * 1000.0 / sampleRate));
    });

    // Added after the message, so that the first message in a new state reports 0 ms.
    samplesInState += numSamples;
}

template <int NV, typename P>
void ahdsr<NV, P>::handleEvent (vantor::VantorEvent& e)
{
    using Type = vantor::VantorEvent::Type;

    // With several voices each note-on or note-off moves the gate directly. With one voice several
    // keys share the envelope, so handleKeyEvent decides from the held keys and the retrigger
    // setting whether the gate changes at all, and to what.
    if constexpr (NV > 1)
    {
        if (e.getType() == Type::NoteOn)
            setGate (true);
        else if (e.getType() == Type::NoteOff)
            setGate (false);
    }
    else
    {
        bool gate = false;

        if (this->handleKeyEvent (e, isRetriggering(), gate))
            setGate (gate);
    }
}

//==============================================================================
template <int NV, typename P>
simple_ar<NV, P>::simple_ar() : pimpl::envelope_base<P> (typeId())
{
    for (int i = 0; i < NV; ++i)
    {
        auto& s = states[i];
        // Clears the state first; the members not named below, such as gateTarget and running,
        // rely on this.
        s = {};
        s.attackMs = 10.0f;
        s.releaseMs = 10.0f;
        // Stays negative until prepare delivers a positive, finite sample rate.
        s.rate = -1.0;
        s.attackCoef = -1.0;
        s.releaseCoef = -1.0;
        s.attackDelta = 0.0;
        s.releaseDelta = 0.0;
        s.curve = 0.0f;
    }
}

template <int NV, typename P>
simple_ar<NV, P>::~simple_ar() = default;

template <int NV, typename P>
void simple_ar<NV, P>::createParameters (ParameterDataList& list)
{
    auto add = [&] (ParameterData p, ParameterData::Callback::Function f)
    {
        p.callback = { this, f };
        list.add (p);
    };

    using S = simple_ar<NV, P>;
    add (timeParameter ("Attack", Attack, 1000.0, 100.0, 10.0f), parameter::forwardTo<S, &S::template setParameter<Attack>>);
    add (timeParameter ("Release", Release, 1000.0, 100.0, 10.0f), parameter::forwardTo<S, &S::template setParameter<Release>>);
    add (plainParameter ("Gate", Gate, 0.0, 1.0, 1.0, 0.0f), parameter::forwardTo<S, &S::template setParameter<Gate>>);
    add (plainParameter ("AttackCurve", AttackCurve, 0.0, 1.0, 0.0, 0.0f), parameter::forwardTo<S, &S::template setParameter<AttackCurve>>);
}

template <int NV, typename P>
void simple_ar<NV, P>::setDisplay (int index, double value)
{
    // The full display update needs the view lock. If it was not obtained, and this thread does
    // not hold the write lock either, only the plain value is stored for indices 0 to 2 (attack,
    // release, curve); the gate, index 3, is then not stored.
    const data::base::ScopedViewRead view (*this);

    if (view.holdsLock() || viewLock.isWriteLockedByCurrentThread())
        setDisplayValue (index, value);
    else if (juce::isPositiveAndBelow (index, 3))
        vantor::relaxed::store (displayValues[(size_t) index], value);
}

template <int NV, typename P>
template <int Index>
void simple_ar<NV, P>::setParameter (double value)
{
    const auto v = toFloat (value);

    if constexpr (Index == Attack)
    {
        // Negative times become 0 before they reach the display or a voice.
        const auto ms = juce::jmax (0.0f, v);
        setDisplay (0, ms);

        for (auto& s : states)
        {
            s.attackMs = ms;

            if (ms != 0.0f)
            {
                s.updateCoefficients();
            }
            else
            {
                // A zero attack gets its coefficient directly, without deriving one from a time of
                // 0. The deltas are updated in both cases.
                s.attackCoef = 0.0;
            }

            s.updateDeltas();
        }
    }
    else if constexpr (Index == Release)
    {
        const auto ms = juce::jmax (0.0f, v);
        setDisplay (1, ms);

        for (auto& s : states)
        {
            s.releaseMs = ms;
            s.updateCoefficients();
            s.updateDeltas();
        }
    }
    else if constexpr (Index == Gate)
    {
        setDisplay (3, v);

        for (auto& s : states)
        {
            // Works on edges only: a second gate on while gateTarget is already 1 changes nothing,
            // unlike in ahdsr, where it retriggers. Both edges set running, since the release has
            // to be computed as well as the attack.
            if (v > 0.5f)
            {
                if (s.gateTarget != 1.0f)
                {
                    s.gateTarget = 1.0f;
                    s.running = true;
                }
            }
            else if (s.gateTarget == 1.0f)
            {
                s.gateTarget = 0.0f;
                s.running = true;
            }
        }
    }
    else if constexpr (Index == AttackCurve)
    {
        // The curve is only stored; coefficients and deltas do not have to be recomputed for it.
        const auto c = juce::jlimit (0.0f, 1.0f, v);
        setDisplay (2, c);

        for (auto& s : states)
            s.curve = c;
    }
}

template <int NV, typename P>
void simple_ar<NV, P>::setGate (bool on)
{
    setParameter<Gate> (on ? 1.0 : 0.0);
}

template <int NV, typename P>
void simple_ar<NV, P>::prepare (const PrepareSpecs& specs)
{
    // The bound display buffer takes the rate (and its size for the
    // preview's rules).
    display_buffer_base<true>::prepare (specs);
    voiceHandler = specs.voiceHandler;
    states.prepare (specs);

    // An unusable sample rate leaves the previous rate and coefficients untouched. The reset below
    // happens either way.
    if (specs.sampleRate > 0.0 && std::isfinite (specs.sampleRate))
    {
        for (auto& s : states)
        {
            s.rate = specs.sampleRate;
            s.updateCoefficients();
            s.updateDeltas();
        }
    }

    // Comes last, so every prepare ends with silent voices and both outputs at 0.
    reset();
}

template <int NV, typename P>
void simple_ar<NV, P>::reset()
{
    this->numKeys = 0;

    for (auto& s : states)
    {
        s.gateOut = false;
        s.running = false;
        s.envValue = 0.0;
        // With the target back at 0 the next gate on is an edge again and starts the envelope;
        // left at 1 it would be ignored.
        s.gateTarget = 0.0f;
        s.output = 0.0f;
        s.linearValue = 0.0;
    }

    // Sent in the polyphonic build too, unlike in ahdsr::reset.
    this->sendValue (1, 0.0);
    this->sendValue (0, 0.0);
}

template <int NV, typename P>
void simple_ar<NV, P>::process (ProcessData& d)
{
    auto& s = states.get();
    // gateOut is this envelope's activity flag. It is read before the multiplication, which may
    // change it, so that postProcess can compare the two.
    const auto wasActive = s.gateOut;

    pimpl::multiplyByEnvelope (d, s);

    this->postProcess (wasActive, s.gateOut, s.output);
}

template <int NV, typename P>
void simple_ar<NV, P>::processFrame (std::array<float, 1>& frame)
{
    auto& s = states.get();
    const auto wasActive = s.gateOut;
    pimpl::multiplyByEnvelope (frame, s);
    this->postProcess (wasActive, s.gateOut, s.output);
}

template <int NV, typename P>
void simple_ar<NV, P>::processFrame (std::array<float, 2>& frame)
{
    auto& s = states.get();
    const auto wasActive = s.gateOut;
    pimpl::multiplyByEnvelope (frame, s);
    this->postProcess (wasActive, s.gateOut, s.output);
}

template <int NV, typename P>
void simple_ar<NV, P>::handleEvent (vantor::VantorEvent& e)
{
    using Type = vantor::VantorEvent::Type;

    if constexpr (NV > 1)
    {
        if (e.getType() == Type::NoteOn)
            setGate (true);
        else if (e.getType() == Type::NoteOff)
            setGate (false);
    }
    else
    {
        bool gate = false;

        // Passes false where ahdsr passes its retrigger setting, because this envelope has no such
        // parameter.
        if (this->handleKeyEvent (e, false, gate))
            setGate (gate);
    }
}

//==============================================================================
voice_manager_base::~voice_manager_base() = default;

void voice_manager_base::prepare (PrepareSpecs specs)
{
    // The release order makes what was written to the handler before this store visible to a
    // thread that reads the pointer with acquire order.
    voiceHandler.store (specs.voiceHandler, std::memory_order_release);
}

void voice_manager_base::sendVoiceReset() const
{
    // The pointer is read once and kept, so a prepare on another thread cannot swap it between the
    // null test and the call. Before the first prepare with a handler nothing is sent.
    if (auto* h = getVoiceHandler())
        h->sendVoiceResetMessage();
}

void voice_manager::createParameters (ParameterDataList& list)
{
    // The default of 1 means leave the voice alone; the reset comes from the low position.
    auto p = plainParameter ("Kill Voice", -1, 0.0, 1.0, 1.0, 1.0f);
    p.callback = { this, parameter::forwardTo<voice_manager, &voice_manager::setKillVoice> };
    list.add (p);
}

void voice_manager::setKillVoice (double value)
{
    // A value below 0.5 sends the reset, but only with a handler present and a current voice, as
    // an index of -1 means there is none. The null test has to stand before the index is asked
    // for.
    if (auto* h = getVoiceHandler(); value < 0.5 && h != nullptr && h->getVoiceIndex() != -1)
        h->sendVoiceResetMessage();
}

//==============================================================================
template <int NV>
silent_killer<NV>::silent_killer() : polyphonic_base (typeId())
{
}

template <int NV>
silent_killer<NV>::~silent_killer() = default;

template <int NV>
void silent_killer<NV>::createParameters (ParameterDataList& list)
{
    using K = silent_killer<NV>;

    // Active is listed first but carries index 1, and Threshold, listed second, carries index 0:
    // list position and index differ here.
    auto a = plainParameter ("Active", 1, 0.0, 1.0, 1.0, 1.0f);
    a.callback = { this, parameter::forwardTo<K, &K::setActive> };
    list.add (a);

    auto t = plainParameter ("Threshold", 0, -120.0, -60.0, 1.0, -100.0f);
    t.callback = { this, parameter::forwardTo<K, &K::setThreshold> };
    list.add (t);
}

template <int NV>
void silent_killer<NV>::setThreshold (double dB)
{
    const auto v = toFloat (dB);
    // From -100 dB down the gain is exactly 0, so the range from -120 to -100 behaves as one
    // setting, the default included. -80 gives 0.0001 and -60 gives 0.001.
    thresholdGain.store (v <= -100.0f ? 0.0f : juce::Decibels::decibelsToGain (v, -100.0f), std::memory_order_relaxed);
}

template <int NV>
void silent_killer<NV>::prepare (PrepareSpecs specs)
{
    voice_manager_base::prepare (specs);
    noteHeld.prepare (specs);
}

template <int NV>
void silent_killer<NV>::process (ProcessData& d)
{
    // The cheap tests come first, so the samples are examined only for an enabled node whose note
    // has been released. A held note is not reset however quiet it gets.
    if (isActive() && noteHeld.get() == 0 && isSilent (d))
        sendVoiceReset();
}

template <int NV>
void silent_killer<NV>::handleEvent (vantor::VantorEvent& e)
{
    using Type = vantor::VantorEvent::Type;

    if (e.getType() == Type::NoteOn)
        noteHeld.get() = 1;
    else if (e.getType() == Type::NoteOff)
        noteHeld.get() = 0;
}

//==============================================================================
template struct ahdsr<256, parameter::dynamic_list>;
// The member definitions live in this source file, so other files can link only against the builds
// instantiated here; another voice count or parameter list needs its own line.
template struct ahdsr<1, parameter::dynamic_list>;
template struct simple_ar<256, parameter::dynamic_list>;
template struct simple_ar<1, parameter::dynamic_list>;
template struct silent_killer<256>;
template struct silent_killer<1>;

// Instantiating the class does not instantiate its member templates, so each setParameter<Index>
// is listed explicitly. This macro covers indices 0 to 3, all that simple_ar has; ahdsr has nine
// parameters and gets 4 to 8 from the second macro. A new parameter needs an entry too.
#define NODALIS_ENVELOPE_SETTERS(Type, ...)                                      \
    template void Type<__VA_ARGS__>::setParameter<0> (double);                   \
    template void Type<__VA_ARGS__>::setParameter<1> (double);                   \
    template void Type<__VA_ARGS__>::setParameter<2> (double);                   \
    template void Type<__VA_ARGS__>::setParameter<3> (double);

NODALIS_ENVELOPE_SETTERS (ahdsr, 256, parameter::dynamic_list)
NODALIS_ENVELOPE_SETTERS (ahdsr, 1, parameter::dynamic_list)
NODALIS_ENVELOPE_SETTERS (simple_ar, 256, parameter::dynamic_list)
NODALIS_ENVELOPE_SETTERS (simple_ar, 1, parameter::dynamic_list)

#undef NODALIS_ENVELOPE_SETTERS

#define NODALIS_AHDSR_SETTER(nv, index) template void ahdsr<nv, parameter::dynamic_list>::setParameter<index> (double);
NODALIS_AHDSR_SETTER (256, 4)
NODALIS_AHDSR_SETTER (256, 5)
NODALIS_AHDSR_SETTER (256, 6)
NODALIS_AHDSR_SETTER (256, 7)
NODALIS_AHDSR_SETTER (256, 8)
NODALIS_AHDSR_SETTER (1, 4)
NODALIS_AHDSR_SETTER (1, 5)
NODALIS_AHDSR_SETTER (1, 6)
NODALIS_AHDSR_SETTER (1, 7)
NODALIS_AHDSR_SETTER (1, 8)
#undef NODALIS_AHDSR_SETTER

} // namespace nodalis::envelope
