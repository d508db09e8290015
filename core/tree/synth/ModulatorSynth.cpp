#include "core/tree/synth/ModulatorSynth.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/modulation/EnvelopeModulator.h"
#include "core/tree/midi/MidiProcessorChain.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "core/tree/synth/ModulatorSynthVoice.h"
#include "core/tree/ProcessorHelpers.h"
#include "core/tree/chains/SynthConstrainers.h"
#include "core/tree/synth/UniformVoiceHandler.h"
#include "core/tree/synth/VoiceStateLock.h"
#include "frontend/BalanceCalculator.h"
#include "frontend/settings/GlobalSettingManager.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"

#include <cmath>
#include <limits>

namespace vantor
{

namespace
{

const juce::Identifier gainId ("Gain");
const juce::Identifier balanceId ("Balance");
const juce::Identifier voiceLimitId ("VoiceLimit");
const juce::Identifier killFadeTimeId ("KillFadeTime");
const juce::Identifier iconColourId ("IconColour");
const juce::Identifier routingMatrixId ("RoutingMatrix");

bool isMobilePluginExtension (const MainController* mc)
{
    const auto deviceType = mc != nullptr ? mc->getDeviceType() : 0;
    return deviceType == 2 || deviceType == 4;
}

// How the global voice-amount setting scales voice limits above 8.
float getVoiceAmountFactor (MainController* mc)
{
    if (isMobilePluginExtension (mc))
        return 0.25f;

    auto* settings = dynamic_cast<GlobalSettingManager*> (mc);
    const auto multiplier = settings != nullptr ? settings->getVoiceAmountMultiplier() : 2;

    switch (multiplier)
    {
        case 2: return 0.5f;
        case 4: return 0.25f;
        case 8: return 0.125f;
        default: return 1.0f;
    }
}

juce::String decibelText (float v)
{
    auto db = v <= 0.0f ? -100.0f : 20.0f * std::log10 (v);

    if (db < -100.0f)
        db = -100.0f;

    return juce::String (db, 1) + " dB";
}

} // namespace

//==============================================================================
void ModulatorSynth::resizeForBlock (juce::AudioSampleBuffer& b, int samplesPerBlock, const MainController* mc)
{
    if (samplesPerBlock <= 0 || samplesPerBlock == b.getNumSamples())
        return;

    if (isMobilePluginExtension (mc) || samplesPerBlock > b.getNumSamples())
    {
        b.setSize (b.getNumChannels(), samplesPerBlock);
        b.clear();
    }
}

//==============================================================================
ModulatorSynth::Documentation::Documentation()
{
    title = "Sound Generator";

    const auto addParameter = [this] (int index, const char* name, const char* text)
    {
        parameters.add ({ index, name, name, text, {} });
    };

    addParameter (Gain, "Gain", "The volume of the synth. It is stored as gain value from `0...1` so you need to use the conversion functions when using decibel ranges");
    addParameter (Balance, "Balance", "The stereo balance of the synth. The range is `-100...100`");
    addParameter (VoiceLimit, "VoiceLimit", "The number of voices that this synth can play.");
    addParameter (KillFadeTime, "KillFadeTime", "If you play more than the number of available voices this determines the fade out time of the voice that is going to be killed in ms");

    chains.add ({ MidiProcessorChainIndex, "MidiProcessor", "MIDI", "Every MIDI message that is received by the sound generator will be processed by this chain. If you ignore the message here, it won't be passed to child modules", {} });
    chains.add ({ GainModulationIndex, "GainModulation", "Gain", "The volume modulation of this sound generator. The modulation range 0...1 will be used as gain value", {} });
    chains.add ({ PitchModulationIndex, "PitchModulation", "Pitch", "The pitch modulation of this sound generator. The modulation range 0...1 will be converted to pitch values according to the BiPolar parameter", {} });
    chains.add ({ EffectChainIndex, "EffectChain", "FX", "the effect chain of this module", {} });
}

//==============================================================================
ModulatorSynth::ModulatorSynth (MainController* mc, const juce::String& id, int numVoices)
    : Processor (mc, id, numVoices)
{
    midiProcessorChain = std::make_unique<MidiProcessorChain> (mc, "Midi Processor", this);
    midiProcessorChain->setEditorState (Visible, false);

    effectChain = std::make_unique<EffectProcessorChain> (this, "FX", numVoices);

    modChains += { this, "GainModulation", ModulatorChain::BufferedChain::Normal, Modulation::GainMode };
    modChains += { this, "PitchModulation", ModulatorChain::BufferedChain::Normal, Modulation::PitchMode };

    effectChain->setParentProcessor (this);
    midiProcessorChain->setParentProcessor (this);

    setVoiceLimit (numVoices);

    for (int i = 0; i < numTimers; ++i)
    {
        timerIntervals[i].store (0.0);
        nextTimerCallTimes[i].store (0.0);
    }

    getMatrix().setTargetProcessor (this);

    addParameterName (gainId);
    addParameterName (balanceId);
    addParameterName (voiceLimitId);
    addParameterName (killFadeTimeId);
    updateParameterSlots();

    static const juce::Identifier states[] = { "OverviewFolded", "MidiProcessorShown", "GainModulationShown", "PitchModulationShown", "EffectChainShown" };

    for (const auto& state : states)
        addEditorState (state);

    setBalance (0.0f);
}

ModulatorSynth::~ModulatorSynth()
{
    deleteAllVoices();

    midiProcessorChain.reset();
    gainChain = nullptr;
    pitchChain = nullptr;
    effectChain.reset();

    uniformVoiceHandler = nullptr;

    activeVoices.clear();
    pendingRemoval.clear();
    soundsToStart.clear();

    soundCollector.reset();
}

void ModulatorSynth::finaliseModulationChains()
{
    modChains.finalise();

    gainChain = modChains.getChain (GainEntry);
    pitchChain = modChains.getChain (PitchEntry);

    auto& gainEntry = modChains[GainEntry];
    auto& pitchEntry = modChains[PitchEntry];

    gainEntry.options.includeMonophonicValues = false;
    pitchEntry.setShareMonophonicBuffer (false);
    gainEntry.options.expandToAudioRate = true;
    pitchEntry.options.expandToAudioRate = true;

    gainChain->setTableValueConverter (decibelText);
    pitchChain->setTableValueConverter ([] (float v) { return juce::String (v * 12.0f, 2) + " st"; });

    for (auto index : { GainModulationIndex, PitchModulationIndex, MidiProcessorChainIndex, EffectChainIndex })
        disableChain (index, false);

    for (auto* bc : modChains)
        bc->getChain()->setParentProcessor (this);

    // Parameters that subclasses registered before finalising get slots.
    updateParameterSlots();

    finalised = true;
}

//==============================================================================
std::unique_ptr<ProcessorDocumentation> ModulatorSynth::createDocumentation() const
{
    return std::make_unique<Documentation>();
}

float ModulatorSynth::getAttribute (int index) const
{
    switch (index)
    {
        case Gain:         return gain.load (std::memory_order_relaxed);
        case Balance:      return balance.load (std::memory_order_relaxed);
        case VoiceLimit:   return (float) voiceLimit.load (std::memory_order_relaxed);
        case KillFadeTime: return killFadeTime.load (std::memory_order_relaxed);
        default:           return 0.0f;
    }
}

float ModulatorSynth::getDefaultValue (int index) const
{
    switch (index)
    {
        case Gain:         return 1.0f;
        case Balance:      return 0.0f;
        case VoiceLimit:   return 64.0f;
        case KillFadeTime: return 20.0f;
        default:           return Processor::getDefaultValue (index);
    }
}

std::optional<juce::Range<double>> ModulatorSynth::getAttributeRange (int index) const
{
    switch (index)
    {
        case Gain:    return juce::Range<double> (0.0, 1.0);
        case Balance: return juce::Range<double> (-1.0, 1.0);
        default:      return Processor::getAttributeRange (index);
    }
}

void ModulatorSynth::setInternalAttribute (int index, float newValue)
{
    switch (index)
    {
        case Gain:         gain.store (newValue, std::memory_order_relaxed); break;
        case Balance:      setBalance (newValue); break;
        // A stored value may be anything: it is made a whole number within
        // reach before the conversion (a value that is no number gives the
        // default); the setter limits it further.
        case VoiceLimit:   setVoiceLimit (std::isfinite (newValue) ? (int) juce::jlimit (0.0f, 65536.0f, newValue) : 64); break;
        case KillFadeTime: setKillFadeTime (newValue); break;
        default:           break;
    }
}

Processor* ModulatorSynth::getChildProcessor (int index)
{
    switch (index)
    {
        case MidiProcessorChainIndex: return midiProcessorChain.get();
        case GainModulationIndex:     return gainChain;
        case PitchModulationIndex:    return pitchChain;
        case EffectChainIndex:        return effectChain.get();
        default:                      return nullptr;
    }
}

const Processor* ModulatorSynth::getChildProcessor (int index) const
{
    return const_cast<ModulatorSynth*> (this)->getChildProcessor (index);
}

juce::Colour ModulatorSynth::getColour() const
{
    // The engine-wide colour scheme is 0 until the interface offers others.
    return juce::Colour (0xff414141);
}

//==============================================================================
void ModulatorSynth::setBypassed (bool shouldBeBypassed, DispatchType n)
{
    if (isBypassed() == shouldBeBypassed)
        return;

    Processor::setBypassed (shouldBeBypassed, n);

    if (shouldBeBypassed)
        effectChain->fadeOutMasterEffects();
    else
        effectChain->resetMasterEffects();

    const auto storeRenderState = [shouldBeBypassed] (Processor* p)
    {
        static_cast<ModulatorSynth*> (p)->setRenderBypassed (shouldBeBypassed);
        return SafeFunctionCall::Status::Done;
    };

    if (auto* guard = getMainController()->getKillStateHandlerIfBuilt())
        guard->killVoicesAndCall (this, storeRenderState, MainController::KillStateHandler::ThreadKind::SampleLoading);
    else
        setRenderBypassed (shouldBeBypassed);
}

void ModulatorSynth::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::AudioLock, isOnAir());

    if (sampleRate == -1.0)
        return;

    setNumInternalChannels (getMatrix().getNumSourceChannels());

    resizeForBlock (internalBuffer, samplesPerBlock, getMainController());

    {
        const juce::ScopedLock voiceLock (juce::Synthesiser::lock);

        for (auto* v : voices)
            if (auto* voice = dynamic_cast<ModulatorSynthVoice*> (v))
                voice->prepareToPlay (sampleRate, samplesPerBlock);
    }

    // A new rate ends every note and goes to every voice.
    setCurrentPlaybackSampleRate (sampleRate);

    Processor::prepareToPlay (sampleRate, samplesPerBlock);

    midiProcessorChain->prepareToPlay (sampleRate, samplesPerBlock);

    for (auto* bc : modChains)
        bc->prepareToPlay (sampleRate, samplesPerBlock);

    effectChain->prepareToPlay (sampleRate, samplesPerBlock);

    setKillFadeTime (getKillFadeTime());

    gainEnvelopeRequired = isInGroup() ? false : requiresGainEnvelope();
}

