/*
 * Turns MIDI gestures into one smoothed modulation value per voice, or a single shared one in
 * monophonic mode. An incoming event becomes a raw value from 0 to 1, is combined over the
 * channels when monophonic, shaped by the lookup table and stored as the target of the active
 * states; the block calculation then smooths the output towards that target. A note-on event has
 * to be handled before its voice starts, because it leaves the channel and velocity that the voice
 * start picks up. Resets of voice state requested by setters are only flagged, and the event,
 * voice and block methods apply them before they touch that state.
 */
#include "modules/modulators/MpeModulator.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "frontend/controller/MainController.h"
#include "modules/generators/BasicGenerators.h"

#include <cmath>

namespace vantor
{

namespace
{
const juce::Identifier gestureId ("GestureCC");
const juce::Identifier smoothingTimeId ("SmoothingTime");
const juce::Identifier defaultValueId ("DefaultValue");
const juce::Identifier smoothedIntensityId ("SmoothedIntensity");
const juce::Identifier tableId ("Table");

float readAttribute (const juce::ValueTree& v, const juce::Identifier& id)
{
    return ValueTreeReader::toFloat (v.getProperty (id, false), 0.0f);
}

// Null when there is no controller, so callers test the result before using it.
MidiControllerAutomationHandler::MPEData* findMPEData (MainController* mc)
{
    return mc != nullptr ? &mc->getMidiControlAutomationHandler().getMPEData() : nullptr;
}

float clamp01 (float v) noexcept { return juce::jlimit (0.0f, 1.0f, v); }
} // namespace

//==============================================================================
void MPEModulator::MPEState::restart (float s, float t) noexcept
{
    // Seeding the smoother makes the output run from s towards t instead of gliding on from the
    // value the previous note left behind.
    smoother.setPreviousValue (s);
    target = t;
    startValue = s;
}

//==============================================================================
MPEModulator::MPEModulator (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : Modulation (m), EnvelopeModulator (mc, id, numVoices, m), LookupTableProcessor (mc, 1)
{
    // "Monophonic" and "Retrigger" come from the envelope base.
    for (auto* name : { "GestureCC", "SmoothingTime", "DefaultValue", "SmoothedIntensity" })
        addParameterName (name);

    updateParameterSlots();
    // The states must exist before setSmoothingTime() below, which writes to the smoother of each
    // one and dereferences the monophonic state without a test.
    createVoiceStates<MPEState> (numVoices);
    refreshTable();

    gesture.store (m == Modulation::GainMode ? Press : Glide);
    smoothedIntensity.store (getIntensity());
    // The value is given in the attribute's units, not as stored: in pitch mode 0 becomes 0 / 24 +
    // 0.5 = 0.5, the centre of the stored range.
    setInternalAttribute (DefaultValue, m == Modulation::PitchMode ? 0.0f : (gesture.load() == Glide ? 0.5f : 0.0f));
    setSmoothingTime (200.0f);

    if (auto* mpe = findMPEData (mc))
    {
        mpe->notifyModulatorListChanged();
        mpe->addListener (this);
    }
}

MPEModulator::~MPEModulator()
{
    // Set before disconnecting: connectionChanged() and enabledStateChanged() return at once while
    // it is set, so a late callback cannot change the bypass state of a module that is being
    // destroyed.
    beingDeleted = true;

    if (auto* mpe = findMPEData (getMainController()))
    {
        mpe->removeListener (this);
        mpe->removeConnection (this);
    }
}

juce::String MPEModulator::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String MPEModulator::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

void MPEModulator::refreshTable()
{
    // Does nothing while slot 0 holds no sample table; onLinkChanged() calls this again when a
    // table is linked.
    if (auto* t = dynamic_cast<SampleLookupTable*> (getTableUnchecked (0)))
    {
        // The horizontal axis text depends on the gesture, so this has to run after each gesture
        // change. Neither lambda captures the module, so a table that outlives it can still call
        // them.
        if (gesture.load() == Glide)
            t->setXTextConverter ([] (float x) { return juce::String (juce::roundToInt (x * 16384.0f - 8192.0f)); });
        else
            t->setXTextConverter ([] (float x) { return juce::String (juce::roundToInt (x * 127.0f)); });

        t->setYTextConverter (Table::toPercentText);
    }
}

void MPEModulator::onLinkChanged (DataType t, int)
{
    if (t == DataType::Table)
        refreshTable();
}

float MPEModulator::getTableValue (float x) const
{
    // This runs while events are handled, so the table is told to notify asynchronously rather
    // than call its listeners from here.
    return withLookupTable (0, x, [x] (SampleLookupTable& t) { return t.getValueAt (x, juce::sendNotificationAsync); });
}

//==============================================================================
float MPEModulator::getAttribute (int index) const
{
    const auto mode = getMode();

    switch (index)
    {
        case GestureCC:     return (float) gesture.load();
        case SmoothingTime: return smoothingTime.load();
        case DefaultValue:
        {
            // Stored from 0 to 1 in all modes and converted only on the way out: 0.75 reads as 6
            // in pitch mode and as 50 in pan mode. setInternalAttribute() holds the inverse, and
            // the two must be changed together.
            const auto v = defaultValue.load();

            if (mode == Modulation::PitchMode) return (v - 0.5f) * 24.0f;
            if (mode == Modulation::PanMode)   return (v - 0.5f) * 200.0f;
            return v;
        }
        case SmoothedIntensity:
        {
            // Stored as a plain factor: 0.5 reads as 6 in pitch mode and as 50 in pan mode.
            const auto v = smoothedIntensity.load();

            if (mode == Modulation::PitchMode) return v * 12.0f;
            if (mode == Modulation::PanMode)   return v * 100.0f;
            return v;
        }
        default:
            // The base is asked only for its own indexes; any other unknown index gives -1.
            return juce::isPositiveAndBelow (index, (int) numEnvelopeParameters) ? EnvelopeModulator::getAttribute (index) : -1.0f;
    }
}

float MPEModulator::getDefaultValue (int index) const
{
    const auto gain = getMode() == Modulation::GainMode;

    switch (index)
    {
        case GestureCC:         return gain ? (float) Press : (float) Glide;
        case SmoothingTime:     return 200.0f;
        case DefaultValue:
        {
            // Depends on the gesture set at the moment, so code that changes the gesture must
            // store it before asking for this default.
            const auto g = gesture.load();
            return (g == Slide || g == Glide) && getMode() != Modulation::PitchMode ? 0.5f : 0.0f;
        }
        case SmoothedIntensity: return gain ? 1.0f : 0.0f;
        default:                return EnvelopeModulator::getDefaultValue (index);
    }
}

void MPEModulator::setInternalAttribute (int index, float value)
{
    switch (index)
    {
        case Monophonic:
            // The mode is switched before the reset is requested, because applyPendingResets()
            // reads isMonophonic() to decide what the new active list contains.
            EnvelopeModulator::setInternalAttribute (index, value);
            requestReset (restartActiveList | clearGestures | resetStates);
            break;

        case GestureCC:
        {
            // Stored first: both the axis texts and the default value below are derived from the
            // stored gesture.
            gesture.store (truncatedAttribute (value));
            refreshTable();
            resetAllStates();

            // The new gesture's default replaces any earlier value.
            setInternalAttribute (DefaultValue, getDefaultValue (DefaultValue));
            requestReset (clearGestures);
            break;
        }
        case SmoothingTime:
            setSmoothingTime (value);
            break;
        case DefaultValue:
        {
            // A NaN would pass through the clamp, since its comparisons are all false, and then
            // reach each voice that starts. The previous value is kept instead.
            if (! std::isfinite (value))
                break;

            // The inverse of getAttribute(): in pitch mode 6 becomes 6 / 24 + 0.5 = 0.75, while 30
            // becomes 1.75, is clamped to 1 and reads back as 12.
            switch (getMode())
            {
                case Modulation::GainMode:
                case Modulation::ReplaceMode: defaultValue.store (clamp01 (value)); break;
                case Modulation::PitchMode:   defaultValue.store (clamp01 (value / 24.0f + 0.5f)); break;
                case Modulation::PanMode:     defaultValue.store (clamp01 (value / 200.0f + 0.5f)); break;
                default:                      break;
            }
            break;
        }
        case SmoothedIntensity:
        {
            auto v = value;

            // Back to the plain factor: 6 in pitch mode or 50 in pan mode gives 0.5.
            if (getMode() == Modulation::PitchMode)
                v /= 12.0f;
            else if (getMode() == Modulation::PanMode)
                v /= 100.0f;

            // Kept twice: getAttribute() reads this copy, while isPlaying() goes by the intensity
            // of the base.
            smoothedIntensity.store (v);
            setIntensity (v);
            break;
        }
        default:
            EnvelopeModulator::setInternalAttribute (index, value);
            break;
    }
}

void MPEModulator::setSmoothingTime (float milliseconds)
{
    if (milliseconds == smoothingTime.load())
        return;

    smoothingTime.store (milliseconds);

    // Both sets: a later switch of "Monophonic" finds the time in place.
    for (auto* s : states)
        static_cast<MPEState*> (s)->smoother.setSmoothingTime (milliseconds);

    static_cast<MPEState*> (monophonicState)->smoother.setSmoothingTime (milliseconds);
}

void MPEModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    EnvelopeModulator::prepareToPlay (sampleRate, samplesPerBlock);

    auto prepareState = [this] (ModulatorState* s)
    {
        // calculateBlock() takes one smoothing step per control value, so the smoother needs the
        // control rate, not the audio sample rate. The time is set again after the rate so that it
        // is applied at the new rate.
        auto& smoother = static_cast<MPEState*> (s)->smoother;
        smoother.setSampleRate ((float) getControlRate());
        smoother.setSmoothingTime (smoother.getSmoothingTime());
    };

    for (auto* s : states)
        prepareState (s);

    prepareState (monophonicState);
}

//==============================================================================
void MPEModulator::clearMonophonicGestures() noexcept
{
    // The resting values are those that cannot win in combineMonophonic(): 0 for the highest
    // value, and 0.5 for the one farthest from the centre. An idle channel therefore does not
    // affect the result.
    monoPress.fill (0.0f);
    monoSlide.fill (0.0f);
    monoGlide.fill (0.5f);
}

void MPEModulator::addActive (MPEState* s) noexcept
{
    // A state may be listed only once, since resetState() removes a single entry and a second one
    // would keep following gestures.
    for (int i = 0; i < numActive; ++i)
        if (activeStates[(size_t) i] == s)
            return;

    // With a full list the state is left out: its voice still runs to its start target but follows
    // no gesture.
    if (numActive < maxActiveStates)
        activeStates[(size_t) numActive++] = s;
}

float MPEModulator::combineMonophonic (int g, int channel, float raw) noexcept
{
    // Channels 1 to 16 map to slots 0 to 15; a channel outside that range shares the nearest end
    // slot.
    const auto slot = (size_t) juce::jlimit (0, 15, channel - 1);

    switch (g)
    {
        case Press:
        case Slide:
        {
            auto& values = g == Press ? monoPress : monoSlide;
            values[slot] = raw;

            // The maximum is taken over the remembered values of all channels, so a falling one
            // hands over to the next. With channels at 0.3 and 0.8, the result is 0.8; when the
            // second drops to 0.1, it becomes 0.3.
            auto highest = 0.0f;

            for (auto v : values)
                highest = juce::jmax (highest, v);

            return highest;
        }
        case Glide:
        {
            monoGlide[slot] = raw;

            // A later channel wins a tie.
            auto farthest = 0.5f;

            // Distance from the centre decides, not size: of 0.2 and 0.7 the result is 0.2, being
            // 0.3 away against 0.2.
            for (auto v : monoGlide)
                if (std::abs (v - 0.5f) >= std::abs (farthest - 0.5f))
                    farthest = v;

            return farthest;
        }
        case Lift:
        default:
            return 1.0f;
    }
}

void MPEModulator::handleVantorEvent (const VantorEvent& e)
{
    EnvelopeModulator::handleVantorEvent (e);

    const auto type = e.getType();
    const auto g = gesture.load (std::memory_order_relaxed);

    // Applied before the event is used, so that a pending clear cannot wipe the gesture value that
    // this event is about to store.
    applyPendingResets();

    if (type == VantorEvent::Type::NoteOn)
    {
        // Kept for startVoice(), which is given only a voice index. A note-on does not change the
        // target of voices already sounding.
        lastChannel = e.getChannel();
        strokeValue = clamp01 ((float) e.getVelocity() / 127.0f);

        if (g == Stroke)
            strokeValue = getTableValue (strokeValue);

        return;
    }

    // Each gesture accepts one kind of message, and anything else returns before any state
    // changes. For Glide, a wheel value of 8192 gives 0.5, 9216 gives 0.75 and 10240 gives 1;
    // values further out are clamped below.
    float raw;

    // Aftertouch carries the pressure in its value byte (channel pressure
    // in both data bytes).
    if (g == Press && type == VantorEvent::Type::Aftertouch)
        raw = (float) e.getValue() / 127.0f;
    else if (g == Slide && type == VantorEvent::Type::Controller && e.getNumber() == 74)
        raw = (float) e.getValue() / 127.0f;
    else if (g == Glide && type == VantorEvent::Type::PitchBend)
        raw = (float) (e.getPitchWheelValue() - 8192) / 2048.0f * 0.5f + 0.5f;
    else if (g == Lift && type == VantorEvent::Type::NoteOff)
        raw = (float) e.getValue() / 127.0f;
    else
        return;

    raw = clamp01 (raw);

    const auto mono = isMonophonic();

    if (mono)
        raw = combineMonophonic (g, e.getChannel(), raw);

    // The table is applied after the channels are combined, so the per-channel memory holds
    // unshaped values.
    const auto target = getTableValue (raw);

    for (int i = 0; i < numActive; ++i)
    {
        auto* s = activeStates[(size_t) i];

        // A polyphonic voice follows its own channel only, and no longer after stopVoice() has
        // cleared its active flag. A note-off value therefore reaches the voice only if the event
        // is handled before that call.
        if (s->active && (mono || s->channel == e.getChannel()))
            s->target = target;
    }
}

float MPEModulator::startVoice (int voiceIndex)
{
    applyPendingResets();

    const auto g = gesture.load (std::memory_order_relaxed);
    // Press scales the default by the velocity: a default of 0.8 at a velocity value of 0.5 starts
    // at 0.4. Stroke starts at the plain default and moves to the velocity, which the table has
    // already shaped.
    const auto s = defaultValue.load (std::memory_order_relaxed) * (g == Press ? strokeValue : 1.0f);
    const auto startTarget = g == Stroke ? strokeValue : s;

    if (isMonophonic())
    {
        auto& state = static_cast<MPEState&> (*monophonicState);
        state.released = false;
        state.channel = lastChannel;

        // The first held note starts the shared state. Later ones restart it only when
        // retriggering; otherwise the running value continues and just the channel changes.
        if (heldMonophonicNotes == 0)
        {
            state.active = true;
            state.restart (s, startTarget);
            state.lastOutput = s;
        }
        else if (shouldRetrigger())
        {
            state.restart (s, s);
            state.lastOutput = s;
        }

        // Balanced by resetState(), which takes one off per voice and ends the phrase at 0.
        ++heldMonophonicNotes;
        return s;
    }

    auto* state = getStateAs<MPEState> (voiceIndex);

    if (state == nullptr)
        return s;

    state->released = false;
    state->channel = lastChannel;
    state->active = true;
    state->restart (s, startTarget);
    // The value the output begins with: the start value when smoothing, otherwise the target,
    // which is then reached without a ramp.
    state->lastOutput = smoothingTime.load (std::memory_order_relaxed) > 0.0f ? s : startTarget;
    addActive (state);

    return s;
}

void MPEModulator::stopVoice (int voiceIndex)
{
    // The shared state does not belong to one voice; it ends in resetState() when the last held
    // note is gone.
    if (isMonophonic())
        return;

    applyPendingResets();

    if (auto* state = getStateAs<MPEState> (voiceIndex))
    {
        state->active = false;
        // Once inactive, the target no longer follows gestures. A target of 0 at this point means
        // that the output is heading for 0, which lets isPlaying() end the voice when it gets
        // there.
        state->released = state->target == 0.0f;
    }
}

void MPEModulator::calculateBlock (int startIndex, int numValues)
{
    applyPendingResets();

    const auto voice = getCurrentVoice();
    auto* state = getStateAs<MPEState> (voice);

    if (state == nullptr || numValues <= 0)
        return;

    auto* data = internalBuffer.getWritePointer (0);

    for (int i = startIndex; i < startIndex + numValues; ++i)
    {
        // The last output is kept because isPlaying() needs it between blocks.
        state->lastOutput = state->smoother.smooth (state->target);
        data[i] = state->lastOutput;
    }

    // In polyphonic mode only the voice started last feeds the display, so that the voices do not
    // overwrite each other's value.
    if (isMonophonic() || voice == getLastStartedVoice())
        setDisplayValue (1, data[startIndex]);
}

bool MPEModulator::isPlaying (int voiceIndex) const
{
    // Neither the shared state nor a modulator with an intensity below 1 ends a voice from here.
    if (isMonophonic() || getIntensity() < 1.0f)
        return true;

    const auto* state = getStateAs<MPEState> (voiceIndex);

    if (state == nullptr)
        return true;

    // Both conditions are needed: an output of 0 before the release may rise again with the next
    // gesture, and a released voice is kept until its smoothed tail has arrived at 0.
    return ! (state->released && state->lastOutput == 0.0f);
}

void MPEModulator::reset (int voiceIndex)
{
    // Kept apart from resetState() so that applyPendingResets(), which resets the voices itself,
    // does not call back into itself.
    applyPendingResets();
    resetState (voiceIndex);
}

void MPEModulator::resetState (int voiceIndex)
{
    EnvelopeModulator::reset (voiceIndex);

    if (isMonophonic())
    {
        // Held at 0 because a reset can also come for a voice that has no counted note, as when
        // all voices are reset at once.
        heldMonophonicNotes = juce::jmax (0, heldMonophonicNotes - 1);

        if (heldMonophonicNotes == 0)
        {
            // The state stays in the active list, because startVoice() does not add it again; the
            // cleared flag alone makes handleVantorEvent() skip it. A target of 0 lets the output
            // fall smoothly.
            auto& state = static_cast<MPEState&> (*monophonicState);
            state.target = 0.0f;
            state.active = false;
            clearMonophonicGestures();
        }

        return;
    }

    auto* state = getStateAs<MPEState> (voiceIndex);

    if (state == nullptr)
        return;

    for (int i = 0; i < numActive; ++i)
    {
        if (activeStates[(size_t) i] == state)
        {
            // The last entry fills the gap, as the order of the list does not matter: removing A
            // from A, B, C leaves C, B.
            activeStates[(size_t) i] = activeStates[(size_t) (numActive - 1)];
            --numActive;
            break;
        }
    }

    state->channel = -1;
    state->active = false;
}

void MPEModulator::resetAllStates()
{
    requestReset (resetStates);
}

void MPEModulator::requestReset (int what) noexcept
{
    // The bits are added to those still waiting, so several setters can ask for resets before the
    // next one is applied.
    pendingResets.fetch_or (what, std::memory_order_acq_rel);
}

void MPEModulator::applyPendingResets() noexcept
{
    if (pendingResets.load (std::memory_order_relaxed) == 0)
        return;

    // Taking and clearing the bits is one atomic step, so a request arriving after it stays set
    // for the next call instead of being lost.
    const auto what = pendingResets.exchange (0, std::memory_order_acq_rel);

    // The list and the count are restarted before the voices are reset below, so those resets work
    // on the new mode and find no held notes from the old one.
    if ((what & restartActiveList) != 0)
    {
        heldMonophonicNotes = 0;
        numActive = 0;

        if (isMonophonic())
            addActive (static_cast<MPEState*> (monophonicState));
    }

    if ((what & clearGestures) != 0)
        clearMonophonicGestures();

    if ((what & resetStates) != 0)
        for (int i = 0; i < states.size(); ++i)
            resetState (i);
}

//==============================================================================
void MPEModulator::updateBypass (bool isConnected)
{
    // The module runs only while MPE is enabled and the module is connected; losing either one
    // bypasses it.
    setBypassed (! (mpeEnabled.load() && isConnected), dispatch::sendNotification);
    sendOtherChangeMessage (4, dispatch::sendNotificationAsync);
}

void MPEModulator::enabledStateChanged (bool isEnabled)
{
    if (beingDeleted)
        return;

    auto* mpe = findMPEData (getMainController());
    // This callback brings only the enabled state, so the connection has to be looked up.
    const auto listed = mpe != nullptr && mpe->isConnected (this);

    mpeEnabled.store (isEnabled);
    resetAllStates();
    updateBypass (listed);
}

void MPEModulator::connectionChanged (Processor* modulator, bool isConnected)
{
    // Listeners are told about other modulators too, and those must not change the bypass state
    // here.
    if (beingDeleted || modulator != this)
        return;

    updateBypass (isConnected);
}

void MPEModulator::resyncInternalState()
{
    auto* mpe = findMPEData (getMainController());

    // The state is taken from the parameters again, and the table is the
    // straight line once more.
    gesture.store (truncatedAttribute (getAttribute (GestureCC)));
    refreshTable();
    // Passes out and back through the attribute's units, which leaves the value as it was: 0.75
    // reads as 6 in pitch mode and is stored as 0.75. The gesture above is stored directly because
    // its setter would replace this value with a default.
    setInternalAttribute (DefaultValue, getAttribute (DefaultValue));
    setSmoothingTime (getAttribute (SmoothingTime));
    setInternalAttribute (SmoothedIntensity, getAttribute (SmoothedIntensity));

    if (auto* t = getTableUnchecked (0))
        t->reset();

    resetAllStates();
    updateBypass (mpe != nullptr && mpe->isConnected (this));
    sendOtherChangeMessage (4, dispatch::sendNotificationAsync);
}

void MPEModulator::resetToDefault()
{
    // The gesture first: it sets its own default value.
    for (auto index : { (int) GestureCC, (int) DefaultValue, (int) SmoothingTime, (int) SmoothedIntensity })
        setAttribute (index, getDefaultValue (index), dispatch::sendNotificationAsync);

    if (auto* t = getTableUnchecked (0))
        t->reset();

    sendOtherChangeMessage (4, dispatch::sendNotificationAsync);
}

//==============================================================================
juce::ValueTree MPEModulator::exportAsValueTree() const
{
    auto v = EnvelopeModulator::exportAsValueTree();

    // Values are saved in the attribute's units, so they mean the same again only when restored in
    // the same modulation mode.
    v.setProperty (gestureId, (double) getAttribute (GestureCC), nullptr);
    v.setProperty (smoothingTimeId, (double) getAttribute (SmoothingTime), nullptr);
    v.setProperty (defaultValueId, (double) getAttribute (DefaultValue), nullptr);
    v.setProperty (smoothedIntensityId, (double) getAttribute (SmoothedIntensity), nullptr);

    // Without a sample table in the slot, the property is left out.
    if (auto* t = dynamic_cast<SampleLookupTable*> (getTableUnchecked (0)))
        v.setProperty (tableId, t->toBase64String(), nullptr);

    return v;
}

void MPEModulator::restoreFromValueTree (const juce::ValueTree& v)
{
    EnvelopeModulator::restoreFromValueTree (v);

    // The gesture must come before the default value, because setting it overwrites that value
    // with the gesture's own default.
    setInternalAttribute (GestureCC, readAttribute (v, gestureId));
    setInternalAttribute (SmoothingTime, readAttribute (v, smoothingTimeId));
    setInternalAttribute (DefaultValue, readAttribute (v, defaultValueId));
    setInternalAttribute (SmoothedIntensity, readAttribute (v, smoothedIntensityId));

    if (auto* t = dynamic_cast<SampleLookupTable*> (getTableUnchecked (0)))
        t->fromBase64String (v.getProperty (tableId).toString());
}

} // namespace vantor
