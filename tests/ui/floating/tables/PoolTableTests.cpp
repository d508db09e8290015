// The pool tables: the image table over the project's image folder (its
// rows, sizes, summary and "Load all"), the pool of the current expansion,
// the layout of a small panel, row backgrounds, drag images and drag
// descriptions, the preview text, and a snapshot of three images.

#include "core/files/Expansion.h"
#include "core/files/ExpansionHandler.h"
#include "core/pools/PoolCollection.h"
#include "tests/core/files/ExpansionTestSupport.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/keyboard/KeyboardTestSupport.h"
#include "ui/floating/tables/ExternalFileTableBase.h"
#include "ui/floating/tiles/FloatingTile.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor::test
{
namespace
{

// Fixture with one floating tile that shows the image pool table, built afresh for each test.
// Tests reach the table through panel(), fill a pool with loadThreeImages or loadIntoProjectPool,
// and then wait on shownRows(), because the table follows its pool through messages and not at
// once.
class PoolTableTest : public ::testing::Test
{
protected:
    PoolTableTest()
    {
        // The tile is made in the body and not in the initialiser list, once the controller it
        // points to is complete. Its 500 by 300 size gives the panel a real layout before a test
        // looks at the rows.
        tile = std::make_unique<FloatingTile> (&mc, nullptr, juce::JSON::parse (R"({"Type": "ImagePool"})"));
        tile->setSize (500, 300);
    }

    // The tile holds a pointer to the controller, so it goes first. The explicit reset keeps this
    // true even if the members are reordered.
    ~PoolTableTest() override { tile.reset(); }

    // Looked up on every call, so no pointer goes stale when the tile changes its content. The
    // tile must be showing an ImagePoolTable, since the result of the cast is dereferenced
    // directly.
    ImagePoolTable& panel() { return *dynamic_cast<ImagePoolTable*> (tile->getCurrentFloatingPanel()); }

    // The rows the table shows (updated by the pool's notifications), where
    // getNumRows asks the pool itself.
    int shownRows()
    {
        auto& table = panel().getTable();
        // A list box sizes its viewed component to its known row count times the row height, so
        // the division gives the count from its last content update. With three rows the height is
        // 3 * h, and 3 * h / h is 3.
        return table.getViewport()->getViewedComponent()->getHeight() / table.getRowHeight();
    }
    juce::Component& component() { return dynamic_cast<juce::Component&> (panel()); }
    // A library whose image folder holds three images, made current, its
    // pool filled through the menu's "Load all" item.
    Expansion* loadThreeImages()
    {
        const auto folder = writeFileBasedExpansion (expansionFolderOf (machine), "Lib", "Lib");
        const std::tuple<const char*, int, juce::Colour> images[] = { { "a.png", 40, juce::Colours::red },
                                                                       { "b.png", 64, juce::Colours::green },
                                                                       { "c.png", 100, juce::Colours::blue } };

        // The files are written before the scan and before "Load all", so both find them in place.
        // The three sizes differ so that each contributes its own share to the total that the size
        // test adds up.
        for (const auto& [name, size, colour] : images)
            EXPECT_TRUE (writePng (folder.getChildFile ("Images").getChildFile (name), size, size, colour));

        auto& expansions = mc.getExpansionHandler();
        EXPECT_TRUE (expansions.scanExpansionFolder());
        auto* lib = expansions.getExpansionFromName ("Lib");

        // The ASSERT macros return without a value and so can't be used in a method that returns a
        // pointer. Failure is reported as null, and callers assert on the result.
        if (lib == nullptr)
            return nullptr;

        expansions.setCurrentExpansion (lib, juce::sendNotificationSync);
        EXPECT_TRUE (pumpUntil ([&] { return panel().getPool() == &lib->getPoolCollection()->getImagePool(); }, 5000))
            << "waited for the library's pool";

        // Issued only after the wait above: before the switch the panel still holds the project's
        // pool, and the command would not be given to the library's.
        panel().performMenuItem (ImagePoolTable::LoadAll, 0);
        EXPECT_TRUE (pumpUntil ([&] { return shownRows() == 3; }, 5000)) << "waited for three rows";
        return lib;
    }

    // An image file loaded into the project's pool by its path.
    void loadIntoProjectPool (const juce::File& f)
    {
        auto* pool = panel().getPool();
        // A failed ASSERT leaves only this method, and the calling test goes on with its next
        // line.
        ASSERT_NE (pool, nullptr);
        ASSERT_TRUE (pool->loadFromReference (PoolReference (pool->getResourceServices(), f.getFullPathName(), FileHandlerBase::Images),
                                              PoolBase::FindOrLoadKeep));
        // Waits for exactly one row, so the project's pool must be empty beforehand. Called twice
        // with different images, the second call would wait for a count of one while the pool
        // holds two.
        ASSERT_TRUE (pumpUntil ([&] { return shownRows() == 1; }, 5000)) << "waited for the image's row";
    }

    // Declaration order matters: the machine is constructed before the controller and destroyed
    // after it, so the controller lives wholly within the machine's folders.
    FreshMachine machine;
    TestMainController mc;
    std::unique_ptr<FloatingTile> tile;
};

TEST_F (PoolTableTest, LoadAllListsTheFolderWithSizesAndTheSummary)
{
    ASSERT_EQ (panel().getTypeId(), juce::Identifier ("ImagePool"));
    ASSERT_NE (panel().getPool(), nullptr);
    EXPECT_EQ (panel().getPool(), &mc.getProjectHandler()->getPoolCollection()->getImagePool());
    EXPECT_EQ (panel().getTable().getNumRows(), 0);

    ASSERT_NE (loadThreeImages(), nullptr);

    // The header is asked by column id, which starts at 1 because JUCE reserves 0, while the
    // strings of getTextRow start at index 0. Column 1, "File Name", is therefore row[0].
    auto& header = panel().getTable().getHeader();
    EXPECT_EQ (header.getColumnName (1), "File Name");
    EXPECT_EQ (header.getColumnName (2), "Size");
    EXPECT_EQ (header.getColumnName (3), "References");
    EXPECT_EQ (header.getColumnWidth (1), 400);

    auto* pool = panel().getPool();
    double totalKb = 0.0;

    // The rows come in the order the file system listed the folder, so no row is tied to a certain
    // file. Each is checked for its form only, and the sizes are compared as a sum.
    for (int r = 0; r < 3; ++r)
    {
        const auto row = pool->getTextRow (r);
        ASSERT_EQ (row.size(), 3);
        EXPECT_TRUE (row[0].endsWith (".png")) << row[0];
        EXPECT_TRUE (row[1].endsWith (" kB")) << row[1];
        const auto number = row[1].upToFirstOccurrenceOf (" ", false, false);
        // The size has exactly one decimal: from "16.0 kB" the number is "16.0", and the part
        // after the point, "0", has length 1.
        EXPECT_TRUE (number.containsOnly ("0123456789.") && number.fromFirstOccurrenceOf (".", false, false).length() == 1) << row[1];
        EXPECT_TRUE (row[2].containsOnly ("0123456789") && row[2].isNotEmpty()) << row[2];
        // getDoubleValue reads the leading number and stops at the unit. Each row is rounded to
        // one decimal, which can shift it by up to 0.05, so three rows can be off by 0.15; the
        // tolerance of 0.2 below covers that.
        totalKb += row[1].getDoubleValue();
    }

    // 40, 64 and 100 pixels square of four bytes each.
    EXPECT_NEAR (totalKb, (40 * 40 + 64 * 64 + 100 * 100) * 4 / 1024.0, 0.2);

    // The three images take 6400 + 16384 + 40000 = 62784 bytes, about 0.06 MB, so the whole text
    // reads "Size: 3 (0.06 MB)".
    const auto summary = panel().getSummaryText();
    EXPECT_TRUE (summary.startsWith ("Size: 3 (")) << summary;
    EXPECT_TRUE (summary.endsWith (" MB)")) << summary;
    EXPECT_EQ (summary.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (" ", false, false), "0.06") << summary;

    // A reload reads the file again without changing the rows.
    panel().performMenuItem (ImagePoolTable::ReloadFile, 0);
    EXPECT_EQ (panel().getTable().getNumRows(), 3);
}

TEST_F (PoolTableTest, TheCurrentExpansionsPoolAndBackToTheProjects)
{
    // Taken before the library becomes current, so that the way back can be checked by address and
    // not merely by an equal row count.
    auto* projectPool = panel().getPool();
    auto* lib = loadThreeImages();
    ASSERT_NE (lib, nullptr);
    EXPECT_NE (panel().getPool(), projectPool);

    mc.getExpansionHandler().setCurrentExpansion (nullptr, juce::sendNotificationSync);
    EXPECT_TRUE (pumpUntil ([&] { return panel().getPool() == projectPool; }, 5000)) << "waited for the project's pool";
    EXPECT_EQ (shownRows(), 0);

    // Told on another thread, the panel follows on the message thread.
    std::thread other ([&] { mc.getExpansionHandler().setCurrentExpansion (lib, juce::sendNotificationSync); });
    // While it joins, the message thread pumps nothing. The call on the other thread must
    // therefore finish without waiting for the message thread, or the test would hang here. The
    // rows can only follow in the pumping afterwards.
    other.join();
    // No second "Load all" is given: the library's pool kept its three images while the project's
    // pool was shown.
    EXPECT_TRUE (pumpUntil ([&] { return shownRows() == 3; }, 5000)) << "waited for the library's rows";
}

TEST_F (PoolTableTest, ASmallPanelAndTheRowBackgrounds)
{
    tile->setSize (300, 30);
    ASSERT_FALSE (tile->isTitleBarDisplayed());
    // setBounds calls resized only when the size changes, so the explicit call makes sure the
    // layout runs even if the tile had already given the panel this size.
    component().setBounds (0, 0, 300, 30);
    component().resized();

    // The button keeps 4 pixels to the right (268 + 28 + 4 = 300), above and below (4 + 22 + 4 =
    // 30). The table starts under this strip at 30, which leaves it a height of 30 - 30 = 0 and
    // not a negative one.
    EXPECT_EQ (panel().getPreviewButton().getBounds(), juce::Rectangle<int> (268, 4, 28, 22));
    EXPECT_EQ (panel().getTable().getBounds(), juce::Rectangle<int> (0, 30, 300, 0));

    // Paints one row background onto a fully transparent image, so an alpha of 0 in the result
    // means nothing was drawn. Even rows get no fill, odd rows a faint white one, and selection
    // adds a dark one.
    const auto rowImage = [&] (int row, bool selected)
    {
        juce::Image image (juce::Image::ARGB, 10, 10, true);
        juce::Graphics g (image);
        panel().paintRowBackground (g, row, 10, 10, selected);
        return image.getPixelAt (5, 5);
    };

    EXPECT_EQ (rowImage (0, false).getAlpha(), 0);
    EXPECT_EQ (rowImage (1, false).getARGB(), 0x0dffffffu);
    EXPECT_EQ (rowImage (2, true).getARGB(), 0x44000000u);

    // A selected odd row: both fills, the dark one on top.
    juce::Image both (juce::Image::ARGB, 10, 10, true);
    {
        // The expected colour is blended here with the same fills instead of being written as a
        // number, because the rounding of two translucent layers belongs to the renderer. The
        // order counts: white over black would give a lighter pixel.
        juce::Graphics g (both);
        g.fillAll (juce::Colour (0x0dffffff));
        g.fillAll (juce::Colour (0x44000000));
    }
    EXPECT_EQ (rowImage (3, true).getARGB(), both.getPixelAt (5, 5).getARGB());
}

TEST (PoolTablePreviews, DragImagesOfEveryKind)
{
    // Red above and blue below, so that a pixel's colour tells which part of the source survived a
    // cut. The lower half is h - h / 2 high, which also covers an odd height.
    const auto image = [] (int w, int h)
    {
        juce::Image i (juce::Image::ARGB, w, h, true);
        i.clear ({ 0, 0, w, h / 2 }, juce::Colours::red);
        i.clear ({ 0, h / 2, w, h - h / 2 }, juce::Colours::blue);
        return i;
    };

    // 400 x 2000 is scaled to the width: 2000 * 256 / 400 = 1280. 200 x 1800 is cut to its top 400
    // rows unscaled. 100 x 900 is scaled to a height of 500, its width 55.5 truncated to 55. 30 x
    // 40 is not enlarged. The middle two have the same proportions but different results, so the
    // ratio alone doesn't decide.
    const struct
    {
        int w, h, expectedW, expectedH;
    } images[] = { { 400, 2000, 256, 1280 }, { 200, 1800, 200, 400 }, { 100, 900, 55, 500 }, { 30, 40, 30, 40 } };

    for (const auto& c : images)
    {
        const auto preview = ImagePoolTable::createPreviewImage (image (c.w, c.h), 256);
        EXPECT_EQ (preview.getWidth(), c.expectedW) << c.w << " x " << c.h;
        EXPECT_EQ (preview.getHeight(), c.expectedH) << c.w << " x " << c.h;
    }

    // The top part of a tall image, unscaled: still the red half.
    EXPECT_EQ (ImagePoolTable::createPreviewImage (image (200, 1800), 256).getPixelAt (100, 399), juce::Colours::red);

    const auto placeholder = ImagePoolTable::createPlaceholder (256);
    EXPECT_EQ (placeholder.getBounds(), juce::Rectangle<int> (0, 0, 256, 150));

    // A sample map: one regular sample, one damaged.
    const auto mapWith = [] (juce::var lo, juce::var hi, juce::var loVel, juce::var hiVel)
    {
        // The bounds are passed as var, so the same helper can store numbers, text or nothing at
        // all in the sample's properties.
        juce::ValueTree map ("samplemap");
        juce::ValueTree s ("sample");
        s.setProperty ("LoKey", lo, nullptr).setProperty ("HiKey", hi, nullptr);
        s.setProperty ("LoVel", loVel, nullptr).setProperty ("HiVel", hiVel, nullptr);
        map.appendChild (s, nullptr);
        return map;
    };

    // Grows a rectangle around every pixel that isn't fully transparent and returns an empty one
    // if there is none. As the outermost pixels are skipped, a drawing that fills a 256 x 128
    // image is reported as (1, 1, 254, 126).
    const auto opaqueBounds = [] (const juce::Image& i)
    {
        juce::Rectangle<int> r;

        // The outline of the image itself is left out.
        for (int y = 1; y < i.getHeight() - 1; ++y)
            for (int x = 1; x < i.getWidth() - 1; ++x)
                if (i.getPixelAt (x, y).getAlpha() > 0)
                    r = r.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : r.getUnion ({ x, y, 1, 1 });

        return r;
    };

    // 128 keys on 256 pixels make 2 pixels a key: key 60 starts at 120, and the 12 keys up to 71
    // are 24 wide. The full velocity range fills the height of 128, of which the scan sees 126.
    const auto regular = SampleMapPoolTable::createPreviewImage (mapWith (60, 71, 0, 127), 256);
    EXPECT_EQ (regular.getBounds(), juce::Rectangle<int> (0, 0, 256, 128));
    EXPECT_EQ (opaqueBounds (regular), juce::Rectangle<int> (120, 1, 24, 126));

    // Damaged bounds are taken within the keyboard: the whole keyboard, the
    // top key, and (a velocity range of one step, 0 high) nothing.
    const struct
    {
        juce::ValueTree map;
        juce::Rectangle<int> drawn;
    } damaged[] = { { mapWith (-5, 2000000000, 0, 127), { 1, 1, 254, 126 } },
                    { mapWith (2000000000, -5, -5, 2000000000), { 254, 1, 1, 126 } },
                    { mapWith ("x", 1e300, juce::var(), -1e300), {} } };

    // The first map's keys -5 to 2000000000 become 0 to 127 and fill the width. In the second the
    // low key becomes 127 and the high key can't fall below it, so the top key's pixels 254 and
    // 255 are drawn, and the scan leaves out 255.
    for (const auto& c : damaged)
    {
        const auto d = SampleMapPoolTable::createPreviewImage (c.map, 256);
        EXPECT_EQ (d.getBounds(), juce::Rectangle<int> (0, 0, 256, 128));
        EXPECT_EQ (opaqueBounds (d), c.drawn);
    }

    // A MIDI file's notes in white.
    SharedFileReference<juce::MidiFile> midi;
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 960.0);
    track.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), 960.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 72), 1920.0);
    // Ties each note-on to its note-off, which is where a sequence gets a note's length from. The
    // two notes are one quarter of 960 ticks each, the second starting where the first ends.
    track.updateMatchedPairs();
    midi.getValue().setTicksPerQuarterNote (960);
    midi.getValue().addTrack (track);

    const auto notes = MidiFilePoolTable::createPreviewImage (midi, 256);
    EXPECT_EQ (notes.getBounds(), juce::Rectangle<int> (0, 0, 256, 200));
    int white = 0;

    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 256; ++x)
            white += notes.getPixelAt (x, y) == juce::Colours::white ? 1 : 0;

    // Checked from both sides: no white pixel would mean that no notes were drawn, and 51200 would
    // mean that the whole image is white.
    EXPECT_GT (white, 0);
    EXPECT_LT (white, 256 * 200);

    EXPECT_EQ (AudioFilePoolTable::createPlaceholder (256).getBounds(), juce::Rectangle<int> (0, 0, 256, 150));
}

