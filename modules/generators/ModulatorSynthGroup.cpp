/*
 * Plays several sound generators as one: a group voice starts, renders and ends voices of the
 * child generators, either layered with unison copies or as an FM pair of modulator and carrier.
 * For a note-on, collectSoundsToBeStarted fills the table that checkVoiceLimit reads, and
 * startNote then records free child voices in the voice's slot lists. calculateBlock mixes them
 * through renderChild or renderFm, which also drop voices that have ended. Children change through
 * the handler under the tree lock, and such a change, like a change of an FM parameter, leads to
 * checkFmState, which decides whether FM is possible.
 */
#include "modules/generators/ModulatorSynthGroup.h"

#include "core/tree/chains/RemovedModuleDeletion.h"
#include "core/compression/ValueTreeReader.h"
#include "core/tree/effects/EffectProcessorChain.h"
#include "core/tree/chains/ModuleFactoryTypes.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "core/tree/chains/SynthConstrainers.h"
#include "core/tree/effects/VoiceEffectProcessor.h"
#include "core/tree/synth/VoiceStateLock.h"
#include "frontend/controller/CodeHandler.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"
#include "sampler/module/ModulatorSampler.h"
#include "ui/dialogs/MessageWindows.h"

#include <cmath>

namespace vantor
{

namespace
{

// These names are the property keys in stored trees, so renaming one loses that setting in
// existing presets.
const juce::Identifier enableFmId ("EnableFM");
const juce::Identifier carrierIndexId ("CarrierIndex");
const juce::Identifier modulatorIndexId ("ModulatorIndex");
const juce::Identifier unisonoVoiceAmountId ("UnisonoVoiceAmount");
const juce::Identifier unisonoDetuneId ("UnisonoDetune");
const juce::Identifier unisonoSpreadId ("UnisonoSpread");
const juce::Identifier forceMonoId ("ForceMono");
const juce::Identifier killSecondVoicesId ("KillSecondVoices");

// The stored properties in their order (ForceMono is not stored).
const juce::Identifier* const storedIds[] = { &enableFmId, &carrierIndexId, &modulatorIndexId, &unisonoVoiceAmountId,
                                              &unisonoDetuneId, &unisonoSpreadId, &killSecondVoicesId };
// Pairs with storedIds by position. Export and restore walk both lists with one index, so a new
// entry has to go to the same place in both.
const int storedIndexes[] = { ModulatorSynthGroup::EnableFM, ModulatorSynthGroup::CarrierIndex, ModulatorSynthGroup::ModulatorIndex,
                              ModulatorSynthGroup::UnisonoVoiceAmount, ModulatorSynthGroup::UnisonoDetune,
                              ModulatorSynthGroup::UnisonoSpread, ModulatorSynthGroup::KillSecondVoices };

// A whole number from a value of any kind (no number: the fallback).
int toWhole (float v, int low, int high, int fallback) noexcept
{
    // NaN would pass through jlimit unchanged, and converting it to int is undefined. Infinity
    // takes the fallback too, not the nearest limit. Finite values are clamped and then cut off,
    // so 3.7 gives 3.
    if (! std::isfinite (v))
        return fallback;

    return (int) juce::jlimit ((float) low, (float) high, v);
}

bool isOnMessageThread()
{
    // Asks without creating a message manager, so a process that has none gets false.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

} // namespace

//==============================================================================
void ModulatorSynthGroupVoice::SlotList::removeAt (int i) noexcept
{
    // Fills the gap with the last item, which is quick but changes the order: removing 0 from A,
    // B, C leaves C, B. A loop that removes at i has to look at i again before it moves on.
    if (! juce::isPositiveAndBelow (i, count))
        return;

    items[(size_t) i] = items[(size_t) count - 1];
    // If i was the last item, the line above copied it onto itself, and this clears it.
    items[(size_t) count - 1] = {};
    --count;
}

ModulatorSynthGroupVoice::ModulatorSynthGroupVoice (ModulatorSynthGroup* group)
    : ModulatorSynthVoice (group)
{
}

ModulatorSynthGroup& ModulatorSynthGroupVoice::getGroup() const noexcept
{
    // The unchecked cast holds because the constructor accepts nothing but a ModulatorSynthGroup
    // as owner.
    return *static_cast<ModulatorSynthGroup*> (getOwnerSynth());
}

void ModulatorSynthGroupVoice::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    ModulatorSynthVoice::prepareToPlay (sampleRate, samplesPerBlock);

    // The scratch buffers grow but do not shrink. pitchScratch is indexed by the position in the
    // block, not in the slice, so it has to cover the whole block.
    const auto size = (size_t) juce::jmax (2048, samplesPerBlock);