void ModulatorSynth::numSourceChannelsChanged()
{
    const juce::ScopedLock sl (getMainController()->getAudioLock());
    const auto numChannels = getMatrix().getNumSourceChannels();

    setNumInternalChannels (numChannels);

    resizeEffectMatrices (numChannels);
}

void ModulatorSynth::setNumInternalChannels (int numChannels)
{
    // The root chain shortens the buffer to each block's length without
    // giving memory back: taking that length here would make the next
    // longer block grow the buffer on the audio thread. It keeps the
    // prepared size instead.
    const auto numSamples = juce::jmax (internalBuffer.getNumSamples(), getLargestBlockSize());
    internalBuffer.setSize (numChannels, numSamples, true, true, false);
}

void ModulatorSynth::numDestinationChannelsChanged()
{
    if (effectChain == nullptr)
        return;

    const juce::ScopedLock sl (getMainController()->getAudioLock());
    resizeEffectMatrices (getMatrix().getNumSourceChannels());
}

void ModulatorSynth::resizeEffectMatrices (int numChannels)
{
    if (effectChain == nullptr)
        return;

    for (auto* e : effectChain->getAllEffects())
    {
        if (auto* rp = dynamic_cast<RoutableProcessor*> (e))
        {
            rp->getMatrix().setNumSourceChannels (numChannels);
            rp->getMatrix().setNumDestinationChannels (numChannels);
        }
    }
}

