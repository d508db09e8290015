// Assets of a dialog description and the state's look-ups.

#include "core/compression/ZCompressor.h"
#include "tests/dialogs/multipage/MultipageTestSupport.h"
#include "tests/support/files/FileSizeLimit.h"
#include "tests/support/counting/HeapCounting.h"

namespace vantor::multipage::test
{

namespace
{

// Encodes a square of one colour. The default of 4 pixels a side is enough for the tests that read
// the pixel at (1, 1).
juce::MemoryBlock pngBytes (juce::Colour colour, int size = 4)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// Works on a copy, because the compressor replaces the content of the block it is given.
juce::MemoryBlock compressed (const juce::MemoryBlock& bytes)
{
    auto block = bytes;
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;
    EXPECT_TRUE (compressor.compressInplace (block).wasOk());
    return block;
}

// Builds an entry as a description holds it for embedded data. It sets no OperatingSystem, so the
// asset's `os` comes from a default that EmbeddedAssets checks.
juce::var embedded (const juce::String& id, Asset::Type type, const juce::MemoryBlock& bytes, const juce::String& filename = "embedded.bin")
{
    auto* o = new juce::DynamicObject();
    // The var takes a reference to the new object at once, so the object is owned before its
    // properties are set.
    juce::var v (o);
    o->setProperty ("ID", id);
    o->setProperty ("Type", (int) type);
    o->setProperty ("Filename", filename);
    // The data goes in compressed; the asset expands it again when it is read.
    o->setProperty ("Data", compressed (bytes));
    return v;
}

juce::var description (juce::Array<juce::var> assets)
{
    auto* o = new juce::DynamicObject();
    juce::var v (o);
    o->setProperty ("Assets", assets);
    return v;
}

// Records every progress value a write reports.
struct ProgressJob : public Job
{
    using Job::Job;
    // Does nothing, as the tests never start the job and only pass it to writeToFile().
    juce::Result run() override { return juce::Result::ok(); }
    void setProgress (double p) override { values.add (p); }
    juce::Array<double> values;
};

// A failed write throws a juce::Result. This turns it into text to compare, with an empty string
// when nothing was thrown.
std::string writeError (const Asset& asset, const juce::File& target, Job& job)
{
    try
    {
        asset.writeToFile (target, job);
        return "";
    }
    catch (const juce::Result& r)
    {
        return r.getErrorMessage().toStdString();
    }
}

} // namespace

// Follows one file asset from its entry to the loaded data and back to JSON, then covers entries
// that give no data or no asset, and last the ID made from a path.
TEST (MultipageAssets, FileAssetsFromTheDescription)
{
    juce::TemporaryFile rootFolder;
    const auto root = rootFolder.getFile();
    // The temporary file only supplies an unused path. Creating "img" makes the root folder along
    // with it.
    ASSERT_TRUE (root.getChildFile ("img").createDirectory());
    const auto png = pngBytes (juce::Colours::red);
    ASSERT_TRUE (root.getChildFile ("img/logo.png").replaceWithData (png.getData(), png.getSize()));

    auto entry = juce::JSON::parse (R"({"Type": 3, "ID": "logo", "Filename": "img/logo.png", "RelativePath": true, "OperatingSystem": 1})");
    auto asset = Asset::fromJSON (entry, root);
    ASSERT_NE (asset, nullptr);
    EXPECT_EQ (asset->type, Asset::Type::Image) << "a file asset takes its type from the file";
    EXPECT_EQ (asset->data, png);
    EXPECT_EQ (asset->id, "logo");
    EXPECT_EQ (asset->os, 1);
    EXPECT_TRUE (asset->useRelativePath);

    const auto json = asset->toJSON (root);
    // The entry said Type 3, yet 0 is written back, as the type found from the ".png" file
    // replaced it. The file name is relative to the root again, and the text comparison also fixes
    // the order of the properties.
    EXPECT_EQ (juce::JSON::toString (json, true), R"({"Type": 0, "ID": "logo", "RelativePath": true, "OperatingSystem": 1, "Filename": "img/logo.png"})");

    // A file that never ends is not read.
    auto device = Asset::fromJSON (juce::JSON::parse (R"({"ID": "z", "Filename": "/dev/zero"})"), root);
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->data.isEmpty());

