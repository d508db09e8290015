// The dialog data file: what the writer writes, that the reader reads it back
// with its assets, and that damaged files fail with a text before anything
// large is allocated.

#include "core/compression/ZCompressor.h"
#include "dialogs/multipage/DataFile.h"
#include "tests/dialogs/multipage/MultipageTestSupport.h"
#include "tests/support/counting/HeapCounting.h"

#include <cstring>

namespace vantor::multipage::test
{

namespace
{

using Compressor = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>;

// The folder comes from a compile-time definition, so fixtures are found whatever the working
// directory is. matchesFixture also writes through this path, straight into the source tree.
juce::File sourceFile (const juce::String& relativePath)
{
    return juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile (relativePath);
}

juce::MemoryBlock pngBytes (juce::Colour colour)
{
    // The 6 by 4 size is what later tests rely on: a width of 6 after reading proves that the
    // image bytes survived as a decodable PNG.
    juce::Image image (juce::Image::ARGB, 6, 4, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::var parse (const juce::String& text)
{
    auto v = juce::JSON::parse (text);
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void. A failed parse is reported here and the caller still gets the non-object value.
    EXPECT_TRUE (v.isObject()) << text;
    return v;
}

// "GlobalState" is here so that the tests can prove it is left out of the file, and the phrase
// "kept out" lets them search for its value as well as its key.
const char* const pageDescription = R"({
  "Properties": { "Header": "Export", "Subtitle": "Two pages" },
  "LayoutData": { "Style": "Dark" },
  "GlobalState": { "name": "kept out" },
  "Children": [ { "Type": "List", "Children": [ { "Type": "TextInput", "ID": "name" } ] },
                { "Type": "List", "Children": [] } ]
})";

// A state of a description, a windowless dialog on it and the description
// that the dialog exports without the keys the file leaves out.
struct Exported
{
    // The dialog is built on *state, so state must be initialised first, which the order of the
    // members guarantees. Destruction runs the other way round, and the dialog goes before the
    // state it refers to.
    explicit Exported (const juce::var& description, const juce::File& root = {})
        : state (makeState (description, root)), dialog (std::make_unique<Dialog> (description, *state)) {}

    juce::String expectedDescription() const
    {
        // The expectation comes from the live dialog's own export, not from the input JSON, so
        // whatever the dialog adds or normalises is part of it. The text is put on one line, and
        // callers must format the other side the same way before comparing.
        juce::var d;
        dialog->exportAsJSON (d);
        d.getDynamicObject()->removeProperty ("GlobalState");
        d.getDynamicObject()->removeProperty ("Assets");
        return juce::JSON::toString (d, true);
    }

    juce::MemoryBlock write() const
    {
        juce::MemoryOutputStream out;
        // The writer receives only the state, yet it needs a dialog on it: without one it answers
        // "No dialog to export". An Exported must therefore still hold its dialog when write() is
        // called.
        const auto r = writeDialogDataFile (*state, out);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        return out.getMemoryBlock();
    }

