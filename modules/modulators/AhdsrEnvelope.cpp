/*
 * Produces a gain curve for each voice through attack, hold, decay, sustain and release, and
 * reports its progress to a display. Parameter changes go through setInternalAttribute, which
 * keeps levels as linear gains while callers see decibels. A voice start takes one factor from
 * each modulation chain, derives the voice's rates from them and sets the state, which
 * calculateBlock then ticks to fill the internal buffer. In monophonic mode stopVoice does
 * nothing, and the release starts from the key count in handleVantorEvent.
 */
#include "modules/modulators/AhdsrEnvelope.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "frontend/controller/MainController.h"
#include "ui/data/RelaxedFloat.h"

#include <cmath>

namespace vantor
{

namespace
{
// The constructor makes chain i from name i, and startChains picks its factors by the chain
// constants, so the order here has to match those constants.
const char* const chainNames[] = { "Attack Time", "Attack Level", "Decay Time", "Sustain Level", "Release Time" };
const char* const chainStates[] = { "AttackTimeChainShown", "AttackLevelChainShown", "DecayTimeChainShown",
                                    "SustainLevelChainShown", "ReleaseTimeChainShown" };

// The stored order after the envelope base's properties.
constexpr int storedOrder[] = {
    AhdsrEnvelope::AttackCurve, AhdsrEnvelope::DecayCurve, AhdsrEnvelope::Attack, AhdsrEnvelope::AttackLevel,
    AhdsrEnvelope::Hold, AhdsrEnvelope::Decay, AhdsrEnvelope::Sustain, AhdsrEnvelope::Release, AhdsrEnvelope::EcoMode
};

// Silence at -100 dB and below; a level too large for a float counts as
// silence too (no infinite level reaches the state machine).
float decibelsToGain (float db) noexcept
{
    // 0 dB gives 1, and -6 dB gives 10 to the power of -0.3, about 0.501. NaN fails the comparison
    // and gives 0.
    const auto gain = db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f;
    return std::isfinite (gain) ? gain : 0.0f;
}

float gainToDecibels (float gain) noexcept
{
    // A gain of 0.5 gives about -6.02 dB. The floor keeps the logarithm of 0 out and matches
    // decibelsToGain, so -100 survives the way there and back.
    return gain > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (gain)) : -100.0f;
}

// Display updates per second that prepareToPlay aims at when it works out displayDivider.
constexpr double displayRate = 30.0;
} // namespace