    if (fmSignal.size() < size)
    {
        fmSignal.assign (size, 1.0f);
        pitchScratch.assign (size, 1.0f);
    }
}

void ModulatorSynthGroupVoice::addChildEntry (ModulatorSynth* child) noexcept
{
    // A new child starts disabled. startNote sets the flag, so the child joins with the next note
    // and a sounding one does not pick it up. Entries beyond maxChildren are ignored, as the array
    // is fixed.
    if (numChildEntries < maxChildren)
        childList[(size_t) numChildEntries++] = { child, false };
}

void ModulatorSynthGroupVoice::removeChildEntry (ModulatorSynth* child) noexcept
{
    // Moves the remaining entries together in their order and then clears the freed tail, so that
    // no pointer to the removed child stays behind.
    int n = 0;

    for (int i = 0; i < numChildEntries; ++i)
        if (childList[(size_t) i].child != child)
            childList[(size_t) n++] = childList[(size_t) i];

    for (int i = n; i < numChildEntries; ++i)
        childList[(size_t) i] = {};

    numChildEntries = n;
}

// In an FM note the modulator is enabled as well, but this answers true just for the carrier,
// since the modulator is started and rendered on its own path.
bool ModulatorSynthGroupVoice::shouldPlay (const ChildEntry& e) const noexcept
{
    if (! e.enabled || e.child == nullptr)
        return false;

    if (! fmNote)
        return true;

    auto& g = getGroup();
    return e.child == g.getChildByNumber (g.getCarrierNumber());
}

int ModulatorSynthGroupVoice::getNumChildVoices() const noexcept
{
    // Counts list entries, the FM modulator included, and also those whose voice has ended but has
    // not yet been dropped by a render.
    int n = 0;

    for (auto& s : slots)
        n += s.count;

    return n;
}

//==============================================================================
void ModulatorSynthGroupVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int pitchWheel)
{
    ModulatorSynthVoice::startNote (midiNoteNumber, velocity, sound, pitchWheel);
    // prepareChildVoice multiplies this into the child voice's increment, so 1.0 leaves the
    // child's own pitch as it is.
    uptimeDelta = 1.0;

    auto& g = getGroup();
    // Fixed here for the life of the note: shouldPlay and calculateBlock follow this flag even if
    // the parameters change later, while renderFm also asks for the current state.
    fmNote = g.isFmValid();

    auto* carrier = g.getChildByNumber (g.getCarrierNumber());
    auto* modulator = g.getChildByNumber (g.getModulatorNumber());

    for (int i = 0; i < numChildEntries; ++i)
    {
        auto& e = childList[(size_t) i];

        // There are three cases: an FM note uses the carrier and the modulator; without FM, a
        // carrier number that names a child plays that child alone; otherwise the children that
        // are not bypassed are layered.
        if (fmNote)
            e.enabled = e.child == carrier || e.child == modulator;
        else if (carrier != nullptr)
            e.enabled = e.child == carrier;
        else
            e.enabled = e.child != nullptr && ! e.child->isBypassed();
    }

    unisonCount = juce::jlimit (1, ModulatorSynthGroup::maxUnisonVoices, g.getUnisonVoiceAmount());
    // Counts the audible child voices, without the FM modulator, so that the note can end once
    // nothing audible is left.
    numStarted = 0;

    const auto v = getVoiceIndex();

    // The modulator gets the voice index itself as its child-voice index and no unison copies;
    // renderFm looks for it under that index. A false result means that all voices, this one
    // included, have been reset, so the start stops here.
    if (fmNote && modulator != nullptr && ! startChildVoices (modulator, v, true))
        return;

    for (int u = 0; u < unisonCount; ++u)
    {
        // A group voice owns unisonCount neighbouring child-voice indexes: with 4 unison voices,
        // group voice 3 uses 12 to 15. k % unisonCount gives u back, which calculateUnisonValues
        // relies on.
        const auto k = u + unisonCount * v;

        if (k >= maxChildVoiceIndex)
            break;

        for (int i = 0; i < numChildEntries; ++i)
        {
            const auto& e = childList[(size_t) i];

            if (! shouldPlay (e) || (fmNote && e.child == modulator))
                continue;

            if (! startChildVoices (e.child, k, false))
                return;
        }
    }
}

// Starts a child voice for each sound the child has collected and records it under index k. False
// means that the child had no free voice and the whole group was reset, so the caller must start
// nothing more. An index out of range or a full list is no such failure and gives true.
bool ModulatorSynthGroupVoice::startChildVoices (ModulatorSynth* child, int k, bool isModulator)
{
    if (k >= maxChildVoiceIndex)
        return true;

    auto& g = getGroup();
    const auto& event = getStartEvent();
    const auto& sounds = child->getSoundsToStart();
    // Indexes that are numSlotLists apart share a list, so an entry also stores its k and
    // renderChild compares it.
    auto& list = slots[(size_t) (k % numSlotLists)];

    for (int i = 0; i < sounds.size(); ++i)
    {
        auto* sound = sounds[i];

        // A full list takes no further child voice.
        if (list.isFull())
            break;

        ModulatorSynthVoice* free = nullptr;

        // Takes the first idle voice that accepts the sound. No voice is stolen here; making room
        // is the task of checkVoiceLimit.
        for (int j = 0; j < child->getNumVoices(); ++j)
        {
            auto* candidate = child->getVoiceUnlocked (j);

            if (candidate != nullptr && ! candidate->isActive() && candidate->canPlaySound (sound))
            {
                free = candidate;
                break;
            }
        }

        if (free == nullptr)
        {
            // This voice goes with all others: nothing more is started.
            g.resetAllVoices();
            return false;
        }

        free->setStartTime (g.getControllerUptime());
        // The child voice carries the group's own start event. Its id is what later tells whether
        // the voice still belongs to this note.
        free->setStartEvent (event);

        // Shifts each unison copy by 0 to 440 samples, up to about 10 ms at 44.1 kHz, so that
        // equal sounds do not start exactly in phase.
        if (unisonCount > 1)
            free->addToStartOffset ((std::uint16_t) random.nextInt (441));

        child->preStartVoice (free->getVoiceIndex(), free->getStartEvent());
        child->startVoiceForEvent (free, sound, free->getStartEvent());

        // A voice that did not become active is left out of the list and of numStarted; counted,
        // it would hold the note open.
        if (! free->isActive())
            continue;

        // The pointer alone does not prove ownership, since the child can give the voice to
        // another note once it has ended. The event id is therefore stored beside it.
        list.items[(size_t) list.count++] = { free, child, k, event.getEventId(), isModulator };

        if (! isModulator)
            ++numStarted;
    }

    return true;
}

// Releases the child voices by stopping their gain and pitch envelopes instead of calling their
// stopNote. They are still rendered through their release and leave the lists when they end or
// when the group voice is reset.
void ModulatorSynthGroupVoice::stopNote (float velocity, bool allowTailOff)
{
    for (auto& list : slots)
    {
        for (int i = 0; i < list.count; ++i)
        {
            const auto& cv = list.items[(size_t) i];
            auto& chains = cv.child->getModulationChains();

            for (auto entry : { ModulatorSynth::GainEntry, ModulatorSynth::PitchEntry })
            {
                if (chains.size() <= entry)
                    continue;

                auto* chain = chains[entry].getChain();

                if (chain != nullptr && ! chain->isBypassed() && chain->hasActivePolyMods())
                    chains[entry].stopVoice (cv.voice->getVoiceIndex());
            }
        }
    }

    ModulatorSynthVoice::stopNote (velocity, allowTailOff);
}

