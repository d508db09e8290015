#include "tests/frontend/controller/TestMainController.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

// A TrueType file of the system, or an empty block when none is installed.
juce::MemoryBlock systemFontData()
{
    for (auto path : { "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                       "/usr/share/fonts/truetype/lato/Lato-Regular.ttf" })
    {
        juce::MemoryBlock data;
        if (juce::File (path).loadFileAsData (data) && ! data.isEmpty())
            return data;
    }

    return {};
}

juce::ValueTree font (const juce::String& id, const juce::MemoryBlock* data)
{
    juce::ValueTree f ("Font");
    f.setProperty ("Name", "{PROJECT_FOLDER}" + id + ".ttf", nullptr);

    if (data != nullptr)
    {
        f.setProperty ("Data", *data, nullptr);
        f.setProperty ("Size", (int) data->getSize(), nullptr);
    }

    f.setProperty ("FontId", id, nullptr);
    return f;
}

} // namespace

TEST (CustomFonts, FontsWithDataAreRegisteredByIdOrByTheirOwnName)
{
    const auto data = systemFontData();
    if (data.isEmpty())
        GTEST_SKIP() << "no TrueType font installed";

    test::TestMainController mc;

    juce::ValueTree collection ("CustomFonts");
    collection.appendChild (font ("Barlow", &data), nullptr);
    collection.appendChild (font ("NoData", nullptr), nullptr);
    collection.appendChild (font ({}, &data), nullptr);

    mc.restoreCustomFonts (collection);

    // Every font child is kept, also the one without data.
    EXPECT_EQ (mc.getCustomFontTree().getNumChildren(), 3);

    const auto& entries = mc.getCustomFontEntries();
    ASSERT_EQ (entries.size(), 2);

    EXPECT_EQ (entries[0].getKey(), "Barlow");
    ASSERT_NE (entries[1].typeface, nullptr);
    EXPECT_TRUE (entries[1].id.isEmpty());
    EXPECT_EQ (entries[1].getKey(), entries[1].typeface->getName());
    EXPECT_TRUE (entries[1].getKey().isNotEmpty());
}

TEST (CustomFonts, ControllersKeepTheFontsTheyAreGivenAndExportCopies)
{
    const auto data = systemFontData();
    if (data.isEmpty())
        GTEST_SKIP() << "no TrueType font installed";

    // One collection for two controllers, as the embedded project's fonts
    // are for every instance: it stays whole and unchanged.
    juce::ValueTree collection ("CustomFonts");
    collection.appendChild (font ("Barlow", &data), nullptr);
    collection.appendChild (font ("Inter", &data), nullptr);
    const auto original = collection.createCopy();

    test::TestMainController first, second;
    first.restoreCustomFonts (collection);
    second.restoreCustomFonts (collection);

    EXPECT_TRUE (collection.isEquivalentTo (original));
    ASSERT_EQ (first.getCustomFontEntries().size(), 2);
    ASSERT_EQ (second.getCustomFontEntries().size(), 2);
    EXPECT_EQ (first.getCustomFontEntries()[1].getKey(), "Inter");

    // An export is a copy: changing it changes no controller's fonts.
    auto exported = first.getCustomFontTree();
    ASSERT_TRUE (exported.isEquivalentTo (original));
    exported.getChild (0).setProperty ("FontId", "Changed", nullptr);
    exported.getChild (1).setProperty ("Data", juce::MemoryBlock ("x", 1), nullptr);

    EXPECT_TRUE (first.getCustomFontTree().isEquivalentTo (original));
    EXPECT_TRUE (second.getCustomFontTree().isEquivalentTo (original));
    EXPECT_TRUE (collection.isEquivalentTo (original));

    // A later collection joins the kept fonts in order.
    juce::ValueTree more ("CustomFonts");
    more.appendChild (font ("Third", &data), nullptr);
    first.restoreCustomFonts (more);
    EXPECT_EQ (first.getCustomFontTree().getNumChildren(), 3);
    EXPECT_EQ (first.getCustomFontTree().getChild (2)["FontId"].toString(), "Third");
    EXPECT_EQ (more.getNumChildren(), 1);
    EXPECT_EQ (second.getCustomFontTree().getNumChildren(), 2);
}

TEST (CustomFonts, DamagedFontDataIsSkipped)
{
    test::TestMainController mc;

    // Downloaded instruments bring their own fonts: bytes that are no font,
    // or a font cut short, must not take the plug-in down.
    juce::Array<juce::MemoryBlock> damaged { juce::MemoryBlock ("not a font at all", 17) };

    const auto real = systemFontData();
    if (! real.isEmpty())
        damaged.add (juce::MemoryBlock (real.getData(), 64));

    juce::ValueTree collection ("CustomFonts");
    for (const auto& bytes : damaged)
        collection.appendChild (font ("Broken", &bytes), nullptr);

    mc.restoreCustomFonts (collection);
    mc.restoreCustomFonts ({});

    EXPECT_EQ (mc.getCustomFontTree().getNumChildren(), damaged.size());
    EXPECT_TRUE (mc.getCustomFontEntries().isEmpty());
}

} // namespace vantor
