// The style-sheet interface presets (tools/data/test-interface-css.json: a
// button, a knob and a combo box drawn from one local look-and-feel's style
// sheet; tools/data/test-interface-css-data.json: a slider pack whose bars
// are drawn from a sheet) played with their interface shown and painted:
// style sheets are message- and script-thread work, so the audio thread
// makes no heap call and takes no blocking lock meanwhile.

#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "tests/support/counting/RealTimeCases.h"
#include "ui/interface/ScriptContentComponent.h"

namespace vantor::test
{

TEST (RealTimeSafetyThreads, TheStyledInterfaceShownAndPaintedNeitherAllocatesNorWaits)
{
    struct Case
    {
        const char* preset;
        const char* styledComponent;
    };

    for (const auto& c : { Case { "test-interface-css.json", "K" }, Case { "test-interface-css-data.json", "P" } })
    {
        SCOPED_TRACE (c.preset);
        auto processor = processorWithDataPreset (c.preset);
        processor->incActiveEditors();

        auto* script = dynamic_cast<ProcessorWithScriptingContent*> (
            Processor::findProcessorWithId (processor->getRootChain(), "Interface"));
        ASSERT_NE (script, nullptr);

        ScriptContentComponent content (*script);
        content.setSize (600, 300);
        content.setNewContent (script->getScriptingContent());

        // The component is drawn by the style sheet's look-and-feel.
        auto* styled = content.getComponentFor (script->getScriptingContent()->getComponentWithName (c.styledComponent));
        ASSERT_NE (styled, nullptr);
        EXPECT_NE (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::CSSLaf*> (&styled->getLookAndFeel()), nullptr);

        auto blocks = hostBlocksOfManySizes (160, [] (int i, HostBlock& b)
        {
            if (i % 40 == 0)
                b.noteOn (0, 69);

            if (i % 40 == 25)
                b.noteOff (0, 69);
        });

        std::atomic<bool> done { false };
        CountedPlay result;
        std::thread host ([&]
        {
            result = playCounted (*processor, blocks, [] (size_t) { std::this_thread::sleep_for (std::chrono::milliseconds (2)); },
                                  [] (size_t) {});
            done = true;
        });

        const Deadline deadline (60000);
        int paints = 0;

        while (! done.load() && ! deadline.hasPassed())
        {
            juce::Image image (juce::Image::ARGB, 600, 300, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            content.paintEntireComponent (g, true);
            ++paints;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        host.join();
        processor->decActiveEditors();
        EXPECT_TRUE (done.load()) << "waited 60 s for the blocks to be played";
        EXPECT_GT (paints, 0);

        if (CORVANE_COUNTING_HOOKS)
        {
            EXPECT_EQ (result.heap, 0) << "heap operations while the styled interface paints";
            EXPECT_EQ (result.locks, 0) << "blocking lock calls while the styled interface paints";
        }
    }

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";
}

} // namespace vantor::test