AhdsrEnvelope::AhdsrEnvelope (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : Modulation (m),
      EnvelopeModulator (mc, id, numVoices, m)
{
    // "Monophonic" and "Retrigger" come from the envelope base.
    // The names made once per process (a name made from text is a lookup in
    // the string pool under its lock).
    static const juce::Identifier names[] = { "Attack", "AttackLevel", "Hold", "Decay", "Sustain", "Release", "AttackCurve", "DecayCurve", "EcoMode" };

    // The names are added in the order of the parameter indexes, behind the two of the envelope
    // base; export and restore look a name up by its index.
    for (const auto& name : names)
        addParameterName (name);

    updateParameterSlots();

    auto* buffer = new SimpleRingBuffer();

    initialiseRingBuffer (buffer);
    buffer->setPropertyObject (new AhdsrRingBufferProperties (this));
    buffer->setRingBufferSize (1, NumDisplayValues);
    buffer->setCurrentWriter (this);
    // Set before the loop below, because setDisplayCopy and the first write to the display go
    // through ringBuffer.
    ringBuffer = buffer;

    for (int i = Attack; i < numTotalParameters; ++i)
        setDisplayCopy (i, getAttribute (i));

    // The display buffer starts with attributes 2 ... 8.
    if (auto& b = ringBuffer->getWriteBuffer(); b.getNumChannels() > 0 && b.getNumSamples() >= 7)
        for (int i = 0; i < 7; ++i)
            b.setSample (0, i, getAttribute (Attack + i));

    // No position yet: the graph shows no stage.
    ringBuffer->sendDisplayIndexMessage (-1.0f);

    // The display is handed to the interface's updater only once it holds its
    // first values: a module built on the loading thread is otherwise read by
    // the message thread's tick while these writes run.
    if (mc != nullptr)
        buffer->setGlobalUIUpdater (mc->getGlobalUIUpdater());

    for (const auto* state : chainStates)
        setEditorState (state, false);

    createVoiceStates<AhdsrEnvelopeState> (numVoices, this);

    for (int i = 0; i < numInternalChains; ++i)
    {
        auto* c = chains.add (new ModulatorChain (mc, chainNames[i], numVoices, Modulation::GainMode, this));
        c->setParentProcessor (this);
        // startChains reads a single constant value per voice, so the chains need to work at the
        // voice start and not throughout the block.
        c->setVoiceStartOnly (true);
    }
}

AhdsrEnvelope::~AhdsrEnvelope() = default;

juce::String AhdsrEnvelope::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String AhdsrEnvelope::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

Processor* AhdsrEnvelope::getChildProcessor (int index)
{
    return juce::isPositiveAndBelow (index, (int) numInternalChains) ? chains[index] : nullptr;
}

const Processor* AhdsrEnvelope::getChildProcessor (int index) const
{
    return juce::isPositiveAndBelow (index, (int) numInternalChains) ? chains[index] : nullptr;
}

EnvelopeModulator::ModulatorState* AhdsrEnvelope::createSubclassedState (int voiceIndex) const
{
    // The state takes a non-const envelope, while this factory method is const; hence the cast.
    return new AhdsrEnvelopeState (voiceIndex, const_cast<AhdsrEnvelope*> (this));
}

AhdsrEnvelope::AhdsrEnvelopeState* AhdsrEnvelope::stateFor (int voiceIndex) const
{
    return getStateAs<AhdsrEnvelopeState> (voiceIndex);
}

const AhdsrEnvelope::AhdsrEnvelopeState* AhdsrEnvelope::getState (int voiceIndex) const
{
    return stateFor (voiceIndex);
}

//==============================================================================
float AhdsrEnvelope::getAttribute (int index) const
{
    switch (index)
    {
        case Attack:      return attackTime;
        // The member holds a linear gain, so it is turned back into decibels here, as the sustain
        // level is. A value set below -100 dB therefore reads back as -100.
        case AttackLevel: return gainToDecibels (attackLevel);
        case Hold:        return holdTime;
        case Decay:       return decayTime;
        case Sustain:     return gainToDecibels (sustainLevel);
        case Release:     return releaseTime;
        case AttackCurve: return attackCurve;
        case DecayCurve:  return decayCurve;
        case EcoMode:     return 1.0f;
        default:          return juce::isPositiveAndBelow (index, (int) numEnvelopeParameters) ? EnvelopeModulator::getAttribute (index) : -1.0f;
    }
}

float AhdsrEnvelope::getDefaultValue (int index) const
{
    switch (index)
    {
        case Monophonic:  return 0.0f;
        case Retrigger:   return 1.0f;
        case Attack:      return 20.0f;
        case AttackLevel: return 0.0f;
        case Hold:        return 10.0f;
        case Decay:       return 300.0f;
        // In decibels, so the default sustain is full level and not silence.
        case Sustain:     return 0.0f;
        case Release:     return 20.0f;
        case AttackCurve:
        case DecayCurve:
        case EcoMode:     return 1.0f;
        default:          return -1.0f;
    }
}

void AhdsrEnvelope::setDisplayCopy (int index, float value)
{
    // The display slots start at Attack, which is attribute 2: Hold, attribute 4, goes to slot 2.
    // The two attributes of the envelope base give a negative slot and are turned away.
    const auto slot = index - Attack;

    if (! juce::isPositiveAndBelow (slot, NumDisplayValues))
        return;

    vantor::relaxed::store (Base::displayValues[(size_t) slot], value);

    if (ringBuffer != nullptr)
        ringBuffer->getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, slot);
}

void AhdsrEnvelope::setInternalAttribute (int index, float value)
{
    if (index < Attack)
    {
        EnvelopeModulator::setInternalAttribute (index, value);
        return;
    }

    switch (index)
    {
        case Attack:      setAttackTime (value); break;
        case AttackLevel: attackLevel = decibelsToGain (value); break;
        case Hold:        setHoldTime (value); break;
        case Decay:       setDecayTime (value); break;
        case Sustain:     setSustainLevel (decibelsToGain (value)); break;
        case Release:     setReleaseTime (value); break;
        case AttackCurve: setAttackCurve (value); break;
        case DecayCurve:  setDecayCurve (value); break;
        case EcoMode:     ecoMode.store (value); break;
        // An unknown index leaves here, before the display is touched.
        default:          return;
    }

    // The display shows what the setters made of the value.
    setDisplayCopy (index, index == EcoMode ? value : getAttribute (index));
}

//==============================================================================
void AhdsrEnvelope::prepareToPlay (double rate, int samplesPerBlock)
{
    EnvelopeModulator::prepareToPlay (rate, samplesPerBlock);

    for (auto* c : chains)
        c->prepareToPlay (rate, samplesPerBlock);

    nodalis::PrepareSpecs specs;
    // The envelope is prepared with the control rate and not the audio rate, which is why the base
    // is prepared first.
    specs.sampleRate = getControlRate();
    specs.blockSize = samplesPerBlock;
    specs.numChannels = 1;
    prepare (specs);

    if (samplesPerBlock > 0)
    {
        // At 44100 Hz and 512 samples this is 44100 / 512 / 30 = 2.87, rounded to 3, so every
        // third counted update is shown. Blocks of 4096 would round to 0 and are raised to 1.
        displayDivider.store (juce::jmax (1, juce::roundToInt (rate / samplesPerBlock / displayRate)));
        displayCounter = 0;
    }

    // The values stay the same; they pass through their setters again now that prepare() has taken
    // the new rate.
    setAttackTime (attackTime);
    setSustainLevel (sustainLevel);
}

