// The sample-location and error overlay over a real front-end processor:
// states arrive through the processor's overlay broadcaster (each one waited
// for, since the broadcaster coalesces what it has not delivered yet), the
// buttons are clicked through the test window's peer, and the sample folder
// is chosen through a recording dialog handler.

#include "ui/dialogs/DeactiveOverlay.h"

#include "core/files/FrontendHandler.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/threads/SampleManager.h"
#include "ui/dialogs/MessageWindows.h"

#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/frontend/threads/SampleReferenceTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"
#include "tests/ui/support/PeerEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vantor
{
namespace
{

using Broadcaster = OverlayMessageBroadcaster;

constexpr juce::uint32 interfaceColour = 0xff3366cc;

// The interface under the overlay: one colour, so that its snapshot and the
// darkened background can be probed.
struct SolidInterface : public juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    juce::Colour colour { interfaceColour };
};

// Registered after the overlay, so it is told after it.
struct DeliveryCounter : public Broadcaster::Listener
{
    void overlayMessageSent (int, const juce::String&) override { ++count; }
    int count = 0;
};

void pumpMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

// A processor, the interface on the test display and the overlay over it.
struct OverlayRig
{
    explicit OverlayRig (std::unique_ptr<FrontendProcessor> p = test::createProcessor())
        : processor (std::move (p))
    {
        overlay = std::make_unique<DeactiveOverlay> (processor.get());
        processor->addOverlayListener (&delivered);

        interface.setSize (400, 300);
        interface.addAndMakeVisible (*overlay);
        overlay->setBounds (interface.getLocalBounds());
        interface.addToDesktop (0);
        interface.setVisible (true);
    }

    ~OverlayRig()
    {
        processor->removeOverlayListener (&delivered);
        overlay.reset();
        interface.removeFromDesktop();
    }

    // Sends through the broadcaster and waits until the listeners had it.
    testing::AssertionResult send (int state, const juce::String& text = {})
    {
        const int before = delivered.count;
        processor->sendOverlayMessage (state, text);

        if (test::waitFor ([&] { pumpMessages(); return delivered.count > before; }))
            return testing::AssertionSuccess();

        return testing::AssertionFailure() << "state " << state << " was not delivered within the deadline";
    }

    bool click (juce::Button& b)
    {
        return test::clickAt (interface, interface.getLocalPoint (overlay.get(), b.getBounds().getCentre()));
    }

    juce::Array<int> activeStates() const
    {
        juce::Array<int> active;

        for (int s = 0; s <= Broadcaster::CustomInformation; ++s)
            if (overlay->check (s))
                active.add (s);

        return active;
    }

    FrontendHandler& handler() { return processor->getSampleManager().getProjectHandler(); }

    std::unique_ptr<FrontendProcessor> processor;
    DeliveryCounter delivered;
    SolidInterface interface;
    std::unique_ptr<DeactiveOverlay> overlay;
};

juce::String defaultText (int state)
{
    return Broadcaster::getDefaultTextForState (state);
}

TEST (DeactiveOverlay, StatesTextsAndButtons)
{
    enum class Act
    {
        send,
        ignore
    };

    struct Step
    {
        Act act;
        int state = -1;
        juce::String text = {};
    };

    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        juce::Array<int> active;
        juce::String label;
        bool chooseShown;
        bool ignoreShown;
        juce::String ignoreText;
        bool overlayShown;
        bool samplesFound;
    };

    const juce::String sentSampleText = "The sample /gone/a.wav was not found.";

    // Buttons that no state placed keep their start (both shown, "Ignore").
    const Case cases[] = {
        { "9 changes nothing", { { Act::send, Broadcaster::SamplesNotInstalled } }, {}, {}, true, true, "Ignore", false, false },
        { "12 shows its text and Ignore", { { Act::send, Broadcaster::CustomErrorMessage, "The preset failed." } },
          { Broadcaster::CustomErrorMessage }, "The preset failed.", false, true, "Ignore", true, false },
        { "12, Ignore clears it (the overlay fades out)",
          { { Act::send, Broadcaster::CustomErrorMessage, "The preset failed." }, { Act::ignore } },
          {}, {}, false, true, "Ignore", true, false },
        { "10 + 12: the lowest state's text, the sent text of 10 unused",
          { { Act::send, Broadcaster::SamplesNotFound, sentSampleText }, { Act::send, Broadcaster::CustomErrorMessage, "Error" } },
          { Broadcaster::SamplesNotFound, Broadcaster::CustomErrorMessage }, defaultText (10), true, true, "Ignore", true, false },
        { "10 + 12, one Ignore clears both and marks the samples found",
          { { Act::send, Broadcaster::SamplesNotFound }, { Act::send, Broadcaster::CustomErrorMessage, "Error" }, { Act::ignore } },
          {}, {}, true, true, "Ignore", true, true },
        { "10 + 11: the sample text",
          { { Act::send, Broadcaster::SamplesNotFound }, { Act::send, Broadcaster::IllegalBufferSize } },
          { Broadcaster::SamplesNotFound, Broadcaster::IllegalBufferSize }, defaultText (10), true, true, "Ignore", true, false },
        { "10 + 11, Ignore: the buffer text, buttons unchanged",
          { { Act::send, Broadcaster::SamplesNotFound }, { Act::send, Broadcaster::IllegalBufferSize }, { Act::ignore } },
          { Broadcaster::IllegalBufferSize }, defaultText (11), true, true, "Ignore", true, true },
        { "13 alone: OK", { { Act::send, Broadcaster::CustomInformation, "Saved." } },
          { Broadcaster::CustomInformation }, "Saved.", false, true, "OK", true, false },
        { "10 + 13: both buttons, the second Ignore",
          { { Act::send, Broadcaster::SamplesNotFound }, { Act::send, Broadcaster::CustomInformation, "Saved." } },
          { Broadcaster::SamplesNotFound, Broadcaster::CustomInformation }, defaultText (10), true, true, "Ignore", true, false },
        { "10 + 13, Ignore clears only 13",
          { { Act::send, Broadcaster::SamplesNotFound }, { Act::send, Broadcaster::CustomInformation, "Saved." }, { Act::ignore } },
          { Broadcaster::SamplesNotFound }, defaultText (10), true, true, "Ignore", true, false },
        { "10 + 8: no button, the critical text",
          { { Act::send, Broadcaster::SamplesNotFound }, { Act::send, Broadcaster::CriticalCustomErrorMessage, "Broken." } },
          { Broadcaster::CriticalCustomErrorMessage, Broadcaster::SamplesNotFound }, "Broken.", false, false, "Ignore", true, false },
        { "0: its fixed text, buttons unchanged", { { Act::send, Broadcaster::AppDataDirectoryNotFound } },
          { Broadcaster::AppDataDirectoryNotFound }, defaultText (0), true, true, "Ignore", true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OverlayRig rig;
        rig.handler().setSamplesFound (false);

        for (const auto& step : c.steps)
        {
            if (step.act == Act::send)
                ASSERT_TRUE (rig.send (step.state, step.text));
            else
                ASSERT_TRUE (rig.click (rig.overlay->getIgnoreButton()));
        }

        auto& overlay = *rig.overlay;
        EXPECT_EQ (rig.activeStates(), c.active);
        EXPECT_EQ (overlay.getLabelText(), c.label);
        EXPECT_EQ (overlay.getChooseSampleFolderButton().isVisible(), c.chooseShown);
        EXPECT_EQ (overlay.getIgnoreButton().isVisible(), c.ignoreShown);
        EXPECT_EQ (overlay.getIgnoreButton().getButtonText(), c.ignoreText);
        EXPECT_EQ (overlay.isVisible(), c.overlayShown);
        EXPECT_EQ (rig.handler().areSamplesFound(), c.samplesFound);

        // The placed buttons: centred, "Ignore" 40 below "Choose Sample
        // Folder" when both belong to state 10.
        const auto centre = overlay.getLocalBounds().getCentre();

        if (overlay.check (Broadcaster::SamplesNotFound) && c.chooseShown)
        {
            EXPECT_EQ (overlay.getChooseSampleFolderButton().getBounds(),
                       juce::Rectangle<int> (200, 32).withCentre (centre));
            EXPECT_EQ (overlay.getIgnoreButton().getBounds(),
                       overlay.getChooseSampleFolderButton().getBounds().translated (0, 40));
        }
        else if (c.ignoreShown && ! c.chooseShown && ! c.active.isEmpty())
        {
            EXPECT_EQ (overlay.getIgnoreButton().getBounds(), juce::Rectangle<int> (200, 32).withCentre (centre));
        }
    }

    // A text sent with a state of fixed text leaves the custom message alone.
    OverlayRig rig;
    ASSERT_TRUE (rig.send (Broadcaster::CustomErrorMessage, "Error"));
    ASSERT_TRUE (rig.send (Broadcaster::SamplesNotFound, sentSampleText));
    EXPECT_EQ (rig.overlay->getLabelText(), defaultText (Broadcaster::SamplesNotFound));
    EXPECT_EQ (rig.overlay->getCustomMessage(), "Error");
}

TEST (DeactiveOverlay, BlurredDarkBackgroundAndFadeOut)
{
    OverlayRig rig;
    auto& overlay = *rig.overlay;

    ASSERT_TRUE (rig.send (Broadcaster::CustomErrorMessage, "The preset failed."));
    EXPECT_EQ (overlay.getFadeLevel(), 10);

    // The background comes from an asynchronous update after the layout.
    ASSERT_TRUE (test::waitFor ([&] { pumpMessages(); return overlay.getBackground().isValid(); }))
        << "the background was not made";

    // The snapshot is the interface without the overlay on top, at scale 1.
    const auto& snapshot = overlay.getSnapshot();
    ASSERT_EQ (snapshot.getBounds(), rig.interface.getLocalBounds());
    EXPECT_EQ (snapshot.getPixelAt (200, 150).getARGB(), interfaceColour);

    // Noise and blurs leave the plain colour within a few steps.
    const auto expected = juce::Colour (interfaceColour);
    const auto shown = overlay.getBackground().getPixelAt (200, 150);
    EXPECT_NEAR (shown.getRed(), expected.getRed(), 10);
    EXPECT_NEAR (shown.getGreen(), expected.getGreen(), 10);
    EXPECT_NEAR (shown.getBlue(), expected.getBlue(), 10);

    // Painted at full fade: black at alpha 0.66 over it. The probe sits
    // above the label and the button, and is compared with the background
    // at the same point (the grain differs from pixel to pixel).
    const auto under = overlay.getBackground().getPixelAt (20, 20);
    const auto painted = overlay.createComponentSnapshot (overlay.getLocalBounds(), false, 1.0f).getPixelAt (20, 20);
    EXPECT_NEAR (painted.getRed(), under.getRed() * 0.34, 2);
    EXPECT_NEAR (painted.getGreen(), under.getGreen() * 0.34, 2);
    EXPECT_NEAR (painted.getBlue(), under.getBlue() * 0.34, 2);

    // The last state cleared: visible for one 30 ms tick.
    ASSERT_TRUE (rig.click (overlay.getIgnoreButton()));
    EXPECT_FALSE (overlay.isAnyStateActive());
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getFadeLevel(), 1);
    EXPECT_TRUE (overlay.isTimerRunning());
    EXPECT_EQ (overlay.getTimerInterval(), DeactiveOverlay::fadeIntervalMs);

    // A state raised meanwhile stops the fade, so that its tick cannot hide
    // the overlay over the new state.
    ASSERT_TRUE (rig.send (Broadcaster::CustomInformation, "Saved."));
    EXPECT_FALSE (overlay.isTimerRunning());
    EXPECT_EQ (overlay.getFadeLevel(), 10);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getIgnoreButton().getButtonText(), "OK");

    ASSERT_TRUE (rig.click (overlay.getIgnoreButton()));
    ASSERT_TRUE (test::waitFor ([&] { pumpMessages(); return ! overlay.isVisible(); }))
        << "the overlay did not hide after its fade tick";
    EXPECT_FALSE (overlay.isTimerRunning());
    EXPECT_EQ (overlay.getFadeLevel(), 0);
    EXPECT_FALSE (overlay.getSnapshot().isValid());
    EXPECT_EQ (overlay.getLabelText(), juce::String());
}