// Ends the recorded child voices at once and empties all lists, the FM modulator's entry included.
void ModulatorSynthGroupVoice::resetChildVoices() noexcept
{
    for (auto& list : slots)
    {
        for (int i = 0; i < list.count; ++i)
        {
            auto& cv = list.items[(size_t) i];

            // A voice that has been taken by another note has a different event id and is left
            // alone; resetting it would cut off that note.
            if (cv.voice->isActive() && cv.voice->getStartEvent().getEventId() == cv.eventId)
                cv.voice->resetVoice();

            cv = {};
        }

        list.count = 0;
    }

    numStarted = 0;
}

// Keeps the list entries, unlike resetChildVoices: a fading voice still has to be rendered, and
// the render functions apply the fade.
void ModulatorSynthGroupVoice::killChildVoices() noexcept
{
    for (auto& list : slots)
        for (int i = 0; i < list.count; ++i)
            list.items[(size_t) i].voice->killVoice();
}

void ModulatorSynthGroupVoice::resetVoice()
{
    // The child voices go with the group voice, as otherwise they would stay active with nothing
    // left to render them.
    ModulatorSynthVoice::resetVoice();
    resetChildVoices();
}

void ModulatorSynthGroupVoice::checkRelease()
{
    if (! isActive())
        return;

    // The kill gain is compared with a small range around 0, as a fade in floating point need not
    // land on 0 exactly.
    if (isBeingKilled() && getKillGain() > -0.001f && getKillGain() < 0.001f)
    {
        resetVoice();
        return;
    }

    auto* gainChain = getGroup().getGainChain();

    // An active polyphonic gain envelope ends the voice when it has finished. Without one nothing
    // ends it here, and calculateBlock resets it when the last audible child voice is gone.
    if (gainChain != nullptr && ! gainChain->isBypassed() && gainChain->hasActivePolyEnvelopes() && ! gainChain->isPlaying (getVoiceIndex()))
        resetVoice();
}