    // Neither a usable file nor data: skipped.
    EXPECT_EQ (Asset::fromJSON (juce::JSON::parse (R"({"ID": "x", "Filename": "x.png"})"), juce::File()), nullptr);
    // A plain number has no properties to read, so it gives no asset either.
    EXPECT_EQ (Asset::fromJSON (juce::var (3), root), nullptr);

    // The generated ID: "asset_" + the path's hash, code point by code point.
    for (const auto* path : { "/x/a.png", "/x/\xc3\xbc.png" })
    {
        const auto text = juce::String::fromUTF8 (path);
        // Unsigned, so a long path wraps round instead of overflowing. For "/x" the first steps
        // are 47 and then 47 * 101 + 120 = 4867.
        juce::uint64 expected = 0;

        // Walking code points matters for the second path: its last two bytes before the dot are
        // one character and must enter the hash as one value, not two.
        const auto utf32 = text.toUTF32();

        for (auto p = utf32; ! p.isEmpty();)
            expected = expected * 101u + (juce::uint64) p.getAndAdvance();

        Asset a (juce::File (text), Asset::Type::Image);
        EXPECT_EQ (a.id, "asset_" + juce::String (expected)) << path;
    }

    // Worked by hand: ((((((('/' * 101 + 'x') * 101 + '/') ...
    EXPECT_EQ (Asset (juce::File ("/x/a.png"), Asset::Type::Image).id, "asset_5166922690105082");
}

TEST (MultipageAssets, TypeByExtension)
{
    // Case counts in an uneven way: ".PNG" is still an image, but ".CSS" falls back to a plain
    // file. In the last row the dot belongs to the folder, so the file has no extension.
    const std::pair<const char*, Asset::Type> cases[] = {
        { "/a/b.PNG", Asset::Type::Image }, { "/a/b.png", Asset::Type::Image }, { "/a/b.jpg", Asset::Type::Image },
        { "/a/b.otf", Asset::Type::Font }, { "/a/b.ttf", Asset::Type::Font },
        { "/a/b.md", Asset::Type::Text }, { "/a/b.txt", Asset::Type::Text }, { "/a/b.js", Asset::Type::Text }, { "/a/b.html", Asset::Type::Text },
        { "/a/b.css", Asset::Type::CSS }, { "/a/b.CSS", Asset::Type::File },
        { "/a/b.zip", Asset::Type::Archive },
        { "/a/b.bin", Asset::Type::File }, { "/a/noextension", Asset::Type::File }, { "/a.d/noextension", Asset::Type::File },
    };

    for (const auto& [path, type] : cases)
        EXPECT_EQ ((int) Asset::getTypeFromFile (juce::File (path)), (int) type) << path;
}