TEST_F (PoolTableTest, DragImageAndDescriptionOfTheSelectedRow)
{
    const auto wide = machine.home.getChildFile ("wide.png");
    ASSERT_TRUE (writePng (wide, 400, 2000, juce::Colours::red));
    loadIntoProjectPool (wide);

    EXPECT_EQ (panel().createDragImage (0).getBounds(), juce::Rectangle<int> (0, 0, 256, 1280));

    int x = 0, y = 0;
    juce::SparseSet<int> rows;
    // The end of a juce::Range is exclusive, so this selects row 0 alone.
    rows.addRange ({ 0, 1 });
    // The call writes x and y. A width of 256 shows that the table hands out the pool's drag image
    // here, not a picture of its 500 pixel wide row.
    const auto snapshot = panel().getTable().createSnapshotOfRows (rows, x, y);
    EXPECT_EQ (x, 256);
    EXPECT_EQ (y, 128);
    EXPECT_EQ (snapshot.getImage().getWidth(), 256);
    EXPECT_EQ (snapshot.getScale(), 1.0);

    const auto description = panel().getDragSourceDescription (rows);
    ASSERT_TRUE (description.isObject());

    for (const auto* key : { "HashCode", "Mode", "Reference", "Type", "File" })
        EXPECT_TRUE (description.getDynamicObject()->hasProperty (key)) << key;

    // A reference rebuilt from the description must have the hash of the pool's own entry, so that
    // a drop target can find the same image again.
    EXPECT_EQ (PoolReference (description).getHashCode(), panel().getPool()->getReferenceAt (0).getHashCode());
    // Without rows the description is void, which a JUCE list box takes as a sign not to start a
    // drag.
    EXPECT_TRUE (panel().getDragSourceDescription ({}).isVoid());

    // The file gone: the "Missing" placeholder.
    ASSERT_TRUE (wide.deleteFile());
    EXPECT_EQ (panel().createDragImage (0).getBounds(), juce::Rectangle<int> (0, 0, 256, 128));
    // A row beyond the pool's single entry gets an image of the same size as the missing file, so
    // an outdated row number is answered and not an error.
    EXPECT_EQ (panel().createDragImage (7).getBounds(), juce::Rectangle<int> (0, 0, 256, 128));
}