//==============================================================================
ModulatorSynthGroupVoice::UnisonValues ModulatorSynthGroupVoice::calculateUnisonValues (int k, int U, double detune, float spread,
                                                                                       float detuneMod, float spreadMod) noexcept
{
    UnisonValues r;

    // A single voice keeps the defaults of UnisonValues, and the division by U - 1 below cannot
    // meet 0.
    if (U <= 1)
        return r;

    // Spreads the copies evenly over -1 to 1: for U = 4, the indexes 12 to 15 give -1, -1/3, 1/3
    // and 1.
    const auto g = ((double) (k % U) / (double) (U - 1)) * 2.0 - 1.0;
    // Copies that are not in phase add up in power, so 1 / sqrt (U) keeps the loudness about
    // level: 4 copies get 0.5 each.
    r.gain = 1.0f / std::sqrt ((float) U);
    // The detune is the distance of the outermost copies in semitones: with detune 1 and full
    // modulation, g = 1 gives 2^(1/12), about 1.059, and g = -1 about 0.944.
    r.detune = std::pow (2.0f, (float) (g * detune * (double) detuneMod / 12.0));

    const auto m = (float) g * 100.0f * spread * spreadMod;

    if (m != 0.0f)
    {
        // An equal-power pan, scaled by sqrt (2) so that the centre leaves both sides at 1. With
        // spread 0.5, full modulation and g = -1, c is -0.5 and the angle pi / 8, which gives
        // about 1.307 left and 0.541 right.
        const auto c = juce::jlimit (-1.0f, 1.0f, m / 100.0f);
        const auto angle = (c + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
        r.left = std::cos (angle) * juce::MathConstants<float>::sqrt2;
        r.right = std::sin (angle) * juce::MathConstants<float>::sqrt2;
    }

    return r;
}

void ModulatorSynthGroupVoice::prepareChildVoice (ModulatorSynth* child, ModulatorSynthVoice* v, int startSample, int numSamples, float detune)
{
    // Has to come first, because the pitch values that are combined with the group's below are
    // those this call leaves in the child.
    child->calculateModulationValuesForVoice (v, startSample, numSamples);

    if (const auto* groupPitch = getGroup().getVoicePitchValues())
    {
        if (const auto* own = child->getVoicePitchValues())
        {
            // Pitch values are ratios, so they multiply: a child at 2.0 under a group at 0.5 ends
            // at 1.0. The scratch buffer keeps the group's values intact for the other child
            // voices.
            for (int i = startSample; i < startSample + numSamples; ++i)
                pitchScratch[(size_t) i] = own[i] * groupPitch[i];

            child->setVoicePitchValues (pitchScratch.data(), startSample, numSamples);
        }
        else
        {
            child->setVoicePitchValues (groupPitch, startSample, numSamples);
        }
    }

    v->multiplyUptimeDelta (uptimeDelta * (double) detune);
}

void ModulatorSynthGroupVoice::renderChild (ModulatorSynth* c, int k, int startSample, int numSamples, const float* fm)
{
    if (c->isRenderBypassed() || k >= maxChildVoiceIndex)
        return;

    auto& g = getGroup();
    const auto uv = calculateUnisonValues (k, unisonCount, g.getUnisonDetune(), g.getUnisonSpread(), detuneModValue, spreadModValue);
    const auto leftGain = c->getGain() * uv.gain * uv.left * c->getBalance (0);
    const auto rightGain = c->getGain() * uv.gain * uv.right * c->getBalance (1);
    const auto mono = g.isForcingMono();
    const auto* groupPitch = fm != nullptr ? g.getVoicePitchValues() : nullptr;

    auto& list = slots[(size_t) (k % numSlotLists)];
    float lastPeak = -1.0f;

    // The index moves on only when the entry stays, because removeAt puts the last entry into the
    // gap and that one still has to be visited.
    for (int i = 0; i < list.count;)
    {
        const auto cv = list.items[(size_t) i];

        if (cv.child != c || cv.k != k || cv.isModulator)
        {
            ++i;
            continue;
        }

        // The child owns this voice and may have ended it since the last slice, so its state and
        // event id are checked before it is used.
        auto* v = cv.voice;

        // A voice that ended, or was taken by another note, leaves the list.
        if (! v->isActive() || v->getStartEvent().getEventId() != cv.eventId)
        {
            list.removeAt (i);
            --numStarted;
            continue;
        }

        // Preparing and rendering alternate voice by voice: the child holds one current set of
        // voice values (getVoicePitchValues takes no voice), so preparing another voice first
        // would replace the set this one needs.
        prepareChildVoice (c, v, startSample, numSamples, uv.detune);

        if (fm != nullptr)
        {
            const auto* own = c->getVoicePitchValues();
            auto* q = pitchScratch.data();

            for (int j = startSample; j < startSample + numSamples; ++j)
            {
                // The pitch curve is indexed from the start of the block, fm from the start of the
                // slice: with startSample 64, j = 64 reads fm[0]. own may point into the scratch
                // buffer itself, which works because an element is read before it is written.
                const auto base = groupPitch != nullptr ? groupPitch[j] : (own != nullptr ? own[j] : 1.0f);
                // The lower limit keeps the ratio positive: a strong modulator can push the fm
                // factor below 0, which would otherwise turn the playback direction.
                q[j] = juce::jlimit (1.0e-8f, 1000.0f, base * fm[j - startSample]);
            }

            c->setVoicePitchValues (q, startSample, numSamples);
        }

        v->calculateBlock (startSample, numSamples);

        if (v->isBeingKilled())
            v->applyKillFade (startSample, numSamples);

        auto& childBuffer = v->getVoiceBuffer();
        const auto* l = childBuffer.getReadPointer (0, startSample);
        // A child with one channel feeds it to both sides.
        const auto* r = childBuffer.getReadPointer (childBuffer.getNumChannels() > 1 ? 1 : 0, startSample);
        auto* outL = voiceBuffer.getWritePointer (0, startSample);
        auto* outR = voiceBuffer.getWritePointer (1, startSample);

        if (mono)
        {
            // The channels are averaged before the two gains are applied, so balance and unison
            // spread still place the mono sum in the stereo field.
            for (int j = 0; j < numSamples; ++j)
            {
                const auto m = (l[j] + r[j]) * 0.5f;
                outL[j] += m * leftGain;
                outR[j] += m * rightGain;
            }
        }
        else
        {
            juce::FloatVectorOperations::addWithMultiply (outL, l, leftGain, numSamples);
            juce::FloatVectorOperations::addWithMultiply (outR, r, rightGain, numSamples);
        }

        if (fm != nullptr)
            lastPeak = childBuffer.getMagnitude (0, startSample, numSamples);

        // The voice may have ended while it rendered this slice. Its last samples are already
        // mixed, so it can leave the list now, and numStarted follows.
        if (v->getCurrentlyPlayingSound() == nullptr)
        {
            list.removeAt (i);
            --numStarted;
            continue;
        }

        ++i;
    }

    c->removePendingVoices();

    // With FM the meter shows the left-channel peak of the last voice rendered, or 0 if there was
    // none, since lastPeak starts at -1. Without FM it shows the child's gain.
    const auto meter = fm != nullptr ? juce::jmax (0.0f, lastPeak) : c->getGain();
    c->setDisplayValue (1, meter);
    c->setDisplayValue (3, meter);
}

// Renders the modulator voice, turns its left channel into pitch factors and renders the carrier's
// unison voices with them. False means that nothing was rendered, and calculateBlock then leaves
// out its end test.
bool ModulatorSynthGroupVoice::renderFm (int startSample, int numSamples)
{
    auto& g = getGroup();
    auto* modulator = g.getChildByNumber (g.getModulatorNumber());
    auto* carrier = g.getChildByNumber (g.getCarrierNumber());

    if (! g.isFmValid() || modulator == nullptr || modulator->isBypassed() || carrier == nullptr)
        return false;

    // startNote started the modulator under the plain voice index, so it has to be in this list,
    // possibly among carrier voices with other indexes.
    auto& list = slots[(size_t) (getVoiceIndex() % numSlotLists)];
    int modIndex = -1;

    for (int i = 0; i < list.count; ++i)
        if (list.items[(size_t) i].isModulator && list.items[(size_t) i].child == modulator)
            modIndex = i;

    if (modIndex < 0)
        return false;

    auto* mv = list.items[(size_t) modIndex].voice;

    if (! mv->isActive() || mv->getStartEvent().getEventId() != list.items[(size_t) modIndex].eventId)
        return false;

    prepareChildVoice (modulator, mv, startSample, numSamples, 1.0f);
    mv->calculateBlock (startSample, numSamples);

    if (mv->isBeingKilled())
        mv->applyKillFade (startSample, numSamples);

    const auto modGain = modulator->getGain();
    const auto* left = mv->getVoiceBuffer().getReadPointer (0, startSample);
    auto* f = fmSignal.data();
    float peak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        // The factor swings around 1: a sample of 0.3 at gain 0.5 gives 0.15 for the meter and
        // 1.15 as pitch factor, while silence gives 1.0, the unmodulated pitch.
        f[i] = left[i] * modGain;
        peak = juce::jmax (peak, f[i]);
        f[i] += 1.0f;
    }

    modulator->setDisplayValue (1, peak);
    modulator->setDisplayValue (3, peak);

    // Done before the carriers are rendered, as renderChild may reorder this same list and
    // modIndex would then point elsewhere. numStarted stays as it is, because the modulator was
    // not counted.
    if (mv->getCurrentlyPlayingSound() == nullptr)
        list.removeAt (modIndex);

    modulator->removePendingVoices();

    for (int u = 0; u < unisonCount; ++u)
    {
        const auto k = u + unisonCount * getVoiceIndex();

        if (k >= maxChildVoiceIndex)
            break;

        renderChild (carrier, k, startSample, numSamples, f);
    }

    return true;
}

