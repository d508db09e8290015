// The "MPEPanel" on the instrument of tools/data/test-mod-mpe.json: what it
// shows with MPE off and on, the switch and the connections made on the
// sample-loading thread, the rows' controls, the row menu's clipboard
// actions (through the dialog seam) and their refusals, the layout and a
// snapshot.

#include "frontend/threads/KillStateHandler.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/ui/floating/midi/MPEPanelSupport.h"
#include "tests/ui/support/PeerEvents.h"

#include <mutex>

namespace vantor::test
{
namespace
{

using ThreadKind = MainController::KillStateHandler::ThreadKind;

// Records the thread of each mode change.
struct ModeRecorder : public MidiControllerAutomationHandler::MPEData::Listener
{
    // The recorder registers here and leaves in its destructor, so it must be destroyed before the
    // controller it refers to. The tests get this by declaring it after the processor.
    explicit ModeRecorder (MainController& m) : mc (m) { mc.getMidiControlAutomationHandler().getMPEData().addListener (this); }
    ~ModeRecorder() override { mc.getMidiControlAutomationHandler().getMPEData().removeListener (this); }

    void enabledStateChanged (bool) override
    {
        // The callback runs on whichever thread switches the mode, while the test reads the list
        // on the message thread, so each access to the list takes the lock.
        const std::lock_guard<std::mutex> sl (lock);
        // The kind is asked for inside the callback because it describes the calling thread; asked
        // for later, from the test, it would describe the test's own thread.
        kinds.push_back (mc.getKillStateHandler().getCurrentThreadKind());
    }

    void clear()
    {
        const std::lock_guard<std::mutex> sl (lock);
        kinds.clear();
    }

    // Returns a copy made under the lock, so the caller can look through it while further changes
    // may still be recorded.
    std::vector<ThreadKind> getKinds()
    {
        const std::lock_guard<std::mutex> sl (lock);
        return kinds;
    }
    void connectionChanged (Processor*, bool) override {}
    void stateRestored() override {}

