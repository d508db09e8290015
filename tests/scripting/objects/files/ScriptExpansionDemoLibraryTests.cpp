// The demo library (tools/data/libraries/demo-library.json, its tones from
// tools/demo/DemoTones.h) made by the library builder's command as a
// two-part archive, installed by a script through the ExpansionHandler
// object and made current by it: the held root note, rendered offline in
// the product's instance, plays the library's tone as it went in.

#include "sampler/module/ModulatorSampler.h"
#include "tests/frontend/presets/SamplerHarnessSupport.h"
#include "tests/frontend/processor/TestRenderer.h"
#include "tests/scripting/objects/files/ScriptExpansionTestSupport.h"
#include "tests/tools/ToolRunTestSupport.h"
#include "tools/demo/DemoTones.h"

#include <gtest/gtest.h>

namespace vantor::test
{

using harness::DemoTones;

// Each stage needs the one before it: build, install, activate, load, render, then the page.
// ASSERT guards what later lines depend on, while EXPECT lets the remaining checks still report.
TEST (ScriptExpansionDemoLibrary, AScriptInstallsTheDemoLibraryAndItsRootNoteSoundsAsTheToneWentIn)
{
    ExpansionScriptFixture f;
    const juce::String name ("Corvane Demo");
    const auto work = f.m.machine.home.getChildFile ("work");
    const auto material = work.getChildFile ("material");
    const auto archive = work.getChildFile ("archive");
    const auto chosen = f.m.machine.home.getChildFile ("Library Samples");
    ASSERT_TRUE (material.createDirectory().wasOk());
    ASSERT_TRUE (chosen.createDirectory().wasOk());
    ASSERT_TRUE (DemoTones::writeFlac (material.getChildFile (DemoTones::fileName())));

    // A pooled sample map besides the one the sampler holds.
    const auto maps = work.getChildFile ("maps");
    // The subfolder matters: it becomes part of the map's reference, so Keys/Piano.xml is expected
    // further down as "Keys/Piano".
    ASSERT_TRUE (maps.getChildFile ("Keys").createDirectory().wasOk());
    ASSERT_TRUE (maps.getChildFile ("Keys/Piano.xml").replaceWithText ("<samplemap ID=\"Piano\" SaveMode=\"0\" RRGroupAmount=\"1\" MicPositions=\";\"/>"));

    // The small part size is what makes the archive split into more than one file.
    const auto built = runTool (CORVANE_LIBRARY_TOOL, { "--quiet", "--preset", CORVANE_TEST_SOURCE_DIR "/tools/data/libraries/demo-library.json",
                                                        "--name", name, "--out", work.getChildFile ("library").getFullPathName(),
                                                        "--samples", material.getFullPathName(), "--sample-maps", maps.getFullPathName(), "--archive", archive.getFullPathName(),
                                                        "--part-size", "100000" });
    ASSERT_EQ (built.exitCode, 0) << built.output;
    // Without a second part the install below would not cover an archive that spans files.
    ASSERT_TRUE (archive.getChildFile (name + ".vpk2").existsAsFile());

    // The processor runs at the tones' own rate, so the rendered note can be compared with the
    // generated tone sample by sample.
    f.m.processor->prepareToPlay (DemoTones::sampleRate, 512);
    // Only the first part is handed to the script; the second lies beside it in the same folder
    // under the same name.
    f.addFile ("Package", archive.getChildFile (name + ".vpk1"));
    f.addFile ("Chosen", chosen);
    ASSERT_TRUE (f.compile (R"(
const var h = Engine.createExpansionHandler();
var installed = [];
h.setInstallCallback(function(s)
{
    if (s.Status == 2)
        installed.push(isDefined(s.Expansion) ? s.Expansion.getProperties().Name : "none");
});
)"));

    // A true result is not the end of the install: the callback adds its entry only at status 2,
    // so the name is read after the wait.
    ASSERT_TRUE ((bool) f.eval ("h.installExpansionFromPackage(Package, Chosen)"));
    ASSERT_TRUE (f.waitForEntries ("installed", 1));
    ASSERT_EQ (f.eval ("installed[0]").toString(), name);
    ASSERT_TRUE ((bool) f.eval ("h.setCurrentExpansion(\"" + name + "\")"));

    // The library's instrument replaces the product's preset, its sampler's
    // sound streams from the chosen folder.
    const auto samplerLoaded = [&]
    {
        // The root chain is fetched on every call, because loading the library's preset changes
        // what it holds. Sounds alone are not enough: the root's id must also be the library's
        // name, so a sampler of the preset before it can't end the wait early.
        auto* root = f.m.processor->getRootChain();

        for (int i = 0; i < root->getNumChildSynths(); ++i)
            if (auto* s = dynamic_cast<ModulatorSampler*> (root->getChildSynth (i)); s != nullptr && s->getNumSounds() > 0)
                return root->getId() == name;

        return false;
    };

    ASSERT_TRUE (pumpUntil (samplerLoaded, 20000)) << describeModuleTree (*f.m.processor);
    EXPECT_TRUE (chosen.getChildFile (DemoTones::monolithName()).existsAsFile());

    // Its pooled sample map, named without ".xml".
    const auto mapList = f.eval ("h.getCurrentExpansion().getSampleMapList()");
    ASSERT_TRUE (mapList.isArray());
    // One entry means the map held by the sampler itself is not listed, only the pooled one.
    EXPECT_EQ (mapList.size(), 1);
    EXPECT_EQ (mapList[0].toString(), "{EXP::" + name + "}Keys/Piano");

    // The same number drives the played note and the reference tone; they must stay equal for the
    // comparison to mean anything.
    const int root = 60;
    auto note = [root] (VantorEvent::Type type, int timestamp)
    {
        VantorEvent e (type, (std::uint8_t) root, type == VantorEvent::Type::NoteOn ? 100 : 0, 1);
        e.setTimestamp (timestamp);
        return e;
    };

    TestRenderer renderer (f.m.processor.get());
    renderer.addEvents ({ note (VantorEvent::Type::NoteOn, 0) });
    // The note is let go 4800 samples after the tone's length, so the release can't shape the part
    // that is compared.
    renderer.addEvents ({ note (VantorEvent::Type::NoteOff, DemoTones::toneLength + 4800) });
    renderer.start();
    ASSERT_TRUE (renderer.finish());
    // Both channels are indexed below, so fewer than two has to stop the test here.
    ASSERT_GE (renderer.result.size(), (size_t) 2);

    juce::AudioBuffer<float> out (2, (int) renderer.result[0].size());

    for (int c = 0; c < 2; ++c)
        out.copyFrom (c, 0, renderer.result[(size_t) c].data(), out.getNumSamples());

    // The reference is generated afresh and not read from the installed files, so a change made by
    // the FLAC file, the archive or the streaming would show up as a difference.
    const auto tone = DemoTones::tone (root);
    expectPlayedSource (out, tone[0], tone[1], "the demo library's root note");

    // Its page: the name, the keyboard, the volume knob on the sampler's
    // gain (marked as a host parameter), and LIBRARIES, which makes no
    // library current: the product's own preset, its home screen, comes
    // back.
    auto* page = f.m.processor->findInterfaceScriptProcessor();
    ASSERT_NE (page, nullptr) << "the library's interface";
    auto* content = page->getScriptingContent();

    for (const auto* id : { "Title", "Keyboard", "Volume", "Home" })
        EXPECT_NE (content->getComponentWithName (id), nullptr) << id;

    EXPECT_EQ (content->getComponentWithName ("Title")->getPropertyByName ("text").toString(), "Corvane Demo");
    EXPECT_TRUE ((bool) content->getComponentWithName ("Volume")->getPropertyByName ("isPluginParameter"));

    // Code for the page has to run in the page's own engine; f.eval serves the fixture's script,
    // where h lives.
    const auto pageEval = [page] (const juce::String& code) { return page->getEngine()->evaluate (code); };
    // Unlike samplerLoaded this takes the first sampler whether or not it has sounds, and gives
    // null when there is none, which the wait on the gain checks before reading it.
    const auto sampler = [&]() -> ModulatorSampler*
    {
        auto* chain = f.m.processor->getRootChain();

        for (int i = 0; i < chain->getNumChildSynths(); ++i)
            if (auto* s = dynamic_cast<ModulatorSampler*> (chain->getChildSynth (i)))
                return s;

        return nullptr;
    };

    // The value is set before changed() so that the control's callback finds 0.5 already in place.
    pageEval ("Content.getComponent(\"Volume\").setValue(0.5)");
    pageEval ("Content.getComponent(\"Volume\").changed()");
    // The dispatcher's timer is called by hand, so pending updates are handled now instead of at
    // its next tick.
    content->getUpdateDispatcher()->timerCallback();
    ASSERT_TRUE (pumpUntil ([&] { auto* s = sampler(); return s != nullptr && std::abs (s->getGain() - 0.5f) < 1.0e-6f; }))
        << "the sampler's gain at the knob's value";

    pageEval ("Content.getComponent(\"Home\").setValue(1)");
    pageEval ("Content.getComponent(\"Home\").changed()");
    // This comes before the pumping below, which lets the product's preset replace the page; page
    // and content are not touched after that.
    content->getUpdateDispatcher()->timerCallback();
    ASSERT_TRUE (pumpUntil ([&] { return f.m.processor->getRootChain()->getId() == "corvane01"; }, 20000)) << describeModuleTree (*f.m.processor);
    // A null current expansion shows that the library was left, and not merely that another preset
    // was loaded while it stayed current.
    EXPECT_EQ (f.m.processor->getExpansionHandler().getCurrentExpansion(), nullptr);
}

} // namespace vantor::test