//==============================================================================
void ModulatorSynth::renderNextBlockWithModulators (juce::AudioSampleBuffer& outputBuffer, const VantorEventBuffer& inputEvents)
{
    // Buffers are sized at prepare: a longer block is rendered as far as
    // they reach.
    const auto numSamples = juce::jmin (outputBuffer.getNumSamples(), internalBuffer.getNumSamples());

    const DebugLogger::ScopedPerformanceWarning warning (this, DebugLogger::Location::SynthRendering);

    clearInternalBuffer();
    prepareBlockEvents (inputEvents, numSamples);

    int position = 0;
    int remaining = numSamples;
    int eventIndex = 0;
    const auto numEvents = eventBuffer.getNumUsed();

    const auto nextEventIndex = [&]
    {
        while (eventIndex < numEvents && eventBuffer.getEvent (eventIndex).isIgnored())
            ++eventIndex;

        return eventIndex;
    };

    while (remaining > 0)
    {
        if (nextEventIndex() >= numEvents)
        {
            renderSubBlock (position, remaining);
            position += remaining;
            remaining = 0;
            break;
        }

        const auto e = eventBuffer.getEvent (eventIndex++);
        const auto length = juce::jlimit (0, remaining, e.getTimestamp() - position);

        if (length > 0)
            renderSubBlock (position, length);

        handleVantorEvent (e);

        position += length;
        remaining -= length;
    }

    // Events at or beyond the end of the block.
    while (nextEventIndex() < numEvents)
        handleVantorEvent (eventBuffer.getEvent (eventIndex++));

    internalBuffer.setNotClear();

    juce::AudioSampleBuffer view (internalBuffer.getArrayOfWritePointers(), internalBuffer.getNumChannels(), numSamples);

    if (auto* logger = DebugLogger::getActiveLogger (this))
        logger->checkAudioBuffer (this, (int) DebugLogger::Location::SynthRendering, view, 0, numSamples);

    effectChain->renderMasterEffects (view);

    addToOutput (view, outputBuffer, numSamples);

    getMatrix().handleDisplayValues (view, outputBuffer, true);

    calculateOutputPeaks (numSamples);
}