TEST (PoolTablePreviews, PreviewText)
{
    using Entry = PoolEntry<juce::Image>;

    // Builds a handle with no pool behind it, so the text comes from the entry alone. The tests
    // keep their own Entry::Ptr and go on using the entry after this temporary handle is gone.
    const auto textOf = [] (Entry* e) { return ImagePoolTable::createPreviewText (ImagePool::ManagedPtr (nullptr, e, true)); };

    // The cast picks the PoolBase overload, which a bare nullptr would not name. With no pool to
    // resolve the folder wildcard, the text shows the file as "Embedded" and keeps the wildcard in
    // the reference.
    Entry::Ptr embedded (new Entry (PoolReference ((PoolBase*) nullptr, "{PROJECT_FOLDER}logo.png", FileHandlerBase::Images)));
    const auto text = textOf (embedded.get());
    const auto lines = juce::StringArray::fromTokens (text, "\n", "");

    // The two spaces that end most lines are Markdown's hard line break. The last line has neither
    // these nor a newline after it, which would add an empty seventh token.
    ASSERT_EQ (lines.size(), 6) << text;
    EXPECT_EQ (lines[0], "### File  ");
    EXPECT_EQ (lines[1], "**File:** Embedded  ");
    EXPECT_EQ (lines[2], "**Reference:** `{PROJECT_FOLDER}logo.png`  ");
    EXPECT_EQ (lines[3], "**Hashcode:** " + juce::String (embedded->ref.getHashCode()) + "  ");
    EXPECT_EQ (lines[4], "### Preview  ");
    EXPECT_EQ (lines[5], "![preview](/images/preview)");

    Entry::Ptr withMetadata (new Entry (PoolReference ((PoolBase*) nullptr, "{PROJECT_FOLDER}logo.png", FileHandlerBase::Images)));
    withMetadata->additionalData = juce::JSON::parse (R"({"Width": 20})");
    const auto more = juce::StringArray::fromTokens (textOf (withMetadata.get()), "\n", "");
    // The six lines from before, plus the metadata headline and one line for the single property.
    // They go in at index 4 and push the preview lines down to 6 and 7.
    ASSERT_EQ (more.size(), 8);
    EXPECT_EQ (more[4], "### Metadata  ");
    EXPECT_EQ (more[5], "**Width**: 20  ");

    EXPECT_EQ (ImagePoolTable::createPreviewText ({}), "");

    // A preview can be built from an empty handle, and then has no text and no valid image.
    ImagePoolTable::PreviewComponent gone ({});
    EXPECT_EQ (gone.getText(), "");
    EXPECT_FALSE (gone.getImage().isValid());
}