// Covers what an entry with its own data gives: text, a default system that depends on the type, a
// refused write, and no asset at all for unusable values.
TEST (MultipageAssets, EmbeddedAssets)
{
    auto asset = Asset::fromJSON (embedded ("e", Asset::Type::Text, juce::MemoryBlock ("hello", 5), "notes.md"), {});
    ASSERT_NE (asset, nullptr);
    EXPECT_EQ (asset->toText (false), "hello");
    // Without an OperatingSystem entry a text asset gets 0, while the plain file below gets 4 and
    // cannot be written here.
    EXPECT_EQ (asset->os, 0);

    auto placeholder = Asset::fromJSON (embedded ("p", Asset::Type::File, juce::MemoryBlock ("x", 1)), {});
    ASSERT_NE (placeholder, nullptr);
    EXPECT_EQ (placeholder->os, 4);

    juce::TemporaryFile target;
    auto state = makeState();
    ProgressJob job (*state, {});
    EXPECT_EQ (writeError (*placeholder, target.getFile(), job), "Trying to access an asset that isn't included in the current OS");
    // The refusal comes before the target is touched, so not even an empty file is left.
    EXPECT_FALSE (target.getFile().exists());

    // Values that are no description give no asset.
    struct NativeObject : public juce::ReferenceCountedObject {};
    // The last value is an object but no DynamicObject, so a check for "is an object" alone would
    // not be enough to read properties from it.
    for (const auto& notADescription : { juce::var(), juce::var (5), juce::var ("text"), juce::var (new NativeObject()) })
        EXPECT_EQ (Asset::fromJSON (notADescription, juce::File::getCurrentWorkingDirectory()), nullptr) << notADescription.toString();

    // Text that is no UTF-8 reads as nothing.
    juce::MemoryBlock broken ("\xff\xfe", 2);
    // The bytes 0xff and 0xfe cannot occur in UTF-8, so the text is given up as a whole rather
    // than in part.
    EXPECT_EQ (Asset::fromMemory (broken, Asset::Type::Text, "b.txt", "b")->toText (false), "");
}

// The size in a frame's header is only a claim by the data. The test makes sure that it is not
// used for an allocation before it is held against the bound.
TEST (MultipageAssets, EmbeddedDataIsExpandedWithinItsBound)
{
#if ! CORVANE_COUNTING_HOOKS
    GTEST_SKIP() << "the heap hooks are left out under a sanitizer";
#else
    // A zstd frame whose header states 2^31 bytes of content.
    const juce::uint8 frame[] = { 0x28, 0xb5, 0x2f, 0xfd, 0xe0,
                                  0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00,
                                  0x09, 0x00, 0x00, 0x41 };
    juce::MemoryBlock block (frame, sizeof (frame));
    // Kept for the comparison at the end, which shows that the refused block was not changed.
    const auto original = block;

    // Drops the maximum left by earlier tests, which could otherwise be larger than the limit
    // checked below.
    vantor::test::resetLargestCountedRequest();
    Asset::Ptr asset;

    {
        // Counting covers only the scope around fromMemory(), so the test's own copies and
        // messages do not enter the maximum.
        vantor::test::ScopedCounting counting;
        asset = Asset::fromMemory (block, Asset::Type::File, "big.bin", "big");
    }

    // The limit is 1 MiB, far above what the 17-byte frame needs and 2048 times below the 2^31
    // bytes it states.
    EXPECT_LT (vantor::test::getLargestCountedRequest(), 1ul << 20) << "nothing near the stated size was asked for";
    EXPECT_EQ (asset->data, original) << "a refused frame leaves the block as it was";
    EXPECT_GT (Asset::getMaxExpandedSize(), 0u);
#endif
}

// Writes the same asset three times: to a new file, into a folder that is missing, and over an old
// file with too little room.
TEST (MultipageAssets, WritingToFiles)
{
    auto state = makeState();
    juce::MemoryBlock bytes (20000);

    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) (i * 7);

    auto asset = Asset::fromMemory (bytes, Asset::Type::File, "data.bin", "data");
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto target = folder.getFile().getChildFile ("out.bin");

    ProgressJob job (*state, {});
    EXPECT_TRUE (asset->writeToFile (target, job));
    // The data goes out in chunks of 8192 bytes, and the values are the positions at which the
    // chunks start: 0, 0.4096 and 0.8192. The last chunk holds 3616 bytes, and no final 1.0 is
    // reported.
    EXPECT_EQ (job.values, juce::Array<double> ({ 0.0, 8192.0 / 20000.0, 16384.0 / 20000.0 }));
    juce::MemoryBlock written;
    ASSERT_TRUE (target.loadFileAsData (written));
    EXPECT_EQ (written, bytes);

    // A folder that does not exist: nothing is made.
    const auto nowhere = folder.getFile().getChildFile ("missing/out.bin");
    // rfind() with position 0 can match only at the start, so this checks the prefix and leaves
    // the rest of the message open.
    EXPECT_EQ (writeError (*asset, nowhere, job).rfind ("Error at writing file: ", 0), 0u);
    EXPECT_FALSE (nowhere.exists());

    // A disk that fills up during the write: the old target stays whole.
    ASSERT_TRUE (target.replaceWithText ("old"));
    // The first chunk ends at 8192 and fits below the limit of 10000; the second would end at
    // 16384 and fails. Hence the "8kb" in the message.
    const auto error = vantor::test::withFileSizeLimit (10000, [&] { return writeError (*asset, target, job); });
    EXPECT_EQ (error, "File write operation failed at 8kb. Disk full?");
    // The old text survives because the new data does not go into the target itself until the
    // write has succeeded.
    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Counted a second time with hidden files included, since a partial file under a hidden name
    // would escape the first count.
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no partial file is left";
}

