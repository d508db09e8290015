// The audio-file display and the XYZ editor on real slots: the prompt and
// file-name texts as they are drawn, which drops and drags load, the
// undoable unload, the range dragged with the mouse, the loop markers, slot
// events from another thread, the chooser's start folder, the editor
// factory, and the XYZ editor's buttons, content and bar.

#include "ui/editors/MultiChannelAudioBufferDisplay.h"

#include "platform/dialogs/DialogSeam.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/support/PeerEvents.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace vantor
{
namespace
{

using SampleReference = MultiChannelAudioBuffer::SampleReference;

// Draws nothing; records the texts.
struct TextRecordingLaf : public juce::LookAndFeel_V3,
                          public VantorAudioThumbnail::LookAndFeelMethods
{
    void drawThumbnailText (juce::Graphics&, VantorAudioThumbnail&, const juce::String& text, juce::Rectangle<float> area) override
    {
        texts.add (text);
        areas.push_back (area);
    }

    // Both lists grow together, so texts[i] was drawn in areas[i]. They have to be cleared
    // together as well.
    juce::StringArray texts;
    std::vector<juce::Rectangle<float>> areas;
};

// Absolute paths read with JUCE's basic formats; the root is the test's
// audio folder.
struct FileProvider : public MultiChannelAudioBuffer::DataProvider
{
    // Without registered formats the manager would find no reader for a WAV file, so this has to
    // happen before the first load.
    FileProvider() { formatManager.registerBasicFormats(); }

    SampleReference::Ptr loadFile (const juce::String& reference) override
    {
        // The check comes first because juce::File expects an absolute path. Any other reference
        // gives null, which means that nothing was loaded.
        return juce::File::isAbsolutePath (reference) ? loadAbsoluteFile (juce::File (reference), reference) : nullptr;
    }

    juce::String getAbsolutePath (const juce::String& reference) override
    {
        return juce::File::isAbsolutePath (reference) ? reference : juce::String();
    }
};

// Any reference as 1000 silent samples at 44.1 kHz.
struct AnyReferenceProvider : public MultiChannelAudioBuffer::DataProvider
{
    // Reads no file, so the tests can use made-up references with wildcards or Windows paths on
    // each platform. The fixed length of 1000 samples makes pixel positions easy to work out.
    SampleReference::Ptr loadFile (const juce::String& reference) override
    {
        SampleReference::Ptr s = new SampleReference (true, reference);
        s->buffer.setSize (1, 1000);
        // setSize leaves new samples uninitialised, so the silence has to be written.
        s->buffer.clear();
        s->sampleRate = 44100.0;
        return s;
    }

    juce::String getAbsolutePath (const juce::String&) override { return {}; }
};

juce::File audioFolder()
{
    auto f = test::testHome().getChildFile ("display-audio");
    // Does nothing when the folder already exists, so each helper and test can call this function
    // freely.
    f.createDirectory();
    return f;
}

// A mono 16-bit WAV of n samples at 44.1 kHz (a quiet ramp).
juce::File writeWav (const juce::String& name, int n)
{
    const auto file = audioFolder().getChildFile (name);
    // An output stream on an existing file appends to it. Without the delete, a second run would
    // write its data behind the old file.
    file.deleteFile();
    juce::AudioSampleBuffer b (1, n);

    // Sample i is 0.5 * i / n, so the ramp stays below 0.5: with n = 2000, sample 1000 is 0.25.
    for (int i = 0; i < n; ++i)
        b.setSample (0, i, 0.5f * (float) i / (float) n);

    juce::WavAudioFormat wav;
    // The writer takes over the released stream and deletes it. It goes out of scope when the
    // function returns, which completes the header, so the caller gets a finished file.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 44100.0, 1, 16, {}, 0));
    EXPECT_NE (writer, nullptr);

    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (b, 0, n);

    return file;
}

// Callers hand in a newly made provider and keep no pointer to it; from then on it belongs to the
// slot's reference-counted handling.
MultiChannelAudioBuffer::Ptr slotWith (MultiChannelAudioBuffer::DataProvider* provider)
{
    MultiChannelAudioBuffer::Ptr b = new MultiChannelAudioBuffer();
    b->setProvider (provider);
    return b;
}

// A display whose thumbnail records its texts and which counts its range
// updates.
struct TestDisplay : public MultiChannelAudioBufferDisplay
{
    TestDisplay() { setSpecialLookAndFeel (&laf, false); }
    // The members of this class are destroyed before the base class, so laf would be gone while
    // the base display still pointed to it. Taking it off here prevents that.
    ~TestDisplay() override { setSpecialLookAndFeel (nullptr, false); }

    // Counts first and then does the real update, so the display behaves as usual. The counter is
    // atomic because a slot can be loaded on another thread, and a call from there has to be
    // counted reliably too.
    void updateRanges (SampleArea* skip) override
    {
        ++numRangeUpdates;
        MultiChannelAudioBufferDisplay::updateRanges (skip);
    }

    // Paints the display and its children at once into an image and returns what the look-and-feel
    // was asked to draw. No window is needed. The size is raised to at least 1 x 1, since an image
    // without pixels is not valid to draw on.
    juce::StringArray paintedTexts()
    {
        laf.texts.clear();
        laf.areas.clear();
        juce::Image image (juce::Image::ARGB, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()), true);
        juce::Graphics g (image);
        paintEntireComponent (g, false);
        return laf.texts;
    }

    TextRecordingLaf laf;
    std::atomic<int> numRangeUpdates { 0 };
};

// Makes a single-click event at 10, 10 with c as both its current and its original component.
// Tests pass it straight to a mouse handler, so neither a window nor a real pointer is involved;
// mods alone decides which button counts as pressed.
juce::MouseEvent eventOn (juce::Component& c, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at (10.0f, 10.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at,
                             now, 1, false);
}

// The width depends on the fonts of the machine, so the cases are given relative to it. Rounding
// up gives whole pixels that surely hold the text.
int promptWidth()
{
    return (int) std::ceil (juce::Font (14.0f).getStringWidthFloat (MultiChannelAudioBufferDisplay::promptText));
}

} // namespace