    MainController& mc;
    std::mutex lock;
    std::vector<ThreadKind> kinds;
};

// Makes a single click without a drag at the component's origin, for handing straight to a model's
// click method; only the modifiers are the caller's choice.
juce::MouseEvent mouseEvent (juce::Component& c, juce::ModifierKeys mods)
{
    return { juce::Desktop::getInstance().getMainMouseSource(), {}, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
             juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false };
}

const auto rightClick = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
const auto leftClick = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

// The texts of a menu's items with their states.
juce::StringArray describe (const juce::PopupMenu& m)
{
    juce::StringArray items;

    // Separators are left out, so an index into the result counts real items only: in the row
    // menu, 1 is the curve copy and 3 the values copy.
    for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        if (! it.getItem().isSeparator)
            items.add (it.getItem().text + (it.getItem().isEnabled ? "" : " (disabled)") + (it.getItem().isTicked ? " (ticked)" : ""));

    return items;
}

} // namespace

//==============================================================================
TEST (MPEPanel, WhatItShowsFollowsTheModeAndTheConnections)
{
    const struct
    {
        const char* name;
        // The last flag counts only when nothing is connected: true leaves the modulator in its
        // chain as a free one, false takes it out of the preset as well.
        bool mpe, connected, unconnectedModulator;
        // The row for adding counts as a row. One free modulator gives 1 (the add row), one
        // connected modulator with none free also gives 1 (its own row), and no modulator gives 0.
        int rows;
        const char* status;
    } cases[] = {
        { "MPE off", false, true, false, 1, "MPE is disabled" },
        { "on, nothing connected, one modulator free", true, false, true, 1, "No Active Modulations" },
        { "on, no MPE modulator at all", true, false, false, 0, "No Active Modulations" },
        { "on, Press connected", true, true, false, 1, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        auto p = mpeProcessor ([&] (juce::ValueTree& v)
        {
            // The tree is edited before the processor is built from it, so the panel meets the
            // wanted state at its construction and needs no later update.
            setMpeEnabled (v, c.mpe);

            if (! c.connected)
                c.unconnectedModulator ? removeConnections (v) : removeMpeModulators (v);
        });

        // Opened while MPE is on, the panel shows the list at once.
        MPEPanelHolder holder (*p);
        auto& panel = holder.panel();

        EXPECT_EQ (panel.getEnableButton().getToggleState(), c.mpe);
        EXPECT_EQ (panel.getList().isVisible(), c.mpe);
        EXPECT_FALSE (panel.getCurveEditor().isVisible());
        EXPECT_EQ (panel.getPlotter(), nullptr);
        EXPECT_EQ (panel.getStatusText(), juce::String (c.status));
        // The model is asked rather than the list's visible rows, because with MPE off the list is
        // hidden and its model still reports a row.
        EXPECT_EQ (panel.getList().getModel()->getNumRows(), c.rows);

        // With a single row the count alone cannot tell a modulator's row from the add row, so the
        // component found tells them apart. No component is looked for while the list is hidden.
        if (c.mpe && c.rows == 1)
        {
            if (c.connected)
                EXPECT_NE (panel.getRowComponent (0), nullptr);
            else
                EXPECT_NE (panel.getLastRowComponent(), nullptr);
        }
    }
}

TEST (MPEPanel, SelectingShowsTheCurveAndThePlotAndEscapeClearsIt)
{
    auto p = mpeProcessor();
    MPEPanelHolder holder (*p);
    auto& panel = holder.panel();
    auto* press = findMpeModulator (*p, "Press");
    ASSERT_NE (press, nullptr);

    // A click on the row's label selects it.
    holder.tile->addToDesktop (0);
    holder.tile->setVisible (true);
    ASSERT_TRUE (clickAt (*panel.getRowComponent (0), { 50, 10 }));
    // The result of the wait is not checked here; if the time runs out, the assertion below fails
    // on the missing modulator.
    pumpUntil ([&] { return panel.getCurrentModulator() != nullptr; }, 5000);

    ASSERT_EQ (panel.getCurrentModulator(), press);
    EXPECT_TRUE (panel.getCurveEditor().isVisible());
    EXPECT_EQ (panel.getCurveEditor().getEditedTable(), press->getTable (0));
    ASSERT_NE (panel.getPlotter(), nullptr);
    // The link is held at both ends: the panel has the plotter, and the modulator points to it to
    // feed it. Clearing the selection has to undo both, as checked after Escape.
    EXPECT_EQ (press->getPlotter(), panel.getPlotter());

    const auto l = panel.computeLayout();
    // The curve takes the left half of the 900 pixel panel with a 2 pixel margin on each side, so
    // its width is 450 - 4 = 446. The plotter starts 2 pixels into the right half, at 452.
    EXPECT_EQ (panel.getCurveEditor().getBounds(), juce::Rectangle<int> (l.curve.getX() + 2, l.curve.getY() + 2, 450 - 4, l.curve.getHeight() - 4));
    EXPECT_EQ (panel.getPlotter()->getX(), 450 + 2);

    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (panel.getCurrentModulator(), nullptr);
    EXPECT_EQ (panel.getPlotter(), nullptr);
    EXPECT_EQ (press->getPlotter(), nullptr);
    EXPECT_FALSE (panel.getCurveEditor().isVisible());
    EXPECT_EQ (panel.getList().getNumSelectedRows(), 0);

    // Shift+Escape is not taken: returning false leaves the key to the components further up. The
    // selection is already empty here, so only the return value is tested.
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    holder.tile->removeFromDesktop();
}

TEST (MPEPanel, TheButtonSwitchesTheModeOnTheLoadingThreadAndFollowsAtTheNextTick)
{
    auto p = mpeProcessor();
    MPEPanelHolder holder (*p);
    auto& panel = holder.panel();
    auto& data = p->getMidiControlAutomationHandler().getMPEData();
    ModeRecorder recorder (*p);
    // Emptied after registration, so the single entry expected below can only come from the click.
    recorder.clear();

    {
        // The host thread must be running before the click, or the switch would not have to be
        // deferred. The block ends it before the recorded threads are read and before the mode is
        // set directly further down.
        BlockThread host (*p);
        // triggerClick only posts the click, so nothing has happened when it returns; the pumping
        // on the next line delivers it.
        panel.getEnableButton().triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return ! data.isEnabled(); }, 10000)) << "the mode switched off";
    }

    const auto kinds = recorder.getKinds();
    // An assertion rather than an expectation, since the next line reads the first element. It
    // also requires that one click makes one mode change.
    ASSERT_EQ (kinds.size(), 1u);
    EXPECT_EQ (kinds[0], ThreadKind::SampleLoading);

    // The mode changes on the loading thread and the panel catches up on the message thread, so
    // the list needs a wait of its own after the mode is already off.
    EXPECT_TRUE (pumpUntil ([&] { return ! panel.getList().isVisible(); }, 5000));
    EXPECT_FALSE (panel.getEnableButton().getToggleState());
    EXPECT_EQ (panel.getStatusText(), "MPE is disabled");

    // Switched from elsewhere, the button follows.
    data.setEnabled (true);
    // Only the button is waited for; the list is checked right after it, which requires both to
    // change in the same update.
    EXPECT_TRUE (pumpUntil ([&] { return panel.getEnableButton().getToggleState(); }, 5000));
    EXPECT_TRUE (panel.getList().isVisible());
}