// The tick that ends the fade may come before the background update that
// the last layout asked for: the hidden overlay then takes no snapshot, and
// the next state shows the interface as it is by then.
TEST (DeactiveOverlay, AFadeEndingBeforeItsUpdateKeepsNoSnapshot)
{
    OverlayRig rig;
    auto& overlay = *rig.overlay;

    ASSERT_TRUE (rig.send (Broadcaster::CustomErrorMessage, "The preset failed."));
    ASSERT_TRUE (test::waitFor ([&] { pumpMessages(); return overlay.getBackground().isValid(); }))
        << "the background was not made";

    // Cleared: the layout asks for an update; the fade's tick runs first.
    overlay.setState (Broadcaster::CustomErrorMessage, false);
    overlay.timerCallback();
    ASSERT_FALSE (overlay.isVisible());

    for (int i = 0; i < 5; ++i)
        pumpMessages();

    EXPECT_FALSE (overlay.getSnapshot().isValid()) << "the hidden overlay kept a snapshot";

    const auto changed = juce::Colour (0xff22aa44);
    rig.interface.colour = changed;
    ASSERT_TRUE (rig.send (Broadcaster::CustomErrorMessage, "Again."));
    ASSERT_TRUE (test::waitFor ([&] { pumpMessages(); return overlay.getBackground().isValid(); }))
        << "the background of the second state was not made";
    EXPECT_EQ (overlay.getSnapshot().getPixelAt (200, 150).getARGB(), changed.getARGB());
}