void ModulatorSynth::addToOutput (const juce::AudioSampleBuffer& source, juce::AudioSampleBuffer& outputBuffer, int numSamples)
{
    auto& matrix = getMatrix();
    const auto numSources = matrix.getNumSourceChannels();
    const auto numDestinations = matrix.getNumDestinationChannels();
    const auto totalGain = getGain();
    const auto leftGain = getBalance (0);
    const auto rightGain = getBalance (1);

    for (int j = 0; j < juce::jmin (source.getNumChannels(), numSources); ++j)
    {
        const auto destination = matrix.getConnectionForSourceChannel (j);

        if (destination >= 0 && destination < numDestinations && destination < outputBuffer.getNumChannels())
            outputBuffer.addFrom (destination, 0, source, j, 0, numSamples, totalGain * ((j % 2 == 0) ? leftGain : rightGain));
    }
}

void ModulatorSynth::renderSubBlock (int startSample, int numSamples)
{
    preVoiceRendering (startSample, numSamples);
    renderActiveVoices (startSample, numSamples);
    postVoiceRendering (startSample, numSamples);
}

void ModulatorSynth::preVoiceRendering (int startSample, int numSamples)
{
    for (auto* bc : modChains)
        bc->calculateMonophonicModulationValues (startSample, numSamples);

    effectChain->renderVoiceEffectChains (startSample, numSamples);
}