void AhdsrEnvelope::handleVantorEvent (const VantorEvent& e)
{
    EnvelopeModulator::handleVantorEvent (e);

    // Takes the place of stopVoice, which leaves a monophonic envelope alone: the release begins
    // when no key is left. The base handles the event first, so the key count is read after it.
    if (isMonophonic() && getNumPressedKeys() == 0)
        static_cast<AhdsrEnvelopeState&> (*monophonicState).state = RELEASE;

    for (auto* c : chains)
        if (! c->isBypassed() && c->hasAnyActiveModulator())
            c->handleVantorEvent (e);
}

// Uses the factors that startChains stores in the state, so it has to run after that method; in
// the other order the voice would start with the attack level of its previous note.
void AhdsrEnvelope::setVoiceRates (AhdsrEnvelopeState& s)
{
    s.voiceAttackLevel = s.attackLevelMod * attackLevel;
    s.setAttackTime (attackTime);
    s.setDecayTime (decayTime);
    s.setReleaseTime (releaseTime);
}

void AhdsrEnvelope::startChains (AhdsrEnvelopeState& s, int voiceIndex)
{
    float factors[numInternalChains];

    for (int i = 0; i < numInternalChains; ++i)
    {
        auto* c = chains[i];
        // 1 is the neutral factor: a chain that is bypassed or has no active polyphonic modulator
        // leaves its parameter as it is.
        factors[i] = 1.0f;

        if (! c->isBypassed() && c->hasActivePolyMods())
        {
            // The chain has to start the voice before its constant value for that voice is read.
            c->startVoice (voiceIndex);
            factors[i] = c->getConstantVoiceValue (voiceIndex);
        }
    }

    s.attackTimeMod = factors[AttackTimeChain];
    s.attackLevelMod = factors[AttackLevelChain];
    s.decayTimeMod = factors[DecayTimeChain];
    s.sustainLevelMod = factors[SustainLevelChain];
    s.releaseTimeMod = factors[ReleaseTimeChain];
}

// Returns the first value of the envelope, having already ticked the state once. A voice without a
// state gives 0.
float AhdsrEnvelope::startVoice (int voiceIndex)
{
    auto* s = stateFor (voiceIndex);

    if (s == nullptr)
        return 0.0f;

    displayedState.store (ATTACK, std::memory_order_relaxed);
    displayedStateStart = getMainController() != nullptr ? getMainController()->getUptime() : 0.0;

    if (isMonophonic())
    {
        // Legato: the running envelope goes on.
        if (! shouldRetrigger() && getNumPressedKeys() != 1)
            return s->tick();

        startChains (*s, voiceIndex);

        if (shouldRetrigger() && s->state != IDLE)
        {
            // The value is kept here, so the new attack sets out from the level reached so far;
            // the other branch starts from 0.
            s->state = RETRIGGER;
        }
        else
        {
            s->state = ATTACK;
            s->value = 0.0f;
        }

        setVoiceRates (*s);
    }
    else
    {
        // A voice taken again before it has ended is reset first, which also clears the base's
        // part of it.
        if (s->state != IDLE)
            reset (voiceIndex);

        startChains (*s, voiceIndex);
        setVoiceRates (*s);
        s->state = ATTACK;
        s->value = 0.0f;
    }

    s->holdCounter = 0;
    // Gives the sustain ramp in calculateBlock a starting point that belongs to this note and not
    // to the voice's last one.
    s->lastSustainValue = s->sustainLevelMod * sustainLevel;
    return s->tick();
}

void AhdsrEnvelope::stopVoice (int voiceIndex)
{
    if (isMonophonic())
        return;

    // Changes the state alone: the voice counts as playing until the state reaches IDLE, so the
    // release can sound.
    if (auto* s = stateFor (voiceIndex))
        s->state = RELEASE;
}