// An interface that paints itself after the overlay showed (a script's
// first paints): the backdrop follows it while the overlay shows in full,
// with the keyboard focus left where it was; an unchanged interface builds
// nothing again; a fading or hidden overlay looks no more.
TEST (DeactiveOverlay, TheBackdropFollowsAnInterfaceThatPaintsLater)
{
    OverlayRig rig;
    auto& overlay = *rig.overlay;

    juce::TextEditor focused;
    rig.interface.addAndMakeVisible (focused, 0);
    focused.setBounds (10, 10, 100, 24);
    focused.grabKeyboardFocus();

    ASSERT_TRUE (rig.send (Broadcaster::CustomErrorMessage, "The preset failed."));
    ASSERT_TRUE (test::waitFor ([&] { pumpMessages(); return overlay.getBackground().isValid(); }))
        << "the background was not made";
    EXPECT_EQ (overlay.getSnapshot().getPixelAt (200, 150).getARGB(), interfaceColour);

    EXPECT_FALSE (overlay.refreshBackdrop()) << "an unchanged interface built the background again";

    const auto later = juce::Colour (0xff22aa44);
    rig.interface.colour = later;
    rig.interface.repaint();

    ASSERT_TRUE (test::waitFor ([&] { pumpMessages(); return overlay.getSnapshot().getPixelAt (200, 150) == later; }))
        << "the backdrop kept the interface as it was when the overlay showed";

    const auto shown = overlay.getBackground().getPixelAt (200, 150);
    EXPECT_NEAR (shown.getGreen(), later.getGreen(), 10);
    EXPECT_NEAR (shown.getRed(), later.getRed(), 10);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getAlpha(), 1.0f);

    if (focused.isShowing() && focused.getPeer() != nullptr && focused.getPeer()->isFocused())
    {
        EXPECT_TRUE (focused.hasKeyboardFocus (true)) << "looking at the interface moved the keyboard focus";

        // The focus on the overlay's own button stays too (a hidden overlay
        // would give it away).
        auto& ignore = overlay.getIgnoreButton();
        ignore.setWantsKeyboardFocus (true);
        ignore.grabKeyboardFocus();
        ASSERT_TRUE (ignore.hasKeyboardFocus (false));
        rig.interface.colour = juce::Colour (0xff4422aa);
        EXPECT_TRUE (overlay.refreshBackdrop());
        EXPECT_TRUE (ignore.hasKeyboardFocus (false)) << "looking at the interface took the focus from the overlay's button";
        rig.interface.colour = later;
        EXPECT_TRUE (overlay.refreshBackdrop());
    }

    // Fading: the picture stays the one the fade began with.
    overlay.setState (Broadcaster::CustomErrorMessage, false);
    rig.interface.colour = juce::Colours::red;
    EXPECT_FALSE (overlay.refreshBackdrop());
    EXPECT_EQ (overlay.getSnapshot().getPixelAt (200, 150), later);

    ASSERT_TRUE (test::waitFor ([&] { pumpMessages(); return ! overlay.isVisible(); })) << "the overlay did not hide";
    EXPECT_FALSE (overlay.refreshBackdrop());
    EXPECT_FALSE (overlay.getSnapshot().isValid());
    rig.interface.removeChildComponent (&focused);
}