    State::Ptr state;
    std::unique_ptr<Dialog> dialog;
};

juce::MemoryBlock int32s (std::initializer_list<int> values)
{
    // Each value takes four bytes in JUCE's little-endian order, the same encoding that readInt()
    // expects. Five values therefore make 20 bytes.
    juce::MemoryOutputStream out;
    for (auto v : values)
        out.writeInt (v);
    return out.getMemoryBlock();
}

// An int32 marker, an int64 size and the bytes given (which may be fewer).
juce::MemoryBlock block (int marker, juce::int64 size, const juce::MemoryBlock& bytes)
{
    // The size is written as given and never checked against the bytes, which is how the damage
    // tests declare a size that does not fit. Twelve bytes precede the payload: four for the
    // marker and eight for the size.
    juce::MemoryOutputStream out;
    out.writeInt (marker);
    out.writeInt64 (size);
    out << bytes;
    return out.getMemoryBlock();
}

juce::MemoryBlock compressedText (const juce::MemoryBlock& textBytes)
{
    juce::MemoryBlock frame;
    EXPECT_TRUE (Compressor().compress (textBytes, frame).wasOk());
    return frame;
}

juce::MemoryBlock textBytes (const juce::String& text)
{
    // The extra byte is the terminating zero, which getNumBytesAsUTF8() does not count, so "text"
    // becomes five bytes. The text blocks built by hand in these tests are stored with it.
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
}

// Whether the bytes equal the stored file of tests/dialogs/data (written
// anew with CORVANE_UPDATE_SNAPSHOTS=1; the fuzz target's seeds are copies).
bool matchesFixture (const juce::MemoryBlock& bytes, const juce::String& name)
{
    const auto fixture = sourceFile ("tests/dialogs/data/" + name);

    // With the variable set, the fixture is overwritten before it is loaded, so the comparison
    // then passes for whatever was just written. Only a run without the variable checks the format
    // against the stored bytes.
    if (juce::SystemStats::getEnvironmentVariable ("CORVANE_UPDATE_SNAPSHOTS", {}) == "1")
        EXPECT_TRUE (fixture.replaceWithData (bytes.getData(), bytes.getSize()));

    juce::MemoryBlock stored;
    EXPECT_TRUE (fixture.loadFileAsData (stored)) << fixture.getFullPathName();
    return stored == bytes;
}

// The text thrown by a reader, or "" when it returned.
template <typename F>
juce::String thrownBy (F&& f)
{
    // Only a juce::String is caught, the type the readers throw. An exception of another type
    // passes through and fails the test instead of looking like a read error.
    try
    {
        f();
    }
    catch (const juce::String& s)
    {
        return s;
    }

    return {};
}

juce::String readError (const juce::MemoryBlock& bytes)
{
    // The stream does not copy the block (false), which is fine because the block outlives the
    // call. The description returned is dropped; only the error text matters here.
    return thrownBy ([&] { juce::MemoryInputStream in (bytes, false); readDialogDescription (in); });
}

// A stream that accepts a number of bytes and then refuses every write.
struct FailingStream : public juce::OutputStream
{
    explicit FailingStream (size_t capacity) : room (capacity) {}

    bool write (const void* data, size_t n) override
    {
        // A write that does not fit is refused whole, with nothing stored and room unchanged. With
        // room for 6 bytes, an int64 is refused although an int32 would still fit.
        if (n > room)
            return false;

        room -= n;
        return inner.write (data, n);
    }

    void flush() override {}
    // The stream cannot seek, so a writer has to know each block's size before it writes the
    // block; it cannot come back to fill it in.
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return (juce::int64) inner.getDataSize(); }

    size_t room;
    juce::MemoryOutputStream inner;
};

// A stream that does not know its length (a network stream, say).
struct UnknownLengthStream : public juce::InputStream
{
    // Unlike the other streams here, this one copies the block (true), so it does not depend on
    // the lifetime of the argument.
    explicit UnknownLengthStream (const juce::MemoryBlock& b) : in (b, true) {}

    // JUCE uses -1 for a length that is not known. A reader then cannot compare a declared size
    // with what remains and only learns of a shortfall by reading.
    juce::int64 getTotalLength() override { return -1; }
    bool isExhausted() override { return in.isExhausted(); }
    int read (void* dest, int n) override { return in.read (dest, n); }
    juce::int64 getPosition() override { return in.getPosition(); }
    bool setPosition (juce::int64 p) override { return in.setPosition (p); }

    juce::MemoryInputStream in;
};

} // namespace

//==============================================================================
TEST (DialogDataFile, AStateWithoutAssetsWritesTheHeaderTheDescriptionAndAnEmptyAssetSection)
{
    Exported e (parse (pageDescription));
    const auto bytes = e.write();

    // The layout, walked by hand.
    juce::MemoryInputStream in (bytes, false);
    // Six int32s make 24 bytes. The description block's marker, 9124, starts at byte 20, its size
    // at byte 24 and its compressed frame at byte 32; later tests depend on these offsets.
    for (auto expected : { 9133, 1, 0, 0, 9134, 9124 })
        EXPECT_EQ (in.readInt(), expected);

    const auto n = in.readInt64();
    // Fatal, because n is used as a length just below.
    ASSERT_GT (n, 0);
    juce::MemoryBlock frame;
    in.readIntoMemoryBlock (frame, (ssize_t) n);

    juce::String text;
    ASSERT_TRUE (Compressor().expand (frame, text).wasOk());
    // The stored text is parsed and printed again before the comparison, so its spacing does not
    // matter, while the order of its keys still does.
    EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (text), true), e.expectedDescription());
    EXPECT_FALSE (text.contains ("GlobalState"));
    EXPECT_FALSE (text.contains ("kept out"));

    // 9125 follows the description, and 9126 directly followed by 9132 is an asset section without
    // records. The section is written even when there is nothing to put in it.
    for (auto expected : { 9125, 9126, 9132 })
        EXPECT_EQ (in.readInt(), expected);

    EXPECT_TRUE (in.isExhausted());

    // And the bytes as stored (zstd at level 19 is deterministic).
    EXPECT_TRUE (matchesFixture (bytes, "dialog-without-assets.dat"));
}

