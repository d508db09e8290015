/*
 * Runs C++ callbacks in the place of a MIDI script and gives them the script objects they would
 * call. The constructor makes the content and those objects; a subclass then calls initialise(),
 * which fills the content through onInit. An event enters processEvent, which binds it for the
 * length of one callback, while control changes and restored values meet in controlCallback. Both
 * paths catch a thrown juce::String, so it does not reach their caller.
 */
#include "modules/midi/hardcoded/HardcodedScriptProcessor.h"

#include "core/tree/chains/ModuleTypeLists.h"
#include "core/tree/synth/ModulatorSynth.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/KillStateHandler.h"

#include <cmath>

namespace vantor
{

HardcodedScriptProcessor::HardcodedScriptProcessor (MainController* mc, const juce::String& id, ModulatorSynth* parent)
    : ScriptBaseMidiProcessor (mc, id),
      ProcessorWithDynamicExternalData (mc),
      parentSynth (parent)
{
    // Made before anything else here: getContent() dereferences the content, and onInit adds its
    // components to it.
    makeContent();
    messageObject = new ScriptingApi::Message (this);
    synthObject = new ScriptingApi::Synth (this, messageObject.get(), parent);
    engineObject = new ScriptingApi::Engine (this);
}

HardcodedScriptProcessor::~HardcodedScriptProcessor()
{
    // A timer slot the module holds goes back to its generator, which has
    // only four (a script's timer gives its slot index up when it stops, so
    // a held index is a running timer of this module).
    if (auto* synth = getOwnerSynth(); synth != nullptr && getTimerIndex() >= 0)
        synth->stopSynthTimer (getTimerIndex());

    engineObject = nullptr;
    synthObject = nullptr;
    messageObject = nullptr;
}

juce::String HardcodedScriptProcessor::getName() const { return ModuleTypeLists::getDisplayName (getType()); }
juce::String HardcodedScriptProcessor::getDescription() const { return ModuleTypeLists::getDescription (getType()); }

// Has to be called from the subclass's own constructor: while the base constructor runs, a virtual
// call still reaches the empty onInit of this class, and no component would be made.
void HardcodedScriptProcessor::initialise (bool registerParameters)
{
    onInit();

    if (! registerParameters)
        return;

    const auto& content = getContent();

    for (int i = 0; i < content.getNumComponents(); ++i)
        addParameterName (content.getComponentName (i));

    updateParameterSlots (content.getNumComponents());
}

HardcodedScriptProcessor::ScriptComponent* HardcodedScriptProcessor::addComponent (const juce::Identifier& type, const juce::Identifier& name,
                                                                                  int x, int y,
                                                                                  std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* c = getContent().addComponent (type, name, x, y);

    if (c != nullptr)
        for (const auto& [id, value] : properties)
            c->setComponentProperty (juce::Identifier (id), value, true);

    return c;
}

// Halves round away from zero: 2.5 within 0 ... 10 gives 3, while 14.2 is limited to 10. Positive
// infinity gives lo and not hi, because the finite test comes first.
int HardcodedScriptProcessor::toWholeNumber (double value, int lo, int hi) noexcept
{
    if (! std::isfinite (value))
        return lo;

    // Limited as a double first: a cast of a value beyond int's range is
    // undefined.
    return (int) std::lround (juce::jlimit ((double) lo, (double) hi, value));
}

double HardcodedScriptProcessor::toNumber (const juce::var& value) noexcept
{
    if (! (value.isDouble() || value.isInt() || value.isInt64() || value.isBool()))
        return 0.0;

    const auto number = (double) value;
    return std::isfinite (number) ? number : 0.0;
}

bool HardcodedScriptProcessor::isOnAudioThread() const noexcept
{
    return MainController::KillStateHandler::getCurrentThreadKind (getScriptMainController())
           == MainController::KillStateHandler::ThreadKind::Audio;
}

void HardcodedScriptProcessor::processEvent (VantorEvent& e)
{
    using Type = VantorEvent::Type;

    // These three undo themselves in reverse order when the function is left, so the binding to
    // the caller's event ends with the call.
    const ScopedCurrentEvent current (*this, e);
    const ScriptingApi::Message::ScopedBinding binding (*messageObject, e);
    const juce::ScopedValueSetter<VantorEvent*> inProcess (eventInProcess, &e);

    e.ignoreEvent (false);

    // A real all-notes-off drops the whole key state, an artificial one goes through the normal
    // key tracking. Either happens before the callback, which therefore sees the updated keys.
    if (e.getType() == Type::AllNotesOff && ! e.isArtificial())
        synthObject->clearKeyState();
    else
        synthObject->updateKeyState (e);

    try
    {
        switch (e.getType())
        {
            case Type::NoteOn:      onNoteOn(); break;
            case Type::NoteOff:     onNoteOff(); break;
            case Type::Controller:
            case Type::PitchBend:
            case Type::Aftertouch:  onController(); break;
            case Type::AllNotesOff: onAllNotesOff(); break;

            case Type::TimerEvent:
                // The channel of a timer event carries a slot index: with slot 2 held, an event on
                // channel 2 runs onTimer, and one on channel 1 passes on without being ignored.
                if (e.getChannel() == getTimerIndex())
                {
                    onTimer (e.getTimestamp());
                    e.ignoreEvent (true);
                }
                break;

            default:
                break;
        }
    }
    catch (const juce::String&)
    {
        // The event stays as the callback left it.
    }
}

void HardcodedScriptProcessor::restoreFromValueTree (const juce::ValueTree& v)
{
    MidiProcessor::restoreFromValueTree (v);

    try
    {
        onInit();
    }
    catch (const juce::String&)
    {
    }

    // Comes after onInit, since the saved values need components to land in, and before the
    // callbacks below, which read those values.
    readContentState (v);

    // Goes to controlCallback and not to handleControlChange, so a restore does not report its
    // values to the host parameters.
    for (auto* c : getContent().getComponentList())
        controlCallback (c, c->getValue());
}

void HardcodedScriptProcessor::handleControlChange (ScriptComponent* component, const juce::var& value)
{
    if (component == nullptr)
        return;

    tellHostParameters (component, value);
    controlCallback (component, value);
}

void HardcodedScriptProcessor::controlCallback (ScriptComponent* component, const juce::var& value)
{
    try
    {
        onControl (component, value);
    }
    catch (const juce::String&)
    {
    }
}

} // namespace vantor
