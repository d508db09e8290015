// The Engine object's offline rendering and buffer preview (see
// ScriptingApiEngine.h).

#include "scripting/api/engine/ScriptingApiEngine.h"
#include "scripting/api/engine/AudioRenderer.h"
#include "scripting/api/engine/EnginePreviewHandler.h"

#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace vantor::ScriptingApi
{

void Engine::renderAudio (const juce::var& eventList, const juce::var& finishCallback)
{
    if (getControllerOffAudioThread() == nullptr)
        return;

    // The render that runs ends first: its thread and clean-up must not meet
    // the new one's (the guard's export thread is one at a time), and it
    // never reports again.
    currentRenderer.reset();

    auto renderer = std::make_unique<AudioRenderer> (getScriptProcessor(), this, finishCallback);

    if (renderer->start (eventList))
        currentRenderer = std::move (renderer);
}

void Engine::playBuffer (const juce::var& bufferData, const juce::var& callback, double fileSampleRate)
{
    if (getControllerOffAudioThread() == nullptr)
        return;

    if (previewHandler == nullptr)
        previewHandler = std::make_unique<PreviewHandler> (getScriptProcessor(), this);

    previewHandler->play (bufferData, callback, fileSampleRate);
}

} // namespace vantor::ScriptingApi