// Counts the repaints that reach the interface (its own and those of the
// overlay over it), as they are asked for.
struct RepaintCounter : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++count; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
    void releaseResources() override {}
    int count = 0;
};

// The watch looks at the interface four times a second: an unchanged one
// costs the look alone, no repaint of the overlay and the interface under
// it; a changed one is repainted.
TEST (DeactiveOverlay, LookingAtAnUnchangedInterfaceRepaintsNothing)
{
    OverlayRig rig;
    auto& overlay = *rig.overlay;
    auto* repaints = new RepaintCounter();
    rig.interface.setCachedComponentImage (repaints);

    ASSERT_TRUE (rig.send (Broadcaster::CustomErrorMessage, "The preset failed."));
    ASSERT_TRUE (test::waitFor ([&] { pumpMessages(); return overlay.getBackground().isValid(); }))
        << "the background was not made";

    repaints->count = 0;
    EXPECT_FALSE (overlay.refreshBackdrop());
    EXPECT_EQ (repaints->count, 0) << "looking at an unchanged interface repainted it";
    EXPECT_EQ (overlay.getAlpha(), 1.0f);

    rig.interface.colour = juce::Colour (0xff22aa44);
    EXPECT_TRUE (overlay.refreshBackdrop());
    EXPECT_GT (repaints->count, 0) << "the new background was not repainted";

    rig.interface.setCachedComponentImage (nullptr);
}