void ModulatorSynthGroupVoice::calculateBlock (int startSample, int numSamples)
{
    // renderChild adds to this buffer, so it has to start from silence.
    for (int c = 0; c < voiceBuffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::clear (voiceBuffer.getWritePointer (c, startSample), numSamples);

    auto& g = getGroup();
    auto& chains = g.getModulationChains();

    // Reads one control value for the whole slice: a slice from sample 64 uses index 8. A chain
    // without values for the voice gives its constant.
    const auto readControlValue = [&] (int entry)
    {
        auto& bc = chains[entry];

        if (const auto* values = bc.getReadPointerForVoiceValues (startSample / 8))
            return values[0];

        return bc.getConstantModulationValue();
    };

    detuneModValue = readControlValue (ModulatorSynthGroup::DetuneEntry);
    spreadModValue = readControlValue (ModulatorSynthGroup::SpreadEntry);

    auto endTest = true;

    if (fmNote)
    {
        endTest = renderFm (startSample, numSamples);
    }
    else
    {
        for (int u = 0; u < unisonCount; ++u)
        {
            const auto k = u + unisonCount * getVoiceIndex();

            if (k >= maxChildVoiceIndex)
                break;

            for (int i = 0; i < numChildEntries; ++i)
                if (shouldPlay (childList[(size_t) i]))
                    renderChild (childList[(size_t) i].child, k, startSample, numSamples, nullptr);
        }
    }

    // numStarted is updated while the child voices are rendered, so this test has to follow the
    // rendering.
    if (endTest && numStarted <= 0)
    {
        resetVoice();
        return;
    }

    // Gain modulation and voice effects work on the finished mix, so the layered and unison child
    // voices share one envelope and one effect pass.
    applyGainModulation (startSample, numSamples);
    g.getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);
}

//==============================================================================
ModulatorSynthGroup::Documentation::Documentation()
{
    title = "Synthesiser Group";

    const auto add = [this] (int index, const char* id, const char* name, const char* description)
    {
        parameters.add ({ index, id, name, description, {} });
    };

    add (EnableFM, "EnableFM", "Enable FM", "Enables FM synthesis for this group.");
    add (CarrierIndex, "CarrierIndex", "Carrier Index", "the index for the FM carrier.");
    add (ModulatorIndex, "ModulatorIndex", "Modulator Index", "the index for the FM Modulator");
    add (UnisonoVoiceAmount, "UnisonoVoiceAmount", "Unisono Voices", "the number of unisono voices");
    add (UnisonoDetune, "UnisonoDetune", "Unisono Detune", "The detune amount for the unisono voices");
    add (UnisonoSpread, "UnisonoSpread", "Unisono Spread", "the spread amount for the unisono voices");
    add (ForceMono, "ForceMono", "Force Mono", "if enabled, the voices will be rendered as mono voice");
    add (KillSecondVoices, "KillSecondVoices", "Kill second voices", "kills the second voices");

    chains.add ({ DetuneModulation, "DetuneModulation", "Detune Mod", "Modulates the unisono detune amount.", {} });
    chains.add ({ SpreadModulation, "SpreadModulation", "Spread mod", "Modulates the unisono stereo spread amount.", {} });
}

//==============================================================================
void ModulatorSynthGroup::FmCheckRelay::handleAsyncUpdate()
{
    // Arrives on the message thread, so this second call does not take the audio-thread branch
    // again.
    group.scheduleFmCheck();
}

ModulatorSynthGroup::ModulatorSynthGroup (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices),
      handler (*this)
{
    // Room for the largest number of children is taken up front, so that adding one under the tree
    // lock does not allocate.
    children.ensureStorageAllocated (maxChildren);

    for (const auto* name : { &enableFmId, &carrierIndexId, &modulatorIndexId, &unisonoVoiceAmountId, &unisonoDetuneId,
                              &unisonoSpreadId, &forceMonoId, &killSecondVoicesId })
        addParameterName (*name);

    modChains += { this, "Detune Mod", ModulatorChain::BufferedChain::Normal, Modulation::GainMode };
    modChains += { this, "Spread Mod", ModulatorChain::BufferedChain::Normal, Modulation::GainMode };

    finaliseModulationChains();

    auto* factory = new ModulatorSynthChainFactoryType (numVoices, this);
    setFactoryType (factory);
    factory->setConstrainer (new SynthGroupConstrainer(), true);

    // U = 1: the unison chains have nothing to do.
    modChains[DetuneEntry].getChain()->setBypassed (true, dispatch::dontSendNotification);
    modChains[SpreadEntry].getChain()->setBypassed (true, dispatch::dontSendNotification);

    setInternalAttribute (Gain, 1.0f);

    for (int i = 0; i < numVoices; ++i)
        addVoice (new ModulatorSynthGroupVoice (this));

    addSound (new ModulatorSynthGroupSound());
}

ModulatorSynthGroup::~ModulatorSynthGroup()
{
    // Cancelled first, so that a queued check does not run on a group that is being taken apart.
    fmCheckRelay.cancelPendingUpdate();

    // The children leave through the handler, so that listeners are told and the voices drop their
    // entries while the group is still whole.
    while (! children.isEmpty())
        handler.remove (children.getLast(), true);

    setFactoryType (nullptr);
}

juce::String ModulatorSynthGroup::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String ModulatorSynthGroup::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

std::unique_ptr<ProcessorDocumentation> ModulatorSynthGroup::createDocumentation() const
{
    return std::make_unique<Documentation>();
}

//==============================================================================
float ModulatorSynthGroup::getAttribute (int index) const
{
    if (index < numModulatorSynthParameters)
        return ModulatorSynth::getAttribute (index);

    switch (index)
    {
        case EnableFM:           return enableFm.load() ? 1.0f : 0.0f;
        case CarrierIndex:       return (float) carrierIndex.load();
        case ModulatorIndex:     return (float) modulatorIndex.load();
        case UnisonoVoiceAmount: return (float) unisonVoices.load();
        case UnisonoDetune:      return (float) unisonDetune.load();
        case UnisonoSpread:      return unisonSpread.load();
        case ForceMono:          return forceMono.load() ? 1.0f : 0.0f;
        case KillSecondVoices:   return killSecondVoices.load() ? 1.0f : 0.0f;
        default:                 return -1.0f;
    }
}