TEST (DialogDataFile, AssetsAreWrittenWithTheirFileNameOnlyForExistingFilesAndOnlyForTheirOperatingSystems)
{
    juce::TemporaryFile rootFolder;
    const auto root = rootFolder.getFile();
    ASSERT_TRUE (root.createDirectory());
    const auto logo = root.getChildFile ("x").getChildFile ("logo.png");
    ASSERT_TRUE (logo.getParentDirectory().createDirectory());
    // pngBytes() runs twice, once for the pointer and once for the size. Both temporaries live
    // until the end of the full expression, and equal input gives equal bytes, so pointer and size
    // agree.
    ASSERT_TRUE (logo.replaceWithData (pngBytes (juce::Colours::red).getData(), pngBytes (juce::Colours::red).getSize()));

    auto description = parse (pageDescription);
    // The list is wrapped in an object because parse() expects one. The file names are
    // placeholders, replaced below by paths in the temporary folder, which the literal cannot
    // know.
    auto assets = parse (R"({"a": [
        { "ID": "logo",    "Filename": "LOGO" },
        { "ID": "folder",  "Filename": "FOLDER" },
        { "ID": "missing", "Filename": "MISSING" },
        { "ID": "mac",     "Filename": "LOGO", "OperatingSystem": 2 },
        { "ID": "win",     "Filename": "LOGO", "OperatingSystem": 1 } ]})")["a"];

    // The array and its objects are shared by reference, so setting a property here changes what
    // assets holds when it is put into the description.
    for (auto& a : *assets.getArray())
    {
        const auto name = a["Filename"].toString();
        a.getDynamicObject()->setProperty ("Filename", name == "LOGO" ? logo.getFullPathName()
                                                     : name == "FOLDER" ? logo.getParentDirectory().getFullPathName()
                                                                       : root.getChildFile ("gone.png").getFullPathName());
    }

    description.getDynamicObject()->setProperty ("Assets", assets);
    Exported e (description, root);
    // The state keeps all five entries, even those whose file is missing or whose operating system
    // differs. What is absent from the records below was therefore left out by the writer.
    ASSERT_EQ (e.state->getAssets().size(), 5);

    const auto bytes = e.write();
    juce::MemoryInputStream in (bytes, false);
    // Reading the description stops right after its frame, so the next int is 9125. The record
    // walk below starts from there.
    ASSERT_TRUE (readDialogDescription (in).isObject());

    // The records as the file holds them, in order.
    juce::StringArray written;
    EXPECT_EQ (in.readInt(), 9125);
    EXPECT_EQ (in.readInt(), 9126);

    // A record is 9127 with a JSON block, then 9128, then 9130 with a data block, then 9131. The
    // loop's last read takes the marker that is not 9127, so the stream must be exhausted
    // afterwards.
    for (int marker = in.readInt(); marker == 9127; marker = in.readInt())
    {
        // Declared inside the loop because readIntoMemoryBlock() appends: a block kept from the
        // previous record would put two frames together.
        juce::MemoryBlock frame;
        in.readIntoMemoryBlock (frame, (ssize_t) in.readInt64());
        juce::String text;
        ASSERT_TRUE (Compressor().expand (frame, text).wasOk());
        const auto json = juce::JSON::parse (text);
        const auto* o = json.getDynamicObject();
        ASSERT_NE (o, nullptr);
        // A dash stands for a record without a "Filename" property, which keeps it apart from a
        // record with an empty name.
        written.add (json["ID"].toString() + ":" + (o->hasProperty ("Filename") ? json["Filename"].toString() : "-"));

        EXPECT_EQ (in.readInt(), 9128);
        EXPECT_EQ (in.readInt(), 9130);
        // The data block is only stepped over. Its size has to be right all the same, or the 9131
        // expected next would not be there.
        in.skipNextBytes (in.readInt64());
        EXPECT_EQ (in.readInt(), 9131);
    }

    // The folder and the missing file keep their records but lose the name, the "mac" entry has no
    // record, and the existing logo is stored by its bare file name, without its folder.
    EXPECT_EQ (written.joinIntoString (" "), "logo:logo.png folder:- missing:- win:logo.png");
    EXPECT_TRUE (in.isExhausted());
}

