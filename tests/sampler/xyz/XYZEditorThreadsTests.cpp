// The map display told of a load on another thread: its zones are drawn on
// the message thread (a load there and the message thread's own delivery
// may reach the display at the same time).

#include "sampler/xyz/XYZEditors.h"
#include "tests/sampler/xyz/XYZTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor::test
{
namespace
{
using XYZEditorThreads = SfzSlotFixture;

TEST_F (XYZEditorThreads, ALoadOnAnotherThreadRedrawsTheDisplayOnTheMessageThread)
{
    sfz ("full.sfz").replaceWithText ("<region> sample=tones/tone_220.wav lokey=0 hikey=127\n");

    SimpleSampleMapDisplay display;
    display.setSize (134, 134);
    display.setComplexDataUIBase (slot.get());
    ASSERT_TRUE (display.getPath().isEmpty());

    bool loaded = false;
    std::thread loader ([&] { loaded = slot->fromBase64String ("{XYZ::SFZ}" + sfz ("full.sfz").getFullPathName()); });
    loader.join();
    ASSERT_TRUE (loaded);

    EXPECT_TRUE (display.getPath().isEmpty()) << "the loading thread drew the zones";

    const auto full = juce::Rectangle<float> (4.0f, 4.0f, 126.0f, 126.0f);
    EXPECT_TRUE (pumpUntil ([&] { return display.getPath().getBounds() == full; }, 10000))
        << "the message thread did not draw the loaded zone";
}

} // namespace
} // namespace vantor::test