void ModulatorSynth::postVoiceRendering (int startSample, int numSamples)
{
    if (modChains.size() > GainEntry)
    {
        auto& gainEntry = modChains[GainEntry];
        gainEntry.expandMonophonicValuesToAudioRate (startSample, numSamples);

        const auto* monoValues = gainEntry.getMonophonicModulationValues (startSample);

        if (gainChain != nullptr && (gainChain->hasActiveTimeVariantMods() || gainChain->hasActiveMonoEnvelopes())
            && monoValues != nullptr && numSamples > 0)
        {
            auto* logger = DebugLogger::getActiveLogger (this);

            if (logger != nullptr)
                logger->checkAudioBuffer (this, (int) DebugLogger::Location::SynthPostVoiceRenderingGainMod, true, monoValues, numSamples);

            gainChain->setDisplayValue (1, gainChain->getDisplayValue (1) * monoValues[0]);

            for (int c = 0; c < internalBuffer.getNumChannels(); ++c)
            {
                juce::FloatVectorOperations::multiply (internalBuffer.getWritePointer (c, startSample), monoValues, numSamples);

                if (logger != nullptr)
                    logger->checkAudioBuffer (this, (int) DebugLogger::Location::SynthPostVoiceRendering, c % 2 == 0,
                                              internalBuffer.getReadPointer (c, startSample), numSamples);
            }
        }
    }

    if (! isChainDisabled (EffectChainIndex))
        effectChain->renderAllChains (internalBuffer, startSample, numSamples);
}

float ModulatorSynth::calculateOutputPeaks (int numSamples)
{
    const auto g = getGain();
    const auto clear = internalBuffer.hasBeenCleared() || numSamples <= 0;
    const auto rightChannel = internalBuffer.getNumChannels() > 1 ? 1 : 0;

    const auto left = clear ? 0.0f : internalBuffer.getMagnitude (0, 0, numSamples);
    const auto right = clear ? 0.0f : internalBuffer.getMagnitude (rightChannel, 0, numSamples);

    setDisplayValue (1, g * getBalance (0) * left);
    setDisplayValue (3, g * getBalance (1) * right);

    return g;
}

void ModulatorSynth::clearInternalBuffer()
{
    internalBuffer.clear();
}

//==============================================================================
int ModulatorSynth::getNumActiveVoices() const
{
    return activeVoices.size() - pendingRemoval.size();
}

int ModulatorSynth::getNumFreeVoices() const
{
    return getEffectiveVoiceLimit() + pendingRemoval.size() - activeVoices.size();
}

void ModulatorSynth::preStartVoice (int voiceIndex, const VantorEvent& e)
{
    lastStartedVoice = getVoiceUnlocked (voiceIndex);

    for (auto* bc : modChains)
        bc->startVoice (voiceIndex);

    effectChain->startVoice (voiceIndex, e);
}

void ModulatorSynth::resetAllVoices()
{
    ScopedVoiceStateLock sl (getMainController(), isOnAir());

    if (! sl.canProceed())
        return;

    for (auto* v : voices)
        if (auto* voice = dynamic_cast<ModulatorSynthVoice*> (v))
            voice->resetVoice();

    lastStartedVoice = nullptr;
    activeVoices.clear();
    pendingRemoval.clear();

    effectChain->finishTail();
}

void ModulatorSynth::killAllVoices()
{
    if (group != nullptr)
    {
        group->killAllVoices();
    }
    else
    {
        for (int i = 0; i < activeVoices.size(); ++i)
            activeVoices[i]->killVoice();
    }

    effectChain->fadeOutMasterEffects();
}

bool ModulatorSynth::hasActiveVoicesOrTail()
{
    if (isRenderBypassed())
        return false;

    return getNumActiveVoices() > 0 || effectChain->isTailActive();
}

void ModulatorSynth::setVoiceLimit (int limit)
{
    if (limit < 2)
    {
        voiceLimit.store (2);
        effectiveVoiceLimit.store (2);
        return;
    }

    const auto newLimit = juce::jmin (limit, maxVoiceListSize);
    voiceLimit.store (newLimit);

    if (newLimit <= 8)
        effectiveVoiceLimit.store (newLimit);
    else
        effectiveVoiceLimit.store (juce::jmax (8, (int) ((float) newLimit * getVoiceAmountFactor (getMainController()))));
}