TEST (DialogDataFile, WhatTheWriterWritesReadsBackFromTheFirstByteWithItsAssets)
{
    juce::TemporaryFile rootFolder;
    const auto root = rootFolder.getFile();
    ASSERT_TRUE (root.createDirectory());
    const auto logoBytes = pngBytes (juce::Colours::orange);
    const auto logo = root.getChildFile ("logo.png");
    ASSERT_TRUE (logo.replaceWithData (logoBytes.getData(), logoBytes.getSize()));
    const auto single = root.getChildFile ("one.bin");
    ASSERT_TRUE (single.replaceWithText ("1"));
    // The zero-length file is an edge case of the format: a data block of size 0 is refused on
    // reading, so even an empty asset must be stored as a frame that has bytes.
    const auto empty = root.getChildFile ("empty.txt");
    ASSERT_TRUE (empty.create());

    auto description = parse (pageDescription);
    auto assets = juce::Array<juce::var>();

    for (auto& f : { logo, single, empty })
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("ID", "id_" + f.getFileNameWithoutExtension());
        o->setProperty ("Filename", f.getFullPathName());
        assets.add (juce::var (o));
    }

    description.getDynamicObject()->setProperty ("Assets", assets);
    Exported e (description, root);
    const auto bytes = e.write();
    // The fixture can be compared although the folder is a new one on each run, because neither
    // the IDs nor the stored names contain its path.
    EXPECT_TRUE (matchesFixture (bytes, "dialog-with-assets.dat"));

    juce::MemoryInputStream in (bytes, false);
    const auto read = readDialogDescription (in);
    EXPECT_EQ (juce::JSON::toString (read, true), e.expectedDescription());
    EXPECT_FALSE (read.getDynamicObject()->hasProperty ("GlobalState"));
    EXPECT_FALSE (read.getDynamicObject()->hasProperty ("Assets"));

    // Continues on the same stream, just after the description frame, and takes 9125 and 9126
    // itself. Other tests start it at 9126, so both starting points must keep working.
    const auto readAssets = readDialogAssets (in);
    const auto original = e.state->getAssets();
    ASSERT_EQ (readAssets.size(), original.size());

    for (int i = 0; i < original.size(); ++i)
    {
        SCOPED_TRACE (original[i]->id);
        EXPECT_EQ (readAssets[i]->id, original[i]->id);
        EXPECT_EQ (readAssets[i]->type, original[i]->type);
        // These entries name no operating system, and that reads back as 0.
        EXPECT_EQ (readAssets[i]->os, 0);
        // Sizes, then the bytes: JUCE's block comparison hands memcmp a null
        // pointer for the empty asset.
        const auto& a = readAssets[i]->data;
        const auto& b = original[i]->data;
        ASSERT_EQ (a.getSize(), b.getSize());
        EXPECT_TRUE (a.getSize() == 0 || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
    }

    EXPECT_EQ (readAssets[0]->type, Asset::Type::Image);
    EXPECT_EQ (readAssets[0]->toImage().getWidth(), 6);
    EXPECT_EQ (readAssets[1]->data.getSize(), 1u);
    EXPECT_TRUE (readAssets[2]->data.isEmpty());
    EXPECT_TRUE (in.isExhausted());

    // A character beyond U+FFFF (written as two escapes) comes back whole.
    {
        auto withKey = parse (pageDescription);
        // The "Properties" value shares its object with withKey, so the change reaches the
        // description. CharPointer_UTF8 is needed because JUCE expects a plain char literal to be
        // ASCII.
        withKey["Properties"].getDynamicObject()->setProperty ("Header", juce::String (juce::CharPointer_UTF8 ("Keys \xf0\x9f\x8e\xb9")));
        Exported keys (withKey);
        const auto keyBytes = keys.write();
        juce::MemoryInputStream keyIn (keyBytes, false);
        EXPECT_EQ (readDialogDescription (keyIn)["Properties"]["Header"].toString(), withKey["Properties"]["Header"].toString());
    }

    // A stream that starts at the description block reads as before.
    juce::MemoryInputStream fromBlock (bytes.begin() + 20, bytes.getSize() - 20, false);
    EXPECT_EQ (juce::JSON::toString (readDialogDescription (fromBlock), true), e.expectedDescription());
    EXPECT_EQ (readDialogAssets (fromBlock).size(), 3);

    // Anything else is no description.
    const auto other = int32s ({ 9133, 1, 0, 0, 9135 });
    juce::MemoryInputStream otherIn (other, false);
    EXPECT_TRUE (readDialogDescription (otherIn).isVoid());
}

