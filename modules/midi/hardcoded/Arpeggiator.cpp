/*
 * Turns held keys into a timed sequence of notes. The note callbacks keep two parallel key lists,
 * one in the order of playing and one sorted. The first key runs step(), which sets the timer for
 * the following step, builds the pool of notes over the octaves, picks one, reads the slider packs
 * and schedules the note-offs; reset() ends the run when the last key is gone. Control changes
 * arrive in onControl, which stores atomics and posts request bits. The audio callbacks carry
 * these bits out before their own work, so the sequence state changes there and not on the thread
 * that moved a control.
 */
#include "modules/midi/hardcoded/Arpeggiator.h"

#include "core/tree/synth/ModulatorSynth.h"
#include "frontend/controller/MainController.h"
#include "scripting/content/components/controls/ScriptSliderPack.h"
#include "ui/infrastructure/audio/TempoSyncer.h"

#include <cmath>

namespace vantor
{

namespace
{
// The position is the parameter index and must agree with the map in componentForParameter: index
// 4, "Stride", leads to StepSkipSlider. MPEEndChannel has no parameter.
const char* const parameterNameList[Arpeggiator::numParameters] = {
    "Bypass", "Reset", "NumSteps", "StepReset", "Stride", "SortKeys", "Tempo", "Direction",
    "OctaveRange", "Shuffle", "CurrentStep", "EnableTieNotes", "InputChannel", "OutputChannel", "MPEStartChannel", "Hold"
};

// "Channel 1" ... "Channel 16" after the first item.
juce::String channelItems (const char* first)
{
    // Item numbers count from 1, so item 1 is the given text and item 2 is channel 1; onControl
    // subtracts 1 to get the channel, with 0 for the first item.
    juce::StringArray items (first);

    for (int i = 1; i <= 16; ++i)
        items.add ("Channel " + juce::String (i));

    return items.joinIntoString ("\n");
}

juce::String mpeChannelItems()
{
    // The list starts at channel 2, so item number and channel agree without an offset: item 2 is
    // "Channel 2". Item 1 is handled apart in onControl.
    juce::StringArray items ("Inactive");

    for (int i = 2; i <= 16; ++i)
        items.add ("Channel " + juce::String (i));

    return items.joinIntoString ("\n");
}

bool isMidiChannel (int c) noexcept { return c >= 1 && c <= 16; }

// The ids of a step's notes, from the first to one before the end. Event ids
// are 16 bits and wrap, so the end may lie below the first (one past 65535
// is 0).
struct StepIds
{
    // The loop ends by the count left and not by comparing ids, so an id that wraps in the middle
    // of a range does no harm.
    struct Iterator
    {
        std::uint16_t id;
        int left;
        int operator*() const noexcept { return id; }
        Iterator& operator++() noexcept { ++id; --left; return *this; }
        bool operator!= (const Iterator& other) const noexcept { return left != other.left; }
    };

    // The 16-bit difference is the count even across the wrap: { 65534, 1 } gives 3, for the ids
    // 65534, 65535 and 0. { 0, 0 } gives none, which is how "no notes" is written.
    Iterator begin() const noexcept { return { range.first, (std::uint16_t) (range.second - range.first) }; }
    Iterator end() const noexcept { return { range.second, 0 }; }

