/*
 * Four small MIDI scripts that change, swallow or replace the event being handled on its way to
 * the synth. In each, onInit builds the interface components, onControl turns their values into
 * bounded whole numbers or flags held in atomics, and the event callbacks read those atomics, so
 * the callbacks never query a component. Events are edited in place through currentEvent(), or
 * dropped with ignoreEvent. The controller-to-note script also keeps plain, unsynchronised state
 * (held key, group pair, toggle) that one event leaves for the next.
 */
#include "modules/midi/hardcoded/ControllerScripts.h"

#include "frontend/controller/MainController.h"
#include "sampler/module/ModulatorSampler.h"
#include "scripting/content/components/controls/ScriptComboBox.h"

#include <cmath>

namespace vantor
{

namespace
{
const juce::Identifier sliderType ("ScriptSlider"), buttonType ("ScriptButton"), comboType ("ScriptComboBox");
}

//==============================================================================
CCSwapper::CCSwapper (MainController* mc, const juce::String& id, ModulatorSynth* parent)
    : HardcodedScriptProcessor (mc, id, parent)
{
    // Called from this class's own constructor, because a virtual call made while the base is
    // still under construction would not reach the overrides here.
    initialise();
}

void CCSwapper::onInit()
{
    getContent().setHeight (50);
    getContent().setName ("CC Swapper");

    auto* first = addComponent (sliderType, "FirstCC", 0, 0, { { "min", 0 }, { "max", 127 }, { "stepSize", 1 } });
    auto* second = addComponent (sliderType, "SecondCC", 140, 0, { { "min", 0 }, { "max", 127 }, { "stepSize", 1 } });

    // The pointers are taken on the first run only; onControl compares against them to tell which
    // knob moved.
    if (firstKnob == nullptr)
    {
        firstKnob = first;
        secondKnob = second;
    }
}

// The two tests must stay exclusive: with 1 and 11 set, CC 1 becomes 11, and a second independent
// test on the new number would turn it straight back. Equal numbers leave the event as it was.
void CCSwapper::onController()
{
    auto& e = currentEvent();
    const auto n = e.getControllerNumber();
    const auto first = firstCC.load(), second = secondCC.load();

    if (n == first)
        e.setControllerNumber (second);
    else if (n == second)
        e.setControllerNumber (first);
}

void CCSwapper::onControl (ScriptComponent* component, const juce::var& value)
{
    const auto number = toWholeNumber (toNumber (value), 0, 127);

    if (component == firstKnob.get())
        firstCC.store (number);
    else if (component == secondKnob.get())
        secondCC.store (number);
}

//==============================================================================
CCToNoteProcessor::CCToNoteProcessor (MainController* mc, const juce::String& id, ModulatorSynth* parent)
    : HardcodedScriptProcessor (mc, id, parent)
{
    initialise();
}

ModulatorSampler* CCToNoteProcessor::getSampler() const noexcept
{
    return dynamic_cast<ModulatorSampler*> (getParentSynth());
}

// Puts the note and group state back to its start, so the first movement afterwards plays group 2
// of pair 0. The random generator is reseeded as well, so a seed given through setRandomSeed lasts
// only until the next run.
void CCToNoteProcessor::onInit()
{
    heldNote = -1;
    selectedController.store (0);
    groupCount.store (1);
    groupPair = lastGroupPair = 0;
    pairToggle = false;
    random.setSeedRandomly();

    getContent().setHeight (80);

    auto* bypass = addComponent (buttonType, "Bypass", 0, 0);
    auto* combo = dynamic_cast<ScriptingApi::Content::ScriptComboBox*> (addComponent (comboType, "ccSelector", 309, 15));

    // The items once: the same combo box comes back on a restore.
    if (combo != nullptr && combo->getItemList().isEmpty())
        for (int i = 1; i < 127; ++i)
            combo->addItem ("CC " + juce::String (i));

    if (bypassButton == nullptr)
    {
        bypassButton = bypass;
        selector = combo;
    }

    if (auto* s = getSampler())
        s->setRoundRobinEnabled (false);
}

// Only one key is remembered, the latest. With 60 then 64 pressed, releasing 60 changes nothing,
// while releasing 64 silences the controller even though 60 is still down.
void CCToNoteProcessor::onNoteOn()
{
    heldNote = currentEvent().getNoteNumber();
    getMessageObject().ignoreEvent (true);
}

void CCToNoteProcessor::onNoteOff()
{
    getMessageObject().ignoreEvent (true);

    if ((int) currentEvent().getNoteNumber() == heldNote)
        heldNote = -1;
}

void CCToNoteProcessor::onController()
{
    using Type = VantorEvent::Type;
    const auto& e = currentEvent();

    if (heldNote == -1 || e.getControllerNumber() != selectedController.load())
        return;

    // Bypass skips the group choice only; the note at the end is still played.
    if (! bypassed.load())
    {
        // The toggle's old value decides whether the pair is used up. With six groups: the first
        // movement finds false and sets group 0 * 2 + 1 + 1 = 2; the second finds true, draws say
        // pair 2 and sets group 5; the third sets group 6.
        const auto wasToggled = pairToggle;
        pairToggle = ! pairToggle;

        // A new pair needs two to choose from: with fewer than three groups
        // every draw would give the first pair again, and the redraw would
        // never end.
        const auto count = groupCount.load();

        if (wasToggled && count >= 3)
        {
            do
            {
                // nextFloat stays below 1, so six groups give pairs 0, 1 or 2. Repeating the draw
                // until it differs from lastGroupPair, which starts at 0, also keeps the first
                // draw off the starting pair.
                groupPair = (int) std::floor (random.nextFloat() * (float) count * 0.5f);
            } while (groupPair == lastGroupPair);

            lastGroupPair = groupPair;
        }

        if (auto* s = getSampler())
            s->setActiveGroup (groupPair * 2 + (pairToggle ? 1 : 0) + 1);
    }

    int velocity = 0;

    if (e.getType() == Type::Controller || e.getType() == Type::Aftertouch)
        velocity = e.getControllerValue();
    else if (e.getType() == Type::PitchBend)
        velocity = e.getPitchWheelValue();

    getSynthObject().playNote (heldNote, velocity);
}

void CCToNoteProcessor::onControl (ScriptComponent* component, const juce::var& value)
{
    auto* s = getSampler();
    // Refreshed before the component is looked at, so any control change updates it. The -1
    // without a sampler stays below the three groups a new draw requires.
    groupCount.store (s != nullptr ? s->getRRGroupAmount() : -1);

    if (component == bypassButton.get())
    {
        const auto on = toNumber (value) > 0.5;
        bypassed.store (on);

        if (s != nullptr)
            s->setRoundRobinEnabled (on);
    }
    else if (component == selector.get())
    {
        // The upper bound matches the last list entry, CC 126.
        selectedController.store (toWholeNumber (toNumber (value), 0, 126));
    }
}

//==============================================================================
ChannelFilterScriptProcessor::ChannelFilterScriptProcessor (MainController* mc, const juce::String& id, ModulatorSynth* parent)
    : HardcodedScriptProcessor (mc, id, parent)
{
    initialise();

    if (mc != nullptr)
        mc->getMidiControlAutomationHandler().getMPEData().addListener (this);
}

// Undoes the constructor's registration, so the MPE data keeps no listener pointer to a destroyed
// object.
ChannelFilterScriptProcessor::~ChannelFilterScriptProcessor()
{
    if (auto* mc = getMainController())
        mc->getMidiControlAutomationHandler().getMPEData().removeListener (this);
}

void ChannelFilterScriptProcessor::onInit()
{
    getContent().setHeight (50);

    auto* channel = addComponent (sliderType, "channelNumber", 0, 0,
                                  { { "text", "MIDI Channel" }, { "min", 1 }, { "max", 16 }, { "stepSize", 1 }, { "defaultValue", 1 } });
    auto* start = addComponent (sliderType, "mpeStart", 150, 0,
                                { { "width", 170 }, { "text", "MPE Start Channel" }, { "min", 2 }, { "max", 16 }, { "stepSize", 1 },
                                  { "defaultValue", 2 } });
    auto* end = addComponent (sliderType, "mpeEnd", 340, 0,
                              { { "width", 170 }, { "text", "MPE End Channel" }, { "min", 2 }, { "max", 16 }, { "stepSize", 1 },
                                { "defaultValue", 16 } });

    // Start values are written on the first run only, so a later run leaves the knobs' values
    // alone. The pointers are stored before setValue, so a callback it might cause would already
    // recognise the knobs.
    if (channelKnob == nullptr)
    {
        channelKnob = channel;
        startKnob = start;
        endKnob = end;

        for (auto& [c, value] : { std::pair<ScriptComponent*, int> { channel, 1 }, { start, 2 }, { end, 16 } })
            if (c != nullptr)
                c->setValue (value);
    }
}

// Channel c is tested as bit c - 1, so channel 3 is mask 4. The range check comes first because a
// channel of 0 would shift by a negative amount, which is undefined.
void ChannelFilterScriptProcessor::filter()
{
    const auto c = (int) currentEvent().getChannel();
    bool passes = false;

    if (mpeEnabled.load())
        passes = c >= 1 && c <= 16 && (mpeChannels.load() & (1u << (c - 1))) != 0;
    else
        passes = c == filterChannel.load();

    if (! passes)
        getMessageObject().ignoreEvent (true);
}

void ChannelFilterScriptProcessor::onControl (ScriptComponent* component, const juce::var& value)
{
    if (component == channelKnob.get())
    {
        filterChannel.store (toWholeNumber (toNumber (value), 1, 16));
        return;
    }

    // Either MPE knob rebuilds the whole range, so both are read from the components instead of
    // the value argument; the moved knob must already hold its new value here.
    const auto valueOf = [] (const ScriptingApi::Content::ComponentPtr& knob)
    { return knob != nullptr ? toWholeNumber (knob->getValueAsDouble(), 2, 16) : 16; };

    // Start 2 and end 4 give bits 0 to 3, mask 0xF. A start above the end skips the loop and
    // leaves channel 1 alone.
    const auto s = valueOf (startKnob), e = valueOf (endKnob);

    // Channel 1 always passes after a change of the range.
    std::uint32_t bits = 1u;

    for (int i = s; i <= e; ++i)
        bits |= 1u << (i - 1);

    // The mask is built locally and stored once, so filter() never sees a half-built range.
    mpeChannels.store (bits);
}

//==============================================================================
ChannelSetterScriptProcessor::ChannelSetterScriptProcessor (MainController* mc, const juce::String& id, ModulatorSynth* parent)
    : HardcodedScriptProcessor (mc, id, parent)
{
    initialise();
}

void ChannelSetterScriptProcessor::onInit()
{
    getContent().setHeight (50);

    auto* channel = addComponent (sliderType, "channelNumber", 0, 0,
                                  { { "text", "MIDI Channel" }, { "min", 1 }, { "max", 16 }, { "stepSize", 1 }, { "defaultValue", 1 } });

    // A knob at 0 lies outside its 1 to 16 range, so it is moved to the channel already in use;
    // any other value is kept.
    if (channel != nullptr && targetChannel.load() == 1 && channel->getValueAsDouble() == 0.0)
        channel->setValue (1);
}

void ChannelSetterScriptProcessor::setChannel()
{
    currentEvent().setChannel ((std::uint8_t) targetChannel.load());
}

// The component is not checked, since this script has just one.
void ChannelSetterScriptProcessor::onControl (ScriptComponent*, const juce::var& value)
{
    targetChannel.store (toWholeNumber (toNumber (value), 1, 16));
}

} // namespace vantor