// The rows of the label's own drawing that hold text (the label paints
// nothing else), in overlay coordinates; and how many separate lines they
// form.
struct DrawnText
{
    juce::Range<int> rows;
    int lines = 0;
};

DrawnText drawnText (DeactiveOverlay& overlay)
{
    auto& label = overlay.getDescriptionLabel();
    DrawnText result;

    if (label.getBounds().isEmpty())
        return result;

    const auto image = label.createComponentSnapshot (label.getLocalBounds(), false, 1.0f);
    bool previousRowInked = false;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        bool inked = false;

        for (int x = 0; x < image.getWidth() && ! inked; ++x)
            inked = image.getPixelAt (x, y).getAlpha() > 64;

        if (inked)
        {
            const int row = label.getY() + y;
            result.rows = result.lines == 0 ? juce::Range<int> (row, row + 1) : result.rows.getUnionWith (row + 1);

            if (! previousRowInked)
                ++result.lines;
        }

        previousRowInked = inked;
    }

    return result;
}

juce::String numberedLines (int count)
{
    juce::StringArray lines;

    for (int i = 1; i <= count; ++i)
        lines.add ("LINE " + juce::String (i)); // no descenders: the lines stay apart

    return lines.joinIntoString ("\n");
}

// However long the message, its text stays above the buttons (drawn rows
// against the buttons' bounds) and every button inside the overlay; a text
// of up to three lines keeps the buttons in the middle, as short messages
// always had them.
TEST (DeactiveOverlay, TheTextNeverRunsUnderTheButtons)
{
    const auto longSentence = juce::String ("The preset could not be loaded because one of its modules refers to a sample map ")
                            + "that is missing from the library, and the interface script stopped at its first error, "
                            + "so the instrument stays silent until another preset is loaded or the library is repaired.";

    struct Case
    {
        const char* name;
        int state;
        juce::String text;
        int width, height;
        int linesDrawn; // 0: not checked (wrapped or cut text)
        bool buttonsInTheMiddle;
    };

    const Case cases[] = {
        { "one line", Broadcaster::CustomErrorMessage, "The preset failed.", 400, 300, 1, true },
        { "three lines", Broadcaster::CustomErrorMessage, numberedLines (3), 400, 300, 3, true },
        { "six lines", Broadcaster::CustomErrorMessage, numberedLines (6), 400, 300, 6, false },
        { "a long sentence, wrapped", Broadcaster::CustomInformation, longSentence, 400, 300, 0, false },
        { "fourteen lines: moved up from the bottom edge", Broadcaster::CustomInformation, numberedLines (14), 400, 300, 14, false },
        { "forty lines: cut above the button", Broadcaster::CustomErrorMessage, numberedLines (40), 400, 300, 0, false },
        { "the sample text, two buttons", Broadcaster::SamplesNotFound, {}, 400, 300, 0, true },
        { "the sample text in a narrow overlay", Broadcaster::SamplesNotFound, {}, 220, 300, 0, false },
        { "twelve lines, no buttons", Broadcaster::CriticalCustomErrorMessage, numberedLines (12), 400, 300, 12, false },
        { "one word longer than the overlay is wide", Broadcaster::CustomErrorMessage, juce::String::repeatedString ("W", 300), 400, 300, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OverlayRig rig;
        rig.interface.setSize (c.width, c.height);
        rig.overlay->setBounds (rig.interface.getLocalBounds());
        auto& overlay = *rig.overlay;
        ASSERT_TRUE (rig.send (c.state, c.text));

        const auto text = drawnText (overlay);
        ASSERT_GT (text.lines, 0) << "no text drawn";

        if (c.linesDrawn > 0)
        {
            EXPECT_EQ (text.lines, c.linesDrawn);
        }

        juce::Array<juce::Rectangle<int>> shown;

        for (auto* b : { &overlay.getChooseSampleFolderButton(), &overlay.getIgnoreButton() })
            if (b->isVisible() && ! b->getBounds().isEmpty())
                shown.add (b->getBounds());

        for (const auto& b : shown)
        {
            EXPECT_LE (text.rows.getEnd(), b.getY()) << "text rows " << text.rows.getStart() << " to " << text.rows.getEnd()
                                                     << " reach the button at " << b.toString();
            EXPECT_TRUE (overlay.getLocalBounds().contains (b)) << b.toString();
        }

        if (shown.size() == 2)
        {
            EXPECT_FALSE (shown[0].intersects (shown[1]));
        }

        if (shown.isEmpty())
        {
            EXPECT_TRUE (overlay.getLocalBounds().contains (overlay.getDescriptionLabel().getBounds()));
        }

        if (c.buttonsInTheMiddle)
        {
            ASSERT_FALSE (shown.isEmpty());
            EXPECT_EQ (shown.getFirst(), juce::Rectangle<int> (200, 32).withCentre (overlay.getLocalBounds().getCentre()));
        }
    }
}

// The overlay of missing samples as the user sees it, against a stored PNG
// (per channel within 8, at most 0.5 % of the pixels outside; the random
// grain stays within a few steps once darkened).
TEST (DeactiveOverlay, SampleFolderOverlayLooksAsStored)
{
    OverlayRig rig;

    ASSERT_TRUE (rig.send (Broadcaster::SamplesNotFound));
    ASSERT_TRUE (test::waitFor ([&] { pumpMessages(); return rig.overlay->getBackground().isValid(); }))
        << "the background was not made";

    // The pointer may rest where a button is (an earlier test's click, or
    // the display's real pointer, which all test processes share: a window
    // mapped under it, or a test moving it, makes the button under it show
    // its hover colour while this test pumps messages). It moves to a corner
    // right before the render, with no message handled in between.
    auto* peer = test::peerOf (rig.interface);
    ASSERT_NE (peer, nullptr);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 5.0f, 5.0f }, {},
                            juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::getMillisecondCounter());

    const auto render = rig.interface.createComponentSnapshot (rig.interface.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (test::checkAgainstReference (render, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/dialogs/images"),
                                            test::testHome().getChildFile ("dialog-renders"), "deactive-overlay-samples"),
               juce::String());
}