TEST (MultiChannelAudioBufferDisplay, ThePromptShowsOnlyWhenItFitsAndNothingIsLoaded)
{
    const auto w = promptWidth();
    // The 100 px case counts on this: the prompt needs more than w + 30 px, so 100 px are too few
    // only if w is at least 70.
    ASSERT_GT (w, 70);

    struct Case
    {
        const char* what;
        int width;
        bool loaded, shown;
    };

    // The limit is exclusive: w + 30 still hides the prompt and w + 31 shows it. The last case has
    // ample room, so there the loaded file is what hides it.
    const Case cases[] = {
        { "100 px", 100, false, false },
        { "30 px more than the prompt", w + 30, false, false },
        { "31 px more than the prompt", w + 31, false, true },
        { "wide, with a file", w + 100, true, false },
    };

    for (const auto& c : cases)
    {
        TestDisplay d;
        auto slot = slotWith (new AnyReferenceProvider());
        d.setComplexDataUIBase (slot.get());

        if (c.loaded)
            slot->fromBase64String ("{PROJECT_FOLDER}a.wav");

        // Keeps the file name out of the drawing, which leaves the prompt as the text under test.
        d.setShowFileName (false);
        d.setSize (c.width, 100);
        EXPECT_EQ (d.paintedTexts().contains (MultiChannelAudioBufferDisplay::promptText), c.shown) << c.what;
    }

    // Without a slot as well.
    TestDisplay d;
    d.setSize (w + 31, 100);
    EXPECT_TRUE (d.paintedTexts().contains (MultiChannelAudioBufferDisplay::promptText));
}

TEST (MultiChannelAudioBufferDisplay, TheFileNameIsWhatFollowsTheLastBraceAndSlash)
{
    struct Case
    {
        const char* reference;
        const char* shown;
    };

    // The name is cut from the text of the reference, so a backslash separates folders on each
    // platform and a wildcard's closing brace ends the prefix even without a slash. For "-1" the
    // name is empty and nothing at all is drawn.
    for (const auto& c : { Case { "{PROJECT_FOLDER}sub/tone.wav", "tone.wav" }, Case { "C:\\samples\\tone.wav", "tone.wav" },
                           Case { "/abs/path/tone.wav", "tone.wav" }, Case { "{AUDIO_FILES}plain.wav", "plain.wav" },
                           Case { "-1", nullptr } })
    {
        TestDisplay d;
        auto slot = slotWith (new AnyReferenceProvider());
        d.setComplexDataUIBase (slot.get());
        slot->fromBase64String (c.reference);
        d.setSize (600, 100);

        const auto texts = d.paintedTexts();

        if (c.shown == nullptr)
        {
            EXPECT_TRUE (d.getLoadedFileName().isEmpty()) << c.reference;
            EXPECT_TRUE (texts.isEmpty()) << c.reference << ": " << texts.joinIntoString (",");
            continue;
        }

        // Exactly one text also means that the prompt is not drawn beside the file name. The test
        // ends here if there is none, since the lines below read the first entry and the last
        // area.
        ASSERT_EQ (texts.size(), 1) << c.reference;
        EXPECT_EQ (texts[0], c.shown) << c.reference;

        // At the top right, 5 px in.
        EXPECT_EQ (d.laf.areas.back().getRight(), 595.0f);
        EXPECT_EQ (d.laf.areas.back().getY(), 5.0f);
    }

    // Hidden on request.
    TestDisplay d;
    auto slot = slotWith (new AnyReferenceProvider());
    d.setComplexDataUIBase (slot.get());
    slot->fromBase64String ("{PROJECT_FOLDER}a.wav");
    d.setSize (600, 100);
    d.setShowFileName (false);
    // The slot is still loaded, so hiding the name does not bring the prompt back.
    EXPECT_TRUE (d.paintedTexts().isEmpty());
}

