// The script audio waveform's wrapper: its audio-file display on the
// component's slot, the properties and colours it passes on (at set-up and
// when the script changes them), the reconnection to another slot without a
// new display, the script look-and-feel its thumbnail draws with, and the
// sound waveform of a connected sampler.

#include "scripting/content/components/displays/ScriptAudioWaveform.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "sampler/module/ModulatorSampler.h"
#include "tests/sampler/streaming/StreamingTestSupport.h"
#include "tests/ui/interface/ControlWrapperSupport.h"
#include "ui/interface/displays/AudioWaveformWrapper.h"

#include <gtest/gtest.h>

namespace vantor::test
{

using ScriptCreatedComponentWrappers::AudioWaveformWrapper;
using ScriptAudioWaveform = ScriptingApi::Content::ScriptAudioWaveform;

namespace
{
// Runs a script that makes two waveforms, AW and Other, with the test's own settings appended.
// Tests read the outcome from AW's widget and deliver later property changes through change().
struct WaveformWrapperFixture : public WrapperFixture
{
    // The settings run after AW got its size, so a test can override anything set before them.
    // Other is there only to offer a second slot to connect to.
    explicit WaveformWrapperFixture (const juce::String& settings = {})
        : WrapperFixture ("const var AW = TestContent.add(\"ScriptAudioWaveform\", \"AW\", 10, 20);\n"
                          "const var Other = TestContent.add(\"ScriptAudioWaveform\", \"Other\", 10, 200);\n"
                          "AW.set(\"width\", 300); AW.set(\"height\", 120);\n" + settings)
    {
    }

    // Looks the widget up anew on each call, so comparing the addresses of two calls tells whether
    // the wrapper made a new display.
    MultiChannelAudioBufferDisplay& display() { return *widget<MultiChannelAudioBufferDisplay> ("AW"); }
    ScriptAudioWaveform& waveform (const char* name = "AW") { return component<ScriptAudioWaveform> (name); }
    AudioDisplayComponent::SampleArea& mainArea() { return *display().getSampleArea (0); }

    // A later change of the component's property as the content's update
    // dispatcher delivers it.
    void change (const char* id, const juce::var& value)
    {
        // The tree gets the value before the wrapper is told, so that the wrapper finds the new
        // value in the tree it is handed.
        auto tree = waveform().getPropertyValueTree();
        tree.setProperty (id, value, nullptr);
        // The direct call takes effect at once, so tests check without pumping the message loop.
        // It also reaches the wrapper when the value is the same as before, where a ValueTree
        // would not notify its listeners.
        wrapper<AudioWaveformWrapper> ("AW")->asyncValueTreePropertyChanged (tree, id);
    }
};
} // namespace

TEST (AudioWaveformWrapper, TheDisplayShowsTheComponentsSlotWithItsDefaults)
{
    WaveformWrapperFixture f;
    ASSERT_NE (f.wrapper<AudioWaveformWrapper> ("AW"), nullptr);
    auto& d = f.display();

    EXPECT_EQ (d.getBuffer(), f.waveform().getCurrentData());
    // Without this check, two null buffers would pass the comparison above.
    EXPECT_NE (d.getBuffer(), nullptr);
    EXPECT_EQ (d.getName(), "AW");
    // The position comes from the add() call, the size from the two set() calls of the fixture's
    // script.
    EXPECT_EQ (d.getBounds(), juce::Rectangle<int> (10, 20, 300, 120));
    EXPECT_TRUE (d.isShowingFileName());
    EXPECT_FALSE (d.isLoadingWithLeftClick());
    EXPECT_TRUE (d.isOpaque());
    EXPECT_TRUE (f.mainArea().isAreaEnabled());
    EXPECT_FALSE (d.getThumbnail()->getRenderOptions().drawHorizontalLines);
    EXPECT_EQ (d.findColour (0).getARGB(), 0xff555555u);
    EXPECT_EQ (d.getThumbnail()->findColour (1).getARGB(), 0xa2181818u);
    EXPECT_EQ (d.getThumbnail()->findColour (2).getARGB(), 0xffccccccu);
}

TEST (AudioWaveformWrapper, PropertiesAndColoursReachTheDisplayAndItsThumbnail)
{
    // The first five settings reverse the defaults that the previous test expects, so a value that
    // is not passed on shows up as a failure.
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
    // "enabled" and "enableRange" are separate: isAreaEnabled() follows the range setting, while a
    // JUCE component also counts as disabled when its parent is.
    EXPECT_FALSE (f.mainArea().isEnabled());
    EXPECT_EQ (d.getTooltip(), "Drop here");

    // The background is colour 0 of the display itself; itemColour, itemColour2 and textColour are
    // colours 1, 2 and 3 of the thumbnail.
    EXPECT_EQ (d.findColour (0).getARGB(), 0xFF111111u);
    EXPECT_EQ (th->findColour (1).getARGB(), 0xFF222222u);
    EXPECT_EQ (th->findColour (2).getARGB(), 0xFF333333u);
    EXPECT_EQ (th->findColour (3).getARGB(), 0xFF444444u);

    // Later changes.
    f.change ("showFileName", true);
    f.change ("enableRange", true);
    f.change ("showLines", false);
    // 0xFF123456 is 4279383126, too large for an int, and a plain unsigned literal fits no var
    // constructor unambiguously. The 64-bit cast keeps the value positive.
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
    // If both components shared one buffer, the wait below would end at once and prove nothing.
    ASSERT_NE (own, other);

    f.run ("AW.referToData(Other);");
    // The reconnection arrives through the message loop, unlike the direct calls of change(), so
    // the test has to pump for it.
    ASSERT_TRUE (pumpUntil ([&] { return f.display().getBuffer() == other; })) << "waited for the reconnection";
    EXPECT_EQ (&f.display(), shown) << "no new display";

    // A new data index or module id reconnects as well: back to the own slot.
    f.run ("AW.referToData(-1); AW.set(\"sampleIndex\", 1); AW.set(\"processorId\", \"\");");
    ASSERT_TRUE (pumpUntil ([&] { return f.display().getBuffer() == own; })) << "waited for the own slot";
    EXPECT_EQ (&f.display(), shown);
}

TEST (AudioWaveformWrapper, TheThumbnailDrawsWithTheEngineWideScriptLookAndFeel)
{
    WaveformWrapperFixture f;
    f.run ("var laf = Engine.createGlobalScriptLookAndFeel();\n"
           "laf.registerFunction(\"drawThumbnailBackground\", function(g, obj) { g.fillAll(0xFF00FF00); });");
    // The look-and-feel was created after the first wrappers, so they are made again with it in
    // place.
    f.remake();

    auto* th = f.display().getThumbnail();
    // JUCE searches the parents for a look-and-feel, so this holds whether the thumbnail has its
    // own or inherits it. The script creates the object, hence a check of its type and not of its
    // address.
    EXPECT_NE (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::Laf*> (&th->getLookAndFeel()), nullptr);
}

} // namespace vantor::test

