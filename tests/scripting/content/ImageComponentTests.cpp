// The image component: the placeholder without a picture, pooled pictures
// shared between components, the blended copy and its modes, the popup
// items and the offered lists. Shown pictures are compared with the stored
// PNGs in tests/scripting/content/images (per channel within 8, at most
// 0.5 % of the pixels outside).

#include "core/files/ExpansionHandler.h"
#include "core/pools/PoolCollection.h"
#include "scripting/content/components/displays/ScriptImage.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "ui/drawing/ImageBlendModes.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

using Image = ScriptingApi::Content::ScriptImage;

// A compiled module whose onInit made two images, "i" ("Image1") and "j"
// ("Image2"), then ran extraInit.
struct ImageFixture : public CompiledContentFixture
{
    explicit ImageFixture (const juce::String& extraInit = {})
        : CompiledContentFixture ("const var i = Content.addImage(\"Image1\", 3, 4);\n"
                                  "const var j = Content.addImage(\"Image2\", 0, 0);\n" + extraInit)
    {
    }

    Image& image (const char* name = "Image1") { return component<Image> (name); }

    ImagePool& pool() { return mc.getProjectHandler()->getPoolCollection()->getImagePool(); }
};

// A 24 x 12 picture: red to blue from left to right, the lower half half
// transparent. Written as PNG into the test home; its path is the reference.
juce::String writePicture (const juce::String& fileName)
{
    juce::Image picture (juce::Image::ARGB, 24, 12, true);

    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 24; ++x)
            picture.setPixelAt (x, y, juce::Colour::fromRGBA ((juce::uint8) (255 - x * 10), 60, (juce::uint8) (x * 10),
                                                              y < 6 ? 255 : 128));

    const auto file = testHome().getChildFile ("ImageComponent").getChildFile (fileName);
    file.getParentDirectory().createDirectory();
    juce::MemoryOutputStream png;
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, png));
    EXPECT_TRUE (file.replaceWithData (png.getData(), png.getDataSize()));
    return file.getFullPathName();
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

juce::String checkShown (const juce::Image& shown, const juce::String& name)
{
    return checkAgainstReference (shown, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/scripting/content/images"),
                                  testHome().getChildFile ("snapshots"), name);
}

bool isFullyTransparent (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

} // namespace

//==============================================================================
TEST (ScriptImageComponent, ANewImageShowsTheGreyMissingPlaceholderAndIsNoPresetPart)
{
    ImageFixture f;
    auto& i = f.image();

    EXPECT_EQ (i.getObjectName().toString(), "ScriptImage");
    EXPECT_EQ ((int) f.eval ("i.getWidth()"), 50);
    EXPECT_EQ ((int) f.eval ("i.getHeight()"), 50);
    EXPECT_EQ (i.getPosition().getPosition(), juce::Point<int> (3, 4));
    EXPECT_FALSE ((bool) f.eval ("i.get(\"saveInPreset\")"));
    EXPECT_EQ (f.eval ("i.get(\"blendMode\")").toString(), "Normal");
    EXPECT_DOUBLE_EQ ((double) f.eval ("i.get(\"alpha\")"), 1.0);
    EXPECT_TRUE ((bool) f.eval ("i.get(\"popupOnRightClick\")"));
    EXPECT_EQ (i.getIndexOfId ("alpha"), 27);
    EXPECT_EQ (i.getIndexOfId ("popupOnRightClick"), 34);

    const auto shown = i.getShownImage();
    ASSERT_TRUE (shown.isValid());
    EXPECT_EQ (shown.getWidth(), 50);
    EXPECT_EQ (shown.getHeight(), 50);
    EXPECT_EQ (shown.getPixelAt (4, 4).getARGB(), 0xff808080u);
    EXPECT_EQ (checkShown (shown, "image-missing"), "");

    // The colours, the range and the macro are not the image's.
    const auto properties = f.eval ("i.getAllProperties()");
    ASSERT_TRUE (properties.isArray());

    for (const auto* hidden : { "bgColour", "itemColour", "max", "min", "defaultValue", "macroControl", "linkedTo",
                                "isPluginParameter" })
        EXPECT_FALSE (properties.getArray()->contains (hidden)) << hidden;

    // A placeholder follows the component's size.
    f.run ("i.set(\"width\", 30);");
    EXPECT_EQ (i.getShownImage().getWidth(), 30);
    EXPECT_EQ (i.getShownImage().getHeight(), 50);
}

