// A script thread that rebuilds a shader's program and sets its uniforms
// while a drawing thread uses it: once through the drawing side's calls
// alone (what the draw action does on the OpenGL thread: releasing replaced
// programs, compiling, the uniform upload, read-backs), once through a real
// OpenGL context painting continuously (skipped without one).

#include "tests/scripting/graphics/ShaderGlTestSupport.h"
#include "ui/data/VariantBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{

using namespace shadergl;

namespace
{
struct CountingUniforms : public ScriptShader::UniformTarget
{
    int getUniformLocation (const char*) override { return 0; }
    void uniform1f (int, float) override { ++calls; }
    void uniform1i (int, int) override { ++calls; }
    void uniform2f (int, float, float) override { ++calls; }
    void uniform3f (int, float, float, float) override { ++calls; }
    void uniform4f (int, float, float, float, float) override { ++calls; }
    void uniform1fv (int, int, const float*) override { ++calls; }
    void enableBlending (int, int) override { ++calls; }
    int calls = 0;
};

// Rebuilds and uniform changes, as a script makes them.
void scriptWrites (ScriptShader& shader, int i)
{
    shader.setPreprocessor ("STEP", i);
    shader.setUniformData ("value", (double) i);
    shader.setUniformData ("pair", juce::Array<juce::var> { i, i + 1 });
    shader.setBlendFunc ((i & 1) != 0, 1, 1);

    // A buffer and an array the script changes after handing them over
    // (the old samples freed while the drawing side may upload).
    VariantBuffer::Ptr samples (new VariantBuffer (8 + i % 8));
    juce::var values = juce::Array<juce::var> { i, i };
    shader.setUniformData ("samples", juce::var (samples.get()));
    shader.setUniformData ("values", values);
    values.append (i);
    samples->fromBase64 (VariantBuffer (64).toBase64());

    if (i % 10 == 0)
        shader.fromBase64 (compressed ("void main() { fragColor = vec4(" + juce::String (i % 2) + ".0); }"));
}
} // namespace

TEST (ScriptShaderThreads, RebuildsWhileTheDrawingSideCompilesAndUploads)
{
    constexpr int numRebuilds = 1000;

    ScriptTestController mc;
    ContentTestModule module { &mc };
    ScriptShader::Ptr shader (new ScriptShader (&module));
    shader->fromBase64 (compressed ("void main() { fragColor = vec4(1.0); }"));
    shader->setEnableCachedBuffer (true);

    std::atomic<bool> done { false };
    std::atomic<int> draws { 0 };

    std::thread drawing ([&]
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;
        const juce::Image image (juce::Image::ARGB, 4, 4, true);

        while (! done.load() && juce::Time::getMillisecondCounter() < deadline)
        {
            shader->releaseReplacedPrograms();

            if (const auto program = shader->getProgram())
            {
                // The text JUCE compiles from, read while the script replaces it.
                EXPECT_FALSE (program->getFragmentShaderCode().isEmpty());

                if (shader->shouldRecompile())
                {
                    shader->refreshStatistics();
                    shader->setCompileResult (program, juce::Result::ok());
                }

                shader->setGlobalBounds ({ 0, 0, 100, 100 }, 1.0f);
                shader->setArea ({ 0, 0, 50, 50 });
                CountingUniforms target;
                shader->activate (target);

                if (shader->wantsReadBack())
                    shader->storeReadBackImage (image);
            }

            ++draws;
            std::this_thread::yield();
        }
    });

    for (int i = 0; i < numRebuilds; ++i)
    {
        scriptWrites (*shader, i);

        if (i % 100 == 0)
            shader->prepareScreenshot();
    }

    done = true;
    drawing.join();

    EXPECT_GT (draws.load(), 0);
    EXPECT_EQ (shader->getNumRebuilds(), 1 + numRebuilds + numRebuilds / 10);
    EXPECT_TRUE (shader->getFullText().startsWith ("#define STEP " + juce::String (numRebuilds - 1) + "\n"));
}

TEST (ScriptShaderThreads, RebuildsWhileAnOpenGLContextPaintsTheShader)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "an OpenGL context needs a display";

    SKIP_WITHOUT_GL();

    constexpr int numRebuilds = 1000;

    GlPanelFixture f;
    auto shader = f.makeShader ("void main() { fragColor = vec4(fragCoord.x / iResolution.x, 0.0, 0.0, 1.0); }");
    shader->setEnableCachedBuffer (true);
    f.publish ([&] (GraphicsObject& g) { g.applyShader (juce::var (shader.get()), array ({ 0, 0, 200, 100 })); });

    ASSERT_TRUE (f.waitForReadBack (*shader)) << shader->getCompileResult().getErrorMessage();

    std::atomic<bool> done { false };

    std::thread script ([&]
    {
        for (int i = 0; i < numRebuilds; ++i)
            scriptWrites (*shader, i);

        done = true;
    });

    // The message loop runs so that the context paints (it takes the
    // message thread's lock to paint components).
    const auto finished = pumpUntil ([&] { return done.load(); }, 120000, [&] { f.panel.repaint(); });
    script.join();
    ASSERT_TRUE (finished) << "the script thread did not finish its rebuilds";

    // The last program compiles and draws.
    ASSERT_TRUE (f.waitForReadBack (*shader)) << shader->getCompileResult().getErrorMessage();
    EXPECT_TRUE (shader->getCompileResult().wasOk()) << shader->getCompileResult().getErrorMessage();
}

} // namespace vantor::test