TEST (DialogDataFile, TheWholeFileReadsBackIntoAStateWithTheSameAssets)
{
    juce::TemporaryFile rootFolder;
    const auto root = rootFolder.getFile();
    ASSERT_TRUE (root.createDirectory());
    const auto logoBytes = pngBytes (juce::Colours::green);
    const auto logo = root.getChildFile ("logo.png");
    ASSERT_TRUE (logo.replaceWithData (logoBytes.getData(), logoBytes.getSize()));
    const auto notes = root.getChildFile ("notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("read me"));

    auto description = parse (pageDescription);
    auto* a = new juce::DynamicObject();
    a->setProperty ("ID", "logo");
    a->setProperty ("Filename", "logo.png");
    // This asset is found through the root folder and the other through its full path, so both
    // ways of naming a file are covered by the write.
    a->setProperty ("RelativePath", true);
    auto* b = new juce::DynamicObject();
    b->setProperty ("ID", "notes");
    b->setProperty ("Filename", notes.getFullPathName());
    description.getDynamicObject()->setProperty ("Assets", juce::Array<juce::var> { juce::var (a), juce::var (b) });
    Exported e (description, root);

    const auto bytes = e.write();
    juce::MemoryInputStream in (bytes, false);
    const auto loaded = readDialogWithAssets (in);
    ASSERT_TRUE (loaded.isObject());
    EXPECT_TRUE (in.isExhausted());

    // Another folder as the root: nothing is read from files.
    juce::TemporaryFile otherFolder;
    ASSERT_TRUE (otherFolder.getFile().createDirectory());
    // The new root is an empty folder, so a state that looked for logo.png or notes.txt there
    // would find nothing. The contents checked below can only come from the loaded description.
    auto state = makeState (loaded, otherFolder.getFile());
    const auto assets = state->getAssets();
    ASSERT_EQ (assets.size(), 2);
    EXPECT_EQ (assets[0]->id, "logo");
    EXPECT_EQ (assets[0]->type, Asset::Type::Image);
    EXPECT_TRUE (assets[0]->data == logoBytes);
    EXPECT_EQ (state->loadImage ("${logo}").getWidth(), 6);
    EXPECT_EQ (assets[1]->id, "notes");
    EXPECT_EQ (assets[1]->type, Asset::Type::Text);
    EXPECT_EQ (state->loadAssetText ("${notes}"), "read me");

    // A name that is a path is dropped: the state never reads a local file.
    const auto json = compressedText (textBytes ("{\"ID\": \"x\", \"Type\": 3, \"OperatingSystem\": 0, \"Filename\": \"" + notes.getFullPathName() + "\"}"));
    const auto data = compressedText (textBytes ("embedded"));
    // The description's own "Assets" (which no writer writes) go too.
    const auto ownAssets = compressedText (textBytes ("{\"Assets\": [{\"ID\": \"local\", \"Filename\": \"" + notes.getFullPathName() + "\"}]}"));
    juce::MemoryOutputStream crafted;
    // Starts directly with the description block, without the five leading numbers, which the
    // reader accepts.
    crafted << block (9124, (juce::int64) ownAssets.getSize(), ownAssets);
    crafted.writeInt (9125);
    crafted.writeInt (9126);
    crafted << block (9127, (juce::int64) json.getSize(), json);
    crafted.writeInt (9128);
    crafted << block (9130, (juce::int64) data.getSize(), data);
    crafted.writeInt (9131);
    crafted.writeInt (9132);

    juce::MemoryInputStream craftedIn (crafted.getData(), crafted.getDataSize(), false);
    const auto craftedDescription = readDialogWithAssets (craftedIn);
    const auto* entries = craftedDescription["Assets"].getArray();
    // Exactly one entry means that the section's asset replaced the list inside the description:
    // "local" is gone, not merged with "x".
    ASSERT_TRUE (entries != nullptr && entries->size() == 1);
    EXPECT_FALSE (entries->getFirst().getDynamicObject()->hasProperty ("Filename"));
    // This time the root is the folder that really holds notes.txt, so a path that slipped through
    // would show up as "read me" in place of "embedded".
    auto craftedState = makeState (craftedDescription, root);
    ASSERT_EQ (craftedState->getAssets().size(), 1);
    EXPECT_EQ (craftedState->loadAssetText ("${x}"), "embedded");
}

TEST (DialogDataFile, AnAssetNameThatIsAPathNeverMakesAReadAssetReadALocalFile)
{
    // A text asset with a path as its name would read that file on a
    // reload instead of its data: the readers keep only plain names.
    juce::TemporaryFile localFile;
    const auto local = localFile.getFile();
    // The file has to exist with a text of its own. If it were missing, a reader that tried to
    // open it could not be told from one that never did.
    ASSERT_TRUE (local.replaceWithText ("local secret"));

    struct Case { juce::String name, kept; };

    // The refused names cover a full path, a step to the parent, the parent alone, a backslash
    // separator and a drive prefix. The last case shows that a plain name is kept, so dropping
    // each name would fail too.
    for (const auto& c : { Case { local.getFullPathName(), "" }, Case { "../" + local.getFileName(), "" },
                           Case { "..", "" }, Case { "a\\b.txt", "" }, Case { "C:notes.txt", "" },
                           Case { "notes.txt", "notes.txt" } })
    {
        SCOPED_TRACE (c.name);
        // JSON::toString() quotes and escapes the name. Pasted in raw, the backslash of the fourth
        // case would form a JSON escape and the name would not arrive as intended.
        const auto json = compressedText (textBytes ("{\"ID\": \"x\", \"Type\": 3, \"OperatingSystem\": 0, \"Filename\": "
                                                     + juce::JSON::toString (c.name) + "}"));
        const auto data = compressedText (textBytes ("embedded"));
        juce::MemoryOutputStream crafted;
        crafted.writeInt (9126);
        crafted << block (9127, (juce::int64) json.getSize(), json);
        crafted.writeInt (9128);
        crafted << block (9130, (juce::int64) data.getSize(), data);
        crafted.writeInt (9131);
        crafted.writeInt (9132);

        juce::MemoryInputStream in (crafted.getData(), crafted.getDataSize(), false);
        const auto assets = readDialogAssets (in);
        ASSERT_EQ (assets.size(), 1);
        EXPECT_EQ (assets[0]->filename, c.kept);
        EXPECT_EQ (assets[0]->toText (true), juce::String ("embedded"));
    }
}

TEST (DialogDataFile, AFileTargetIsReplacedWholeOrLeftAsItWas)
{
    juce::TemporaryFile target;
    ASSERT_TRUE (target.getFile().replaceWithText ("old"));

    auto noDialog = makeState (parse (pageDescription));
    // The failure must leave the target's old content alone, which the next line checks.
    EXPECT_EQ (writeDialogDataFile (*noDialog, target.getFile()).getErrorMessage(), "No dialog to export");
    EXPECT_EQ (target.getFile().loadFileAsString(), "old");

    Exported e (parse (pageDescription));
    ASSERT_TRUE (writeDialogDataFile (*e.state, target.getFile()).wasOk());

    juce::MemoryBlock onDisk;
    ASSERT_TRUE (target.getFile().loadFileAsData (onDisk));
    // e.write() produces the file a second time, so this also requires that two writes of one
    // state give the same bytes.
    EXPECT_TRUE (onDisk == e.write());

    // A folder cannot be replaced by a file, which forces an error on the final target. The random
    // number keeps the name from meeting an existing sibling.
    const auto folder = target.getFile().getSiblingFile ("a-folder-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_TRUE (writeDialogDataFile (*e.state, folder).getErrorMessage().startsWith ("Error writing "));
    EXPECT_TRUE (folder.isDirectory());
    folder.deleteRecursively();
}

TEST (DialogDataFile, AStreamThatRefusesBytesFailsWithThePartItCouldNotWrite)
{
    juce::TemporaryFile rootFolder;
    const auto root = rootFolder.getFile();
    ASSERT_TRUE (root.createDirectory());
    const auto logo = root.getChildFile ("logo.png");
    ASSERT_TRUE (logo.replaceWithData (pngBytes (juce::Colours::blue).getData(), pngBytes (juce::Colours::blue).getSize()));

    auto description = parse (pageDescription);
    auto* asset = new juce::DynamicObject();
    asset->setProperty ("ID", "logo");
    asset->setProperty ("Filename", logo.getFullPathName());
    description.getDynamicObject()->setProperty ("Assets", juce::Array<juce::var> { juce::var (asset) });
    Exported e (description, root);

    const auto whole = e.write();
    juce::MemoryInputStream in (whole, false);
    // Called only to move the stream past the description; its result is not needed.
    readDialogDescription (in);
    // The two markers after the frame count as part of the description step. One byte less room
    // still blames the description, while exactly this much lets it pass and the first asset
    // fails.
    const auto descriptionEnd = (size_t) in.getPosition() + 8; // 9125 and 9126

    struct Case { size_t capacity; const char* error; };

    // Capacity 19 cuts the fifth leading number and 30 falls inside the size at bytes 24 to 31. At
    // the end, the last four bytes are 9132 and the four before are 9131, so five bytes short
    // still hits the asset and one byte short hits only the end marker.
    for (const auto& c : { Case { 0, "Error writing description" },
                           Case { 19, "Error writing description" },
                           Case { 30, "Error writing description" },
                           Case { descriptionEnd - 1, "Error writing description" },
                           Case { descriptionEnd, "Error writing asset logo" },
                           Case { whole.getSize() - 5, "Error writing asset logo" },
                           Case { whole.getSize() - 1, "Error writing the end of the file" },
                           Case { whole.getSize(), "" } })
    {
        SCOPED_TRACE ((int) c.capacity);
        FailingStream out (c.capacity);
        EXPECT_EQ (writeDialogDataFile (*e.state, out).getErrorMessage(), juce::String (c.error));
    }
}

TEST (DialogDataFile, ADamagedBlockSizeThrowsBeforeAnythingIsAllocated)
{
    const auto frame = compressedText (textBytes (R"({"Children": []})"));

    struct Case { juce::int64 size; bool unknownLength; };

    // 1 << 40 is a tebibyte, far more than the stream holds. The size one byte above the frame is
    // tried only with a known length, where the reader can compare it with what remains.
    for (const auto& c : { Case { (juce::int64) 1 << 40, false }, Case { (juce::int64) 1 << 40, true },
                           Case { -1, false }, Case { -1, true }, Case { 0, false }, Case { 0, true },
                           Case { (juce::int64) frame.getSize() + 1, false },
                           Case { std::numeric_limits<juce::int64>::min(), false } })
    {
        SCOPED_TRACE (juce::String (c.size) + (c.unknownLength ? " unknown length" : ""));
        const auto bytes = block (9124, c.size, frame);

        juce::String error;
        vantor::test::resetLargestCountedRequest();
        {
            // The counting covers only the read and the small stream it uses. The test bytes are
            // made before it and the expected text after it, so neither affects the largest
            // request.
            vantor::test::ScopedCounting counting;

            if (c.unknownLength)
            {
                UnknownLengthStream in (bytes);
                error = thrownBy ([&] { readDialogDescription (in); });
            }
            else
            {
                juce::MemoryInputStream in (bytes, false);
                error = thrownBy ([&] { readDialogDescription (in); });
            }
        }

        // The message repeats the size exactly as stored, negative ones included: -1 gives "Failed
        // to read -1 bytes".
        EXPECT_EQ (error, "Failed to read " + juce::String (c.size) + " bytes");

       #if CORVANE_COUNTING_HOOKS
        // No single request may reach 65536 bytes. This can be checked only in builds with the
        // allocation hooks, while the error text is checked in each build.
        EXPECT_LT (vantor::test::getLargestCountedRequest(), 1u << 16);
       #endif
    }

    // A stream cut inside the block, of either kind.
    juce::MemoryBlock cut (frame.getData(), frame.getSize() / 2);
    const auto bytes = block (9124, (juce::int64) frame.getSize(), cut);
    EXPECT_EQ (readError (bytes), "Failed to read " + juce::String (frame.getSize()) + " bytes");

    UnknownLengthStream unknown (bytes);
    EXPECT_EQ (thrownBy ([&] { readDialogDescription (unknown); }), "Failed to read " + juce::String (frame.getSize()) + " bytes");

    // A stream that ends inside the size.
    const auto shortSize = int32s ({ 9124, 7 });
    EXPECT_TRUE (readError (shortSize).startsWith ("Failed to read "));
}

TEST (DialogDataFile, ABlockThatIsNoDescriptionThrows)
{
    // Ten thousand objects inside each other are well-formed JSON, so the refusal has to come from
    // the depth. Following it by plain recursion could use up the stack.
    juce::String deep;
    for (int i = 0; i < 10000; ++i)
        deep << "{\"a\":";
    deep << "1";
    for (int i = 0; i < 10000; ++i)
        deep << "}";

    // 0xC3 opens a two-byte UTF-8 sequence, but a quote follows where a continuation byte must be.
    // The closing 0 is counted by sizeof, which matches the blocks made by textBytes().
    const char notUtf8[] = { '{', '"', 'a', '"', ':', '"', (char) 0xC3, '"', '}', 0 };

    struct Case { const char* name; juce::MemoryBlock text; };

    for (const auto& c : { Case { "malformed", textBytes ("{\"Children\": [1, 2") },
                           Case { "nested", textBytes (deep) },
                           Case { "array", textBytes ("[1, 2]") },
                           Case { "blank", textBytes ("   ") },
                           Case { "not UTF-8", juce::MemoryBlock (notUtf8, sizeof (notUtf8)) } })
    {
        SCOPED_TRACE (c.name);
        const auto frame = compressedText (c.text);
        EXPECT_EQ (readError (block (9124, (juce::int64) frame.getSize(), frame)), "Invalid description");
    }

    // Bytes that are no zstd frame fail with the compressor's text.
    const auto garbage = int32s ({ 1, 2, 3, 4 });
    const auto error = readError (block (9124, (juce::int64) garbage.getSize(), garbage));
    EXPECT_TRUE (error.isNotEmpty());
    // The two failures must stay apart: a frame that cannot be expanded reports the compressor's
    // reason, and a frame that expands to unusable text reports "Invalid description".
    EXPECT_NE (error, "Invalid description");
}

TEST (DialogDataFile, ADamagedAssetSectionThrows)
{
    const auto json = compressedText (textBytes (R"({"ID": "a", "Type": 3, "OperatingSystem": 0})"));
    const auto data = compressedText (textBytes ("text"));

    // Takes finished frames, so each case can damage one of the two blocks while the markers and
    // the sizes around them stay right.
    auto record = [&] (const juce::MemoryBlock& jsonFrame, const juce::MemoryBlock& dataFrame)
    {
        juce::MemoryOutputStream out;
        out << block (9127, (juce::int64) jsonFrame.getSize(), jsonFrame);
        out.writeInt (9128);
        out << block (9130, (juce::int64) dataFrame.getSize(), dataFrame);
        out.writeInt (9131);
        return out.getMemoryBlock();
    };

    // Leaving out the end marker models a file cut exactly between two records, where each record
    // present is whole.
    auto section = [&] (const juce::MemoryBlock& records, bool withEnd = true)
    {
        juce::MemoryOutputStream out;
        out.writeInt (9126);
        out << records;
        if (withEnd)
            out.writeInt (9132);
        return out.getMemoryBlock();
    };

    auto assetsError = [] (const juce::MemoryBlock& bytes)
    {
        return thrownBy ([&] { juce::MemoryInputStream in (bytes, false); readDialogAssets (in); });
    };

    // The good one first.
    {
        // Shows that the helpers build a section the reader accepts, so the errors below come from
        // the one thing each case changes.
        const auto bytes = section (record (json, data));
        juce::MemoryInputStream in (bytes, false);
        const auto assets = readDialogAssets (in);
        ASSERT_EQ (assets.size(), 1);
        EXPECT_EQ (assets[0]->type, Asset::Type::Text);
        EXPECT_EQ (assets[0]->toText (false), "text");
    }

    const auto otherOs = compressedText (textBytes (R"({"ID": "b", "OperatingSystem": 2})"));
    {
        const auto bytes = section (record (otherOs, data));
        juce::MemoryInputStream in (bytes, false);
        // An asset for another operating system is skipped without an error. Its data block must
        // still be read past, or the end marker would not be found.
        EXPECT_EQ (readDialogAssets (in).size(), 0);
    }

    auto swappedMarker = record (json, data);
    // The first byte is the low one of the little-endian marker: 9127 is 0x23A7, and replacing A7
    // with 30 gives 0x2330, which is 9008.
    static_cast<char*> (swappedMarker.getData())[0] = 0x30; // 9127 becomes another number

    const auto array = compressedText (textBytes ("[1]"));
    const auto garbage = int32s ({ 5, 6, 7 });

    EXPECT_EQ (assetsError (section (record (json, data), false)), "Invalid asset section");
    EXPECT_EQ (assetsError (section (swappedMarker)), "Invalid asset section");
    // Here the section's opening 9126 is missing and the stream begins with a record marker, which
    // is refused as well.
    EXPECT_EQ (assetsError (int32s ({ 9127 })), "Invalid asset section");
    EXPECT_EQ (assetsError (section (record (array, data))), "Invalid asset");
    // The message contains the asset's ID, so the JSON block has to be read and parsed before the
    // data block is expanded.
    EXPECT_EQ (assetsError (section (record (json, garbage))), "Invalid data of asset a");
    // An empty data block falls under the same size rule as the description block: a size of 0 is
    // refused before any expansion.
    EXPECT_EQ (assetsError (section (record (json, juce::MemoryBlock()))), "Failed to read 0 bytes");
}

} // namespace vantor::multipage::test