void ModulatorSynth::setKillFadeTime (float milliseconds)
{
    // Any thread (a script on the audio thread too): no lock, no walk over
    // the voices, which the sampler's loading thread may be making again.
    // Each voice reads the factor when it fades.
    killFadeTime.store (milliseconds);

    // Two threads that set the time at once: whichever stores its factor
    // last checks that its time still stands and otherwise computes the
    // factor of the time that does, so that factor and time agree.
    for (;;)
    {
        const auto time = killFadeTime.load();

        // Any float may arrive here (a stored state, a script): a time that
        // is no number fades at once, a huge one is clamped to the longest
        // count.
        const auto numSamples = ValueTreeReader::clampToInt64 ((double) time * 0.001 * getSampleRate(),
                                                               0, std::numeric_limits<std::int64_t>::max(), 0);
        killFadeFactor.store (numSamples > 0 ? std::pow (0.001f, 1.0f / (float) numSamples) : 0.0f);

        const auto now = killFadeTime.load();

        if (now == time || (std::isnan (now) && std::isnan (time)))
            return;
    }
}

void ModulatorSynth::setBalance (float newBalance)
{
    const auto v = newBalance * 100.0f;

    balance.store (newBalance);
    leftBalanceGain.store (BalanceCalculator::getChannelGain (v, true));
    rightBalanceGain.store (BalanceCalculator::getChannelGain (v, false));
}

float ModulatorSynth::getBalance (int channel) const noexcept
{
    return (channel == 0 ? leftBalanceGain : rightBalanceGain).load (std::memory_order_relaxed);
}

void ModulatorSynth::addDefaultEnvelope()
{
    if (dynamic_cast<ModulatorSynthChain*> (this) != nullptr || gainChain == nullptr)
        return;

    // Chains are envelopes too (the gain chain itself, the internal chains
    // of its modulators): only envelopes that are no chain count.
    ProcessorIterator<EnvelopeModulator> envelopes (gainChain);

    while (auto* e = envelopes.getNextProcessor())
        if (dynamic_cast<ModulatorChain*> (e) == nullptr)
            return;

    auto* factory = gainChain->getFactoryType();

    if (factory == nullptr)
        return;

    // Created through the chain's factory: the simple envelope with the
    // generator's voice count and the gain mode.
    auto* envelope = factory->createProcessor (factory->getTypeIndex ("SimpleEnvelope"), "DefaultEnvelope");

    if (envelope == nullptr)
        return;

    gainChain->getHandler()->add (envelope, nullptr);
    setEditorState (GainModulationShown, true);
}

void ModulatorSynth::setUniformVoiceHandler (bool enabled, UniformVoiceHandler* handler)
{
    uniformVoiceHandler = enabled ? handler : nullptr;
}

UniformVoiceHandler* ModulatorSynth::getUniformVoiceHandler() const noexcept
{
    return uniformVoiceHandler.get();
}

double ModulatorSynth::getControllerUptime() const noexcept
{
    return getMainController()->getUptime();
}

double ModulatorSynth::getControllerBpm() const noexcept
{
    return getMainController()->getBpm();
}

//==============================================================================
void ModulatorSynth::setIconColour (juce::Colour c)
{
    iconColour.store (c.getARGB(), std::memory_order_relaxed);

    if (auto* sender = getDispatcher().getSlotSender (dispatch::library::Processor::nameAndColourSender))
        sender->sendChangeMessage (1, dispatch::sendNotificationAsync);
}

const float* ModulatorSynth::getVoicePitchValues()
{
    if (modChains.size() <= PitchEntry)
        return nullptr;

    auto& pitchEntry = modChains[PitchEntry];
    return pitchValuesWritten ? pitchEntry.getScratchBuffer() : pitchEntry.getReadPointerForVoiceValues (0);
}

void ModulatorSynth::setVoicePitchValues (const float* values, int startSample, int numSamples)
{
    if (modChains.size() <= PitchEntry || values == nullptr)
        return;

    if (auto* scratch = modChains[PitchEntry].getScratchBuffer())
    {
        juce::FloatVectorOperations::copy (scratch + startSample, values + startSample, numSamples);
        pitchValuesWritten = true;
    }
}