TEST (MPEPanel, DeletingAndAddingRunOnTheLoadingThread)
{
    // Two free modulators join the connected "Press". The list therefore starts with two rows,
    // "Press" at 0 and the add row at 1.
    auto p = mpeProcessor ([] (juce::ValueTree& v)
    {
        addMpeModulator (v, "PitchModulation", "MPEGlide", MPEModulator::Glide);
        addMpeModulator (v, "GainModulation", "MPEPressAmount", MPEModulator::Press);
    });

    MPEPanelHolder holder (*p);
    auto& panel = holder.panel();
    auto& data = p->getMidiControlAutomationHandler().getMPEData();
    auto* press = findMpeModulator (*p, "Press");
    ASSERT_EQ (data.getNumConnections(), 1);

    RecordingDialogs dialogs;
    // Declared after the recorder it points to, so the handler is uninstalled before the recorder
    // goes.
    const platform::ScopedDialogHandler scope (dialogs);

    // The add menu names the free modulators by their display names.
    ASSERT_NE (panel.getLastRowComponent(), nullptr);
    panel.getLastRowComponent()->addButton.triggerClick();
    pumpUntil ([&] { return ! dialogs.menus.empty(); }, 5000);
    ASSERT_EQ (dialogs.menus.size(), 1u);
    // Neither the order of the edits above nor the raw ids appear here: the gain chain's modulator
    // comes before the pitch chain's, and "MPEPressAmount" is shown as "Press Amount".
    EXPECT_EQ (dialogs.menus[0].itemTexts.joinIntoString ("|"), "Press Amount|Glide");

    // The right click on the add row shows no menu.
    panel.getList().getModel()->listBoxItemClicked (1, mouseEvent (panel, rightClick));
    // Row 1 is the add row. The count stays at the one menu that the add button opened.
    EXPECT_EQ (dialogs.menus.size(), 1u);

    // Started only now, as the menu checks need no audio. From here on, connecting and
    // disconnecting have to wait for the loading thread while blocks are running.
    BlockThread host (*p);

    // The delete button disconnects and clears the selection.
    panel.setCurrentModulator (press);
    panel.getRowComponent (0)->deleteButton.triggerClick();
    // A condition that stays false simply runs the message loop for 50 ms, enough for the posted
    // click. The selection must be gone by then, whether or not the slower disconnection, waited
    // for below, has finished.
    pumpUntil ([&] { return false; }, 50);
    EXPECT_EQ (panel.getCurrentModulator(), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return data.getNumConnections() == 0; }, 10000));
    // Both parts are needed: the model may already count one row before the list has made the
    // component for it, and the next step calls that component.
    ASSERT_TRUE (pumpUntil ([&] { return panel.getList().getModel()->getNumRows() == 1 && panel.getLastRowComponent() != nullptr; }, 5000));

    // Added again (the last of three free ones), the modulator's row is
    // selected.
    panel.getLastRowComponent()->connectUnconnected (0);
    // The selection is waited for rather than the connection because it comes last: the panel can
    // select the modulator's row only once it is connected.
    ASSERT_TRUE (pumpUntil ([&] { return panel.getCurrentModulator() == press; }, 10000));
    EXPECT_TRUE (data.isConnected (press));
    EXPECT_EQ (panel.getList().getSelectedRow(), 0);
    EXPECT_FALSE (press->isBypassed());

    // With every modulator connected the add row goes, and the selection
    // still lands on the added one.
    panel.getLastRowComponent()->connectUnconnected (0);
    // The connection count rises on the loading thread before the panel moves its selection, so
    // the two are waited for together. Going on earlier could reach an add row that is about to be
    // replaced.
    ASSERT_TRUE (pumpUntil ([&] { return data.getNumConnections() == 2 && panel.getCurrentModulator() != press; }, 10000));
    panel.getLastRowComponent()->connectUnconnected (0);
    ASSERT_TRUE (pumpUntil ([&] { return data.getNumConnections() == 3 && panel.getList().getSelectedRow() == 2; }, 10000));
    // Three connections and no free modulator: the add row would have been a fourth. The newest
    // connection is the last one, so the selected row is index 2.
    EXPECT_EQ (panel.getList().getModel()->getNumRows(), 3);
    EXPECT_EQ (panel.getCurrentModulator(), data.getConnection (2));
}

