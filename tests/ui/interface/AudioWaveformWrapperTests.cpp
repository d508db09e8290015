// The script audio waveform's wrapper: its audio-file display on the
// component's slot, the properties and colours it passes on (at set-up and
// when the script changes them), the reconnection to another slot without a
// new display, and the script look-and-feel its thumbnail draws with.

#include "scripting/content/components/ScriptAudioWaveform.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "tests/ui/interface/ControlWrapperSupport.h"
#include "ui/interface/AudioWaveformWrapper.h"

#include <gtest/gtest.h>

namespace vantor::test
{

using ScriptCreatedComponentWrappers::AudioWaveformWrapper;
using ScriptAudioWaveform = ScriptingApi::Content::ScriptAudioWaveform;

namespace
{
// Scripts two waveforms: AW, the one under test, and Other, which supplies a second slot to
// connect to. The settings are appended to the same set-up script, so they test what the wrapper
// passes on when it is made, while change() tests later updates.
struct WaveformWrapperFixture : public WrapperFixture
{
    explicit WaveformWrapperFixture (const juce::String& settings = {})
        : WrapperFixture ("const var AW = TestContent.add(\"ScriptAudioWaveform\", \"AW\", 10, 20);\n"
                          "const var Other = TestContent.add(\"ScriptAudioWaveform\", \"Other\", 10, 200);\n"
                          "AW.set(\"width\", 300); AW.set(\"height\", 120);\n" + settings)
    {
    }

    // Looks the widget up anew on each call, so a test can compare addresses to see whether the
    // display was replaced. AW's widget must exist with this type, as the result is dereferenced
    // at once.
    MultiChannelAudioBufferDisplay& display() { return *widget<MultiChannelAudioBufferDisplay> ("AW"); }
    ScriptAudioWaveform& waveform (const char* name = "AW") { return component<ScriptAudioWaveform> (name); }
    AudioDisplayComponent::SampleArea& mainArea() { return *display().getSampleArea (0); }

