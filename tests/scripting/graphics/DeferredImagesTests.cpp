// The store of an interface's large pictures from disk: which files it
// takes (a header beyond the pictures decoded at once), one picture per
// file, the reduced decoding on its thread with the listeners told, and the
// interface's budget: a picture beyond it fails and gives its bytes back
// to no one; a picture that goes returns its bytes.

#include "scripting/graphics/DeferredImages.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

juce::File writePicture (const juce::String& name, int width, int height)
{
    juce::Image picture (juce::Image::RGB, width, height, true);
    picture.clear (picture.getBounds(), juce::Colours::orange);
    const auto file = test::testHome().getChildFile ("DeferredImages").getChildFile (name);
    file.getParentDirectory().createDirectory();
    juce::MemoryOutputStream png;
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, png));
    EXPECT_TRUE (file.replaceWithData (png.getData(), png.getDataSize()));
    return file;
}

struct CountingListener : public DeferredImage::Listener
{
    void deferredImageChanged() override { ++told; }
    std::atomic<int> told { 0 };
};

} // namespace

TEST (DeferredImages, OnlyLargePicturesAreTakenAndEachFileOnce)
{
    DeferredImageStore store;
    const auto small = writePicture ("small.png", 424, 216);
    const auto large = writePicture ("large.png", 2048, 1024);

    EXPECT_EQ (store.find (small), nullptr) << "decoded at once, by the pool";
    EXPECT_EQ (store.find (test::testHome().getChildFile ("none.png")), nullptr);
    EXPECT_EQ (store.find (juce::File (test::testHome().getChildFile ("DeferredImages"))), nullptr) << "a folder";

    auto picture = store.find (large);
    ASSERT_NE (picture, nullptr);
    EXPECT_EQ (picture->getSourceWidth(), 2048);
    EXPECT_EQ (picture->getSourceHeight(), 1024);
    EXPECT_TRUE (picture->isPending());
    EXPECT_EQ (store.find (large), picture) << "one picture per file";

    auto listener = std::make_shared<CountingListener>();
    picture->addListener (listener);
    picture->request (300);
    picture->request (5000); // only the first request counts

    ASSERT_TRUE (test::waitFor ([&] { return listener->told.load() == 1; }, 20000)) << "the decoding's end";
    const auto image = picture->getImage();
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), (2048 + 5) / 6) << "whole blocks of 6 x 6: at least 300 wide";
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colour (juce::Colours::orange));
    EXPECT_FALSE (picture->isPending());
    EXPECT_EQ (store.getBudget().getUsed(), (size_t) image.getWidth() * (size_t) image.getHeight() * 4);

    // Gone: its bytes are back.
    picture.reset();
    EXPECT_EQ (store.getBudget().getUsed(), 0u);
}

TEST (DeferredImages, APictureBeyondTheInterfacesBudgetFails)
{
    // Room for one picture of 1024 x 512 (2 MB), not for two.
    DeferredImageStore store (3 << 20);
    const auto first = store.find (writePicture ("first.png", 2048, 1024));
    const auto second = store.find (writePicture ("second.png", 2048, 1024));
    ASSERT_TRUE (first != nullptr && second != nullptr);

    auto listener = std::make_shared<CountingListener>();
    first->addListener (listener);
    second->addListener (listener);
    first->request (1024);
    second->request (1024);

    ASSERT_TRUE (test::waitFor ([&] { return listener->told.load() == 2; }, 20000)) << "both decodings' ends";
    EXPECT_TRUE (first->getImage().isValid());
    EXPECT_FALSE (second->getImage().isValid());
    EXPECT_TRUE (second->hasFailed());
    EXPECT_LE (store.getBudget().getUsed(), (size_t) 3 << 20);
}

} // namespace vantor