TEST (MPEPanel, TheAddedRowStaysSelectedWhenTheConnectionNewsArriveLate)
{
    // "Press" stays in its chain but loses its connection, so the list holds just the add row at
    // the start.
    auto p = mpeProcessor ([] (juce::ValueTree& v) { removeConnections (v); });
    MPEPanelHolder holder (*p);
    auto& panel = holder.panel();
    auto& data = p->getMidiControlAutomationHandler().getMPEData();
    auto* press = findMpeModulator (*p, "Press");
    ASSERT_NE (panel.getLastRowComponent(), nullptr);

    BlockThread host (*p);

    // A job queued behind the connection keeps the engine suspended, so the
    // connection's notification waits in the dispatcher well past 51 ms.
    panel.getLastRowComponent()->connectUnconnected (0);
    p->getKillStateHandler().killVoicesAndCall (p->getMainSynthChain(), [] (Processor*)
    {
        // The sleep blocks the loading thread, not the message thread, so the panel's timers and
        // the waits below keep running during these 400 ms.
        juce::Thread::sleep (400);
        return Dispatchable::Status::Done;
    }, ThreadKind::SampleLoading);

    // First the connection itself, read from the data, then the panel's selection: if the test
    // fails, this tells a connection that was never made from a selection that did not follow.
    ASSERT_TRUE (pumpUntil ([&] { return data.isConnected (press); }, 10000));
    ASSERT_TRUE (pumpUntil ([&] { return panel.getCurrentModulator() == press; }, 10000)) << "the added modulator selected";

    // The notification, once delivered, does not take the selection away.
    pumpFor (600);
    // The 600 ms just pumped outlast the 400 ms job, so the delayed notification falls within
    // them. Row and modulator are both checked, since a rebuilt list could lose one and keep the
    // other.
    EXPECT_EQ (panel.getCurrentModulator(), press);
    EXPECT_EQ (panel.getList().getSelectedRow(), 0);
}

