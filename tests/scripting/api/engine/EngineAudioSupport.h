#pragma once

// A scripted module in the product's instance (prepared at 44.1 kHz in
// blocks of 512) for Engine.renderAudio and Engine.playBuffer: the module's
// Engine object, script texts that build lists of MessageHolder notes and
// Buffers, and a generator that notes which thread rendered each block.

#include "frontend/threads/KillStateHandler.h"
#include "scripting/api/engine/ScriptingApiEngine.h"
#include "scripting/engine/VantorSpecialData.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/scripting/objects/files/ScriptExpansionTestSupport.h"
#include "ui/data/VariantBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace vantor::test
{

// Script code that sets the global `name` to a list of `count` note events
// (note-on and note-off in turn, of `note`) `spacing` samples apart,
// starting at `start`.
inline juce::String noteListCode (const juce::String& name, int count, int spacing, int note, int start = 0)
{
    return "var " + name + " = [];\n"
           "for (i = 0; i < " + juce::String (count) + "; i++) {\n"
           "  var m = Engine.createMessageHolder();\n"
           "  m.setType(i % 2 == 0 ? m.NoteOn : m.NoteOff);\n"
           "  m.setChannel(1);\n"
           "  m.setNoteNumber(" + juce::String (note) + ");\n"
           "  m.setVelocity(i % 2 == 0 ? 100 : 0);\n"
           "  m.setTimestamp(" + juce::String (start) + " + i * " + juce::String (spacing) + ");\n"
           "  " + name + ".push(m);\n"
           "}\n";
}

// A recorder whose blocks on the render thread can be slowed down; it
// notes the thread of every such block and the note-ons it got.
class ExportRecordingSynth : public RecordingSynth
{
public:
    using RecordingSynth::RecordingSynth;

    void renderNextBlockWithModulators (juce::AudioSampleBuffer& out, const VantorEventBuffer& events) override
    {
        auto* guard = getMainController()->getKillStateHandlerIfBuilt();
        const auto self = juce::Thread::getCurrentThreadId();

        if (guard != nullptr && guard->getExportThread() == self)
        {
            {
                const std::lock_guard<std::mutex> sl (lock);
                renderThreads.push_back (self);
            }

            for (int i = 0; i < events.getNumUsed(); ++i)
                if (events.getEvent (i).getType() == VantorEvent::Type::NoteOn)
                    ++numNoteOns;

            if (atRenderBlock)
                atRenderBlock();

            if (slowDown.load())
                juce::Thread::sleep (1);
        }

        // The recorder's own notes grow without bound while a host plays:
        // only the samples are written.
        for (int c = 0; c < juce::jmin (2, out.getNumChannels()); ++c)
            juce::FloatVectorOperations::add (out.getWritePointer (c), 0.25f, out.getNumSamples());
    }

    std::vector<juce::Thread::ThreadID> getRenderThreads()
    {
        const std::lock_guard<std::mutex> sl (lock);
        return renderThreads;
    }

    std::atomic<bool> slowDown { false };
    std::atomic<int> numNoteOns { 0 };
    std::function<void()> atRenderBlock;

private:
    std::mutex lock;
    std::vector<juce::Thread::ThreadID> renderThreads;
};

struct EngineAudioFixture : public ExpansionScriptFixture
{
    EngineAudioFixture() { m.processor->prepareToPlay (44100.0, 512); }

    ScriptingApi::Engine* engine()
    {
        const LockHelpers::ScopedCheckedLock sl (module.getMainController(), LockHelpers::Type::ScriptLock);

        for (auto* api : module.getEngine()->getRootObject()->getSpecialData().apiObjects)
            if (auto* e = dynamic_cast<ScriptingApi::Engine*> (api))
                return e;

        return nullptr;
    }

    // The samples of a Buffer global's element (an array of Buffers).
    std::vector<float> samplesOf (const char* arrayName, int index)
    {
        const auto list = module.global (arrayName);
        auto* b = VariantBuffer::getBuffer (list[index]);

        if (b == nullptr || b->getNumSamples() == 0)
            return {};

        return std::vector<float> (b->getReadPointer(), b->getReadPointer() + b->getNumSamples());
    }

    // Sets a script global (a Buffer made here, ...).
    void setGlobal (const char* name, const juce::var& value)
    {
        const LockHelpers::ScopedCheckedLock sl (module.getMainController(), LockHelpers::Type::ScriptLock);
        module.getEngine()->getRootObject()->setProperty (name, value);
    }

    FrontendProcessor& processor() { return *m.processor; }
};

} // namespace vantor::test