    std::pair<std::uint16_t, std::uint16_t> range;
};

StepIds stepIds (std::pair<std::uint16_t, std::uint16_t> range) noexcept { return { range }; }

// The index is ignored, so setFromValues gives every slot the one float that context points to.
// That float must live through the call.
float readPackValue (const void* context, int) { return *static_cast<const float*> (context); }

// The ranges of the semitone, velocity and length packs.
constexpr std::pair<float, float> packRanges[3] = { { -24.0f, 24.0f }, { 1.0f, 127.0f }, { 0.0f, 100.0f } };

// A control value that is a finite number.
bool isFiniteNumber (const juce::var& v) noexcept
{
    // The type test comes first, so text and undefined values fail before the conversion to
    // double. onControl then takes a default instead of a clamped number.
    return (v.isDouble() || v.isInt() || v.isInt64() || v.isBool()) && std::isfinite ((double) v);
}
} // namespace

//==============================================================================
Arpeggiator::Arpeggiator (MainController* mc, const juce::String& id, ModulatorSynth* parent)
    : HardcodedScriptProcessor (mc, id, parent),
      Processor::BypassListener (mc->getRootDispatcher(), this)
{
    addBypassListener (this, dispatch::sendNotificationSync);

    // Neutral values for each channel, the same ones onNoteOn goes back to: 8192 is the middle of
    // the 14-bit bend range 0 to 16383, 64 the middle of a controller.
    channelTimbre.fill (64);
    channelPitchBend.fill (8192);
    channelPressure.fill (0);
    random.setSeedRandomly();

    // The names once: a restore runs onInit again and finds them.
    for (auto* name : parameterNameList)
        addParameterName (juce::Identifier (name));

    initialise (false);

    stepCountBroadcaster.setHandler (mc->getControlChangeUpdater());
    stepCountBroadcaster.addPooledChangeListener (&stepCountListener);

    mc->getMidiControlAutomationHandler().getMPEData().addListener (this);
}

Arpeggiator::~Arpeggiator()
{
    // The MPE data, the bypass dispatch and the broadcaster's handler know this object, so each
    // link is undone before the members are destroyed.
    if (auto* mc = getMainController())
        mc->getMidiControlAutomationHandler().getMPEData().removeListener (this);

    removeBypassListener (this);
    stepCountBroadcaster.removeAllPooledChangeListeners();
    stepCountBroadcaster.setHandler (nullptr);
}

int Arpeggiator::componentForParameter (int parameterIndex) noexcept
{
    static constexpr int map[numParameters] = { BypassButton, ResetButton, NumStepSlider, StepReset, StepSkipSlider,
                                                SortKeysButton, SpeedKnob, SequenceComboBox, OctaveRange, Shuffle,
                                                CurrentValue, EnableTie, ChannelSelector, OutputChannelSelector,
                                                MPEStartChannel, Hold };

    // An index out of range gives -1, which setInternalAttribute takes as "write nothing".
    return juce::isPositiveAndBelow (parameterIndex, numParameters) ? map[parameterIndex] : -1;
}

float Arpeggiator::getAttribute (int index) const
{
    return readControlValue (componentForParameter (index));
}

float Arpeggiator::getDefaultValue (int index) const
{
    return ScriptBaseMidiProcessor::getDefaultValue (componentForParameter (index));
}

void Arpeggiator::setInternalAttribute (int index, float newValue)
{
    if (const auto c = componentForParameter (index); c >= 0)
        writeControlValue (c, newValue);
}

Arpeggiator::ScriptComponent* Arpeggiator::component (int index) const noexcept
{
    return getContent().getComponent (index);
}

//==============================================================================
void Arpeggiator::onInit()
{
    // Components are later addressed by index, in component() and in the switch of onControl, so
    // the order of the addComponent calls has to stay in step with those index names.
    auto& content = getContent();
    content.setWidth (800);
    content.setHeight (550);

    using P = std::initializer_list<std::pair<const char*, juce::var>>;

    addComponent ("ScriptButton", "BypassButton", 0, 10, P { { "width", 74 }, { "text", "Bypass" } });
    addComponent ("ScriptButton", "ResetButton", 74, 10,
                  P { { "isMomentary", true }, { "width", 64 }, { "text", "Reset" }, { "tooltip", "Stops the current sequence if pressed" } });
    addComponent ("ScriptSlider", "NumStepSlider", 10, 110,
                  P { { "text", "Num Steps" }, { "min", 1 }, { "max", 128 }, { "stepSize", "1" }, { "defaultValue", "4" } });
    addComponent ("ScriptSlider", "StepReset", 10, 170, P { { "text", "Step Reset" }, { "max", 128 }, { "stepSize", "1" } });
    addComponent ("ScriptSlider", "StepSkipSlider", 10, 230,
                  P { { "text", "Stride" }, { "min", -12 }, { "max", 12 }, { "stepSize", "1" }, { "middlePosition", 0 } });
    addComponent ("ScriptButton", "SortKeysButton", 10, 300, P { { "text", "Sort Keys" } });
    addComponent ("ScriptSlider", "SpeedKnob", 10, 340, P { { "mode", "TempoSync" }, { "text", "Speed" } });
    addComponent ("ScriptComboBox", "SequenceComboBox", 10, 410,
                  P { { "text", "Direction" }, { "items", "Up\nDown\nUp-Down\nDown-Up\nRandom\nChords" } });
    addComponent ("ScriptSlider", "OctaveRange", 10, 445, P { { "min", -2 }, { "max", 4 }, { "stepSize", "1" } });
    addComponent ("ScriptSlider", "Shuffle", 150, 445, P { { "mode", "NormalizedPercentage" } });
    auto* current = addComponent ("ScriptSlider", "CurrentValue", 160, 400,
                  P { { "width", 512 }, { "height", 16 }, { "max", 4 }, { "bgColour", (juce::int64) 0x13ffffff },
                      { "itemColour", (juce::int64) 0x28ffffff }, { "itemColour2", 0 }, { "saveInPreset", false },
                      { "style", "Horizontal" }, { "enabled", false }, { "stepSize", "1" } });
    if (currentValueComponent == nullptr)
        currentValueComponent = current;

    addComponent ("ScriptButton", "EnableTie", 0, 70,
                  P { { "text", "Tie 100%" }, { "width", 85 }, { "tooltip", "Ties steps with 100% length to the next note" } });
    addComponent ("ScriptPanel", "packBg", 150, 5, P { { "width", 532 }, { "height", 422 } });

    struct PackSetup
    {
        const char* name;
        int y;
        double defaultValue;
        juce::var stepSize;
    };

    const PackSetup packSetups[3] = { { "SemiToneSliderPack", 30, 0.0, 1 },
                                      { "VelocitySliderPack", 160, 127.0, "1" },
                                      { "LengthSliderPack", 290, 75.0, "1" } };

    for (int i = 0; i < 3; ++i)
    {
        const auto& s = packSetups[i];
        auto* c = addComponent ("ScriptSliderPack", s.name, 160, s.y);
        auto* pack = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*> (c);

        if (pack == nullptr)
            continue;

        // Done on the first run only. A later onInit finds the pack already held and leaves its
        // registration and storage alone.
        if (packs[(size_t) i] == nullptr)
        {
            pack->registerAtParent (i);

            // Room for every step count, so that a resize never allocates.
            packs[(size_t) i] = getSliderPack (i);

            // Every slot of it holds the pack's default, so that a longer
            // sequence starts with default steps.
            if (auto* data = packs[(size_t) i].get())
            {
                const auto d = (float) s.defaultValue;
                data->setUsePreallocatedLength (maxSteps);
                data->setNumSliders (maxSteps);
                data->setFromValues (maxSteps, readPackValue, &d, juce::dontSendNotification);
            }
        }

        for (const auto& [id, value] : P { { "defaultValue", s.defaultValue }, { "width", 512 }, { "min", packRanges[i].first },
                                           { "max", packRanges[i].second }, { "sliderAmount", 4 }, { "stepSize", s.stepSize } })
            pack->setComponentProperty (juce::Identifier (id), value, true);
    }

    addComponent ("ScriptComboBox", "ChannelSelector", 300, 460,
                  P { { "items", channelItems ("All Channels") }, { "tooltip", "The MIDI channel that is fed into the arpeggiator." } });
    addComponent ("ScriptComboBox", "OutputChannelSelector", 300, 515,
                  P { { "items", channelItems ("Use input channel") }, { "tooltip", "The MIDI channel that is used for the arpeggiated notes" } });
    addComponent ("ScriptComboBox", "MPEStartChannel", 450, 460, P { { "items", mpeChannelItems() } });
    addComponent ("ScriptComboBox", "MPEEndChannel", 450, 515, P { { "text", "MPE End Channel" }, { "items", mpeChannelItems() } });
    addComponent ("ScriptButton", "Hold", 85, 70, P { { "width", 60 }, { "tooltip", "Holds the sequence if the sustain pedal is pressed" } });

    struct LabelSetup
    {
        const char* name;
        int target;
        const char* text;
    };

    const LabelSetup labels[] = { { "NoteLabel", SemiToneSliderPack, "Note Numbers" },
                                  { "VeloLabel", VelocitySliderPack, "Velocity" },
                                  { "LengthLabel", LengthSliderPack, "Note Length" },
                                  { "MIDILabel1", ChannelSelector, "Input Channel" },
                                  { "MIDILabel2", OutputChannelSelector, "Output Channel" },
                                  { "MIDILabel3", MPEStartChannel, "MPE Start Channel" },
                                  { "MIDILabel4", MPEEndChannel, "MPE End Channel" } };

    for (const auto& l : labels)
    {
        auto* target = component (l.target);

        if (target == nullptr)
            continue;

        // A label takes its place from its target, 20 pixels above it and as wide, so the targets
        // must exist before this loop.
        const auto x = (int) target->getNumberProperty ("x", 0.0);
        const auto y = (int) target->getNumberProperty ("y", 0.0);
        const auto width = (int) target->getNumberProperty ("width", 128.0);

        addComponent ("ScriptLabel", l.name, x, y - 20,
                      P { { "width", width }, { "height", 20 }, { "alignment", "left" }, { "saveInPreset", false },
                          { "fontName", "Oxygen" }, { "fontStyle", "Bold" }, { "editable", false }, { "multiline", false },
                          { "text", l.text } });
    }

    // The values at the end of onInit.
    const std::pair<int, juce::var> values[] = { { ResetButton, 0 }, { NumStepSlider, 4 }, { StepSkipSlider, 1 },
                                                 { SpeedKnob, 16 }, { SequenceComboBox, 1 }, { OctaveRange, 0 },
                                                 { CurrentValue, 0 }, { EnableTie, 1 }, { ChannelSelector, 1 },
                                                 { OutputChannelSelector, 1 }, { MPEStartChannel, 2 }, { MPEEndChannel, 16 } };

    // Combo box values count from 1: SequenceComboBox 1 is "Up", and ChannelSelector 1 is "All
    // Channels".
    for (const auto& [index, value] : values)
        if (auto* c = component (index))
            c->setValue (value);

    const float packDefaults[3] = { 0.0f, 127.0f, 75.0f };

    for (size_t i = 0; i < packs.size(); ++i)
        if (packs[i] != nullptr)
            packs[i]->setFromValues (maxSteps, readPackValue, &packDefaults[i], juce::sendNotificationAsync);

    const auto rate = getEngineObject().getSampleRate();
    // An eightieth of a second in samples: 600 at 48000 Hz, 551 at 44100 Hz. onNoteOn works it out
    // again, so a changed sample rate is picked up there.
    minNoteOffDelay = (int) (rate / 80.0);

    updateParameterSlots (getNumParameters());
}

//==============================================================================
void Arpeggiator::request (std::uint32_t requests)
{
    // Bits are added, never overwritten, so several requests made before the next audio callback
    // are all kept.
    pendingRequests.fetch_or (requests);

    // On the audio thread the work is done at once; from any other thread it waits for the next
    // callback, each of which starts with carryOutRequests.
    if (isOnAudioThread())
        carryOutRequests();
}

void Arpeggiator::carryOutRequests()
{
    // Takes all bits and clears them in one atomic step, so a bit set from now on stays for the
    // next call.
    const auto r = pendingRequests.exchange (0);

    if (r == 0)
        return;

    // The order below matters when several bits are set: keys are cleared before anything looks at
    // the lists, and the resets come last, so a reset overrides a step index requested together
    // with it.
    if ((r & ClearKeys) != 0)
        clearKeys();

    if ((r & NewDirection) != 0)
        applyDirection (directionMode.load());

    // The reset counter moves along with the index, so a jump to step 3 with a step reset of 4
    // leaves one more step before the rewind.
    if ((r & NewStepIndex) != 0)
        stepIndex = stepResetCounter = requestedStepIndex.load();

    if ((r & ReleaseLatched) != 0)
        releaseLatchedKeys();

    // The stopping reset does all that the keeping one does and more, so it alone runs when both
    // bits are set.
    if ((r & ResetStoppingNotes) != 0)
        reset (false, true);
    else if ((r & ResetKeepingNotes) != 0)
        reset (false, false);
}

void Arpeggiator::clearKeys()
{
    // Both lists are cleared together, since step() walks them with one index and needs them to be
    // of equal length.
    keyList.clearQuick();
    sortedKeyList.clearQuick();
}

void Arpeggiator::releaseLatchedKeys()
{
    // Keys let go while hold was on are still in both key lists; here they leave at last. Keys
    // still held down and never latched stay, and the sequence goes on with them.
    for (const auto& r : latchedKeys)
    {
        removeNote (keyList, r.note);
        removeNote (sortedKeyList, r.note);
    }

    latchedKeys.clearQuick();

    if (keyList.isEmpty())
        reset (false, true);
}

//==============================================================================
int Arpeggiator::indexOfNote (const RecordList& list, std::uint8_t note) noexcept
{
    for (int i = 0; i < list.size(); ++i)
        if (list.getUnchecked (i).note == note)
            return i;

    return -1;
}

void Arpeggiator::removeNote (RecordList& list, std::uint8_t note) noexcept
{
    // A note that is not in the list is no error: nothing is removed.
    if (const auto i = indexOfNote (list, note); i >= 0)
        list.remove (i);
}

void Arpeggiator::insertSorted (RecordList& list, NoteRecord r) noexcept
{
    // Ascending by note number; a new note goes behind equal ones.
    int i = list.size();

    while (i > 0 && list.getUnchecked (i - 1).note > r.note)
        --i;

    list.insert (i, r);
}

bool Arpeggiator::acceptsChannel (int c) const noexcept
{
    // Without MPE one input channel decides, where 0 lets all channels through.
    if (! mpeEnabled.load())
    {
        const auto in = inputChannel.load();
        return in == 0 || c == in;
    }

    // With MPE the input channel setting has no say: channel 1 passes, and so does the range from
    // mpeStart to mpeEnd, both ends included.
    return c == 1 || (c >= mpeStart.load() && c <= mpeEnd.load());
}

//==============================================================================
double Arpeggiator::stepLengthSeconds (double hostTempo, int speed) noexcept
{
    // The tempo is sanitised before it becomes a divisor. At 120 BPM and a factor of 0.25 the
    // result is 60 / 120 * 0.25 * 1000 = 125 ms, returned as 0.125.
    const auto tempo = TempoSyncer::sanitiseTempo (hostTempo);
    const auto factor = TempoSyncer::getTempoFactor (speed);
    const auto milliseconds = (float) (60.0f / (float) tempo * factor * 1000.0f);
    // The lower limit keeps the timer interval from shrinking towards zero at fast settings.
    return juce::jmax ((double) milliseconds * 0.001, minimumStepSeconds);
}

void Arpeggiator::readPacks()
{
    for (size_t p = 0; p < packs.size(); ++p)
    {
        if (packs[p] == nullptr)
        {
            // With size 0 packValue answers 0 for this pack, and a length of 0 mutes the step.
            packSizes[p] = 0;
            continue;
        }

        // A pack that another thread resizes right now keeps the values of
        // the last step.
        const auto n = packs[p]->tryCopyValues (packValues[p].data(), maxSteps);

        if (n < 0)
            continue;

        packSizes[p] = n;

        // A pack holds whatever a preset or a script stored: the step reads
        // each value within its pack's range, so that the whole numbers
        // taken of it (offset, velocity, note length) stay defined.
        const auto [lo, hi] = packRanges[p];

        for (int i = 0; i < n; ++i)
        {
            const auto v = packValues[p][(size_t) i];
            packValues[p][(size_t) i] = std::isfinite (v) ? juce::jlimit (lo, hi, v) : 0.0f;
        }
    }
}

float Arpeggiator::packValue (int pack, int index) const noexcept
{
    // An index beyond the copied values reads 0 instead of leftovers of a longer pack: no offset,
    // no velocity or a muted step, depending on the pack.
    return juce::isPositiveAndBelow (index, packSizes[(size_t) pack]) ? packValues[(size_t) pack][(size_t) index] : 0.0f;
}

void Arpeggiator::showStepIndex (int index) noexcept
{
    for (auto& p : packs)
        if (p != nullptr)
            p->setDisplayedIndex (index);
}

void Arpeggiator::rewindPool()
{
    const auto mode = directionMode.load();

    if (mode == 2 || mode == 4)
    {
        poolDirection = -1;
        // With an empty pool this is -1, which step() wraps to the last entry: for 3 notes, (-1 %
        // 3 + 3) % 3 = 2. So a downward run begins at the end even on its first step.
        poolIndex = stepPool.size() - 1;
    }
    else
    {
        poolDirection = 1;
        poolIndex = 0;
    }
}

void Arpeggiator::applyDirection (int mode)
{
    // Only the one-way modes and the chord mode force a direction. The others keep the current
    // one, as step() turns it round at the ends of the pool.
    if (mode == 1 || mode == 6)
        poolDirection = 1;
    else if (mode == 2)
        poolDirection = -1;
}

void Arpeggiator::step()
{
    auto* mc = getMainController();
    // The length is worked out anew for each step, so a change of tempo or speed is heard from the
    // following step on. 120 BPM stands in when there is no controller.
    stepSeconds = stepLengthSeconds (mc != nullptr ? mc->getBpm() : 120.0, speedIndex.load());

    // Long and short steps alternate and add up to two plain ones, so shuffle does not shift the
    // tempo: an amount of 0.5 gives w = 0.25, hence 1.25 and then 0.75 step lengths. After a
    // stopping reset the long one comes first.
    const auto w = shuffleAmount.load() * 0.5;
    getSynthObject().startTimer (stepSeconds * (shufflePhase ? 1.0 - w : 1.0 + w));
    shufflePhase = ! shufflePhase;
    // From here on onNoteOn only adds keys and leaves the stepping to the timer.
    isRunning = true;

    // Late chord notes got their note-offs when they were played, so the list is needed only for a
    // reset during the same step.
    chordLateIds.clearQuick();
    stepPool.clearQuick();
    sortedStepPool.clearQuick();

    // The pool over the octaves.
    const auto r = octaveRange.load();
    // The sign gives the direction and the loop covers both ends: 2 yields the offsets 0, 12 and
    // 24, and -1 yields 0 and -12.
    const auto d = r < 0 ? -1 : 1;

    for (int j = 0; j <= std::abs (r); ++j)
    {
        const auto offset = d * 12 * j;

        for (int k = 0; k < keyList.size(); ++k)
        {
            const auto key = keyList.getUnchecked (k);
            const NoteRecord shifted { (std::uint8_t) (key.note + offset), key.channel };

            // Octaves can meet: keys 60 and 72 with a range of 1 give 60, 72, 72 and 84, and the
            // second 72 is left out. The entry that came first keeps its channel.
            if (indexOfNote (stepPool, shifted.note) < 0)
                stepPool.add (shifted);

            // Read with the same k as keyList, which holds only because every add and remove is
            // done on both lists.
            const auto sortedKey = sortedKeyList.getUnchecked (k);
            const NoteRecord sortedShifted { (std::uint8_t) (sortedKey.note + offset), sortedKey.channel };

            if (indexOfNote (sortedStepPool, sortedShifted.note) < 0)
                sortedStepPool.add (sortedShifted);
        }
    }

    const auto sorted = sortKeys.load();
    const auto mode = directionMode.load();

    if (randomMode.load())
    {
        // Both pools hold the same set of notes, merely in different order, so this size serves
        // for either.
        const auto n = sortedStepPool.size();

        if (n == 0)
        {
            poolIndex = 0;
        }
        else
        {
            auto next = random.nextInt (n);

            // Draws again until the note differs from the last one, but only with three or more
            // notes. With one note the loop could never end; with two it would turn into plain
            // alternation.
            while (next == poolIndex && n > 2)
                next = random.nextInt (n);

            poolIndex = next;
        }
    }
    else
    {
        const auto i = (sorted && poolIndex > 1) ? indexOfNote (sortedStepPool, currentNote.note) + poolDirection : poolIndex;
        const auto m = stepPool.size();
        // The C++ remainder keeps the sign of the left side, so m is added before the second
        // remainder: -1 with m = 4 becomes 3. An empty pool gives 0 and avoids a division by zero.
        poolIndex = m == 0 ? 0 : ((i % m) + m) % m;

        // The direction turns on reaching an end, before the advance at the bottom, so the end
        // notes are not repeated: 3 notes give the indices 0, 1, 2, 1, 0. A pool of one has no
        // ends to turn at.
        if (mode >= 3 && m >= 2)
        {
            if (poolDirection > 0 && poolIndex == m - 1)
                poolDirection = -std::abs (poolDirection);
            else if (poolDirection < 0 && poolIndex == 0)
                poolDirection = std::abs (poolDirection);
        }
    }

    // Step reset.
    const auto v = stepResetValue.load();

    // A value of 0 switches the step reset off. With 3, the steps 0, 1 and 2 play and the fourth
    // call starts again at step 0, even if the sequence is longer.
    if (v < 1)
    {
        stepResetCounter = 0;
    }
    else if (stepResetCounter >= v)
    {
        stepIndex = 0;
        stepResetCounter = 0;

        if (auto* c = currentValueComponent.get())
            c->setValue (0);

        // The pool of this step is already built, so the downward modes rewind to its real last
        // entry.
        rewindPool();
        tieOpen = false;
    }

    // The packs are copied once per step, after any step reset, so all the decisions below rest on
    // the same values.
    readPacks();

    const auto& pool = sorted ? sortedStepPool : stepPool;
    // The index is checked because an empty pool is possible; a default record then takes its
    // place.
    currentNote = juce::isPositiveAndBelow (poolIndex, pool.size()) ? pool.getUnchecked (poolIndex) : NoteRecord();
    currentNote.note = (std::uint8_t) (currentNote.note + (int) packValue (0, stepIndex));

    // Kept for keys that join a chord late: by then stepIndex has moved on to the next step.
    soundingStepOffset = (int) packValue (0, stepIndex);
    currentVelocity = (int) packValue (1, stepIndex);
    const auto length = packValue (2, stepIndex);
    showStepIndex (stepIndex);

    // Uses the plain step length, without shuffle: 0.125 s at 48000 Hz with a length of 75 gives
    // 4500 samples.
    noteLengthSamples = (int) (stepSeconds * getEngineObject().getSampleRate() * (double) length / 100.0);

    const auto s = packSizes[2];
    const auto strideValue = stride.load();
    // Looks ahead to the step the stride leads to. The two remainders handle negative strides:
    // size 4, step 0 and stride -1 give 3.
    const auto nextIndex = s == 0 ? 0 : (s + (stepIndex + strideValue) % s) % s;
    const auto nextStepMuted = packValue (2, nextIndex) == 0.0f;
    // The exact comparison works because readPacks clamps lengths to an upper limit of exactly
    // 100.
    const auto tied = tieOn.load() && length == 100.0f;
    auto& synth = getSynthObject();

    // With two or more notes in the pool the pitch usually changes, so each step plays its own
    // note and a tie is just a longer overlap. With a single note a tie holds the same note on
    // over several steps.
    if (stepPool.size() >= 2)
    {
        if (length != 0.0f)
        {
            // Notes still open from the time when only one was in the pool get their end here. The
            // short delay lets them overlap the new note instead of leaving a gap.
            for (auto id : openNoteIds)
                synth.noteOffDelayedByEventId (id, minNoteOffDelay.load());

            openNoteIds.clearQuick();
            tieOpen = false;
            stepNoteIds = playStepNotes();

            // A tied note reaches past the start of the next step by the minimum delay, so the two
            // overlap. Before a muted step there is nothing to tie to.
            if (tied && ! nextStepMuted)
                noteLengthSamples += minNoteOffDelay.load();

            for (const auto id : stepIds (stepNoteIds))
                synth.noteOffDelayedByEventId (id, juce::jmax (minNoteOffDelay.load(), noteLengthSamples));
        }
    }
    else if (stepPool.size() == 1)
    {
        // An open tie means that the note of an earlier step is still sounding, so no second one
        // is started on top of it.
        if (! tieOpen && length != 0.0f)
        {
            stepNoteIds = playStepNotes();

            for (const auto id : stepIds (stepNoteIds))
                openNoteIds.add (id);
        }

        tieOpen = false;

        // While the tie is open the ids stay in openNoteIds with no note-off scheduled. The first
        // step that isn't tied stops them after its own length: 100, 100, 50 make one note of two
        // and a half steps.
        if (tied)
            tieOpen = true;
        else
            stopOpenNotes();

        // A muted step must be silent, so a note that would be tied into it ends with this step.
        // If stopOpenNotes has already run, the list is empty and the loop does nothing.
        if (nextStepMuted)
        {
            tieOpen = false;

            for (auto id : openNoteIds)
                synth.noteOffDelayedByEventId (id, noteLengthSamples);

            openNoteIds.clearQuick();
        }
    }

    // Advance.
    if (! randomMode.load())
        poolIndex += poolDirection;

    // The display counts from 1 while stepIndex counts from 0; 0 is what a reset shows.
    if (auto* c = currentValueComponent.get())
        c->setValue (stepIndex + 1);

    // The stride may be negative or zero: 4 steps with stride 3 run 0, 3, 2, 1, and stride 0 stays
    // on one step.
    const auto n = numSteps.load();
    stepIndex = n == 0 ? 0 : (n + (stepIndex + strideValue) % n) % n;

    if (v > 0)
        ++stepResetCounter;
}

std::pair<std::uint16_t, std::uint16_t> Arpeggiator::playStepNotes()
{
    // In every mode but Chords a step is one note, and the range returned holds one id. The end is
    // cast to 16 bits, so id 65535 gives the end 0.
    if (directionMode.load() != 6)
    {
        const auto id = playRecord (currentNote);

        if (id < 0)
            return { 0, 0 };

        return { (std::uint16_t) id, (std::uint16_t) (id + 1) };
    }

    // currentNote already carries the step's offset, but the chord is played from the pool itself,
    // so the offset is added here for each note.
    const auto offset = (int) packValue (0, stepIndex);
    int first = -1, last = -1;

    for (const auto& r : sortedStepPool)
    {
        const auto id = playRecord ({ (std::uint8_t) (r.note + offset), r.channel });

        // A note that could not be added is skipped, and the rest of the chord still sounds.
        if (id < 0)
            continue;

        if (first < 0)
            first = id;

        last = id;
    }

    if (first < 0)
        return { 0, 0 };

    // Only the first and last id are kept, so the range takes the ids of one chord to follow each
    // other without gaps.
    return { (std::uint16_t) first, (std::uint16_t) (last + 1) };
}

int Arpeggiator::playRecord (NoteRecord record)
{
    const auto mpe = mpeEnabled.load();
    const auto out = outputChannel.load();
    // With MPE the note stays on the channel of its key, as its bend, pressure and timbre belong
    // to that channel. The output channel counts only without MPE.
    const auto channel = (mpe || out == 0) ? (int) record.channel : out;

    const auto id = getSynthObject().addNoteOn (channel, record.note, currentVelocity, 0);

    if (mpe && isMidiChannel (record.channel))
    {
        if (auto* synth = getParentSynth())
        {
            const auto c = (size_t) record.channel - 1;
            const auto t = currentEvent().getTimestamp();
            auto& buffer = synth->getEventBuffer();

            // The values last stored for the channel go out with each generated note. The 14-bit
            // bend is split into two 7-bit halves, low one first: 8192 becomes 0 and 64.
            VantorEvent timbre (VantorEvent::Type::Controller, 74, channelTimbre[c], record.channel);
            VantorEvent bend (VantorEvent::Type::PitchBend, (std::uint8_t) (channelPitchBend[c] & 0x7F),
                              (std::uint8_t) ((channelPitchBend[c] >> 7) & 0x7F), record.channel);
            VantorEvent pressure (VantorEvent::Type::Aftertouch, channelPressure[c], 0, record.channel);

            for (auto* e : { &timbre, &bend, &pressure })
            {
                e->setTimestamp (t);
                buffer.addEvent (*e);
            }
        }
    }

    // Cut to 16 bits to fit the id lists. The test for a negative id must come first, or a failure
    // would look like a valid id.
    return id < 0 ? -1 : (id & 0xFFFF);
}

void Arpeggiator::stopOpenNotes()
{
    // The minimum delay is the lower limit, so that even a very short step length leaves the note
    // some time to sound.
    for (auto id : openNoteIds)
        getSynthObject().noteOffDelayedByEventId (id, juce::jmax (minNoteOffDelay.load(), noteLengthSamples));

    openNoteIds.clearQuick();
}

void Arpeggiator::reset (bool sendAllNotesOff, bool stopNotes)
{
    // Without stopNotes the timer and the sounding notes go on and only the position is rewound; a
    // change of channel uses this.
    if (stopNotes)
    {
        auto& synth = getSynthObject();

        // These notes already have a note-off waiting at the end of their step or are held by a
        // tie; a delay of 0 ends them now.
        for (const auto id : stepIds (stepNoteIds))
            synth.noteOffDelayedByEventId (id, 0);

        for (auto id : chordLateIds)
            synth.noteOffDelayedByEventId (id, 0);

        stepNoteIds = { 0, 0 };
        chordLateIds.clearQuick();
        stopOpenNotes();
        synth.stopTimer();
        isRunning = false;
        // A new run starts with the long half of the shuffle pair again.
        shufflePhase = false;
    }

    stepIndex = 0;
    stepResetCounter = 0;

    if (auto* c = currentValueComponent.get())
        c->setValue (0);

    rewindPool();

    if (sendAllNotesOff)
        getEngineObject().allNotesOff();

    tieOpen = false;
}

//==============================================================================
void Arpeggiator::onNoteOn()
{
    // Comes before the bypass test, so a reset posted together with the bypass is still carried
    // out at the next event.
    carryOutRequests();

    if (bypassOn.load())
        return;

    auto& e = currentEvent();
    const auto c = (int) e.getChannel();

    if (! acceptsChannel (c))
        return;

    const auto mpe = mpeEnabled.load();

    if (mpe && isMidiChannel (c))
    {
        // A new key starts from neutral values, so the bend or pressure of an earlier note on this
        // channel is not carried over.
        channelPitchBend[(size_t) c - 1] = 8192;
        channelPressure[(size_t) c - 1] = 0;
        channelTimbre[(size_t) c - 1] = 64;
    }

    // The played key is swallowed when the arpeggio replaces it. It passes through when the output
    // goes to a different channel than the input and MPE is off.
    if (consumeInput.load() || mpe)
        getMessageObject().ignoreEvent (true);

    minNoteOffDelay = (int) (getEngineObject().getSampleRate() / 80.0);

    const auto note = (std::uint8_t) e.getNoteNumber();

    // A note number is held once, whatever its channel, so a second note-on for it changes neither
    // list.
    if (indexOfNote (keyList, note) < 0)
    {
        if (holdOn.load())
            removeNote (latchedKeys, note);

        const NoteRecord r { note, (std::uint8_t) c };
        keyList.add (r);
        insertSorted (sortedKeyList, r);
    }

    if (isRunning)
    {
        // The keys of a chord seldom arrive at the same moment. One that comes within 20 ms of the
        // first is played at once with the velocity and length of the running step; later ones
        // wait for the next step.
        if (directionMode.load() == 6 && getEngineObject().getUptime() - lastChordTime < 0.02)
        {
            // The sounding step's offset (stepIndex names the next step by
            // now).
            const NoteRecord late { (std::uint8_t) (note + soundingStepOffset), (std::uint8_t) c };
            const auto id = playRecord (late);

            if (id >= 0)
            {
                getSynthObject().noteOffDelayedByEventId (id, juce::jmax (noteLengthSamples, minNoteOffDelay.load()));
                // Remembered so that a reset can cut the note short, as it lies outside the range
                // in stepNoteIds.
                chordLateIds.add ((std::uint16_t) id);
            }
        }

        // The key is in the lists by now, so the next timer step takes it into its pool.
        return;
    }

    // Taken before step(), at the first key of a run only, so the 20 ms window isn't opened again
    // by the steps that follow.
    if (directionMode.load() == 6)
        lastChordTime = getEngineObject().getUptime();

    step();
}

void Arpeggiator::onNoteOff()
{
    carryOutRequests();

    auto& e = currentEvent();

    if (! acceptsChannel ((int) e.getChannel()) || bypassOn.load())
        return;

    if (consumeInput.load() || mpeEnabled.load())
        getMessageObject().ignoreEvent (true);

    const auto note = (std::uint8_t) e.getNoteNumber();

    // With hold on the key stays in the lists and goes on playing; it is only noted down for
    // releaseLatchedKeys.
    if (holdOn.load())
    {
        if (indexOfNote (latchedKeys, note) < 0)
            latchedKeys.add ({ note, (std::uint8_t) e.getChannel() });
    }
    else
    {
        removeNote (keyList, note);
        removeNote (sortedKeyList, note);
    }

    // True for the last key let go without hold, and also when a request or an earlier note-off
    // has emptied the list.
    if (keyList.isEmpty())
        reset (false, true);
}

void Arpeggiator::onController()
{
    carryOutRequests();

    if (bypassOn.load() || ! mpeEnabled.load())
        return;

    const auto& e = currentEvent();
    const auto c = (int) e.getChannel();

    // Only channels 1 ... 16 have a place in the tables.
    if (! isMidiChannel (c))
        return;

    // The values are only stored here; playRecord sends them along with the next generated note.
    const auto i = (size_t) c - 1;

    switch (e.getType())
    {
        case VantorEvent::Type::Controller:
            if (e.getControllerNumber() == 74)
                channelTimbre[i] = (std::uint8_t) e.getControllerValue();
            break;

        case VantorEvent::Type::PitchBend:
            // The event carries the low 7 bits in the note number and the high 7 in the velocity:
            // 0 and 64 give 64 * 128 + 0 = 8192. playRecord splits it the same way.
            channelPitchBend[i] = (std::uint16_t) ((e.getVelocity() & 0x7F) * 128 + (e.getNoteNumber() & 0x7F));
            break;

        case VantorEvent::Type::Aftertouch:
            channelPressure[i] = (std::uint8_t) e.getNoteNumber();
            break;

        default:
            break;
    }
}

void Arpeggiator::onTimer (int)
{
    carryOutRequests();

    // Without keys no step is run, so the timer is not set again from here.
    if (! bypassOn.load() && ! keyList.isEmpty())
        step();
}

void Arpeggiator::onAllNotesOff()
{
    carryOutRequests();

    if (bypassOn.load())
        return;

    // The keys go first: with keys left in the list the next note-on would play them as well.
    clearKeys();
    reset (false, true);
}

//==============================================================================
void Arpeggiator::resizeSteps (int n)
{
    for (auto index : { LengthSliderPack, VelocitySliderPack, SemiToneSliderPack })
        if (auto* c = component (index))
            c->setComponentProperty ("sliderAmount", n, true);

    if (auto* c = component (CurrentValue))
        c->setComponentProperty ("max", n, true);
}

void Arpeggiator::onControl (ScriptComponent* c, const juce::var& value)
{
    if (c == nullptr)
        return;

    // The component is recognised by its index in the content, so the cases below rely on the
    // order in which onInit adds the components.
    const auto index = getContent().getComponentIndex (c->getName());
    const auto number = toNumber (value);
    const auto whole = [&] (int lo, int hi) { return toWholeNumber (number, lo, hi); };

    switch (index)
    {
        case NumStepSlider:
        {
            // A stored value that is no number keeps the default.
            const auto n = isFiniteNumber (value) ? whole (1, maxSteps) : 4;
            // Stored before the packs are resized, so step() may briefly work with the new count
            // and the old packs; packValue covers this by reading 0 beyond a pack's size.
            numSteps.store (n);

            // Component properties are not changed from the audio thread: the broadcaster passes
            // the work on, and elsewhere the resize happens directly.
            if (isOnAudioThread())
                stepCountBroadcaster.sendPooledChangeMessage();
            else
                resizeSteps (n);

            break;
        }

        case BypassButton:
        case ResetButton:
            // Both buttons clear the keys and stop the notes, whether switched on or off. The
            // value of ResetButton is not read, so any change of it resets.
            if (index == BypassButton)
                bypassOn.store (number > 0.5);

            getEngineObject().allNotesOff();
            request (ClearKeys | ResetStoppingNotes);
            break;

        case SequenceComboBox:
        {
            // The items count from 1: 1 Up, 2 Down, 3 Up-Down, 4 Down-Up, 5 Random, 6 Chords. The
            // mode is stored before the request that reads it.
            const auto mode = whole (1, 6);
            directionMode.store (mode);
            randomMode.store (mode == 5);
            request (NewDirection);
            break;
        }

        case ChannelSelector:
        case OutputChannelSelector:
        {
            getEngineObject().allNotesOff();

            if (index == ChannelSelector)
                inputChannel.store (whole (1, 17) - 1);
            else
                outputChannel.store (whole (1, 17) - 1);

            const auto out = outputChannel.load();
            // Worked out again when either box changes, since it depends on both. With input 2 and
            // output 5 the played keys pass through beside the arpeggio.
            consumeInput.store (out == 0 || out == inputChannel.load());
            request (ResetKeepingNotes);
            break;
        }

        case Hold:
        {
            const auto on = number > 0.5;

            // The exchange tells the old state, so latched keys are released only on the change
            // from on to off and not when off is set twice.
            if (holdOn.exchange (on) && ! on)
                request (ReleaseLatched);

            break;
        }

        case MPEStartChannel:
        case MPEEndChannel:
        {
            auto* startBox = component (MPEStartChannel);
            auto* endBox = component (MPEEndChannel);
            // One box changes at a time, so the other bound is read from its component; the
            // changed one is replaced by the new value below.
            auto start = startBox != nullptr ? toWholeNumber (toNumber (startBox->getValue()), 1, 16) : 2;
            auto end = endBox != nullptr ? toWholeNumber (toNumber (endBox->getValue()), 1, 16) : 16;

            if (index == MPEStartChannel)
                start = whole (1, 16);
            else
                end = whole (1, 16);

            // Item 1 in either box gives up the chosen range and opens it to 2 to 16. Channel 1
            // needs no place in it, as acceptsChannel lets it through anyway.
            if (start == 1 || end == 1)
            {
                start = 2;
                end = 16;
            }

            mpeStart.store (start);
            mpeEnd.store (end);
            break;
        }

        case CurrentValue:
        {
            const auto count = packs[1] != nullptr ? packs[1]->getNumSliders() : 0;
            // Limited to the sliders of the velocity pack; without a pack the index is 0. It is
            // stored before the request, so carryOutRequests finds the new value.
            requestedStepIndex.store (toWholeNumber (number, 0, juce::jmax (0, count - 1)));
            request (NewStepIndex);
            break;
        }

        case StepReset:      stepResetValue.store (whole (0, maxSteps)); break;
        case StepSkipSlider: stride.store (whole (-12, 12)); break;
        case SortKeysButton: sortKeys.store (number > 0.5); break;
        case OctaveRange:    octaveRange.store (whole (-2, 4)); break;
        case EnableTie:      tieOn.store (number > 0.5); break;
        case Shuffle:        shuffleAmount.store (juce::jlimit (0.0, 1.0, number)); break;

        case SpeedKnob:
        {
            // Beyond the table (or no number): entry 10, as the table reads it.
            speedIndex.store (isFiniteNumber (value) ? whole (0, TempoSyncer::numTempos) : TempoSyncer::defaultTempoIndex);
            break;
        }

        default:
            break;
    }
}

//==============================================================================
void Arpeggiator::enabledStateChanged (bool isEnabled)
{
    // Stored outside the try block, so the mode changes even if allNotesOff throws a juce::String;
    // in that case no reset is requested.
    mpeEnabled.store (isEnabled);

    try
    {
        getEngineObject().allNotesOff();
        request (ResetStoppingNotes);
    }
    catch (const juce::String&)
    {
    }
}

void Arpeggiator::bypassStateChanged (Processor*, bool bypassed)
{
    // Acts only when bypass ends: the key lists may be out of date by then, as a note-off missed
    // in the meantime would leave its key playing on.
    if (bypassed)
        return;

    getEngineObject().allNotesOff();
    request (ClearKeys | ResetStoppingNotes);
}

//==============================================================================
int Arpeggiator::getChannelTimbre (int channel) const noexcept
{
    // Channels count from 1 and the tables from 0. Since -1 is not a MIDI value, it marks a
    // channel outside 1 to 16 here and in the two getters below.
    return isMidiChannel (channel) ? channelTimbre[(size_t) channel - 1] : -1;
}

int Arpeggiator::getChannelPitchBend (int channel) const noexcept
{
    return isMidiChannel (channel) ? channelPitchBend[(size_t) channel - 1] : -1;
}

int Arpeggiator::getChannelPressure (int channel) const noexcept
{
    return isMidiChannel (channel) ? channelPressure[(size_t) channel - 1] : -1;
}

} // namespace vantor