TEST (MPEPanel, LettingGoOfASelectionLeavesAnotherPanelsPlotAttached)
{
    auto p = mpeProcessor();
    MPEPanelHolder first (*p), second (*p);
    auto* press = findMpeModulator (*p, "Press");

    first.panel().setCurrentModulator (press);
    second.panel().setCurrentModulator (press);
    // A modulator has room for one plotter, so the later selection replaces the first panel's. The
    // first panel still shows "Press" as its current modulator, but is no longer fed.
    ASSERT_EQ (press->getPlotter(), second.panel().getPlotter());

    EXPECT_TRUE (first.panel().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // A panel letting go may detach only its own plotter. Clearing the modulator's pointer
    // unconditionally would stop the second panel's plot.
    EXPECT_EQ (press->getPlotter(), second.panel().getPlotter()) << "the other panel's plot still fed";

    first.tile.reset();
    // The same rule for a panel that is destroyed instead of deselected.
    EXPECT_EQ (press->getPlotter(), second.panel().getPlotter());

    // Now the panel whose plotter is attached lets go, so the pointer has to become null.
    second.panel().setCurrentModulator (nullptr);
    EXPECT_EQ (press->getPlotter(), nullptr);
}

//==============================================================================
TEST (MPEPanelRows, TheModeSelectorWritesVoiceModeAndBipolarFlag)
{
    auto p = mpeProcessor();
    // Rows keep using the look and feel and their modulator, so both are declared before the rows
    // and outlive them.
    MPEPanel::LookAndFeel laf;

    // Built directly on the processor instead of through the preset, so that a row can be tried
    // with each modulation mode without editing a chain.
    MPEModulator pan (p.get(), "MPEPan", 8, Modulation::PanMode);
    MPEModulator gain (p.get(), "MPEGain", 8, Modulation::GainMode);

    MPEPanel::Model::Row panRow (&pan, laf);
    // Three voice modes, each in a plain and a bipolar form.
    EXPECT_EQ (panRow.modeSelector.getNumItems(), 6);

    // Attribute 0 is the monophonic switch and attribute 1 the retrigger switch. Id 6 is the last
    // bipolar form, Retrigger, so both become 1 and the polarity flag is set; id 1, plain
    // Polyphonic, sets 0 and 1 and clears the flag again.
    panRow.modeSelector.setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ (pan.getAttribute (0), 1.0f);
    EXPECT_EQ (pan.getAttribute (1), 1.0f);
    EXPECT_TRUE (pan.isBipolar());

    panRow.modeSelector.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (pan.getAttribute (0), 0.0f);
    EXPECT_EQ (pan.getAttribute (1), 1.0f);
    EXPECT_FALSE (pan.isBipolar());

    // A gain modulator offers no bipolar forms and shows what it holds.
    const struct
    {
        float monophonic, retrigger;
        const char* shown;
    } cases[] = { { 0.0f, 1.0f, "Polyphonic" }, { 1.0f, 0.0f, "Legato" }, { 1.0f, 1.0f, "Retrigger" } };

    for (const auto& c : cases)
    {
        // Set before the row is made and without a notification, so the text can only come from
        // what the row reads at construction.
        gain.setAttribute (0, c.monophonic, dispatch::dontSendNotification);
        gain.setAttribute (1, c.retrigger, dispatch::dontSendNotification);
        MPEPanel::Model::Row row (&gain, laf);
        EXPECT_EQ (row.modeSelector.getNumItems(), 3);
        EXPECT_EQ (row.modeSelector.getText(), juce::String (c.shown));
    }

    // A pitch modulator offers no bipolar forms either, and a voice mode
    // chosen for it keeps its polarity (bipolar: -1 ... 1 times intensity).
    MPEModulator pitch (p.get(), "MPEPitch", 8, Modulation::PitchMode);
    ASSERT_TRUE (pitch.isBipolar());
    MPEPanel::Model::Row pitchRow (&pitch, laf);
    EXPECT_EQ (pitchRow.modeSelector.getNumItems(), 3);

    // Each id differs from the one before it, so each selection is a change the combo box reports.
    // Ending on 1 leaves the modulator polyphonic, which the check of attribute 0 after the loop
    // relies on.
    for (const auto id : { 2, 3, 1 })
    {
        pitchRow.modeSelector.setSelectedId (id, juce::sendNotificationSync);
        EXPECT_TRUE (pitch.isBipolar()) << pitchRow.modeSelector.getText();
    }

    EXPECT_EQ (pitch.getAttribute (0), 0.0f);

    // A bipolar pan modulator shows the bipolar form.
    pan.setBipolar (true);
    pan.setAttribute (0, 1.0f, dispatch::dontSendNotification);
    pan.setAttribute (1, 0.0f, dispatch::dontSendNotification);
    // The values above were set without a notification, so the row is told to read them again.
    // Monophonic 1, retrigger 0 and the bipolar flag together make "Legato Bipolar".
    panRow.update();
    EXPECT_EQ (panRow.modeSelector.getText(), "Legato Bipolar");
}

TEST (MPEPanelRows, ValueTextsRangesAndBypass)
{
    auto p = mpeProcessor();
    MPEPanel::LookAndFeel laf;

    MPEModulator pitch (p.get(), "MPEPitch", 8, Modulation::PitchMode);
    MPEModulator pan (p.get(), "MPEPan", 8, Modulation::PanMode);

    MPEPanel::Model::Row pitchRow (&pitch, laf);
    auto& i = pitchRow.intensitySlider;
    EXPECT_EQ (i.getMinimum(), -12.0);
    EXPECT_EQ (i.getMaximum(), 12.0);
    EXPECT_TRUE (i.getTextFromValue (3.5).endsWith (" st.")) << i.getTextFromValue (3.5);
    EXPECT_TRUE (pitchRow.defaultSlider.getTextFromValue (-2.0).endsWith (" st."));

    MPEPanel::Model::Row panRow (&pan, laf);
    // For pan the sign becomes a side instead of a minus: -40 ends in L and 40 in R.
    EXPECT_TRUE (panRow.intensitySlider.getTextFromValue (-40.0).endsWith ("L")) << panRow.intensitySlider.getTextFromValue (-40.0);
    EXPECT_TRUE (panRow.intensitySlider.getTextFromValue (40.0).endsWith ("R"));
    EXPECT_EQ (panRow.intensitySlider.getMinimum(), -100.0);

    // The row's label: every "MPE" removed and the words split.
    EXPECT_EQ (pitchRow.getLabel(), "Pitch");

    // Bypassed: the name dimmed, gesture, smoothing and intensity disabled.
    const auto labelBrightness = [] (MPEPanel::Model::Row& row)
    {
        // The row needs a size before it paints. The image is only 100 pixels wide, which takes in
        // the label and stops where the gesture selector begins.
        row.setSize (700, 36);
        juce::Image image (juce::Image::ARGB, 100, 36, true);
        juce::Graphics g (image);
        row.paint (g);
        int brightest = 0;

        // The image starts fully transparent, so a pixel's alpha tells how strongly the text was
        // painted there. The highest alpha found stands for the label's brightness, whatever its
        // colour.
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 100; ++x)
                brightest = juce::jmax (brightest, (int) image.getPixelAt (x, y).getAlpha());

        return brightest;
    };

    pitch.setBypassed (false, dispatch::dontSendNotification);
    pitchRow.update();
    // Measured on the same row before it is bypassed, so the later check compares two renderings
    // and needs no fixed brightness.
    const auto normal = labelBrightness (pitchRow);
    EXPECT_TRUE (pitchRow.gestureSelector.isEnabled());

    pitch.setBypassed (true, dispatch::dontSendNotification);
    pitchRow.update();
    EXPECT_FALSE (pitchRow.gestureSelector.isEnabled());
    EXPECT_FALSE (pitchRow.smoothingSlider.isEnabled());
    EXPECT_FALSE (pitchRow.intensitySlider.isEnabled());
    // The default value is the one control in this group that stays usable under bypass.
    EXPECT_TRUE (pitchRow.defaultSlider.isEnabled());
    EXPECT_LT (labelBrightness (pitchRow), normal * 0.5);
}

