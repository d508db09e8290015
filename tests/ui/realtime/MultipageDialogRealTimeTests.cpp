// tools/data/test-multipage.json (a two-page script multi-page dialog shown
// from onInit over the sine interface) played with its interface shown and
// painted, the dialog open, its button clicked (its bound function sets the
// knob on the sine's gain) and its pages turned: the dialog is message- and
// script-thread work, so the audio thread makes no heap call and takes no
// blocking lock meanwhile.

#include "dialogs/multipage/PageBase.h"
#include "scripting/content/components/ScriptMultipageDialog.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/counting/RealTimeCases.h"
#include "ui/interface/ScriptContentComponent.h"
#include "ui/interface/displays/MultipageDialogWrapper.h"

namespace vantor::test
{

TEST (RealTimeSafetyThreads, AnOpenMultipageDialogNeitherAllocatesNorWaitsOnTheAudioThread)
{
    // The bundle's sine and envelope as the engine's own.
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-multipage.json");
    ASSERT_TRUE (JsonTree::readFile (file, "Processor", preset).wasOk());
    useEngineTypes (preset);

    auto processor = createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
    processor->prepareToPlay (44100.0, 512);
    processor->incActiveEditors();

    auto* script = dynamic_cast<ProcessorWithScriptingContent*> (
        Processor::findProcessorWithId (processor->getRootChain(), "Interface"));
    ASSERT_NE (script, nullptr);

    ScriptContentComponent content (*script);
    content.setSize (600, 400);
    content.setNewContent (script->getScriptingContent());

    using Wrapper = ScriptCreatedComponentWrappers::MultipageDialogWrapper;
    ScriptingApi::Content::ScriptMultipageDialog::Backdrop* backdrop = nullptr;

    for (int i = 0; i < content.getNumWrappers(); ++i)
        if (auto* w = dynamic_cast<Wrapper*> (content.getWrapper (i)))
            backdrop = w->getBackdrop();

    ASSERT_NE (backdrop, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return backdrop->getDialog() != nullptr; }, 10000)) << "the dialog was built";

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
        juce::Image image (juce::Image::ARGB, 600, 400, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        content.paintEntireComponent (g, true);
        ++paints;

        // Once: the page's button (its callback sets the knob), then the
        // next page and back.
        if (paints == 3)
        {
            if (auto* dialog = backdrop->getDialog(); dialog != nullptr && dialog->getCurrentPage() != nullptr)
            {
                std::function<void (juce::Component&)> clickButtons = [&] (juce::Component& c)
                {
                    for (auto* child : c.getChildren())
                    {
                        if (auto* button = dynamic_cast<juce::TextButton*> (child))
                            button->triggerClick();

                        clickButtons (*child);
                    }
                };

                clickButtons (*dialog->getCurrentPage());
            }
        }

        if (paints == 10)
            if (auto* dialog = backdrop->getDialog())
                dialog->getNextButton().triggerClick();

        if (paints == 20)
            if (auto* dialog = backdrop->getDialog())
                dialog->getPrevButton().triggerClick();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    host.join();
    processor->decActiveEditors();
    EXPECT_TRUE (done.load()) << "waited 60 s for the blocks to be played";
    EXPECT_GT (paints, 0);
    EXPECT_NE (backdrop->getDialog(), nullptr) << "the dialog stayed open";

    if (CORVANE_COUNTING_HOOKS)
    {
        EXPECT_EQ (result.heap, 0) << "heap operations while the dialog is open";
        EXPECT_EQ (result.locks, 0) << "blocking lock calls while the dialog is open";
    }
    else
    {
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";
    }
}

} // namespace vantor::test
