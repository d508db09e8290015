// Shaders drawn through a real OpenGL context (ShaderGlTestSupport.h): the
// picture of a shader, a shader that does not compile, blending.

#include "tests/scripting/graphics/ShaderGlTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "ui/interface/ScriptContentComponent.h"

#include <gtest/gtest.h>

namespace vantor::test
{

using namespace shadergl;

// The read-back and the snapshot of the interface are both held against the one reference picture,
// so the two ways of getting the shader's image must agree with each other as well.
TEST (ScriptShaderGl, AShaderPaintsARampAcrossThePanelAndTheScreenshotShowsIt)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "an OpenGL context needs a display";

    SKIP_WITHOUT_GL();

    GlPanelFixture f;
    auto shader = f.makeShader ("void main() { fragColor = vec4(fragCoord.x / iResolution.x, 0.0, 0.0, 1.0); }");
    // Has to be on before the drawing is published: without the cached buffer or a pending
    // screenshot, a read-back drops its image and the wait below would find nothing.
    shader->setEnableCachedBuffer (true);
    f.publish ([&] (GraphicsObject& g) { EXPECT_TRUE (g.applyShader (juce::var (shader.get()), array ({ 0, 0, 200, 100 }))); });

    ASSERT_TRUE (f.waitForReadBack (*shader)) << "no read-back of the shader; compile result: "
                                              << shader->getCompileResult().getErrorMessage();
    EXPECT_TRUE (shader->getCompileResult().wasOk());

    const auto stats = shader->getOpenGLStatistics();
    EXPECT_GT ((int) stats["Major"], 0);
    EXPECT_NE (stats["Renderer"].toString(), "Inactive");

    const auto image = shader->getCachedImage();
    // The read-back covers just the shader's area, starting at 0, 0, not the whole window.
    ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 200, 100));

    // Red from 0 to 255 across the width, the same on every row (the
    // panel's position is taken out by uOffset). Within 2 per channel.
    for (int y : { 0, 50, 99 })
    {
        for (int x : { 0, 100, 199 })
        {
            const auto c = image.getPixelAt (x, y);
            // A fragment is evaluated at its centre, hence x + 0.5. For x = 0 that gives 0.64,
            // rounded to 1; for x = 100 it gives 128.1, so 128; for x = 199 it gives 254.4, so
            // 254.
            EXPECT_NEAR ((int) c.getRed(), juce::roundToInt ((x + 0.5) / 200.0 * 255.0), 2) << x << ", " << y;
            EXPECT_EQ (c.getGreen(), 0);
            EXPECT_EQ (c.getAlpha(), 255);
        }
    }

    const ImageTolerance tolerance { 2, 0.0 };
    const auto out = testHome().getChildFile ("shader");
    EXPECT_EQ (checkAgainstReference (image, referenceImages(), out, "shader-red-ramp", tolerance), "");

    // A snapshot of the interface while a screenshot renders draws the
    // cached image where the shader runs.
    juce::Image snapshot;

    {
        // The cached image is handed out only while this object lives. The braces end that state
        // before the comparison, so later drawing is not affected.
        const ScriptShader::ScopedScreenshotRendering rendering;
        snapshot = f.top.createComponentSnapshot (f.top.getLocalBounds(), true, 1.0f);
    }

    // The shader's area lies at 20, 15 in the top component. Cutting out that rectangle gives an
    // image of the read-back's size, which fits the same reference.
    EXPECT_EQ (checkAgainstReference (snapshot.getClippedImage ({ 20, 15, 200, 100 }), referenceImages(), out,
                                      "shader-red-ramp", tolerance),
               "");
}