TEST (MultiChannelAudioBufferDisplay, OnlyOneAudioFileIsTakenFromADropOrADrag)
{
    const auto wav = writeWav ("drop.wav", 2000);
    const auto other = writeWav ("other.wav", 2000);
    const auto text = audioFolder().getChildFile ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("not audio"));

    struct Case
    {
        const char* what;
        juce::StringArray files;
        bool wanted;
    };

    // Each refused case breaks one condition: the number of files, the audio type, being a file
    // and not a folder, existing on disk, and an absolute path. "drop.wav" does exist in the audio
    // folder, but the bare name does not lead there.
    const Case cases[] = {
        { "one wav", { wav.getFullPathName() }, true },
        { "two wavs", { wav.getFullPathName(), other.getFullPathName() }, false },
        { "one text file", { text.getFullPathName() }, false },
        { "a folder", { audioFolder().getFullPathName() }, false },
        { "a missing wav", { audioFolder().getChildFile ("gone.wav").getFullPathName() }, false },
        { "a relative path", { "drop.wav" }, false },
        { "nothing", {}, false },
    };

    TestDisplay d;
    auto slot = slotWith (new FileProvider());
    d.setComplexDataUIBase (slot.get());

    for (const auto& c : cases)
    {
        EXPECT_EQ (d.isInterestedInFileDrag (c.files), c.wanted) << c.what;

        // An internal drag carries a single text instead of a list. One path joins to itself, two
        // paths become one string that names no file, and the empty list becomes an empty text, so
        // the same expectations hold for both kinds of drag.
        const juce::DragAndDropTarget::SourceDetails details (c.files.joinIntoString (";"), nullptr, {});
        EXPECT_EQ (d.isInterestedInDragSource (details), c.wanted) << c.what;
    }

    d.filesDropped ({ wav.getFullPathName() }, 5, 5);
    // For a loaded file the slot's string is its reference, here the path itself. The length of
    // 2000 shows that the audio was read as well and not just the name stored.
    EXPECT_EQ (slot->toBase64String(), wav.getFullPathName());
    EXPECT_EQ (slot->getTotalRange().getLength(), 2000);

    // An internal drag: entering marks the display, the drop loads the text.
    const juce::DragAndDropTarget::SourceDetails details (other.getFullPathName(), nullptr, {});
    d.itemDragEnter (details);
    EXPECT_TRUE (d.isDragOver());
    d.itemDropped (details);
    EXPECT_FALSE (d.isDragOver());
    EXPECT_EQ (slot->toBase64String(), other.getFullPathName());

    // Entering with an unsuitable file must not mark the display, as the mark would promise a drop
    // that is refused.
    d.itemDragEnter (juce::DragAndDropTarget::SourceDetails (text.getFullPathName(), nullptr, {}));
    EXPECT_FALSE (d.isDragOver());
}