TEST (DeactiveOverlay, ListensWhileItLivesAndShowsOnlyWithAState)
{
    auto processor = test::createProcessor();
    const int before = processor->getNumOverlayListeners();
    SolidInterface interface;
    interface.setSize (200, 100);

    {
        DeactiveOverlay overlay (processor.get());
        EXPECT_EQ (processor->getNumOverlayListeners(), before + 1);

        // Added visible without a state: it hides, so it takes no clicks.
        interface.addAndMakeVisible (overlay);
        EXPECT_FALSE (overlay.isVisible());
        interface.removeChildComponent (&overlay);

        // Added invisible with a state (the editor opening over missing
        // samples): it shows.
        // Laid out before it had a parent, it still makes its background.
        overlay.setState (Broadcaster::SamplesNotFound, true);
        overlay.setVisible (false);
        overlay.setBounds (interface.getLocalBounds());
        interface.addChildComponent (overlay);
        EXPECT_TRUE (overlay.isVisible());
        EXPECT_TRUE (test::waitFor ([&] { pumpMessages(); return overlay.getBackground().isValid(); }))
            << "the overlay shown by its parent made no background";

        // Numbers that name no state are ignored.
        overlay.setState (5, true);
        overlay.setState (14, true);
        overlay.setState (-1, true);
        EXPECT_EQ (overlay.getLabelText(), defaultText (Broadcaster::SamplesNotFound));
        overlay.setState (Broadcaster::SamplesNotFound, false);
        EXPECT_FALSE (overlay.isAnyStateActive());
    }

    EXPECT_EQ (processor->getNumOverlayListeners(), before);
}