// Goes through the script from end to end: embedded files, onInit, paint routine, content
// component, context. It draws the ramp of the test above, split over two files, and so shares its
// reference picture.
TEST (ScriptShaderGl, AScriptPanelsPaintRoutineAppliesAShaderFromTheEmbeddedFiles)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "an OpenGL context needs a display";

    SKIP_WITHOUT_GL();

    ScriptTestController mc;
    juce::ValueTree files ("ExternalScripts");
    juce::ValueTree file ("Script");
    file.setProperty ("FileName", "wave.glsl", nullptr);
    // Both the include and createShader name their files without ".glsl"; the ending is added when
    // the file is looked up.
    file.setProperty ("Content", "#include \"ramp\"\nvoid main() { fragColor = ramp(); }", nullptr);
    files.appendChild (file, nullptr);
    juce::ValueTree included ("Script");
    included.setProperty ("FileName", "ramp.glsl", nullptr);
    included.setProperty ("Content", "vec4 ramp() { return vec4(fragCoord.x / iResolution.x, 0.0, 0.0, 1.0); }", nullptr);
    files.appendChild (included, nullptr);
    // The files must be in place before the script compiles, because createShader already reads
    // and expands the source while onInit runs.
    mc.setExternalScriptData (files);

    ContentTestModule module { &mc };
    module.doc ("onInit").setTextNow ("const var S = Content.createShader(\"wave\");\n"
                                      "S.setEnableCachedBuffer(true);\n"
                                      "const var P = Content.addPanel(\"P\", 20, 15);\n"
                                      "P.set(\"width\", 200); P.set(\"height\", 100);\n"
                                      "var applied = false;\n"
                                      "P.setPaintRoutine(function(g) { applied = g.applyShader(S, [0, 0, 200, 100]); });\n");
    ASSERT_TRUE (compileAndWait (module).r.wasOk());

    // A borrowed pointer: the script's constant S holds the reference that keeps the shader alive,
    // so the module must not be recompiled while this is in use.
    auto* shader = dynamic_cast<ScriptShader*> (module.evaluate ("S").getObject());
    ASSERT_NE (shader, nullptr);

    juce::Component top;
    top.setOpaque (true);
    top.setBounds (0, 0, 240, 130);
    ScriptContentComponent content (module);
    content.setBounds (top.getLocalBounds());
    top.addAndMakeVisible (content);
    // An OpenGL context can only render into a component that has a native window, so the
    // component goes on the desktop before the context holder is made.
    top.addToDesktop (0);
    top.setVisible (true);

    {
        GlContextHolder holder (top);
        // The shader delivers its image only when it is drawn, so the wait keeps the message loop
        // running and asks for repaints instead of just sleeping.
        ASSERT_TRUE (pumpUntil ([&] { return shader->getCachedImage().isValid(); }, 10000, [&] { content.repaint(); }))
            << "no read-back of the panel's shader; compile result: " << shader->getCompileResult().getErrorMessage();
    }

    top.removeFromDesktop();
    // The paint routine stores what applyShader returned. The variable starts as false, so true
    // shows both that the routine ran and that S was accepted as a shader.
    EXPECT_TRUE ((bool) module.evaluate ("applied"));
    EXPECT_TRUE (shader->getCompileResult().wasOk());
    EXPECT_EQ (checkAgainstReference (shader->getCachedImage(), referenceImages(), testHome().getChildFile ("shader"),
                                      "shader-red-ramp", { 2, 0.0 }),
               "");
}

TEST (ScriptShaderGl, TheScreenshotWaitOnTheMessageThreadLetsTheContextPaint)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "an OpenGL context needs a display";

    SKIP_WITHOUT_GL();

    GlPanelFixture f;
    auto shader = f.makeShader ("void main() { fragColor = vec4(0.0, 1.0, 0.0, 1.0); }");
    shader->setEnableCachedBuffer (true);
    f.publish ([&] (GraphicsObject& g) { g.applyShader (juce::var (shader.get()), array ({ 0, 0, 200, 100 })); });

    // A first picture is needed here because prepareScreenshot asks nothing of a shader that has
    // not compiled yet.
    ASSERT_TRUE (f.waitForReadBack (*shader)) << shader->getCompileResult().getErrorMessage();
    ASSERT_TRUE (shader->isCompiled());

    // The context paints only with the message thread's lock, which the
    // wait gives it by running the loop.
    shader->storeReadBackImage ({});
    // The old image was emptied first, so a valid one after the wait can only come from a new
    // paint. The request follows the storing because storing an image clears the pending mark.
    shader->prepareScreenshot();
    ASSERT_TRUE (shader->isScreenshotPending());
    f.panel.repaint();

    const auto waited = shader->waitForScreenshot();
    // A wait shorter than the limit ended because the image arrived, not because the time ran out.
    EXPECT_LT (waited, ScriptShader::screenshotTimeoutMs);
    EXPECT_FALSE (shader->isScreenshotPending());
    ASSERT_TRUE (shader->getCachedImage().isValid());
    EXPECT_EQ (shader->getCachedImage().getPixelAt (100, 50), juce::Colour (0xFF00FF00));
}