TEST (ScriptImageComponent, ItOffersTheBlendModesCallbackLevelsAndPoolReferencesAndSplitsItsPopupItems)
{
    ImageFixture f;
    auto& i = f.image();

    const auto modes = i.getPropertyOptions ("blendMode");
    ASSERT_EQ (modes.size(), 25);
    EXPECT_EQ (modes[0], "Normal");
    EXPECT_EQ (modes[3], "Multiply");
    EXPECT_EQ (modes[24], "Phoenix");

    EXPECT_EQ (i.getPropertyOptions ("allowCallbacks"),
               juce::StringArray ({ "No Callbacks", "Context Menu", "Clicks Only", "Clicks & Hover", "Clicks, Hover & Dragging",
                                    "All Callbacks" }));

    // The references of the project's pool.
    const auto reference = writePicture ("listed.png");
    const auto kept = f.pool().loadFromReference (PoolReference (&f.mc, reference, FileHandlerBase::Images),
                                                  PoolBase::FindOrLoadKeep);
    ASSERT_TRUE ((bool) kept);
    const auto files = i.getPropertyOptions ("fileName");
    EXPECT_EQ (files[0], "Load new File");
    EXPECT_TRUE (files.contains (reference)) << files.joinIntoString (", ");
    EXPECT_TRUE (i.getPropertyOptions ("x").isEmpty());

    const struct
    {
        const char* text;
        juce::StringArray items;
    } cases[] = {
        { "", {} },
        { "One\\n\\nTwo", { "One", "Two" } },
        { "\\nA\\nB\\nC\\n", { "A", "B", "C" } },
    };

    for (const auto& c : cases)
    {
        f.run (juce::String ("i.set(\"popupMenuItems\", \"") + c.text + "\");");
        EXPECT_EQ (i.getPopupMenuItems(), c.items) << c.text;
    }
}

// A picture from the pool is shown as it is; a blend mode shows a blended
// copy made when a picture loads or the mode is set, which stays when the
// file name is cleared; an unknown mode gives -1 and a transparent copy.
TEST (ScriptImageComponent, APooledPictureIsShownPlainOrBlended)
{
    ImageFixture f;
    auto& i = f.image();
    const auto reference = writePicture ("picture.png");

    f.run ("i.set(\"fileName\", " + quoted (reference) + ");");
    ASSERT_TRUE ((bool) i.getImage());
    auto shown = i.getShownImage();
    EXPECT_EQ (shown.getBounds(), juce::Rectangle<int> (0, 0, 24, 12));
    EXPECT_EQ (shown.getPixelAt (0, 0).getARGB(), juce::Colour::fromRGBA (255, 60, 0, 255).getARGB());
    EXPECT_EQ (checkShown (shown, "image-plain"), "");
    EXPECT_EQ (i.getValueText(), reference);

    f.run ("i.set(\"blendMode\", \"Multiply\");");
    EXPECT_EQ (i.getBlendMode(), (int) ImageBlendMode::Multiply);
    const auto blended = i.getShownImage();
    EXPECT_EQ (blended.getBounds(), juce::Rectangle<int> (0, 0, 24, 12));
    EXPECT_FALSE (blended == shown);
    EXPECT_EQ (checkShown (blended, "image-multiply"), "");

    // Blended onto nothing, the picture shows as it is, half transparent
    // where it is.
    EXPECT_EQ (blended.getPixelAt (0, 0).getARGB(), juce::Colour::fromRGBA (255, 60, 0, 255).getARGB());
    EXPECT_EQ (blended.getPixelAt (5, 9).getAlpha(), shown.getPixelAt (5, 9).getAlpha());
    EXPECT_GT (blended.getPixelAt (5, 9).getAlpha(), 0);

    // Clearing the file name lets go of the picture; the blended copy stays.
    f.run ("i.set(\"fileName\", \"\");");
    EXPECT_FALSE ((bool) i.getImage());
    EXPECT_EQ (f.eval ("i.get(\"fileName\")").toString(), "");
    EXPECT_TRUE (i.getShownImage() == blended);

    // An unknown mode with a picture: -1 and a transparent copy of its size.
    f.run ("i.setImageFile(" + quoted (reference) + ", true);\ni.set(\"blendMode\", \"multiply\");");
    EXPECT_EQ (i.getBlendMode(), -1);
    shown = i.getShownImage();
    EXPECT_EQ (shown.getBounds(), juce::Rectangle<int> (0, 0, 24, 12));
    EXPECT_TRUE (isFullyTransparent (shown));

    // "Normal" shows the pooled picture again.
    f.run ("i.set(\"blendMode\", \"Normal\");");
    EXPECT_EQ (i.getShownImage().getPixelAt (0, 0).getARGB(), juce::Colour::fromRGBA (255, 60, 0, 255).getARGB());
}