TEST (MultiChannelAudioBufferDisplay, ADoubleClickUnloadsUndoablyAndARightClickOpensTheChooserNearTheFile)
{
    const auto wav = writeWav ("unload.wav", 2000);
    const auto chosen = writeWav ("chosen.wav", 3000);

    // Declared before the slot so that it is destroyed after it; the slot holds a pointer to it.
    juce::UndoManager undo;
    TestDisplay d;
    auto slot = slotWith (new FileProvider());
    slot->setUndoManager (&undo);
    d.setComplexDataUIBase (slot.get());
    ASSERT_TRUE (slot->fromBase64String (wav.getFullPathName()));

    // The first load is done before this line, so the new transaction holds the unload alone and a
    // single undo brings the file back.
    undo.beginNewTransaction();
    d.mouseDoubleClick (eventOn (d, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (slot->toBase64String().isEmpty());
    EXPECT_EQ (slot->getTotalRange().getLength(), 0);
    // The display switches the slot to the undo manager just for the unload. If the flag stayed
    // on, later loads would be recorded as undoable too.
    EXPECT_FALSE (slot->isUsingUndoManager()) << "the flag is put back";

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (slot->toBase64String(), wav.getFullPathName());
    EXPECT_EQ (slot->getTotalRange().getLength(), 2000);

    // The chooser: a left click opens nothing, a right click one titled
    // "Load File", whose file loads.
    test::RecordingDialogs dialogs;
    const platform::ScopedDialogHandler scope (dialogs);
    // One answer for two choosers: the right click below uses it, and the later left click finds
    // none left, which counts as cancelled.
    dialogs.fileAnswers.push_back ({ chosen });

    d.mouseDown (eventOn (d, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (dialogs.fileChooserTitles.isEmpty());

    d.mouseDown (eventOn (d, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (dialogs.fileChooserTitles, juce::StringArray ({ "Load File" }));
    EXPECT_EQ (slot->toBase64String(), chosen.getFullPathName());

    // With loadWithLeftClick a left click opens it too; cancelled, nothing loads.
    d.setLoadWithLeftClick (true);
    d.mouseDown (eventOn (d, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (dialogs.fileChooserTitles.size(), 2);
    EXPECT_EQ (slot->toBase64String(), chosen.getFullPathName());
}

TEST (MultiChannelAudioBufferDisplay, DraggingTheRightEdgeSetsTheSlotsRange)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "no display";

    const auto wav = writeWav ("range.wav", 44100);
    TestDisplay d;
    auto slot = slotWith (new FileProvider());
    d.setComplexDataUIBase (slot.get());
    ASSERT_TRUE (slot->fromBase64String (wav.getFullPathName()));
    d.setSize (1000, 100);
    // The drag is sent as mouse events to a window, so the display needs a peer and has to be
    // visible.
    d.addToDesktop (0);
    d.setVisible (true);

    auto* area = d.getSampleArea (0);
    ASSERT_NE (area, nullptr);
    // Before the drag the range is the whole file, so the area fills the display: 44100 samples on
    // 1000 px, or 44.1 samples a pixel.
    EXPECT_EQ (area->getBounds(), juce::Rectangle<int> (0, 0, 1000, 100));

    auto& edge = area->getRightEdge();
    // Grabs the edge 4 px from its own left side and moves it by 500 px to the left. The remaining
    // 500 px are 500 * 44.1 = 22050 samples, with one sample allowed for rounding.
    ASSERT_TRUE (test::dragBy (edge, { 4, 50 }, -500));

    EXPECT_EQ (slot->getCurrentRange().getStart(), 0);
    EXPECT_NEAR (slot->getCurrentRange().getEnd(), 22050, 1);
    // Slot, area range and area bounds have to agree after the drag; otherwise the next one would
    // start from a wrong position.
    EXPECT_EQ (area->getSampleRange(), slot->getCurrentRange());
    EXPECT_EQ (area->getRight(), 500);

    d.removeFromDesktop();
}

TEST (MultiChannelAudioBufferDisplay, LoopMarkersShowWhenTheLimitedLoopDiffersFromTheRange)
{
    struct Case
    {
        const char* what;
        juce::Range<int> range, loop;
        bool shown;
    };

    // The loop is first cut to the range and then compared with it. { 0, 1000 } in { 100, 400 } is
    // cut to { 100, 400 }, equal to the range, so no markers show. { 200, 1000 } is cut to { 200,
    // 400 }, which differs, so they do.
    const Case cases[] = {
        { "no loop", { 0, 1000 }, {}, false },
        { "a loop inside the range", { 0, 1000 }, { 100, 400 }, true },
        { "a loop over the whole range", { 100, 400 }, { 100, 400 }, false },
        { "a loop reaching past the range", { 100, 400 }, { 0, 1000 }, false },
        { "a loop starting in the range", { 100, 400 }, { 200, 1000 }, true },
    };

    for (const auto& c : cases)
    {
        TestDisplay d;
        auto slot = slotWith (new AnyReferenceProvider());
        slot->fromBase64String ("{PROJECT_FOLDER}loop.wav");
        slot->setRange ({ 0, 1000 });
        slot->setLoopRange (c.loop);
        d.setComplexDataUIBase (slot.get());
        // The loop is set while the range covers all 1000 samples, and the range gets its final
        // value only after the display is attached. The display therefore has to decide about the
        // markers again when the range changes.
        slot->setRange (c.range);
        d.setSize (1000, 100);
        EXPECT_EQ (d.isShowingLoop(), c.shown) << c.what;

        if (c.shown)
        {
            // Called for the painting and not for its result; the marker positions are read
            // afterwards.
            d.paintedTexts();
            const auto limited = slot->getLoopRange (false);
            // The scale is the whole file and not the range: 1000 samples on 1000 px. For the
            // range { 100, 400 } a loop start of 200 is thus at 200 px; scaled to the range it
            // would be at 333.
            EXPECT_EQ (d.getLoopStartPx(), (float) limited.getStart()) << c.what << " (1 px a sample)";
            EXPECT_EQ (d.getLoopEndPx(), (float) limited.getEnd()) << c.what;
        }
    }
}

TEST (MultiChannelAudioBufferDisplayThreads, SlotEventsFromAnotherThreadUpdateOnTheMessageThreadWhileTheDisplayLives)
{
    const auto wav = writeWav ("threaded.wav", 4410);

    {
        TestDisplay d;
        auto slot = slotWith (new FileProvider());
        d.setComplexDataUIBase (slot.get());
        d.setSize (400, 100);
        // Attaching the slot and setting the size may already have updated the ranges, so the
        // count starts again here.
        d.numRangeUpdates = 0;

        std::thread loader ([&] { slot->fromBase64String (wav.getFullPathName()); });
        // The message thread waits here and dispatches nothing, so the load is complete while its
        // posted update is still pending. Any count at this point would come from the loading
        // thread.
        loader.join();

        EXPECT_EQ (d.numRangeUpdates.load(), 0) << "nothing ran on the loading thread";
        ASSERT_TRUE (test::pumpUntil ([&d] { return d.numRangeUpdates.load() > 0; })) << "waited for the posted update";
        // Keeps dispatching after the first update so that a second one would show in the count:
        // one load has to give one update.
        test::pumpFor (100);
        EXPECT_EQ (d.numRangeUpdates.load(), 1);
        EXPECT_EQ (d.getSampleArea (0)->getSampleRange(), juce::Range<int> (0, 4410));
        // 4410 samples at 44.1 kHz are 0.1 s.
        EXPECT_NEAR (d.getThumbnail()->getTotalLength(), 0.1, 1.0e-9);
    }

    // The display goes before the posted update runs.
    {
        auto slot = slotWith (new FileProvider());
        auto d = std::make_unique<TestDisplay>();
        d->setComplexDataUIBase (slot.get());

        std::thread loader ([&] { slot->fromBase64String (wav.getFullPathName()); });
        loader.join();
        // The update is still queued at this point. The pump below would run it, so it must not
        // reach the destroyed display. The slot lives on and can show that the display no longer
        // listens to it.
        d.reset();
        test::pumpFor (100);
        EXPECT_EQ (slot->getUpdater().getNumEventListeners(), 0);
    }
}

TEST (MultiChannelAudioBufferDisplay, APlaybackIndexIsShownRelativeToTheRangeAndNotForAnEmptyOne)
{
    TestDisplay d;
    auto slot = slotWith (new AnyReferenceProvider());
    d.setComplexDataUIBase (slot.get());
    slot->fromBase64String ("{PROJECT_FOLDER}a.wav");
    slot->setRange ({ 200, 600 });

    // The index counts from the start of the range: 100 of the 400 samples in { 200, 600 } is
    // 0.25. Taken from the start of the file, 100 would lie before the range.
    d.sampleIndexChanged (100);
    EXPECT_DOUBLE_EQ (d.getPlaybackPosition(), 0.25);

    // An empty range has the length 0, which can't be divided by, so the position has to be 0
    // instead.
    slot->setRange ({ 300, 300 });
    d.sampleIndexChanged (100);
    EXPECT_EQ (d.getPlaybackPosition(), 0.0);
}

TEST (MultiChannelAudioBufferDisplay, TheEditorFactoryGivesTheDisplayOrTheModeButtons)
{
    auto plain = slotWith (new AnyReferenceProvider());
    // The caller owns the editor that createEditor returns, hence the unique_ptr.
    std::unique_ptr<ComplexDataUIBase::EditorBase> editor (plain->createEditor());
    auto* display = dynamic_cast<MultiChannelAudioBufferDisplay*> (editor.get());
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (display->getBuffer(), plain.get());

    auto withProviders = slotWith (new AnyReferenceProvider());
    // The registration alone decides which editor is made. The slot stays in single-sample mode,
    // so a factory that returns null is enough here.
    withProviders->registerXYZProvider ("FactoryTestXYZ", [] { return nullptr; });
    std::unique_ptr<ComplexDataUIBase::EditorBase> xyz (withProviders->createEditor());
    EXPECT_NE (dynamic_cast<XYZMultiChannelAudioBufferEditor*> (xyz.get()), nullptr);
}

//==============================================================================
namespace
{

// A provider's own editor: remembers the provider that made it and the slot.
struct ProviderEditor : public juce::Component,
                        public ComplexDataUIBase::EditorBase
{
    explicit ProviderEditor (const juce::Identifier& madeBy) : providerId (madeBy) {}

    // Keeps the bare pointer, without ownership, so that tests can see which slot the editor was
    // bound to.
    void setComplexDataUIBase (ComplexDataUIBase* newData) override { shown = newData; }

    juce::Identifier providerId;
    ComplexDataUIBase* shown = nullptr;
};

// An editor base that is no component: the mode shows the display instead.
struct NonComponentEditor : public ComplexDataUIBase::EditorBase
{
    // Has no Component base, so a dynamic_cast to juce::Component gives null and there is nothing
    // that could be added as a child.
    void setComplexDataUIBase (ComplexDataUIBase*) override {}
};

// A provider reduced to what the mode editor needs: its id and the kind of editor it makes. It has
// no file provider of its own.
struct ModeProvider : public MultiChannelAudioBuffer::XYZProviderBase
{
    enum class EditorKind { none, component, notComponent };

    explicit ModeProvider (const juce::Identifier& providerId, EditorKind kind = EditorKind::none)
        : XYZProviderBase (nullptr), id (providerId), editorKind (kind) {}

    juce::Identifier getId() const override { return id; }
    // Accepts any text and adds no items, so a switch to this mode does not depend on the content
    // of the reference.
    bool parse (const juce::String&, juce::Array<MultiChannelAudioBuffer::XYZItem>&) override { return true; }
    MultiChannelAudioBuffer::DataProvider::Ptr getFileProvider() override { return nullptr; }

    // Makes a new editor on each call and leaves it to the caller. The none case leaves the switch
    // and returns null, which tells that this mode has no editor of its own.
    ComplexDataUIBase::EditorBase* createEditor() override
    {
        switch (editorKind)
        {
            case EditorKind::component:    return new ProviderEditor (id);
            case EditorKind::notComponent: return new NonComponentEditor();
            case EditorKind::none:         break;
        }

        return nullptr;
    }

    juce::Identifier id;
    EditorKind editorKind;
};

} // namespace

TEST (XYZMultiChannelAudioBufferEditor, ShowsTheModesWithTheCurrentOneToggledAboveTheDisplay)
{
    auto slot = slotWith (new AnyReferenceProvider());
    slot->registerXYZProvider ("SampleMap", [] { return new ModeProvider ("SampleMap"); });
    slot->registerXYZProvider ("SFZ", [] { return new ModeProvider ("SFZ"); });
    slot->setXYZProvider ("SFZ");
    ASSERT_EQ (slot->getCurrentXYZId(), juce::Identifier ("SFZ"));

    XYZMultiChannelAudioBufferEditor editor;
    editor.setComplexDataUIBase (slot.get());
    editor.setSize (300, 200);

    ASSERT_EQ (editor.getNumButtons(), 3);
    // "Single Sample" is no registered provider; it has the first button, before the registered
    // ids.
    const char* expected[] = { "Single Sample", "SampleMap", "SFZ" };

    for (int i = 0; i < 3; ++i)
    {
        auto* b = editor.getButton (i);
        EXPECT_EQ (b->getButtonText(), expected[i]);
        // The slot is in the "SFZ" mode, so of the three just the button with index 2 is on.
        EXPECT_EQ (b->getToggleState(), i == 2) << expected[i];
        EXPECT_EQ (b->getRadioGroupId(), XYZMultiChannelAudioBufferEditor::radioGroupId);
        // The bar divides its width evenly: 300 px for 3 buttons are 100 px each.
        EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (i * 100, 0, 100, 24));
    }

    // The "SFZ" provider here makes no editor, so the display is shown although the slot is in an
    // XYZ mode. It gets what the bar leaves: 200 - 24 = 176 px.
    auto* display = dynamic_cast<MultiChannelAudioBufferDisplay*> (editor.getContent());
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (display->getBuffer(), slot.get());
    EXPECT_EQ (display->getBounds(), juce::Rectangle<int> (0, 24, 300, 176));

    // A bar never higher than the editor.
    editor.setSize (300, 20);
    EXPECT_EQ (editor.getButton (0)->getHeight(), 20);
    EXPECT_EQ (editor.getContent()->getHeight(), 0);
    editor.setSize (300, 200);

    // Clicking "Single Sample" leaves the XYZ mode; the display shows the slot.
    if (test::hasDisplay())
    {
        editor.addToDesktop (0);
        editor.setVisible (true);
        ASSERT_TRUE (test::clickCentre (*editor.getButton (0)));
        editor.removeFromDesktop();
    }
    else
    {
        // Without a display no mouse event can be sent, so the button's callback is called
        // directly; the checks below are the same for both ways.
        editor.buttonClicked (editor.getButton (0));
    }

    EXPECT_FALSE (slot->isXYZ());
    // The content is asked for again because a change of mode may replace it, which would leave
    // the earlier pointer dangling.
    display = dynamic_cast<MultiChannelAudioBufferDisplay*> (editor.getContent());
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (display->getBuffer(), slot.get());

    editor.buttonClicked (editor.getButton (1));
    EXPECT_EQ (slot->getCurrentXYZId(), juce::Identifier ("SampleMap"));

    // A new slot: no XYZ provider toggles "Single Sample".
    auto plain = slotWith (new AnyReferenceProvider());
    plain->registerXYZProvider ("SFZ", [] { return new ModeProvider ("SFZ"); });
    editor.setComplexDataUIBase (plain.get());
    // This slot registered "SFZ" only, yet "SampleMap" has a button too, because the ids are
    // shared between slots. Which button is on still depends on the slot's own mode.
    ASSERT_EQ (editor.getNumButtons(), 3) << "the process-wide registry knows all three";
    EXPECT_TRUE (editor.getButton (0)->getToggleState());
}

TEST (XYZMultiChannelAudioBufferEditor, ShowsTheCurrentProvidersOwnEditorBelowTheModes)
{
    using Kind = ModeProvider::EditorKind;

    auto slot = slotWith (new AnyReferenceProvider());
    slot->registerXYZProvider ("OwnEditorXYZ", [] { return new ModeProvider ("OwnEditorXYZ", Kind::component); });
    slot->registerXYZProvider ("NoEditorXYZ", [] { return new ModeProvider ("NoEditorXYZ", Kind::none); });
    slot->registerXYZProvider ("NotComponentXYZ", [] { return new ModeProvider ("NotComponentXYZ", Kind::notComponent); });
    slot->setXYZProvider ("OwnEditorXYZ");

    XYZMultiChannelAudioBufferEditor editor;
    // The size is set before the slot is attached, the reverse of the test above, so attaching has
    // to lay out the new content itself and can't wait for a resize.
    editor.setSize (300, 200);
    editor.setComplexDataUIBase (slot.get());

    // Finds a button by its text, since the registry is shared by the whole process and an index
    // depends on what else is registered. An unknown id gives -1, which has to be checked before
    // getButton is called.
    const auto buttonIndex = [&editor] (const juce::String& id)
    {
        for (int i = 0; i < editor.getNumButtons(); ++i)
            if (editor.getButton (i)->getButtonText() == id)
                return i;

        return -1;
    };

    // Attaching a slot in XYZ mode shows that provider's editor, bound to
    // the slot and laid out below the bar.
    auto* own = dynamic_cast<ProviderEditor*> (editor.getContent());
    ASSERT_NE (own, nullptr);
    EXPECT_EQ (own->providerId, juce::Identifier ("OwnEditorXYZ"));
    EXPECT_EQ (own->shown, slot.get());
    EXPECT_EQ (own->getParentComponent(), &editor);
    EXPECT_TRUE (own->isVisible());
    EXPECT_EQ (own->getBounds(), juce::Rectangle<int> (0, 24, 300, 176));

    // Each mode shows what it has: a provider without an editor, one whose
    // editor is no component and single-sample mode show the display.
    struct Case { const char* id; bool ownEditor; };
    // The cases share one editor and one slot, so each starts in the mode the last one left. The
    // own editor is reached twice from a mode that shows the display, which tests the change in
    // both directions.
    const Case cases[] = { { "NoEditorXYZ", false }, { "OwnEditorXYZ", true },
                           { "NotComponentXYZ", false }, { "Single Sample", false },
                           { "OwnEditorXYZ", true } };

    for (const auto& c : cases)
    {
        const auto index = buttonIndex (c.id);
        ASSERT_GE (index, 0) << c.id;
        editor.buttonClicked (editor.getButton (index));

        auto* content = editor.getContent();
        ASSERT_NE (content, nullptr) << c.id;
        // Whatever is shown has to be a child of the editor and fill the space below the bar, also
        // right after it replaced something else.
        EXPECT_EQ (content->getParentComponent(), &editor) << c.id;
        EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 24, 300, 176)) << c.id;

        if (c.ownEditor)
        {
            auto* e = dynamic_cast<ProviderEditor*> (content);
            ASSERT_NE (e, nullptr) << c.id;
            EXPECT_EQ (e->providerId, juce::Identifier (c.id));
            // An editor made after a switch has to be bound to the slot again, as each call of the
            // provider's createEditor gives a new, unbound one.
            EXPECT_EQ (e->shown, slot.get());
        }
        else
        {
            auto* d = dynamic_cast<MultiChannelAudioBufferDisplay*> (content);
            ASSERT_NE (d, nullptr) << c.id;
            EXPECT_EQ (d->getBuffer(), slot.get());
        }
    }
}


// The editor follows its open slot: a load that changes the slot's mode
// (an "{XYZ::<id>}" reference, a plain file leaving the XYZ mode), on the
// message thread or the loading thread, toggles that mode's button and
// shows what it has below, once the message thread ran; a load that keeps
// the mode keeps what is shown.
TEST (XYZMultiChannelAudioBufferEditorThreads, FollowsTheModeALoadGivesItsSlot)
{
    using Kind = ModeProvider::EditorKind;

    auto slot = slotWith (new AnyReferenceProvider());
    slot->registerXYZProvider ("FollowedXYZ", [] { return new ModeProvider ("FollowedXYZ", Kind::component); });

    // Held by pointer so that it can be destroyed at the end of the test while the slot lives on.
    auto editor = std::make_unique<XYZMultiChannelAudioBufferEditor>();
    editor->setSize (300, 200);
    editor->setComplexDataUIBase (slot.get());

    // Gives the text of the first button that is on, or an empty string if none is. It reads
    // through the pointer above, so it must not be called once that is reset.
    const auto toggled = [&editor]
    {
        for (int i = 0; i < editor->getNumButtons(); ++i)
            if (editor->getButton (i)->getToggleState())
                return editor->getButton (i)->getButtonText();

        return juce::String();
    };

    ASSERT_EQ (toggled(), juce::String ("Single Sample"));
    // Kept to compare addresses; it is not dereferenced, as a later case may destroy the
    // component.
    auto* before = editor->getContent();

    struct Case { const char* name; juce::String reference; bool onLoadingThread; const char* mode; bool ownEditor; };
    // The order matters, as each case starts in the mode the last one left: the first keeps
    // single-sample mode, the second enters the XYZ mode, the third leaves it and the fourth
    // enters it again.
    const Case cases[] = {
        { "a file in the same mode", "plain.wav", false, "Single Sample", false },
        { "an XYZ reference", "{XYZ::FollowedXYZ}zones", false, "FollowedXYZ", true },
        { "a plain file leaves the XYZ mode", "other.wav", true, "Single Sample", false },
        { "an XYZ reference from the loading thread", "{XYZ::FollowedXYZ}more", true, "FollowedXYZ", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.onLoadingThread)
        {
            std::thread loader ([&] { slot->fromBase64String (c.reference); });
            loader.join();
        }
        else
        {
            slot->fromBase64String (c.reference);
        }

        ASSERT_TRUE (test::pumpUntil ([&] { return toggled() == c.mode; })) << "waited for the editor to show " << c.mode;
        // In the first case the wait above ends at once, because the right button is already on.
        // The extra time lets a needless rebuild run, which the comparison with before would then
        // show.
        test::pumpFor (50);

        auto* content = editor->getContent();
        ASSERT_NE (content, nullptr);
        EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 24, 300, 176));

        if (c.ownEditor)
        {
            auto* own = dynamic_cast<ProviderEditor*> (content);
            ASSERT_NE (own, nullptr);
            // The new editor has to be bound to the slot in the rebuild as well, not just when a
            // slot is attached by hand.
            EXPECT_EQ (own->shown, slot.get());
        }
        else
        {
            auto* d = dynamic_cast<MultiChannelAudioBufferDisplay*> (content);
            ASSERT_NE (d, nullptr);
            EXPECT_EQ (d->getBuffer(), slot.get());
        }

        // Just this case keeps the mode; in the others the content is expected to change, so
        // comparing addresses would mean nothing there.
        if (juce::String (c.name) == "a file in the same mode")
            EXPECT_EQ (content, before) << "the display stays the one that was shown";
    }

    // The editor goes before a posted rebuild runs; it listens no more.
    slot->fromBase64String ("last.wav");
    // The last case left the slot in the XYZ mode, so loading the plain file changes the mode and
    // a rebuild is due. Nothing is dispatched before the reset, so it would run in the pump below,
    // after the editor has gone.
    editor.reset();
    test::pumpFor (100);
    EXPECT_EQ (slot->getUpdater().getNumEventListeners(), 0);
}

} // namespace vantor