    // A later change of the component's property as the content's update
    // dispatcher delivers it.
    void change (const char* id, const juce::var& value)
    {
        // The value goes into the tree first and the wrapper is then told directly, so the change
        // takes effect within this call and the tests need no pumping. The nullptr means that no
        // undo manager records it.
        auto tree = waveform().getPropertyValueTree();
        tree.setProperty (id, value, nullptr);
        wrapper<AudioWaveformWrapper> ("AW")->asyncValueTreePropertyChanged (tree, id);
    }
};
} // namespace

TEST (AudioWaveformWrapper, TheDisplayShowsTheComponentsSlotWithItsDefaults)
{
    WaveformWrapperFixture f;
    // Ends the test here if the wrapper is missing or of another type, before the display is used.
    ASSERT_NE (f.wrapper<AudioWaveformWrapper> ("AW"), nullptr);
    auto& d = f.display();

    // Two null pointers would compare equal as well, hence the separate check for a buffer.
    EXPECT_EQ (d.getBuffer(), f.waveform().getCurrentData());
    EXPECT_NE (d.getBuffer(), nullptr);
    EXPECT_EQ (d.getName(), "AW");
    // The position comes from the add call in the fixture's script, the size from its width and
    // height settings.
    EXPECT_EQ (d.getBounds(), juce::Rectangle<int> (10, 20, 300, 120));
    EXPECT_TRUE (d.isShowingFileName());
    EXPECT_FALSE (d.isLoadingWithLeftClick());
    EXPECT_TRUE (d.isOpaque());
    EXPECT_TRUE (f.mainArea().isAreaEnabled());
    EXPECT_FALSE (d.getThumbnail()->getRenderOptions().drawHorizontalLines);
    EXPECT_EQ (d.findColour (0).getARGB(), 0xff555555u);
    // The values are ARGB with alpha first: a2 makes this colour partly transparent, while the
    // other two are opaque.
    EXPECT_EQ (d.getThumbnail()->findColour (1).getARGB(), 0xa2181818u);
    EXPECT_EQ (d.getThumbnail()->findColour (2).getARGB(), 0xffccccccu);
}

TEST (AudioWaveformWrapper, PropertiesAndColoursReachTheDisplayAndItsThumbnail)
{
    // Each switch is set to the opposite of the default checked in the test above, so a property
    // that is not passed on cannot go unnoticed.
    WaveformWrapperFixture f ("AW.set(\"showFileName\", false); AW.set(\"loadWithLeftClick\", true);\n"
                              "AW.set(\"showLines\", true); AW.set(\"enableRange\", false); AW.set(\"opaque\", false);\n"
                              "AW.set(\"enabled\", false); AW.set(\"tooltip\", \"Drop here\");\n"
                              "AW.set(\"bgColour\", 0xFF111111); AW.set(\"itemColour\", 0xFF222222);\n"
                              "AW.set(\"itemColour2\", 0xFF333333); AW.set(\"textColour\", 0xFF444444);");
    auto& d = f.display();
    auto* th = d.getThumbnail();

    EXPECT_FALSE (d.isShowingFileName());
    EXPECT_TRUE (d.isLoadingWithLeftClick());
    EXPECT_TRUE (th->getRenderOptions().drawHorizontalLines);
    EXPECT_FALSE (f.mainArea().isAreaEnabled());
    EXPECT_FALSE (d.isOpaque());
    // A different state from isAreaEnabled: this is the component's own enablement, which follows
    // the enabled property, while the other follows enableRange.
    EXPECT_FALSE (f.mainArea().isEnabled());
    EXPECT_EQ (d.getTooltip(), "Drop here");

    // The colour ids are plain numbers: bgColour is read as 0 from the display itself, and
    // itemColour, itemColour2 and textColour as 1, 2 and 3 from its thumbnail.
    EXPECT_EQ (d.findColour (0).getARGB(), 0xFF111111u);
    EXPECT_EQ (th->findColour (1).getARGB(), 0xFF222222u);
    EXPECT_EQ (th->findColour (2).getARGB(), 0xFF333333u);
    EXPECT_EQ (th->findColour (3).getARGB(), 0xFF444444u);

    // Later changes.
    f.change ("showFileName", true);
    f.change ("enableRange", true);
    f.change ("showLines", false);
    // With an alpha byte of FF the number is above the largest signed 32-bit integer, so it is
    // passed as a 64-bit one and stays positive.
    f.change ("bgColour", (juce::int64) 0xFF123456);
    EXPECT_TRUE (d.isShowingFileName());
    EXPECT_TRUE (f.mainArea().isAreaEnabled());
    EXPECT_FALSE (th->getRenderOptions().drawHorizontalLines);
    EXPECT_EQ (d.findColour (0).getARGB(), 0xFF123456u);
}

TEST (AudioWaveformWrapper, AnotherSlotReconnectsTheSameDisplay)
{
    WaveformWrapperFixture f;
    auto* shown = &f.display();
    auto* own = f.waveform().getCurrentData();
    auto* other = f.waveform ("Other").getCurrentData();
    // With one buffer for both components the wait below would end at once and prove nothing.
    ASSERT_NE (own, other);

    f.run ("AW.referToData(Other);");
    ASSERT_TRUE (pumpUntil ([&] { return f.display().getBuffer() == other; })) << "waited for the reconnection";
    EXPECT_EQ (&f.display(), shown) << "no new display";

    // A new data index or module id reconnects as well: back to the own slot.
    f.run ("AW.referToData(-1); AW.set(\"sampleIndex\", 1); AW.set(\"processorId\", \"\");");
    // own was read before the first switch, so this waits for the very buffer the display began
    // with.
    ASSERT_TRUE (pumpUntil ([&] { return f.display().getBuffer() == own; })) << "waited for the own slot";
    EXPECT_EQ (&f.display(), shown);
}

TEST (AudioWaveformWrapper, TheThumbnailDrawsWithTheEngineWideScriptLookAndFeel)
{
    WaveformWrapperFixture f;
    f.run ("var laf = Engine.createGlobalScriptLookAndFeel();\n"
           "laf.registerFunction(\"drawThumbnailBackground\", function(g, obj) { g.fillAll(0xFF00FF00); });");
    // The script ran when the fixture already had its display, hence the remake before the
    // thumbnail is fetched.
    f.remake();

    auto* th = f.display().getThumbnail();
    // The cast gives null for any look-and-feel that is not the script-driven class. Only the type
    // is checked here, not the green fill that the registered function would paint.
    EXPECT_NE (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::Laf*> (&th->getLookAndFeel()), nullptr);
}

} // namespace vantor::test