// Records where the chooser starts and what it may choose; `onChoose` runs
// while the chooser is "open".
struct FolderDialogs : public test::RecordingDialogs
{
    juce::Array<juce::File> chooseFiles (const juce::String& title, const juce::File& start, const juce::String& patterns,
                                         int flags) override
    {
        starts.add (start);
        chooserPatterns.add (patterns);
        chooserFlags.add (flags);

        if (onChoose)
            onChoose();

        return RecordingDialogs::chooseFiles (title, start, patterns, flags);
    }

    juce::Array<juce::File> starts;
    juce::StringArray chooserPatterns;
    juce::Array<int> chooserFlags;
    std::function<void()> onChoose;
};

juce::StringArray namesIn (const juce::File& folder)
{
    // Hidden ones too: a temporary link left behind would be one.
    juce::StringArray names;

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());

    names.sort (false);
    return names;
}

TEST (DeactiveOverlay, ChoosingTheSampleFolder)
{
    enum class Folder
    {
        holdingAllSamples,
        lackingTheSample,
        cancelled,
        linkUnwritable,   // the link's place is taken by a folder with a file in it
        editorClosed      // the overlay is deleted while the chooser is open
    };

    struct Case
    {
        const char* name;
        Folder folder;
        juce::String alertTitle;   // empty: no message window
        juce::String alertBody;
        int alertIcon;
        bool relocated;            // state 10 cleared, samples found, the processor plays
        bool linkNamesChoice;      // else the link is as it was
    };

    const auto linkFile = FrontendHandler::getSampleLinkFile();

    const Case cases[] = {
        { "a folder holding all samples", Folder::holdingAllSamples, "Sample Folder changed",
          "The sample folder was relocated, but you might need to open a new instance of this plugin before it can be used.",
          MessageWithIcon::Info, true, true },
        { "a folder lacking the sample", Folder::lackingTheSample, {}, {}, -1, false, true },
        { "the chooser cancelled", Folder::cancelled, {}, {}, -1, false, false },
        { "the editor closed meanwhile", Folder::editorClosed, {}, {}, -1, false, false },
        { "the link cannot be written", Folder::linkUnwritable, "Sample Folder not changed",
          "The sample link " + linkFile.getFullPathName() + " could not be replaced.", MessageWithIcon::Error, false, false },
    };

    const auto relocated = test::testHome().getChildFile ("RelocatedSamples");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const test::ScopedSampleLink link ({});

        // Taken before the link's old text is put back.
        const juce::ScopeGuard removeBlocker { [&]
        {
            if (linkFile.isDirectory())
                linkFile.deleteRecursively();
        } };

        if (c.folder == Folder::linkUnwritable)
        {
            linkFile.deleteFile();
            ASSERT_TRUE (linkFile.createDirectory());
            ASSERT_TRUE (linkFile.getChildFile ("keep").replaceWithText ("not a link"));
        }

        // The map names a sample that the current sample folder lacks.
        const auto current = FrontendHandler::getSampleLocationForCompiledPlugin();
        ASSERT_FALSE (current.getChildFile ("overlay.wav").exists());

        auto project = EmbeddedProject::open();
        project.sampleMapPool = test::archiveWithMapNamingSample ("OverlayMap", "overlay.wav");
        ASSERT_NE (project.sampleMapPool, nullptr);

        OverlayRig rig (std::unique_ptr<FrontendProcessor> (FrontendProcessor::create (std::move (project))));

        const int before = rig.delivered.count;
        rig.processor->checkAllSampleReferences();
        rig.processor->applySampleAvailability();
        ASSERT_TRUE (test::waitFor ([&] { pumpMessages(); return rig.delivered.count > before; }))
            << "the missing sample raised no overlay state";
        ASSERT_TRUE (rig.overlay->check (Broadcaster::SamplesNotFound));
        ASSERT_TRUE (rig.processor->isSuspended());

        relocated.deleteRecursively();
        ASSERT_TRUE (relocated.createDirectory());

        if (c.folder == Folder::holdingAllSamples || c.folder == Folder::editorClosed)
        {
            ASSERT_TRUE (relocated.getChildFile ("overlay.wav").replaceWithText ("only its presence counts"));
        }

        FolderDialogs dialogs;
        const platform::ScopedDialogHandler scope (dialogs);

        if (c.folder != Folder::cancelled)
            dialogs.fileAnswers.push_back ({ relocated });

        if (c.folder == Folder::editorClosed)
            dialogs.onChoose = [&] { rig.overlay.reset(); };

        juce::String body;
        int iconType = -1;
        dialogs.onAlertWindow = [&] (juce::AlertWindow& w)
        {
            for (int i = 0; i < w.getNumCustomComponents(); ++i)
                if (auto* m = dynamic_cast<MessageWithIcon*> (w.getCustomComponent (i)))
                {
                    body = m->getMessage();
                    iconType = m->getIconType();
                }
        };

        const auto linkBefore = linkFile.loadFileAsString();
        const auto appDataBefore = namesIn (linkFile.getParentDirectory());
        ASSERT_TRUE (rig.click (rig.overlay->getChooseSampleFolderButton()));

        ASSERT_EQ (dialogs.fileChooserTitles, juce::StringArray ("Select Sample Location"));
        EXPECT_EQ (dialogs.starts.getFirst(), current);
        EXPECT_EQ (dialogs.chooserPatterns[0], "*.*");
        EXPECT_EQ (dialogs.chooserFlags.getFirst(),
                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories);

        // The pending overlay message of a failed check, delivered as well.
        for (int i = 0; i < 5; ++i)
            pumpMessages();

        if (c.alertTitle.isEmpty())
        {
            EXPECT_TRUE (dialogs.alerts.empty());
        }
        else
        {
            ASSERT_EQ (dialogs.alerts.size(), 1u);
            EXPECT_EQ (dialogs.alerts[0].title, c.alertTitle);
            EXPECT_EQ (body, c.alertBody);
            EXPECT_EQ (iconType, c.alertIcon);
        }

        if (rig.overlay != nullptr)
        {
            EXPECT_EQ (rig.overlay->check (Broadcaster::SamplesNotFound), ! c.relocated);
        }

        EXPECT_EQ (rig.handler().areSamplesFound(), c.relocated);
        EXPECT_EQ (rig.processor->isSuspended(), ! c.relocated);

        // Nothing is left beside the link, whatever became of it.
        EXPECT_EQ (namesIn (linkFile.getParentDirectory()), appDataBefore);

        if (c.linkNamesChoice)
            EXPECT_EQ (FrontendHandler::getSampleLocationForCompiledPlugin(), relocated);
        else if (c.folder == Folder::linkUnwritable)
            EXPECT_EQ (linkFile.getChildFile ("keep").loadFileAsString(), "not a link");
        else
            EXPECT_EQ (linkFile.loadFileAsString(), linkBefore);
    }

    relocated.deleteRecursively();
}

} // namespace
} // namespace vantor