TEST (PoolTablePreviews, ThePreviewIsDrawnByTheRendererWithThePoolsImage)
{
    using Entry = PoolEntry<juce::Image>;

    juce::Image picture (juce::Image::ARGB, 400, 100, true);
    picture.clear (picture.getBounds(), juce::Colour (0xff4080c0));

    Entry::Ptr entry (new Entry (PoolReference ((PoolBase*) nullptr, "{PROJECT_FOLDER}logo.png", FileHandlerBase::Images)));
    entry->data = picture;
    const ImagePool::ManagedPtr handle (nullptr, entry.get(), true);

    ImagePoolTable::PreviewComponent preview (handle);
    auto& renderer = preview.getRenderer();
    EXPECT_EQ (renderer.getCurrentText(), preview.getText());

    // The page's image comes from the entry, fitted to the width asked.
    const auto asked = renderer.getImageForLink (MarkdownLink (juce::File(), "/images/preview"), 200.0f);
    // The proportions are kept: 400 x 100 at a width of 200 is 100 * 200 / 400 = 50 high. The
    // picture has one colour throughout, so scaling can't change the pixel checked next.
    EXPECT_EQ (asked.getBounds(), juce::Rectangle<int> (0, 0, 200, 50));
    EXPECT_EQ (asked.getPixelAt (100, 25).getARGB(), 0xff4080c0u);

    // The page as the renderer lays it out at the inner width: its image
    // element shows the picture, so none is added below it.
    const auto textHeight = (int) std::ceil (renderer.getHeightForWidth (236.0f));
    // The page is laid out at 236, 20 less than the component's width of 256, and the component is
    // 20 higher than the page.
    EXPECT_EQ (preview.getWidth(), 256);
    EXPECT_EQ (preview.getHeight(), textHeight + 20);
    EXPECT_GT (textHeight, preview.getImage().getHeight());

    juce::Image image (juce::Image::ARGB, preview.getWidth(), preview.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff202020));
        preview.paintEntireComponent (g, false);
    }

    // The result is compared with an empty string and not with a flag, so that a mismatch prints
    // whatever the check reports.
    EXPECT_EQ (checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/floating/images"),
                                      testHome().getChildFile ("floating-renders"), "pool-preview"),
               juce::String());

    // Once the entry is gone its provider answers nothing.
    entry->data = juce::Image();
    // The entry is still held by the handle here; only its image has been emptied. The provider
    // must read the entry's data when asked and not keep a picture from earlier.
    EXPECT_FALSE (ImagePoolTable::PreviewComponent::TypedImageProvider (nullptr, handle).getImage ({}, 200.0f).isValid());
}