float ModulatorSynthGroup::getDefaultValue (int index) const
{
    if (index < numModulatorSynthParameters)
        return ModulatorSynth::getDefaultValue (index);

    switch (index)
    {
        case EnableFM:           return 0.0f;
        case CarrierIndex:       return -1.0f;
        case ModulatorIndex:     return -1.0f;
        case UnisonoVoiceAmount: return 1.0f;
        case UnisonoDetune:      return 0.0f;
        case UnisonoSpread:      return 1.0f;
        case ForceMono:          return 0.0f;
        case KillSecondVoices:   return 0.0f;
        default:                 return -1.0f;
    }
}

void ModulatorSynthGroup::setInternalAttribute (int index, float newValue)
{
    if (index < numModulatorSynthParameters)
    {
        ModulatorSynth::setInternalAttribute (index, newValue);
        return;
    }

    switch (index)
    {
        case EnableFM:
        {
            const auto on = newValue > 0.5f;

            // exchange returns the old value, so a repeated setting does not start a check, which
            // would kill the voices.
            if (enableFm.exchange (on) != on)
                scheduleFmCheck();

            break;
        }
        case CarrierIndex:
        {
            // -1 also stands in for a value that is not a finite number. Whether such a child
            // exists is left to checkFmState, which is scheduled again when children are added or
            // removed, so the index may be set before its child is there.
            const auto n = toWhole (newValue, -1, maxChildren + 1, -1);

            if (carrierIndex.exchange (n) != n)
            {
                // handleRetriggeredNote reads this flag, so it is updated right away and does not
                // wait for the scheduled check.
                carrierIsSampler.store (isChildASampler (n));
                scheduleFmCheck();
            }

            break;
        }
        case ModulatorIndex:
        {
            const auto n = toWhole (newValue, -1, maxChildren + 1, -1);

            if (modulatorIndex.exchange (n) != n)
                scheduleFmCheck();

            break;
        }
        case UnisonoVoiceAmount:
        {
            // A stored amount may be anything: it stays within what a voice's
            // 256 child-voice indexes can hold.
            const auto u = toWhole (newValue, 1, maxUnisonVoices, 1);
            unisonVoices.store (u);

            modChains[DetuneEntry].getChain()->setBypassed (u == 1, dispatch::dontSendNotification);
            modChains[SpreadEntry].getChain()->setBypassed (u == 1, dispatch::dontSendNotification);

            // A group voice uses u child-voice indexes, so more unison leaves fewer group voices:
            // u = 4 allows a quarter of maxUnisonVoices. The division rounds down, so voices times
            // u stays within the maximum.
            setVoiceLimit (maxUnisonVoices / u);
            break;
        }
        case UnisonoDetune: unisonDetune.store (std::isfinite (newValue) ? (double) newValue : 0.0); break;
        case UnisonoSpread: unisonSpread.store (std::isfinite (newValue) ? newValue : 1.0f); break;
        case ForceMono: forceMono.store (newValue > 0.5f); break;
        case KillSecondVoices: killSecondVoices.store (newValue > 0.5f); break;
        default: break;
    }
}

Processor* ModulatorSynthGroup::getChildProcessor (int index)
{
    if (index < numInternalChains)
        return ModulatorSynth::getChildProcessor (index);

    if (index == DetuneModulation)
        return modChains[DetuneEntry].getChain();

    if (index == SpreadModulation)
        return modChains[SpreadEntry].getChain();

    // The children follow the base's chains and the two unison chains. An index beyond the last
    // child gives null, as juce's arrays do.
    return children[index - numGroupInternalChains];
}

const Processor* ModulatorSynthGroup::getChildProcessor (int index) const
{
    return const_cast<ModulatorSynthGroup*> (this)->getChildProcessor (index);
}

void ModulatorSynthGroup::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    if (sampleRate == -1.0)
        return;

    ModulatorSynth::prepareToPlay (sampleRate, samplesPerBlock);

    for (auto* c : children)
        c->prepareToPlay (sampleRate, samplesPerBlock);
}

juce::ValueTree ModulatorSynthGroup::exportAsValueTree() const
{
    auto v = ModulatorSynth::exportAsValueTree();

    for (size_t i = 0; i < std::size (storedIndexes); ++i)
        v.setProperty (*storedIds[i], (double) getAttribute (storedIndexes[i]), nullptr);

    return v;
}

void ModulatorSynthGroup::restoreFromValueTree (const juce::ValueTree& v)
{
    ModulatorSynth::restoreFromValueTree (v);

    // Goes through setInternalAttribute, so the clamping, the bypass of the unison chains and the
    // voice limit follow the stored values. A missing property reads as 0, which the unison amount
    // raises to 1.
    for (size_t i = 0; i < std::size (storedIndexes); ++i)
        setInternalAttribute (storedIndexes[i], ValueTreeReader::toFloat (v.getProperty (*storedIds[i], 0.0), 0.0f));
}

//==============================================================================
void ModulatorSynthGroup::scheduleFmCheck()
{
    // Takes one of three ways: without a kill-state handler the check runs at once, on the audio
    // thread it is passed to the message thread, and otherwise it runs after the voices have been
    // killed.
    auto* mc = getMainController();
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;

    if (guard == nullptr)
    {
        checkFmState();
        sendOtherChangeMessage (0, dispatch::sendNotificationAsync);
        return;
    }

    // The voice kill is not for an audio thread: the message thread asks
    // for it.
    if (guard->isAudioThread())
    {
        fmCheckRelay.triggerAsyncUpdate();
        return;
    }

    // Sounding notes go first, because startNote fixed their FM role and their children from the
    // earlier state. The lambda captures nothing and gets the group back as p.
    guard->killVoicesAndCall (this, [] (Processor* p)
    {
        static_cast<ModulatorSynthGroup*> (p)->checkFmState();
        return SafeFunctionCall::Status::Done;
    }, MainController::KillStateHandler::ThreadKind::SampleLoading);

    sendOtherChangeMessage (0, dispatch::sendNotificationAsync);
}