TEST (MPEPanelRows, LayoutMeterAndGesture)
{
    auto p = mpeProcessor();
    auto* press = findMpeModulator (*p, "Press");
    ASSERT_NE (press, nullptr);
    MPEPanel::LookAndFeel laf;
    MPEPanel::Model::Row row (press, laf);

    row.setSize (800, 36);
    // The first 100 pixels belong to the label and the controls follow from there. The delete
    // button is counted from the right edge instead: a 36 pixel square with an 8 pixel margin
    // starts at 800 - 36 + 8 = 772 and leaves 20 by 20.
    EXPECT_EQ (row.gestureSelector.getBounds(), juce::Rectangle<int> (100, 0, 80, 36));
    EXPECT_EQ (row.modeSelector.getBounds(), juce::Rectangle<int> (182, 2, 96, 32));
    EXPECT_EQ (row.curvePreview.getBounds(), juce::Rectangle<int> (282, 2, 46, 32));
    EXPECT_EQ (row.meter.getBounds(), juce::Rectangle<int> (632, 2, 76, 32));
    EXPECT_EQ (row.deleteButton.getBounds(), juce::Rectangle<int> (800 - 36 + 8, 8, 20, 20));

    // Narrower than the label: nothing but the label.
    row.setSize (90, 36);

    // At 90 pixels the row is narrower than the 100 the label takes, so each child must get empty
    // bounds rather than a negative or overlapping width.
    for (auto* c : row.getChildren())
        EXPECT_TRUE (c->getBounds().isEmpty()) << c->getName();

    // The gesture selector writes the modulator's gesture.
    EXPECT_EQ (row.gestureSelector.getText(), "Press");
    // The selector's item ids are the gesture constants themselves, so the chosen id arrives in
    // the attribute unchanged, as a float.
    row.gestureSelector.setSelectedId (MPEModulator::Slide, juce::sendNotificationSync);
    EXPECT_EQ (press->getAttribute (MPEModulator::GestureCC), (float) MPEModulator::Slide);

    // The meter follows the output and shows no text.
    press->setDisplayValue (1, 0.37f);
    // The meter catches up with the modulator while the message loop runs, so its value is waited
    // for and compared with a tolerance.
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (row.meter.getValue() - 0.37) < 0.006; }, 5000));
    EXPECT_FALSE (row.meter.isEnabled());
}