//==============================================================================
namespace vantor::test
{

namespace
{
// The waveform connected to a sampler of the root chain with four sounds
// (s0 ... s3), at "sampleIndex" 1 when the wrappers are made.
struct SamplerWaveformWrapperFixture : public WaveformWrapperFixture
{
    // The order matters: files, map, sampler in the chain, loaded sounds, and only then the script
    // that names the sampler and the new wrappers.
    SamplerWaveformWrapperFixture()
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "Wrapped", nullptr);

        // Each sound gets one key of its own, s0 key 60 up to s3 key 63, and a ramp of another
        // length, 20000 up to 23000, so the four differ.
        for (int i = 0; i < 4; ++i)
        {
            const auto file = folder.getChildFile ("s" + juce::String (i) + ".wav");
            writeAudioFile (file, makeRampAudio (2, 20000 + 1000 * i));

            juce::ValueTree s ("sample");
            s.setProperty ("FileName", file.getFullPathName(), nullptr);
            s.setProperty ("Root", 60 + i, nullptr);
            s.setProperty ("LoKey", 60 + i, nullptr);
            s.setProperty ("HiKey", 60 + i, nullptr);
            map.appendChild (s, nullptr);
        }

        sampler = new ModulatorSampler (&mc, "Sampler", 8);
        mc.getRootChain()->getHandler()->add (sampler, nullptr);
        sampler->getSampleMap()->load (map);
        // An ASSERT would return from the function, which GoogleTest does not allow in a
        // constructor.
        EXPECT_EQ (sampler->getNumSounds(), 4);

        run ("AW.set(\"processorId\", \"Sampler\"); AW.set(\"sampleIndex\", 1);");
        // The wrappers have to be made while the sampler is connected, because the test expects
        // another widget type than display() does.
        remake();
    }

    // Hands on the pointer unchecked, so that a test can assert on the widget's type before using
    // it.
    SamplerSoundWaveform* soundWaveform() { return widget<SamplerSoundWaveform> ("AW"); }

    // Member initialisers run before the constructor's body, so the folder exists when the loop
    // writes its files.
    juce::File folder = makeTemporaryFolder ("waveformwrapper");
    ModulatorSampler* sampler = nullptr;
};
} // namespace

TEST (AudioWaveformWrapper, ASamplerShowsTheSoundAtTheIndexOnceInASoundWaveform)
{
    SamplerWaveformWrapperFixture f;
    auto* w = f.soundWaveform();
    ASSERT_NE (w, nullptr) << "a sampler waveform for the sampler";
    EXPECT_EQ (w->getName(), "AW");
    EXPECT_EQ (w->getSampler(), f.sampler);
    EXPECT_TRUE (w->isOnInterface());
    EXPECT_TRUE (w->getSampleArea (0)->isAreaEnabled());
    EXPECT_EQ (w->getCurrentSound(), f.sampler->getSamplerSound (1));

    auto* listener = f.wrapper<AudioWaveformWrapper> ("AW")->getSamplerListener();
    ASSERT_NE (listener, nullptr);
    EXPECT_FALSE (listener->followsPlayback);

    f.change ("sampleIndex", 3);
    EXPECT_EQ (w->getCurrentSound(), f.sampler->getSamplerSound (3));

    // The same index again reloads nothing.
    w->setSoundToDisplay (nullptr);
    f.change ("sampleIndex", 3);
    EXPECT_EQ (w->getCurrentSound(), nullptr);

    // -1 follows the voices and keeps what is shown.
    f.change ("sampleIndex", -1);
    EXPECT_TRUE (listener->followsPlayback);
    EXPECT_EQ (listener->sampleIndex, -1);

    // The index set again after following the voices shows its sound again.
    f.change ("sampleIndex", 3);
    // The display was emptied above, so the sound seen here was loaded by this change, although 3
    // was also the last fixed index.
    EXPECT_EQ (w->getCurrentSound(), f.sampler->getSamplerSound (3));

    // The widget stays a sampler waveform when the module id changes.
    f.change ("processorId", "");
    EXPECT_EQ (f.soundWaveform(), w);
}

} // namespace vantor::test