void ModulatorSynthGroup::checkFmState()
{
    LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::AudioLock, isOnAir());

    // Child numbers count from 1: with 3 children, carrier 1 and modulator 3 are valid, while 0, 4
    // or the same number twice turn FM off.
    const auto c = carrierIndex.load();
    const auto m = modulatorIndex.load();
    const auto n = children.size();

    // The flag is stored last: whoever sees it has the carrier flag too.
    carrierIsSampler.store (isChildASampler (c));
    fmValid.store (enableFm.load() && juce::isPositiveAndNotGreaterThan (c, n) && c >= 1 && juce::isPositiveAndNotGreaterThan (m, n)
                   && m >= 1 && c != m);
}

bool ModulatorSynthGroup::isChildASampler (int c)
{
    // Children come and go under the audio lock. The audio thread holds it
    // while it renders (and may not take it here); any other thread takes it
    // for the look-up, so the child it reads is not deleted meanwhile.
    auto* mc = getMainController();
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;
    const auto onAudioThread = guard != nullptr && guard->isAudioThread();
    LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock, isOnAir() && ! onAudioThread);

    return dynamic_cast<ModulatorSampler*> (getChildByNumber (c)) != nullptr;
}

int ModulatorSynthGroup::getNumVoicesNeeded (const ModulatorSynth* child) const noexcept
{
    // Answers from the table of the latest note-on; a child that is not in it needs 0 voices.
    for (int i = 0; i < numNoteOnEntries; ++i)
        if (noteOnTable[(size_t) i].child == child)
            return noteOnTable[(size_t) i].numVoices;

    return 0;
}

//==============================================================================
int ModulatorSynthGroup::getNumActiveVoices() const
{
    int n = 0;

    for (auto* v : voices)
        if (auto* gv = dynamic_cast<ModulatorSynthGroupVoice*> (v); gv != nullptr && gv->isActive())
            n += gv->getNumChildVoices();

    return n;
}

void ModulatorSynthGroup::preVoiceRendering (int startSample, int numSamples)
{
    ModulatorSynth::preVoiceRendering (startSample, numSamples);

    // The group voices call the children's voices directly, so the children's own work per slice
    // has to be done here before those voices render.
    for (auto* c : children)
        c->preVoiceRendering (startSample, numSamples);
}

void ModulatorSynthGroup::distributeEvent (const VantorEvent& e)
{
    ModulatorSynth::distributeEvent (e);

    for (auto* c : children)
        c->distributeEvent (e);
}

void ModulatorSynthGroup::clearInternalBuffer()
{
    ModulatorSynth::clearInternalBuffer();

    for (auto* c : children)
        c->clearInternalBuffer();
}

void ModulatorSynthGroup::resetAllVoices()
{
    ModulatorSynth::resetAllVoices();

    for (auto* c : children)
        c->resetAllVoices();
}

void ModulatorSynthGroup::killAllVoices()
{
    for (auto* v : voices)
    {
        if (auto* gv = dynamic_cast<ModulatorSynthGroupVoice*> (v); gv != nullptr && gv->isActive())
        {
            // The group voice and its child voices fade together; both keep being rendered until
            // the fade is over.
            gv->killVoice();
            gv->killChildVoices();
        }
    }

    getEffectChain()->fadeOutMasterEffects();
}

int ModulatorSynthGroup::collectSoundsToBeStarted (const VantorEvent& noteOn)
{
    // Filled anew for each note-on, and checkVoiceLimit relies on that, so this has to run before
    // it. All children are asked, including those that the note will not play.
    numNoteOnEntries = 0;

    for (auto* c : children)
    {
        const auto n = c->collectSoundsToBeStarted (noteOn);

        if (numNoteOnEntries < maxChildren)
            noteOnTable[(size_t) numNoteOnEntries++] = { c, n };
    }

    return ModulatorSynth::collectSoundsToBeStarted (noteOn);
}

bool ModulatorSynthGroup::checkVoiceLimit (int numVoicesToStart)
{
    // The voice limit counts the group's own voices (getNumActiveVoices
    // counts its child voices).
    auto killed = false;
    // Voices waiting for their removal already count as free: a limit of 64 with 64 active voices,
    // 2 of them pending, leaves 2.
    auto numFree = getEffectiveVoiceLimit() - (getActiveVoices().size() - getVoicesPendingRemoval().size());

    // The comparison includes equality and so keeps one voice in reserve: with 2 free and 2 to
    // start, one more is killed.
    while (numFree <= numVoicesToStart)
    {
        const auto n = killLastVoice (numFree != 0);

        // Nothing is left to kill; without this exit the loop would not end.
        if (n == 0)
            break;

        numFree += n;
        killed = true;
    }

    const auto U = getUnisonVoiceAmount();

    for (int i = 0; i < numNoteOnEntries; ++i)
    {
        const auto& e = noteOnTable[(size_t) i];

        // A killed group voice frees its child voices once it has faded:
        // they count as free here, so each pass kills another voice or ends.
        int freed = 0;

        // A child needs a voice for each sound and unison copy. With 1 sound, 4 copies and 3 free
        // voices, 4 >= 3 kills one group voice; freed becomes 4, and 4 >= 7 ends the loop.
        while (e.numVoices * U >= e.child->getNumFreeVoices() + freed)
        {
            const auto n = killLastVoice (true);

            if (n == 0)
                break;

            // Counts at least one voice per unison copy, so freed grows even for a child that
            // starts nothing, and the loop comes to an end.
            freed += n * U * juce::jmax (1, e.numVoices);
            killed = true;
        }
    }

    return killed;
}

void ModulatorSynthGroup::handleRetriggeredNote (ModulatorSynthVoice* voice)
{
    // This option takes precedence over the carrier's handling: older voices on the same note are
    // killed and the new one stays.
    if (killSecondVoices.load())
    {
        const auto note = voice->getCurrentlyPlayingNote();

        for (auto* v : voices)
        {
            auto* other = static_cast<ModulatorSynthVoice*> (v);

            if (other != voice && other->isActive() && other->getCurrentlyPlayingNote() == note && other->wasStartedBefore (*voice))
                other->killVoice();
        }

        return;
    }

    // The stored flag is read instead of calling isChildASampler, which may take the audio lock
    // and searches by type.
    if (carrierIsSampler.load())
    {
        if (auto* carrier = getChildByNumber (getCarrierNumber()))
            carrier->handleRetriggeredNote (voice);

        return;
    }

    // With a carrier that is no sampler, a repeated note is left to overlap; the base's handling
    // applies when no carrier is set.
    if (getChildByNumber (getCarrierNumber()) != nullptr)
        return;

    ModulatorSynth::handleRetriggeredNote (voice);
}

