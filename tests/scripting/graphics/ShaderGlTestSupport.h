#pragma once

// Shaders drawn through a real OpenGL context (GLX, Mesa's software
// renderer under Xvfb): a script panel whose recorded drawing applies
// shaders, inside a top-level component with the context holder attached.
// Read-backs come from the shaders' cached buffers; a "probe" shader that
// blends with (GL_ZERO, GL_ONE) changes nothing and reads back what lies
// beneath it. Tests skip (SKIP_WITHOUT_GL) when no GLX context can be made.

#include "scripting/graphics/GraphicsObject.h"
#include "scripting/graphics/ScriptShader.h"

#include "core/compression/ZCompressor.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "ui/controls/BorderPanel.h"
#include "ui/infrastructure/GlContextHolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace vantor::test::shadergl
{

using ScriptingObjects::GraphicsObject;
using ScriptingObjects::ScriptShader;

// Runs the message loop until the condition holds or the time is up.
inline bool pumpUntil (std::function<bool()> condition, int timeoutMs, std::function<void()> eachStep = {})
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        if (eachStep)
            eachStep();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}

// Whether this display gives an OpenGL context at all (asked once).
inline bool canMakeGlContext()
{
    static const bool answer = []
    {
        // Mesa's software renderer without its worker and shader-cache
        // threads: they synchronise inside the driver, where the thread
        // sanitizer sees none of it and reports races of the driver's own.
        // Set before the first context, unless the caller chose otherwise.
        ::setenv ("LP_NUM_THREADS", "0", 0);
        ::setenv ("MESA_SHADER_CACHE_DISABLE", "true", 0);

        struct Probe : public juce::Component, public juce::OpenGLRenderer
        {
            void newOpenGLContextCreated() override { created = true; }
            void renderOpenGL() override {}
            void openGLContextClosing() override {}
            std::atomic<bool> created { false };
        };

        Probe probe;
        probe.setBounds (0, 0, 16, 16);
        probe.addToDesktop (0);
        probe.setVisible (true);

        juce::OpenGLContext context;
        context.setRenderer (&probe);
        context.attachTo (probe);

        const auto made = pumpUntil ([&] { return probe.created.load(); }, 5000);
        context.detach();
        return made;
    }();

    return answer;
}

inline juce::String compressed (const juce::String& code)
{
    juce::MemoryBlock frame;
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;
    compressor.compress (code, frame);
    return frame.toBase64Encoding();
}

inline juce::var array (std::initializer_list<juce::var> values)
{
    return juce::Array<juce::var> (values);
}

struct GlPanelFixture
{
    GlPanelFixture()
    {
        top.setOpaque (true);
        top.setBounds (0, 0, 240, 130);
        panel.usePaintRoutine = true;
        panel.setBounds (20, 15, 200, 100);
        top.addAndMakeVisible (panel);
        top.addToDesktop (0);
        top.setVisible (true);
        holder = std::make_unique<GlContextHolder> (top);
    }

    ~GlPanelFixture()
    {
        holder = nullptr;
        top.removeFromDesktop();
    }

    ScriptShader::Ptr makeShader (const juce::String& code)
    {
        ScriptShader::Ptr s (new ScriptShader (&module));
        s->fromBase64 (compressed (code));
        return s;
    }

    // A shader that leaves the frame as it is and reads it back.
    ScriptShader::Ptr makeProbe()
    {
        auto s = makeShader ("void main() { fragColor = vec4(1.0); }");
        s->setBlendFunc (true, 0, 1);
        s->setEnableCachedBuffer (true);
        return s;
    }

    void publish (std::function<void (GraphicsObject&)> paint)
    {
        paint (*graphics);
        graphics->getDrawHandler().flushDrawActions();
    }

    // Repaints until the shader holds a read-back image of a drawing that
    // came after this call.
    bool waitForReadBack (ScriptShader& s, int timeoutMs = 10000)
    {
        s.storeReadBackImage ({});
        return pumpUntil ([&] { return s.getCachedImage().isValid(); }, timeoutMs, [this] { panel.repaint(); });
    }

    ScriptTestController mc;
    ContentTestModule module { &mc };
    juce::ReferenceCountedObjectPtr<GraphicsObject> graphics { new GraphicsObject (&module, nullptr) };
    juce::Component top;
    BorderPanel panel { &graphics->getDrawHandler() };
    std::unique_ptr<GlContextHolder> holder;
};

inline juce::File referenceImages()
{
    return juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/scripting/graphics/images");
}

#define SKIP_WITHOUT_GL()                                                                  \
    if (! canMakeGlContext())                                                              \
        GTEST_SKIP() << "no GLX context can be made on this display";

} // namespace vantor::test::shadergl