// One state with five assets serves all look-ups. The order of the list matters, as later checks
// use the index: 2 is the style sheet, 3 is the image "b" and 4 the notes.
TEST (MultipageAssets, StateLookUps)
{
    juce::TemporaryFile rootFolder;
    const auto root = rootFolder.getFile();
    ASSERT_TRUE (root.createDirectory());
    ASSERT_TRUE (root.getChildFile ("style.css").replaceWithText ("button { color: red; }"));

    auto fileEntry = juce::JSON::parse (R"({"ID": "sheet", "Filename": "style.css", "RelativePath": true})");
    auto state = makeState (description ({ embedded ("a", Asset::Type::Image, pngBytes (juce::Colours::red)),
                                           embedded ("font", Asset::Type::Font, juce::MemoryBlock ("not a font", 10)),
                                           fileEntry,
                                           embedded ("b", Asset::Type::Image, pngBytes (juce::Colours::blue)),
                                           embedded ("notes", Asset::Type::Text, juce::MemoryBlock ("# Notes", 7), "notes.md") }),
                            root);

    ASSERT_EQ (state->getAssets().size(), 5);
    EXPECT_TRUE (state->loadImage ("${a}").isValid());
    // The reference finds an asset, but of the wrong type, so the result is a null image just as
    // for an unknown ID.
    EXPECT_TRUE (state->loadImage ("${font}").isNull());
    EXPECT_TRUE (state->loadImage ("None").isNull());
    EXPECT_TRUE (state->loadImage ("${nothing}").isNull());

    // No asset has this name, so the font that comes back has a height of 13 and the default
    // typeface name.
    const auto arial = state->loadFont ("Arial");
    EXPECT_EQ (arial.getHeight(), 13.0f);
    EXPECT_EQ (arial.getTypefaceName(), juce::Font().getTypefaceName());

    EXPECT_EQ (state->loadAssetText ("style.css"), "button { color: red; }") << "found by the end of its file name";
    EXPECT_EQ (state->loadAssetText ("${sheet}"), "button { color: red; }");
    EXPECT_EQ (state->loadAssetText ("${notes}"), "# Notes");
    // Text that matches no asset is returned as it is, so a caller can pass either a reference or
    // the text itself. "None" is the exception and gives an empty string.
    EXPECT_EQ (state->loadAssetText ("unknown.md"), "unknown.md");
    EXPECT_EQ (state->loadAssetText ("None"), "");

    // A reload reads the file again.
    ASSERT_TRUE (root.getChildFile ("style.css").replaceWithText ("label { color: blue; }"));
    // The file has changed on disk, but the asset still holds what it read first. Only the call
    // with `true` replaces that.
    EXPECT_EQ (state->loadAssetText ("style.css"), "button { color: red; }");
    EXPECT_EQ (state->loadAssetText ("style.css", true), "label { color: blue; }");

    // "None" always leads the list, even when no asset has the type. The references follow in the
    // order of the assets, one to a line.
    EXPECT_EQ (state->getAssetReferenceList (Asset::Type::Image), "None\n${a}\n${b}\n");
    EXPECT_EQ (state->getAssetReferenceList (Asset::Type::Archive), "None\n");

    EXPECT_EQ (state->getAssetFromProperty (juce::JSON::parse (R"({"Source": "${b}"})")).get(), state->getAssets()[3].get());
    // The bare ID is not a reference; without "${...}" no asset is found.
    EXPECT_EQ (state->getAssetFromProperty (juce::JSON::parse (R"({"Source": "b"})")), nullptr);

    const auto list = state->getAssetsAsJSON();
    ASSERT_EQ (list.size(), 5);
    // The entry of the file asset keeps its relative name and does not turn into a full path.
    EXPECT_EQ (list[2]["Filename"].toString(), "style.css");
    EXPECT_EQ (list[4]["Filename"].toString(), "notes.md");

    // The sheet's text (reloaded above: "label") with the additional CSS.
    EXPECT_EQ (state->getStyleSheet ("${sheet}", "#extra { color: green; }").getSheets().size(), 2);
    // Empty additional CSS adds no sheet of its own, so only the asset's sheet is counted.
    EXPECT_EQ (state->getStyleSheet ("${sheet}", {}).getSheets().size(), 1);
    EXPECT_TRUE (state->getStyleSheet ("Unknown", {}).isEmpty());
}