float ModulatorSynth::getConstantPitchModValue() const noexcept
{
    return modChains.size() > PitchEntry ? modChains[PitchEntry].getConstantModulationValue() : 1.0f;
}

float ModulatorSynth::getConstantGainModValue() const noexcept
{
    return modChains.size() > GainEntry ? modChains[GainEntry].getConstantModulationValue() : 1.0f;
}

const float* ModulatorSynth::getVoiceGainValues()
{
    return modChains.size() > GainEntry ? modChains[GainEntry].getReadPointerForVoiceValues (0) : nullptr;
}

void ModulatorSynth::setGroup (ModulatorSynth* owningGroup)
{
    group = owningGroup;
    disableChain (MidiProcessorChainIndex, true);

    if (auto* factory = effectChain->getFactoryType())
        factory->setConstrainer (new SynthGroupFXConstrainer(), true);

    if (finalised)
        modChains[GainEntry].options.includeMonophonicValues = true;
}

void ModulatorSynth::disableChain (int chainIndex, bool shouldBeDisabled) noexcept
{
    if (! juce::isPositiveAndBelow (chainIndex, 32))
        return;

    const auto bit = (std::uint32_t) 1 << chainIndex;

    if (shouldBeDisabled)
        disabledChains.fetch_or (bit);
    else
        disabledChains.fetch_and (~bit);
}

bool ModulatorSynth::isChainDisabled (int chainIndex) const noexcept
{
    return juce::isPositiveAndBelow (chainIndex, 32) && (disabledChains.load() & ((std::uint32_t) 1 << chainIndex)) != 0;
}

ModulatorSynthVoice* ModulatorSynth::getVoiceUnlocked (int index) const noexcept
{
    return dynamic_cast<ModulatorSynthVoice*> (voices[index]);
}

//==============================================================================
juce::ValueTree ModulatorSynth::exportAsValueTree() const
{
    auto v = Processor::exportAsValueTree();

    v.addChild (getMatrix().exportAsValueTree(), -1, nullptr);

    v.setProperty (gainId, (double) getAttribute (Gain), nullptr);
    v.setProperty (balanceId, (double) getAttribute (Balance), nullptr);
    v.setProperty (voiceLimitId, (double) getAttribute (VoiceLimit), nullptr);
    v.setProperty (killFadeTimeId, (double) getAttribute (KillFadeTime), nullptr);
    v.setProperty (iconColourId, juce::String::toHexString ((int) iconColour.load()), nullptr);

    return v;
}

void ModulatorSynth::restoreFromValueTree (const juce::ValueTree& v)
{
    getMatrix().restoreFromValueTree (v.getChildWithName (routingMatrixId));

    // A stored value that is no finite number (a damaged or edited state)
    // gives the attribute's default: it would otherwise reach the output.
    // The gain (linear) and the balance come within their ranges, 0 ... 1
    // and -1 ... 1 (a stored 1e308 played at +770 dBFS); the other numbers
    // within the range of float, which their setters limit further.
    const auto stored = [&v] (const juce::Identifier& id) { return v.getProperty (id, false); };

    setInternalAttribute (Gain, ValueTreeReader::toFloat (stored (gainId), 0.0f, 1.0f, getDefaultValue (Gain)));
    setInternalAttribute (Balance, ValueTreeReader::toFloat (stored (balanceId), -1.0f, 1.0f, getDefaultValue (Balance)));
    setInternalAttribute (VoiceLimit, ValueTreeReader::toFloat (stored (voiceLimitId), getDefaultValue (VoiceLimit)));
    setInternalAttribute (KillFadeTime, ValueTreeReader::toFloat (stored (killFadeTimeId), getDefaultValue (KillFadeTime)));

    const auto colourText = v.getProperty (iconColourId, juce::String::toHexString ((int) highlightColour)).toString();
    iconColour.store ((juce::uint32) colourText.getHexValue32());

    Processor::restoreFromValueTree (v);
}

} // namespace vantor