//==============================================================================
void ModulatorSynthGroup::ModulatorSynthGroupHandler::add (Processor* newProcessor, Processor*)
{
    // The second argument is unused: a new child goes to the end, so the numbers that the carrier
    // and modulator indexes refer to stay the same.
    if (newProcessor == nullptr)
        return;

    auto* child = dynamic_cast<ModulatorSynth*> (newProcessor);

    if (child == nullptr)
    {
        // The caller handed the module over: the controller deletes it.
        auto* mc = group.getMainController();
        mc->writeToConsole ("\"" + newProcessor->getId() + "\" is not a sound generator and cannot be added to \"" + group.getId() + "\"",
                            MainController::CodeHandler::Error, &group);
        mc->notifyModuleTreeChange (newProcessor, false);
        return;
    }

    if (group.children.contains (child))
        return;

    // The caller has handed the child over, so a child that is refused is deleted here and the
    // caller's pointer is no longer valid. The same holds when the user declines the voice amount
    // below.
    if (group.children.size() >= maxChildren)
    {
        delete child;
        return;
    }

    // Only polyphonic effects render inside a group voice.
    if (auto* fx = child->getEffectChain())
    {
        bool removed = false;

        // Runs backwards, since removing an effect moves the later ones down and a forward loop
        // would skip one.
        for (int i = fx->getHandler()->getNumProcessors(); --i >= 0;)
        {
            auto* e = fx->getHandler()->getProcessor (i);

            if (dynamic_cast<VoiceEffectProcessor*> (e) == nullptr)
            {
                fx->getHandler()->remove (e, true);
                removed = true;
            }
        }

        if (removed)
            showMessageWindow (group.getMainController(), "Removed non-polyphonic FX", "A child of a synth group can only render polyphonic effects");
    }

    if (auto* sampler = dynamic_cast<ModulatorSampler*> (child))
    {
        const auto groupVoices = group.getVoiceAmount();

        if ((int) sampler->getAttribute (ModulatorSampler::VoiceAmount) != groupVoices)
        {
            // Asked only where a user can answer; elsewhere (a preset loading,
            // a host without a display) the voice amount is adapted.
            const auto ok = ! isOnMessageThread()
                            || showYesNoWindow (group.getMainController(), "Different Voice Amount detected",
                                                "StreamingSamplers that are added to a SynthGroup must have the same voice number as the SynthGroup\n Press OK to resize the voice amount.",
                                                true);

            if (! ok)
            {
                delete child;
                return;
            }

            sampler->setAttribute (ModulatorSampler::VoiceAmount, (float) groupVoices, dispatch::sendNotificationAsync);
        }
    }

    // Group, block size, routing and parent are set before the child enters the list, so the
    // rendering does not meet a child that is half set up.
    child->setGroup (&group);

    if (group.getLargestBlockSize() > 0)
        child->prepareToPlay (group.getSampleRate(), group.getLargestBlockSize());

    child->getMatrix().setNumDestinationChannels (group.getMatrix().getNumSourceChannels());
    child->setParentProcessor (&group);

    {
        const auto isLive = group.isOnAir();
        ScopedTreeChangeLock sl (group, isLive);

        // The live state, the child list and the entries of the voices change under one lock, so a
        // render does not see a child in one place and miss it in another.
        child->setLiveRecursive (isLive);
        group.children.add (child);

        for (auto* v : group.voices)
            static_cast<ModulatorSynthGroupVoice*> (v)->addChildEntry (child);
    }

    // Called after the tree lock is released, as the check kills voices and takes the audio lock
    // itself. The new child may be the one that a stored carrier or modulator index was waiting
    // for.
    group.scheduleFmCheck();
    group.sendOtherChangeMessage (0, dispatch::sendNotificationAsync);
    notifyListeners (ProcessorAdded, child);
}

void ModulatorSynthGroup::ModulatorSynthGroupHandler::remove (Processor* processorToBeRemoved, bool deleteProcessor)
{
    auto* child = dynamic_cast<ModulatorSynth*> (processorToBeRemoved);

    if (child == nullptr || ! group.children.contains (child))
        return;

    // Told while the child is still in the group, so listeners can still look it up.
    notifyListeners (ProcessorRemoved, child);

    {
        ScopedTreeChangeLock sl (group, group.isOnAir());

        for (auto* v : group.voices)
        {
            auto* gv = static_cast<ModulatorSynthGroupVoice*> (v);
            // The slot lists hold bare pointers to child voices, so they are emptied before the
            // child can be deleted. Voices of the other children that belong to the same notes end
            // with them.
            gv->resetChildVoices();
            gv->removeChildEntry (child);
        }

        child->setLiveRecursive (false);
        group.children.removeFirstMatchingValue (child);
    }

    // The children behind the removed one move down by a number, so the carrier and modulator
    // indexes may now name other children or none.
    group.scheduleFmCheck();

    // Comes last, when neither the child list nor a voice refers to the child. With
    // deleteProcessor false the child is left to the caller.
    if (deleteProcessor)
        deleteRemovedModule (child);
}

Processor* ModulatorSynthGroup::ModulatorSynthGroupHandler::getProcessor (int index)
{
    return group.children[index];
}

const Processor* ModulatorSynthGroup::ModulatorSynthGroupHandler::getProcessor (int index) const
{
    return group.children[index];
}

int ModulatorSynthGroup::ModulatorSynthGroupHandler::getNumProcessors() const
{
    return group.children.size();
}

void ModulatorSynthGroup::ModulatorSynthGroupHandler::clear()
{
    // Listeners get Cleared first and then a ProcessorRemoved for each child. Going from the last
    // child to the first keeps the numbers of the remaining ones unchanged.
    notifyListeners (Cleared, nullptr);

    while (! group.children.isEmpty())
        remove (group.children.getLast(), true);
}

} // namespace vantor