TEST (ScriptImageComponent, ABlendModeSetBeforeAnyFileShowsTheBlendOnceAFileLoads)
{
    ImageFixture f ("i.set(\"blendMode\", \"Multiply\");\n");
    auto& i = f.image();

    // Nothing to blend yet: the placeholder.
    EXPECT_EQ (i.getShownImage().getBounds(), juce::Rectangle<int> (0, 0, 50, 50));
    EXPECT_EQ (i.getShownImage().getPixelAt (4, 4).getARGB(), 0xff808080u);

    f.run ("i.setImageFile(" + quoted (writePicture ("later.png")) + ", false);");
    EXPECT_EQ (i.getShownImage().getBounds(), juce::Rectangle<int> (0, 0, 24, 12));
    EXPECT_EQ (checkShown (i.getShownImage(), "image-multiply"), "");
}

// Two images of one file share one pool entry, which stays while either
// holds it; a file the pool cannot find still becomes the file name.
TEST (ScriptImageComponent, ImagesOfOneFileShareOnePoolEntryKeptWhileEitherHoldsIt)
{
    ImageFixture f;
    const auto reference = writePicture ("shared.png");
    const PoolReference ref (&f.mc, reference, FileHandlerBase::Images);

    f.run ("i.set(\"fileName\", " + quoted (reference) + ");\nj.setImageFile(" + quoted (reference) + ", 0);");
    const auto* shared = f.image ("Image1").getImage().getData();
    ASSERT_NE (shared, nullptr);
    EXPECT_EQ (f.image ("Image2").getImage().getData(), shared);

    // While the second holds it, the entry stays and is found again.
    f.run ("i.set(\"fileName\", \"\");");
    EXPECT_FALSE ((bool) f.image ("Image1").getImage());
    ASSERT_TRUE ((bool) f.image ("Image2").getImage());
    EXPECT_EQ (f.image ("Image2").getImage().getData(), shared);
    EXPECT_EQ (f.mc.getExpansionHandler().loadImageReference (ref, PoolBase::FindOnly).getData(), shared);

    f.run ("j.setImageFile(\"\", 0);");
    EXPECT_FALSE ((bool) f.image ("Image2").getImage());

    const auto missing = testHome().getChildFile ("ImageComponent/none.png").getFullPathName();
    f.run ("j.setImageFile(" + quoted (missing) + ", 0);");
    EXPECT_FALSE ((bool) f.image ("Image2").getImage());
    EXPECT_EQ (f.eval ("j.get(\"fileName\")").toString(), missing);
    EXPECT_EQ (f.image ("Image2").getShownImage().getPixelAt (4, 4).getARGB(), 0xff808080u);

    f.run ("j.setAlpha(0.25);");
    EXPECT_DOUBLE_EQ ((double) f.eval ("j.get(\"alpha\")"), 0.25);
}

} // namespace vantor::test