// Both descriptions use the ID "x" with different pictures. A picture remembered by its reference
// from before the reset would still be red.
TEST (MultipageAssets, PicturesAfterAReset)
{
    auto state = makeState (description ({ embedded ("x", Asset::Type::Image, pngBytes (juce::Colours::red)) }));
    EXPECT_EQ (state->loadImage ("${x}").getPixelAt (1, 1), juce::Colours::red);

    state->reset (description ({ embedded ("x", Asset::Type::Image, pngBytes (juce::Colours::blue)) }));
    EXPECT_EQ (state->loadImage ("${x}").getPixelAt (1, 1), juce::Colours::blue);
}

// Unlike a reset, replaceAssets() exchanges only the list of assets. Stored values and the page
// index set up here must come through unchanged.
TEST (MultipageAssets, ReplacedAssetsKeepTheRestOfTheStateAndWhatAReaderHolds)
{
    auto state = makeState (description ({ embedded ("x", Asset::Type::Image, pngBytes (juce::Colours::red)) }));
    state->setValue ("kept", 7);
    state->currentPageIndex.store (1);
    // Plays the reader that fetched the list before the exchange and goes on using it afterwards.
    const auto held = state->getAssets();

    // The second state is there only to turn descriptions into loaded assets, whose list is then
    // handed over.
    auto other = makeState (description ({ embedded ("y", Asset::Type::Image, pngBytes (juce::Colours::blue)),
                                           embedded ("notes", Asset::Type::Text, juce::MemoryBlock ("# Notes", 7), "notes.md") }));
    state->replaceAssets (other->getAssets());

    // Fetched again, because `held` goes on showing the old list.
    const auto now = state->getAssets();
    ASSERT_EQ (now.size(), 2);
    EXPECT_EQ (now[0]->id, "y");
    EXPECT_EQ (state->loadImage ("${y}").getPixelAt (1, 1), juce::Colours::blue);
    EXPECT_FALSE (state->loadImage ("${x}").isValid()) << "the old list is gone whole";
    EXPECT_EQ (state->loadAssetText ("${notes}"), "# Notes");
    EXPECT_EQ (state->getAssetReferenceList (Asset::Type::Image), "None\n${y}\n");

    // The store, the page and an asset a reader already held stay.
    EXPECT_EQ ((int) state->getValue ("kept"), 7);
    EXPECT_EQ (state->currentPageIndex.load(), 1);
    ASSERT_EQ (held.size(), 1);
    EXPECT_EQ (held[0]->id, "x");
    // The old asset still has its data, so the exchange neither frees nor empties what somebody
    // else refers to.
    EXPECT_FALSE (held[0]->data.isEmpty());

    // An empty list is accepted and leaves the state without assets.
    state->replaceAssets ({});
    EXPECT_EQ (state->getAssets().size(), 0);
}

} // namespace vantor::multipage::test