// Metadata that holds a link shows it as a link of the page, under the
// page's headlines (stored PNG, per channel within 8 on all but 0.5 % of
// the pixels).
TEST (PoolTablePreviews, MetadataWithALinkIsDrawnAsALinkUnderItsHeadline)
{
    using Entry = PoolEntry<juce::Image>;

    juce::Image picture (juce::Image::ARGB, 400, 100, true);
    picture.clear (picture.getBounds(), juce::Colour (0xff40c080));

    Entry::Ptr entry (new Entry (PoolReference ((PoolBase*) nullptr, "{PROJECT_FOLDER}logo.png", FileHandlerBase::Images)));
    entry->data = picture;
    // The raw string needs its own delimiter, because the text contains a closing bracket followed
    // by a quote, which would end a plain one too early.
    entry->additionalData = juce::JSON::parse (R"json({"Source": "[the artist's page](https://example.org/logo)"})json");
    const ImagePool::ManagedPtr handle (nullptr, entry.get(), true);

    ImagePoolTable::PreviewComponent preview (handle);
    EXPECT_TRUE (preview.getRenderer().hasLinks());
    EXPECT_TRUE (preview.getText().contains ("### Metadata"));

    juce::Image image (juce::Image::ARGB, preview.getWidth(), preview.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff202020));
        preview.paintEntireComponent (g, false);
    }

    EXPECT_EQ (checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/floating/images"),
                                      testHome().getChildFile ("floating-renders"), "pool-preview-link"),
               juce::String());
}