// Sustain is handled for the whole block at once, and the other states tick value by value. If a
// tick reaches the sustain stage in the middle of a block, ticking goes on to the end, and the
// shortcut begins with the next block.
void AhdsrEnvelope::calculateBlock (int startIndex, int numValues)
{
    auto* data = internalBuffer.getWritePointer (0) + startIndex;
    auto* s = stateFor (getCurrentVoice());

    if (s == nullptr)
    {
        juce::FloatVectorOperations::fill (data, 0.0f, numValues);
        return;
    }

    if (s->state == SUSTAIN)
    {
        const auto target = s->sustainLevelMod * sustainLevel;
        const auto last = s->lastSustainValue;

        // A change too small to hear as a step is written flat. The second test also keeps a count
        // of 0 away from the division below.
        if (std::abs (target - last) < 0.001f || numValues <= 0)
        {
            juce::FloatVectorOperations::fill (data, target, numValues);
        }
        else
        {
            // From 0.5 to 0.7 over 4 values the step is 0.05, which writes 0.55, 0.60, 0.65 and
            // 0.70: the last value lands on the target.
            const auto delta = (target - last) / (float) numValues;
            auto v = last;

            for (int i = 0; i < numValues; ++i)
            {
                v += delta;
                data[i] = v;
            }
        }

        s->lastSustainValue = target;
        // The ticks were skipped, so the state's own value is brought up to date for the stage
        // that follows.
        s->value = target;
    }
    else
    {
        for (int i = 0; i < numValues; ++i)
            data[i] = s->tick();
    }

    // One display serves all voices. Without this test the polyphonic voices would take turns in
    // moving its position.
    if (isMonophonic() || getCurrentVoice() == getLastStartedVoice())
        updateDisplay (*s);
}

void AhdsrEnvelope::updateDisplay (AhdsrEnvelopeState& s)
{
    const auto now = getMainController() != nullptr ? getMainController()->getUptime() : 0.0;

    // A new stage restarts the clock from which the time spent in the stage is measured.
    if (s.state != displayedState.load (std::memory_order_relaxed))
    {
        displayedState.store (s.state, std::memory_order_relaxed);
        displayedStateStart = now;
    }

    // With a divider of 3, two calls pass in silence and the third sends a position.
    if (++displayCounter >= displayDivider.load (std::memory_order_relaxed))
    {
        displayCounter = 0;

        // The uptime difference is in seconds, and the factor of 1000 turns it into milliseconds.
        if (ringBuffer != nullptr)
            ringBuffer->sendDisplayIndexMessage (getDisplayPosition (s.state, s.getUIPosition ((now - displayedStateStart) * 1000.0)));
    }
}

float AhdsrEnvelope::getDisplayPosition (int state, float uiPosition) noexcept
{
    // The graph knows the attack as stage 0: a retriggered attack (4) shows
    // there with the same share.
    if (state == RETRIGGER && uiPosition >= (float) RETRIGGER)
        return uiPosition - (float) RETRIGGER;

    return uiPosition;
}

void AhdsrEnvelope::showIdleDisplay() noexcept
{
    displayedState.store (IDLE, std::memory_order_relaxed);

    if (ringBuffer != nullptr)
        ringBuffer->sendDisplayIndexMessage (-1.0f);
}

bool AhdsrEnvelope::isPlaying (int voiceIndex) const
{
    // The monophonic envelope stays in use between notes, so its state does not decide here.
    if (isMonophonic())
        return true;

    const auto* s = stateFor (voiceIndex);
    return s != nullptr && s->state != IDLE;
}

void AhdsrEnvelope::reset (int voiceIndex)
{
    // A monophonic reset clears the display and leaves the envelope's state and value untouched,
    // so that a following start can go on from them.
    if (isMonophonic())
    {
        showIdleDisplay();
        return;
    }

    // The display belongs to the last started voice; an older voice that ends must not blank it.
    if (voiceIndex == getLastStartedVoice())
        showIdleDisplay();

    EnvelopeModulator::reset (voiceIndex);

    if (auto* s = stateFor (voiceIndex))
    {
        s->state = IDLE;
        s->value = 0.0f;
    }
}

//==============================================================================
juce::ValueTree AhdsrEnvelope::exportAsValueTree() const
{
    auto v = EnvelopeModulator::exportAsValueTree();

    // Written through getAttribute, so the levels are stored in decibels and restoreFromValueTree
    // can pass them to setInternalAttribute as they are.
    for (auto index : storedOrder)
        v.setProperty (getIdentifierForParameterIndex (index), (double) getAttribute (index), nullptr);

    return v;
}

void AhdsrEnvelope::restoreFromValueTree (const juce::ValueTree& v)
{
    EnvelopeModulator::restoreFromValueTree (v);

    for (auto index : storedOrder)
    {
        // A missing curve falls back to its default of 1, but the others fall back to 0 and not to
        // their defaults: a missing attack time gives 0 where a new module has 20, and a missing
        // level gives 0 dB.
        const auto fallback = (index == AttackCurve || index == DecayCurve) ? getDefaultValue (index) : 0.0f;
        setInternalAttribute (index, ValueTreeReader::toFloat (v.getProperty (getIdentifierForParameterIndex (index), fallback), fallback));
    }
}

} // namespace vantor
