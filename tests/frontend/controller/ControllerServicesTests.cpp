// The controller's smaller services for the interface: the Lottie manager,
// the shared script preprocessor, the voice count and the key colours.

#include "core/lottie/RLottieManager.h"
#include "frontend/controller/CustomKeyboardState.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

// Checks the helper objects that a controller creates on request and the calls that it passes on
// to other objects. The tests that need a controller or processor build their own, so no state
// carries over between them. The listener counts overlay messages, which lets a test show that
// none were sent.
struct CountingOverlayListener : public OverlayMessageBroadcaster::Listener
{
    void overlayMessageSent (int, const juce::String&) override { ++calls; }
    int calls = 0;
};

TEST (LottieManager, AManagerIsUnusableUntilInitialised)
{
    struct Manager : public RLottieManager
    {
        // An empty folder is enough for init() to succeed.
        juce::File getSystemFolder() const override { return {}; }
    };

    Manager m;
    EXPECT_TRUE (m.getInitResult().failed());
    EXPECT_EQ (m.getInitResult().getErrorMessage(), "This Manager is not initialised. Call init() before using it");

    EXPECT_TRUE (m.init().wasOk());
    EXPECT_TRUE (m.getInitResult().wasOk());
}

TEST (LottieManager, TheControllerMakesOneInitialisedManagerOnFirstUse)
{
    // Declared outside the block so that it outlives the controller and can be seen turning null.
    juce::WeakReference<RLottieManager> manager;

    {
        test::TestMainController mc;
        CountingOverlayListener overlays;
        mc.addOverlayListener (&overlays);

        manager = mc.getRLottieManager();
        ASSERT_NE (manager.get(), nullptr);
        EXPECT_TRUE (manager->getInitResult().wasOk());
        EXPECT_EQ (mc.getRLottieManager().get(), manager.get());
        EXPECT_EQ (dynamic_cast<ControlledObject*> (manager.get())->getMainController(), &mc);

        // Nothing to report.
        test::pumpFor (80);
        EXPECT_EQ (overlays.calls, 0);
        EXPECT_EQ (mc.getCurrentOverlayState(), 0);

        // The listener is declared after the controller and so destroyed before it; it has to
        // leave the broadcaster while both exist.
        mc.removeOverlayListener (&overlays);
    }

    // The manager goes with its controller.
    EXPECT_EQ (manager.get(), nullptr);
}

TEST (ScriptPreprocessor, EveryCallerSharesTheOneTheFirstCallMade)
{
    test::TestMainController mc;
    // Read through the member, because the getter would create the object.
    EXPECT_EQ (mc.javascriptPreprocessor, nullptr);

    auto* first = mc.getJavascriptPreprocessor();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (mc.getJavascriptPreprocessor(), first);

    VantorJavascriptEngine engine (nullptr, &mc);
    EXPECT_EQ (engine.getPreprocessor(), first);
}

TEST (ControllerAccessors, VoicesAndKeyColoursReachTheirOwners)
{
    test::TestMainController withoutRoot;
    // With no processor tree to ask, the count is zero.
    EXPECT_EQ (withoutRoot.getNumActiveVoices(), 0);

    auto processor = test::createProcessor();
    processor->prepareToPlay (44100.0, 512);
    test::addTestTone (*processor);

    test::HostBlock b (512, 0.0f);
    b.noteOn (0, 60).noteOn (0, 64);
    processor->processBlock (b.audio, b.midi);
    // Notes 60 and 64 start one voice each, and both still sound because no note-off was sent.
    EXPECT_EQ (processor->getNumActiveVoices(), 2);

    // Set through the processor, read back from the keyboard state it owns.
    processor->setKeyboardColour (60, juce::Colours::red);
    EXPECT_EQ (processor->getKeyboardState().getColourForSingleKey (60), juce::Colours::red);
}

} // namespace
} // namespace vantor