TEST_F (PoolTableTest, SnapshotOfThreeImages)
{
    ASSERT_NE (loadThreeImages(), nullptr);

    // In a fixed order (a folder lists its files in the file system's own).
    auto* pool = panel().getPool();
    // The entries from "Load all" are dropped first, since loading them again would otherwise find
    // them in their old places.
    pool->clearEntries();

    for (const auto* name : { "a.png", "b.png", "c.png" })
        ASSERT_TRUE (pool->loadFromReference (PoolReference (pool->getResourceServices(), juce::String ("{EXP::Lib}") + name,
                                                             FileHandlerBase::Images),
                                              PoolBase::FindOrLoadKeep));

    ASSERT_EQ (pool->getReferenceAt (0).getReferenceString(), "{EXP::Lib}a.png");
    ASSERT_TRUE (pumpUntil ([&] { return shownRows() == 3; }, 5000)) << "waited for the rows";
    component().setBounds (0, 0, 500, 300);
    component().resized();
    // Selected only after the rows have arrived, as a list box doesn't select a row beyond the
    // count it knows. Row 1 is odd, so the picture shows both background fills on it, between two
    // plain even rows.
    panel().getTable().selectRow (1);

    // The in-process tolerance: 8 per channel on at most 0.5 % of the pixels.
    juce::Image image (juce::Image::ARGB, 500, 300, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff202020));
        component().paintEntireComponent (g, true);
    }

    EXPECT_EQ (checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/floating/images"),
                                      testHome().getChildFile ("floating-renders"), "image-pool-table"),
               juce::String());
}

} // namespace
} // namespace vantor::test
