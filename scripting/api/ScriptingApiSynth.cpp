#include "scripting/api/ScriptingApiSynth.h"

#include "scripting/api/ScriptingApiMessage.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/ScriptBaseMidiProcessor.h"

namespace vantor
{
namespace ScriptingApi
{

Synth::Synth (ProcessorWithScriptingContent* p, Message* m, ModulatorSynth* ownerSynth)
    : ScriptingObject (p),
      ApiClass (0),
      messageObject (m),
      owner (ownerSynth)
{
    parentMidiProcessor = dynamic_cast<ScriptBaseMidiProcessor*> (p);
    scriptMidiProcessor = dynamic_cast<JavascriptMidiProcessor*> (p);
}

Synth::~Synth() = default;

void Synth::updateKeyState (const VantorEvent& e) noexcept
{
    if (e.isArtificial())
        return;

    if (e.getType() == VantorEvent::Type::NoteOn)
    {
        numPressedKeys.fetch_add (1);
        keyDown.set ((size_t) (e.getNoteNumber() & 127));
    }
    else if (e.getType() == VantorEvent::Type::NoteOff)
    {
        int current = numPressedKeys.load();

        while (current > 0 && ! numPressedKeys.compare_exchange_weak (current, current - 1))
        {
        }

        keyDown.reset ((size_t) (e.getNoteNumber() & 127));
    }
}

void Synth::clearKeyState() noexcept
{
    numPressedKeys.store (0);
    keyDown.reset();
}

bool Synth::isKeyHeld (int noteNumber) const noexcept
{
    return noteNumber >= 0 && noteNumber < 128 && keyDown.test ((size_t) noteNumber);
}

} // namespace ScriptingApi
} // namespace vantor