TEST (ScriptShaderGl, AShaderThatDoesNotCompileLeavesTheAreaUnpainted)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "an OpenGL context needs a display";

    SKIP_WITHOUT_GL();

    GlPanelFixture f;
    auto broken = f.makeShader ("void main() { this is no shader; }");
    // The probe is drawn last over the same area, and its read-back serves as the picture of what
    // was painted before it.
    auto probe = f.makeProbe();

    f.publish ([&] (GraphicsObject& g)
    {
        g.fillAll ((juce::int64) 0xff203040);
        g.applyShader (juce::var (broken.get()), array ({ 0, 0, 200, 100 }));
        g.applyShader (juce::var (probe.get()), array ({ 0, 0, 200, 100 }));
    });

    ASSERT_TRUE (f.waitForReadBack (*probe)) << probe->getCompileResult().getErrorMessage();
    EXPECT_TRUE (broken->getCompileResult().failed());
    // "uncompiled" is the message of a shader that was never tried. A different, non-empty text
    // shows that the compile ran and its error was kept.
    EXPECT_NE (broken->getCompileResult().getErrorMessage(), "uncompiled");
    EXPECT_NE (broken->getCompileResult().getErrorMessage(), "");

    const auto image = probe->getCachedImage();

    // The fill made before the broken shader must show unchanged across the width, also at both
    // edges of the area.
    for (int x : { 0, 100, 199 })
        EXPECT_EQ (image.getPixelAt (x, 50), juce::Colour (0xff203040)) << x;
}

TEST (ScriptShaderGl, BlendingAddsToTheBackgroundAndIsRestoredAfterwards)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "an OpenGL context needs a display";

    SKIP_WITHOUT_GL();

    GlPanelFixture f;
    auto adding = f.makeShader ("void main() { fragColor = vec4(0.5, 0.0, 0.0, 1.0); }");
    // Factors 1 and 1 are GL_ONE for source and destination: the shader's colour is added to what
    // is there, without weighting by alpha.
    adding->setBlendFunc (true, 1, 1);
    auto probe = f.makeProbe();

    // Left: the shader added to the background. Right: a half-transparent
    // white drawn by JUCE after the shader, blended as JUCE blends.
    f.publish ([&] (GraphicsObject& g)
    {
        g.fillAll ((juce::int64) 0xff202020);
        g.applyShader (juce::var (adding.get()), array ({ 0, 0, 100, 100 }));
        g.setColour ((juce::int64) 0x80ffffff);
        g.fillRect (array ({ 100, 0, 100, 100 }));
        // The probe comes after both halves are drawn, so one read-back holds the added colour on
        // the left and the JUCE drawing on the right.
        g.applyShader (juce::var (probe.get()), array ({ 0, 0, 200, 100 }));
    });

    ASSERT_TRUE (f.waitForReadBack (*probe));
    ASSERT_TRUE (adding->getCompileResult().wasOk()) << adding->getCompileResult().getErrorMessage();

    const auto image = probe->getCachedImage();
    const auto added = image.getPixelAt (50, 50);
    // Red 0.5 is about 0x80, added to the background's 0x20: 32 + 128 = 160. The shader's green is
    // 0, so green stays at 32.
    EXPECT_NEAR ((int) added.getRed(), 0x20 + 0x80, 2);
    EXPECT_NEAR ((int) added.getGreen(), 0x20, 2);

    const auto blended = image.getPixelAt (150, 50);
    // Normal blending gives about 144 here (32 * 0.5 + 128). Had the factors 1 and 1 stayed on
    // after the shader, it would be about 160, well outside the tolerance of 3.
    const auto expected = juce::Colour (0xff202020).overlaidWith (juce::Colour (0x80ffffff));
    EXPECT_NEAR ((int) blended.getRed(), (int) expected.getRed(), 3);
    EXPECT_NEAR ((int) blended.getGreen(), (int) expected.getGreen(), 3);
}

} // namespace vantor::test