//==============================================================================
TEST (MPEPanelMenu, CurvesAndValuesGoThroughTheClipboard)
{
    auto p = mpeProcessor ([] (juce::ValueTree& v) { addMpeModulator (v, "GainModulation", "MPESecond", MPEModulator::Slide); });
    MPEPanelHolder holder (*p);
    auto& panel = holder.panel();
    auto* press = findMpeModulator (*p, "Press");
    auto* second = findMpeModulator (*p, "MPESecond");
    ASSERT_NE (second, nullptr);

    RecordingDialogs dialogs;
    const platform::ScopedDialogHandler scope (dialogs);

    // The default straight curve copies as nothing: pasting is then off.
    dialogs.clipboardText = "something";
    // The menu's result is passed in directly, so no popup has to open. The copy overwrites
    // "something" with an empty text, and that empty clipboard is what disables both paste items
    // below.
    panel.handleRowMenuResult (*press, MPEPanel::CopyCurveItem);
    EXPECT_EQ (dialogs.clipboardText, "");
    EXPECT_EQ (describe (panel.createRowMenu()),
               juce::StringArray ({ "Reset", "Copy Curve Data", "Paste Curve Data (disabled)", "Copy MPE values",
                                    "Paste values from clipboard (disabled)" }));

    // A curve copied from one modulator and pasted into the other.
    juce::Array<Table::CurvePoint> points;
    // Only the first element is spelt as a tuple: it gives the list its type, and the other braces
    // convert to it.
    for (auto [x, y, c] : { std::tuple { 0.0f, 0.2f, 0.5f }, { 0.4f, 0.9f, 0.3f }, { 1.0f, 0.6f, 0.5f } })
        points.add ({ x, y, c });
    press->getTable (0)->setPoints (points);
    panel.handleRowMenuResult (*press, MPEPanel::CopyCurveItem);
    EXPECT_TRUE (MPEPanel::looksLikeCurveData (dialogs.clipboardText)) << dialogs.clipboardText;
    // The tick marks the copy item whose kind of data is on the clipboard now; after the values
    // are copied further down, it moves to that item.
    EXPECT_EQ (describe (panel.createRowMenu())[1], "Copy Curve Data (ticked)");
    panel.handleRowMenuResult (*second, MPEPanel::PasteCurveItem);
    EXPECT_EQ (second->getTable (0)->exportPointData(), press->getTable (0)->exportPointData());
    // Two default curves would both export as empty text and compare equal, so the count shows
    // that the three points really arrived.
    EXPECT_EQ (second->getTable (0)->getNumPoints(), 3);

    // A damaged curve text leaves the curve as it was.
    dialogs.clipboardText = "400.#####";
    panel.handleRowMenuResult (*second, MPEPanel::PasteCurveItem);
    EXPECT_EQ (second->getTable (0)->getNumPoints(), 3);

    // All values into a second modulator of the same type; its id stays.
    press->setAttribute (MPEModulator::SmoothingTime, 321.0f, dispatch::dontSendNotification);
    // 321 and 0.25 are neither of them defaults (the reset below expects 200 and 1), so finding
    // them in the second modulator proves the paste.
    press->setAttribute (MPEModulator::SmoothedIntensity, 0.25f, dispatch::dontSendNotification);
    panel.handleRowMenuResult (*press, MPEPanel::CopyValuesItem);
    EXPECT_TRUE (dialogs.clipboardText.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << dialogs.clipboardText;
    EXPECT_EQ (describe (panel.createRowMenu())[3], "Copy MPE values (ticked)");

    // Read before the paste, because the second modulator is not connected and its state need not
    // match that of the one copied from.
    const auto wasBypassed = second->isBypassed();
    panel.handleRowMenuResult (*second, MPEPanel::PasteValuesItem);
    EXPECT_TRUE (dialogs.alerts.empty());
    EXPECT_EQ (second->getId(), "MPESecond");
    EXPECT_EQ (second->getAttribute (MPEModulator::SmoothingTime), 321.0f);
    EXPECT_EQ (second->getAttribute (MPEModulator::SmoothedIntensity), 0.25f);
    // The second modulator was created with the Slide gesture, so Press here came from the
    // clipboard.
    EXPECT_EQ (second->getAttribute (MPEModulator::GestureCC), (float) MPEModulator::Press);
    EXPECT_EQ (second->isBypassed(), wasBypassed) << "the bypass state, which the connection governs, stays";

    // Reset: parameters and curve back to their defaults.
    panel.handleRowMenuResult (*press, MPEPanel::ResetItem);
    EXPECT_EQ (press->getAttribute (MPEModulator::SmoothingTime), 200.0f);
    EXPECT_EQ (press->getAttribute (MPEModulator::SmoothedIntensity), 1.0f);
    // An empty export is how the default straight curve reads, as in the first copy of this test.
    EXPECT_EQ (press->getTable (0)->exportPointData(), "");
}

TEST (MPEPanelMenu, PastingAnythingButTheModulatorsOwnKindChangesNothing)
{
    auto p = mpeProcessor();
    MPEPanelHolder holder (*p);
    auto& panel = holder.panel();
    auto* press = findMpeModulator (*p, "Press");

    RecordingDialogs dialogs;
    const platform::ScopedDialogHandler scope (dialogs);

    // The refused texts are mostly derived from a real export, so each of those differs from an
    // acceptable one in a known way.
    panel.handleRowMenuResult (*press, MPEPanel::CopyValuesItem);
    const auto valid = dialogs.clipboardText;
    // The whole state as text, curve included, so that a change to any exported property shows in
    // the comparison after each case.
    const auto before = press->exportAsValueTree().createXml()->toString();

    juce::String deep;

    // Opening tags only, one inside the other, 10000 levels down; the text has to be turned away
    // without exhausting the stack.
    for (int i = 0; i < 10000; ++i)
        deep << "<Processor Type=\"MPEModulator\" ID=\"x\" SmoothingTime=\"5\">";

    // The padding goes in as an attribute of its own, and the smoothing time gets a 9 in front, so
    // 200 would become 9200. A paste that went through would therefore show up as a changed state.
    juce::String huge (valid.replace ("SmoothingTime=\"", "Pad=\"" + juce::String::repeatedString ("a", 50 * 1024 * 1024) + "\" SmoothingTime=\"9"));

    const struct
    {
        const char* name;
        juce::String text;
    } cases[] = {
        { "no ID", valid.replace (" ID=\"Press\"", "").replace ("SmoothingTime=\"", "SmoothingTime=\"9") },
        { "another type", valid.replace ("Type=\"MPEModulator\"", "Type=\"StreamingSampler\"").replace ("SmoothingTime=\"", "SmoothingTime=\"9") },
        { "another tag", valid.replace ("<Processor ", "<Sampler ").replace ("</Processor>", "</Sampler>") },
        { "50 MB", huge },
        { "nested 10000 deep", deep },
        { "no XML", "plain text" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Cleared for each case, so the single alert asserted below belongs to this text and not
        // to an earlier one.
        dialogs.alerts.clear();
        dialogs.clipboardText = c.text;
        panel.handleRowMenuResult (*press, MPEPanel::PasteValuesItem);
        pumpUntil ([&] { return ! dialogs.alerts.empty(); }, 5000);

        ASSERT_EQ (dialogs.alerts.size(), 1u);
        EXPECT_EQ (dialogs.alerts[0].title, "No Valid Data");
        EXPECT_EQ (press->exportAsValueTree().createXml()->toString(), before);
    }
}

//==============================================================================
TEST (MPEPanelLook, IconsByNameInAnyCaseAndTheStoredTypeface)
{
    MPEPanel::Factory f;
    EXPECT_EQ (f.getId(), "MPE Icons");

    // The names mix upper and lower case on purpose, while the id list below gives the same seven
    // in lower case.
    for (auto* name : { "Delete", "bypass", "STROKE", "Press", "glide", "Lift", "slide" })
        EXPECT_FALSE (f.createPath (name).isEmpty()) << name;

    // A name outside the list gives an empty path.
    EXPECT_TRUE (f.createPath ("Legato").isEmpty());
    EXPECT_EQ (f.getIdList().joinIntoString (","), "delete,bypass,stroke,press,glide,lift,slide");

    MPEPanel::LookAndFeel laf;
    // Differs from the requested font in face, size and weight, so getting its typeface back shows
    // that the stored font wins over the one asked for.
    const juce::Font own (juce::Font::getDefaultMonospacedFontName(), 17.0f, juce::Font::bold);
    laf.setFont (own);
    EXPECT_EQ (laf.getTypefaceForFont (juce::Font (12.0f)).get(), own.getTypefacePtr().get());

    // The registry makes the panel under its id and menu number.
    auto p = mpeProcessor();
    MPEPanelHolder holder (*p);
    const auto& factory = holder.tile->getPanelFactory();
    EXPECT_EQ (holder.panel().getTypeId(), juce::Identifier ("MPEPanel"));
    EXPECT_EQ (factory.getMenuNumberAt (factory.indexOf ("MPEPanel")), 70);
}

//==============================================================================
TEST (MPEPanelLayout, ButtonRowHeightAndSnapshot)
{
    auto p = mpeProcessor ([] (juce::ValueTree& v)
    {
        addMpeModulator (v, "GainModulation", "MPESlide", MPEModulator::Slide);
        auto second = sineChain (v, "GainModulation").getChildWithName ("ChildProcessors").getChildWithProperty ("ID", "MPESlide");
        // A connection is a "Processor" node with the modulator's properties but without its type.
        // Only properties are copied, so the modulator's child nodes stay out of it.
        juce::ValueTree connection ("Processor");
        connection.copyPropertiesFrom (second, nullptr);
        connection.removeProperty ("Type", nullptr);
        // Appended behind the connection of "Press", which makes "MPESlide" the second row, the
        // one selected further down.
        v.getChildWithName ("MPEData").appendChild (connection, nullptr);
    });

    // With the tile's title bar (18 pixels).
    FloatingTile tile (p.get(), nullptr, juce::JSON::parse (R"({"Type": "MPEPanel", "Title": "MPE", "FontSize": 15})"));
    auto& panel = *dynamic_cast<MPEPanel*> (tile.getCurrentFloatingPanel());
    tile.getLayoutData().setProperty (FloatingTile::LayoutData::ForceShowTitle, 2);
    tile.setSize (900, 500);

    // The title bar's 18 pixels push the button down to 20, and the 2 pixel margins leave 896 of
    // the 900 pixels for its width.
    EXPECT_EQ (panel.getEnableButton().getBounds(), juce::Rectangle<int> (2, 18 + 2, 900 - 4, 28));
    // The row height follows the font: a font 15 high gives 33. The next check rules out 36, so
    // the font size from the tile's JSON must have reached the list.
    EXPECT_EQ (panel.getList().getRowHeight(), juce::roundToInt (panel.getFont().getHeight() * 2.2f));
    EXPECT_NE (panel.getList().getRowHeight(), 36) << "the height before the panel read its properties";
    // Asserted because row 1, selected below, exists as a modulator's row only with two
    // connections.
    ASSERT_EQ (p->getMidiControlAutomationHandler().getMPEData().getNumConnections(), 2);

    panel.setCurrentModulator (findMpeModulator (*p, "MPESlide"));
    panel.getList().selectRow (1);

    // The same size as the tile, so the picture covers it exactly.
    juce::Image image (juce::Image::ARGB, 900, 500, true);
    {
        // The inner block ends the graphics context before the image is compared, so the drawing
        // is complete by then.
        juce::Graphics g (image);
        // An opaque ground under the tile keeps transparent areas of the panel from leaving
        // transparent pixels in the compared image.
        g.fillAll (juce::Colour (0xff202020));
        tile.paintEntireComponent (g, true);
    }

    // The in-process tolerance: 8 per channel, at most 0.5 % of the pixels.
    EXPECT_EQ (checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/floating/images"),
                                      testHome().getChildFile ("floating-renders"), "mpe-panel"),
               juce::String());
}

} // namespace vantor::test
