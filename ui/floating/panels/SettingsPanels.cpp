/*
 * Builds the settings and MIDI list panels and binds their controls to the main controller.
 * CustomSettingsWindow keeps one flag per row, and its painting, child layout, height and saved
 * properties all go by those flags; its menus and buttons act on the controller at once.
 * CustomSettingsWindowPanel hosts that window in a viewport and saves and restores it, while
 * MidiListPanel hosts a toggle list in the same way. CombinedSettingsWindow shows settings and
 * channel toggles side by side. Destructors detach viewed components before deleting them.
 */
#include "ui/floating/panels/SettingsPanels.h"

#include "core/files/FrontendHandler.h"
#include "core/tree/ProcessorHelpers.h"
#include "core/tree/midi/MidiChannelFilterData.h"
#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/MainController.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/settings/GlobalSettingManager.h"
#include "frontend/settings/VantorSettings.h"
#include "frontend/threads/SampleManager.h"
#include "platform/dialogs/DialogSeam.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/floating/tiles/FloatingTile.h"

#include <cmath>
#include <limits>

namespace vantor
{

namespace
{
    // Indexed by row, so the order must match the window's row enum. The last entry is no row: it
    // sits at index numRows and names the list of zooms.
    const char* const rowIds[] = { "Driver", "Device", "Output", "BufferSize", "SampleRate", "GlobalBPM",
                                   "ScaleFactor", "UseOpenGL", "StreamingMode", "VoiceAmountMultiplier",
                                   "ClearMidiCC", "SampleLocation", "DebugMode", "ScaleFactorList" };

    const char* const rowLabels[] = { "Driver", "Audio Device", "Output", "Buffer Size", "Sample Rate", "Global BPM",
                                      "UI Zoom Factor", "Use OpenGL", "Streaming Mode", "Max Voices" };

    const char* const boxNames[] = { "Driver", "Device", "Output", "Buffer Sizes", "Sample Rate", "Global BPM",
                                     "Scale Factor", "Open GL", "Hard Disk", "Voice Amount" };

    // Menu rows come before button rows, so the first button row is also the number of menus. A
    // new menu row belongs before it and needs an entry in each array above.
    constexpr int numBoxes = CustomSettingsWindow::ClearMidiCC;

    // Used only inside a jassert, which vanishes from release builds, hence the attribute.
    [[maybe_unused]] bool isButtonRow (int row) { return row >= CustomSettingsWindow::ClearMidiCC && row < CustomSettingsWindow::numRows; }

    bool hasScriptLookAndFeel (MainController* mc)
    {
        return mc != nullptr
            && dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::Laf*> (&mc->getGlobalLookAndFeel()) != nullptr;
    }

    // Gives the caller an instance of its own, or null when the global look and feel is not a
    // scripted one. The caller must keep it alive while a component uses it, since setLookAndFeel
    // takes no ownership.
    std::unique_ptr<juce::LookAndFeel> createScriptLookAndFeel (MainController* mc)
    {
        if (! hasScriptLookAndFeel (mc))
            return nullptr;

        return std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf> (mc);
    }

    // A zoom that the editor takes and whose percentage is an integer.
    bool isUsableZoom (const juce::var& v, double& zoom)
    {
        // Only numbers pass: a string such as "1.5" or a bool is turned down, although var could
        // convert it.
        if (! (v.isInt() || v.isInt64() || v.isDouble()))
            return false;

        zoom = (double) v;
        const auto percent = zoom * 100.0;
        // The upper bound keeps the later cast of the percentage to int in range. The lower bound
        // is exclusive: 0.2 fails, 0.25 passes.
        return std::isfinite (zoom) && zoom > 0.2 && percent < (double) std::numeric_limits<int>::max();
    }

    MidiChannelFilterData* getChannelFilter (MainController* mc)
    {
        auto* root = mc != nullptr ? mc->getMainSynthChain() : nullptr;
        return root != nullptr ? root->getActiveChannelData() : nullptr;
    }

    // Entry 0 switches all channels; the entries after it are the single channels, which the
    // filter counts from 0. A click on entry 3, "Channel 3", therefore sets filter channel 2.
    // Other indices, or a missing filter, change nothing.
    void writeChannelToggle (MainController* mc, int index, bool value)
    {
        if (auto* filter = getChannelFilter (mc))
        {
            if (index == 0)
                filter->setEnableAllChannels (value);
            else if (index >= 1 && index <= MidiChannelFilterData::numChannels)
                filter->setEnabled (index - 1, value);
        }
    }

    void readChannelToggles (MainController* mc, ToggleButtonList& list)
    {
        if (auto* filter = getChannelFilter (mc))
        {
            list.setValue (0, filter->areAllChannelsEnabled());

            for (int i = 0; i < MidiChannelFilterData::numChannels; ++i)
                list.setValue (i + 1, filter->isChannelEnabled (i));
        }
    }

    // There is no horizontal scroll bar, so the owners have to fit the content's width themselves
    // when they are resized.
    std::unique_ptr<juce::Viewport> createVerticalViewport()
    {
        auto v = std::make_unique<juce::Viewport>();
        v->setScrollBarsShown (true, false);
        return v;
    }
}

//==============================================================================
CustomSettingsWindow::CustomSettingsWindow (MainController* mc, bool buildMenus)
    : font (juce::Font (14.0f)),
      mainController (mc)
{
    setColour (textColour, juce::Colours::white);
    setColour (backgroundColour, juce::Colours::transparentBlack);
    // Rows start out shown except the OpenGL one, which appears once setRowShown turns it on.
    flags.fill (true);
    flags[UseOpenGL] = false;

    for (int i = 0; i < numBoxes; ++i)
    {
        auto* box = boxes.add (new juce::ComboBox (boxNames[i]));
        addAndMakeVisible (box);
        box->addListener (this);
    }

    for (const auto* name : { "Clear MIDI CC", "Change sample folder location", "Toggle Debug Mode" })
    {
        auto* b = buttons.add (new juce::TextButton (name));
        addAndMakeVisible (b);
        b->addListener (this);
    }

    for (auto* c : getChildren())
        GlobalVantorLookAndFeel::setDefaultColours (*c);

    for (auto* b : buttons)
    {
        b->setLookAndFeel (&buttonLookAndFeel);
        b->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        b->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    }

    scriptLookAndFeel = createScriptLookAndFeel (mc);

    // A scripted look and feel goes to menus and buttons alike. Without one the menus take the
    // window's own, and the buttons keep the one set above.
    for (auto* c : getChildren())
        if (scriptLookAndFeel != nullptr)
            c->setLookAndFeel (scriptLookAndFeel.get());
        else if (dynamic_cast<juce::ComboBox*> (c) != nullptr)
            c->setLookAndFeel (&lookAndFeel);

    if (buildMenus)
        rebuildMenus();

    // Comes last, since the size change runs resized(), which needs the menus and buttons to
    // exist.
    setSize (320, 400);
}

CustomSettingsWindow::~CustomSettingsWindow()
{
    // JUCE asserts when a look and feel is deleted while components still use it, so the children
    // let go of theirs first.
    for (auto* c : getChildren())
        c->setLookAndFeel (nullptr);

    removeAllChildren();
    buttons.clear();
    boxes.clear();
}

// numRows itself is accepted and gives "ScaleFactorList"; anything outside gives a null
// identifier.
juce::Identifier CustomSettingsWindow::getPropertyId (int row)
{
    return juce::isPositiveAndNotGreaterThan (row, (int) numRows) ? juce::Identifier (rowIds[row]) : juce::Identifier();
}

void CustomSettingsWindow::setFont (const juce::Font& f)
{
    font = f;
    repaint();
}

// Calls resized() directly, because JUCE does so only when the size changes. The height is left
// alone; the panel sets it from getContentHeight().
void CustomSettingsWindow::setRowShown (int row, bool shouldBeShown)
{
    if (juce::isPositiveAndBelow (row, (int) numRows))
    {
        flags[(size_t) row] = shouldBeShown;
        resized();
        repaint();
    }
}

// The sample location counts twice, because its caption and path take a strip below the button.
// With only Driver and SampleLocation shown the result is 3 * rowHeight.
int CustomSettingsWindow::getContentHeight() const
{
    auto numShown = 0;

    for (auto f : flags)
        numShown += f ? 1 : 0;

    return rowHeight * numShown + (flags[SampleLocation] ? rowHeight : 0);
}

// A row outside the menus asserts in debug builds and is clamped to the nearest menu in release
// builds.
juce::ComboBox& CustomSettingsWindow::getComboBox (int row) const
{
    jassert (juce::isPositiveAndBelow (row, numBoxes));
    return *boxes[juce::jlimit (0, numBoxes - 1, row)];
}

juce::TextButton& CustomSettingsWindow::getButton (int row) const
{
    jassert (isButtonRow (row));
    return *buttons[juce::jlimit (0, 2, row - ClearMidiCC)];
}

// Succeeds only when the concrete controller is also a GlobalSettingManager. Otherwise, and for a
// null controller, the result is null and callers must check it.
GlobalSettingManager* CustomSettingsWindow::getSettings() const
{
    return dynamic_cast<GlobalSettingManager*> (mainController);
}

bool CustomSettingsWindow::setScaleFactorList (const juce::Array<juce::var>& values)
{
    juce::Array<double> usable;

    for (const auto& v : values)
        if (double zoom = 0.0; isUsableZoom (v, zoom))
            usable.add (zoom);

    if (usable.isEmpty())
        return false;

    scaleFactorList = usable;
    rebuildScaleFactorList();
    return true;
}

void CustomSettingsWindow::rebuildScaleFactorList()
{
    auto& box = getComboBox (ScaleFactor);
    box.clear (juce::dontSendNotification);

    // Ids start at 1 because ComboBox reserves 0 for no selection. The percentage is cut, not
    // rounded: 0.755 reads 75%.
    for (int i = 0; i < scaleFactorList.size(); ++i)
        box.addItem (juce::String ((int) (scaleFactorList[i] * 100.0)) + "%", i + 1);

    if (auto* settings = getSettings())
    {
        const auto current = settings->getGlobalScaleFactor();

        // The comparison is exact after narrowing to float, so a current zoom missing from the
        // list leaves the menu without a selection.
        for (int i = 0; i < scaleFactorList.size(); ++i)
            if ((float) scaleFactorList[i] == current)
                box.setSelectedItemIndex (i, juce::dontSendNotification);
    }
}

// Can run repeatedly. Each change is made without notification; otherwise filling the menus would
// run comboBoxChanged and write settings back.
void CustomSettingsWindow::rebuildMenus()
{
    rebuildScaleFactorList();

    auto& disk = getComboBox (StreamingMode);
    disk.clear (juce::dontSendNotification);
    disk.addItem ("Fast - SSD", 1);
    disk.addItem ("Slow - HDD", 2);

    auto& voices = getComboBox (VoiceAmountMultiplier);
    voices.clear (juce::dontSendNotification);

    // The id is the multiplier itself, so it can be stored and selected directly: multiplier 4
    // reads "64 voices".
    for (const auto multiplier : { 1, 2, 4, 8 })
        voices.addItem (juce::String (256 / multiplier) + " voices", multiplier);

    // Only filled once: its two entries never change.
    auto& openGL = getComboBox (UseOpenGL);

    if (openGL.getNumItems() == 0)
    {
        openGL.addItem ("Yes", 1);
        openGL.addItem ("No", 2);
    }

    if (auto* settings = getSettings())
    {
        voices.setSelectedId (settings->getVoiceAmountMultiplier(), juce::dontSendNotification);
        openGL.setSelectedItemIndex (settings->isUsingOpenGL() ? 0 : 1, juce::dontSendNotification);
        disk.setSelectedItemIndex (settings->getDiskMode(), juce::dontSendNotification);
    }

    const auto tempo = mainController != nullptr ? mainController->getBpm() : 0.0;
    // The range is checked before the cast, because converting NaN or a value too large for int is
    // undefined. A tempo of 120.7 gives id 120; one out of range, or a missing controller, gives
    // id 1.
    const auto tempoId = std::isfinite (tempo) && tempo > 0.0 && tempo < 100000.0 ? (int) tempo : 1;
    getComboBox (GlobalBPM).setSelectedId (tempoId, juce::dontSendNotification);
}

// A choice takes effect at once, with no separate apply step. Each branch first rules out an empty
// selection, which ComboBox reports as index -1 or id 0.
void CustomSettingsWindow::comboBoxChanged (juce::ComboBox* box)
{
    auto* settings = getSettings();

    if (settings == nullptr || mainController == nullptr)
        return;

    if (box == &getComboBox (ScaleFactor))
    {
        const auto index = box->getSelectedItemIndex();

        if (juce::isPositiveAndBelow (index, scaleFactorList.size()))
            settings->setGlobalScaleFactor (scaleFactorList[index], juce::sendNotificationSync);
    }
    else if (box == &getComboBox (StreamingMode))
    {
        const auto mode = box->getSelectedItemIndex();

        if (mode < 0)
            return;

        settings->setDiskMode (mode);
        mainController->getSampleManager().setDiskMode (mode);
    }
    else if (box == &getComboBox (VoiceAmountMultiplier))
    {
        if (box->getSelectedId() == 0)
            return;

        settings->setVoiceAmountMultiplier (box->getSelectedId());

        // Each generator works its effective limit out again from the new
        // multiplier.
        ProcessorIterator<ModulatorSynth> it (mainController->getMainSynthChain());

        while (auto* synth = it.getNextProcessor())
            synth->setVoiceLimit (synth->getVoiceLimit());
    }
    else if (box == &getComboBox (UseOpenGL))
    {
        if (box->getSelectedId() == 0)
            return;

        settings->setUseOpenGL (box->getSelectedItemIndex() == 0);
        showMessageWindow (mainController, "Open GL Setting changed", "Close this window and reopen it in order to apply the changes", 0);
    }
}

// Needs only the controller and not the settings manager, so the buttons also work where the menus
// do nothing.
void CustomSettingsWindow::buttonClicked (juce::Button* b)
{
    if (mainController == nullptr)
        return;

    if (b == &getButton (ClearMidiCC))
    {
        // The table is emptied under the audio lock.
        mainController->getMidiControlAutomationHandler().clear();
    }
    else if (b == &getButton (SampleLocation))
    {
        changeSampleFolder();
    }
    else if (b == &getButton (DebugMode))
    {
        mainController->getDebugLogger().toggleLogging();
    }
}

// Nothing changes unless exactly one directory was chosen and the link file could be written. A
// cancelled dialog ends at the first test.
void CustomSettingsWindow::changeSampleFolder()
{
    const auto chosen = platform::DialogSeam::chooseFiles ("Select new Sample folder", FrontendHandler::findSampleLocation(), "*",
                                                           juce::FileBrowserComponent::openMode
                                                               | juce::FileBrowserComponent::canSelectDirectories);

    if (chosen.size() != 1 || ! chosen.getFirst().isDirectory())
        return;

    if (FrontendHandler::writeSampleFolderLinkFile (chosen.getFirst()).failed())
        return;

    // The path is looked up anew on each paint, so a repaint is enough to refresh it.
    repaint();

    if (auto* processor = dynamic_cast<FrontendProcessor*> (mainController))
    {
        // A check that still misses samples raises the sample-location
        // overlay itself.
        processor->checkAllSampleReferences();

        if (processor->getSampleManager().getProjectHandler().areSamplesFound())
            showMessageWindow (mainController, "Sample Folder relocated", "You need to close and reopen the plugin to complete this step", 0);
    }
}

// Walks the rows exactly as resized() does, from 10 pixels down with hidden rows skipped, so
// labels line up with their controls. A change to the spacing must be made in both, and
// getContentHeight() has to agree.
void CustomSettingsWindow::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColour));
    g.setFont (font);
    g.setColour (findColour (textColour));

    const auto w = getWidth();
    auto y = 10;

    for (int row = 0; row < numRows; ++row)
    {
        if (! flags[(size_t) row])
            continue;

        // The label ends 30 pixels before the middle and the menu starts 20 before it: at a width
        // of 320 the label ends at 130 and the menu spans 140 to 300.
        if (row < numBoxes)
            g.drawText (rowLabels[row], 0, y, juce::jmax (0, w / 2 - 30), 30, juce::Justification::centredRight);

        y += rowHeight;

        if (row == SampleLocation)
        {
            g.drawText ("Sample Location:", 15, y, juce::jmax (0, w - 30), 30, juce::Justification::centredTop);
            g.drawText (FrontendHandler::findSampleLocation().getFullPathName(), 10, y, juce::jmax (0, w - 20), 30,
                        juce::Justification::centredBottom);
            y += rowHeight;
        }
    }
}

void CustomSettingsWindow::resized()
{
    const auto w = getWidth();
    auto y = 10;

    for (int row = 0; row < numRows; ++row)
    {
        juce::Component* c = row < numBoxes ? static_cast<juce::Component*> (&getComboBox (row)) : &getButton (row);
        // Set before the skip, so that the control of a hidden row disappears instead of staying
        // at its old place.
        c->setVisible (flags[(size_t) row]);

        if (! flags[(size_t) row])
            continue;

        if (row < numBoxes)
            c->setBounds (w / 2 - 20, y, juce::jmax (0, w / 2), 30);
        else
            c->setBounds (10, y, juce::jmax (0, w - 20), 30);

        y += rowHeight;

        if (row == SampleLocation)
            y += rowHeight;
    }
}

//==============================================================================
CustomSettingsWindowPanel::CustomSettingsWindowPanel (FloatingTile* parent)
    : FloatingTileContent (parent)
{
    setDefaultPanelColour (ColourHolder::bgColour, juce::Colours::black);
    setDefaultPanelColour (ColourHolder::textColour, juce::Colours::white);

    viewport = createVerticalViewport();
    window = std::make_unique<CustomSettingsWindow> (getMainController(), true);
    addAndMakeVisible (*viewport);
    viewport->setViewedComponent (window.get(), false);
    window->setFont (juce::Font (14.0f));

    scriptLookAndFeel = createScriptLookAndFeel (getMainController());

    if (scriptLookAndFeel != nullptr)
        viewport->setLookAndFeel (scriptLookAndFeel.get());
}

CustomSettingsWindowPanel::~CustomSettingsWindowPanel()
{
    // The viewport does not own the window, so it must drop its pointer before the window is
    // deleted. The scripted look and feel goes last, after its users.
    viewport->setViewedComponent (nullptr, false);
    window = nullptr;
    viewport->setLookAndFeel (nullptr);
    viewport = nullptr;
    scriptLookAndFeel = nullptr;
}

juce::Identifier CustomSettingsWindowPanel::getPanelId()
{
    static const juce::Identifier id ("CustomSettings");
    return id;
}

// Row properties follow the base's ids: numPropertyIds + 6 is row 6, "ScaleFactor", and
// numPropertyIds + numRows is "ScaleFactorList".
juce::Identifier CustomSettingsWindowPanel::getDefaultablePropertyId (int index) const
{
    if (index < (int) numPropertyIds)
        return FloatingTileContent::getDefaultablePropertyId (index);

    return CustomSettingsWindow::getPropertyId (index - (int) numPropertyIds);
}

juce::var CustomSettingsWindowPanel::getDefaultProperty (int index) const
{
    if (index < (int) numPropertyIds)
        return FloatingTileContent::getDefaultProperty (index);

    const auto row = index - (int) numPropertyIds;

    if (juce::isPositiveAndBelow (row, (int) CustomSettingsWindow::numRows))
        return true;

    if (row == CustomSettingsWindow::numRows)
        return juce::Array<juce::var> { 0.5, 0.75, 1.0, 1.25, 1.5, 2.0 };

    return {};
}

// Reads the rows and zooms back from the window, which holds the only copy of them.
juce::var CustomSettingsWindowPanel::toDynamicObject() const
{
    auto object = FloatingTileContent::toDynamicObject();

    for (int row = 0; row < CustomSettingsWindow::numRows; ++row)
        storePropertyInObject (object, (int) numPropertyIds + row, window->isRowShown (row));

    juce::Array<juce::var> zooms;

    for (auto z : window->getScaleFactorList())
        zooms.add (z);

    storePropertyInObject (object, (int) numPropertyIds + CustomSettingsWindow::numRows, zooms);
    return object;
}

void CustomSettingsWindowPanel::fromDynamicObject (const juce::var& object)
{
    FloatingTileContent::fromDynamicObject (object);

    for (int row = 0; row < CustomSettingsWindow::numRows; ++row)
        window->setRowShown (row, VantorSettings::toFlag (getPropertyFromObject (object, (int) numPropertyIds + row)));

    // The height depends on the flags, so they are set first. The width of 320 is provisional:
    // resized() below replaces it and keeps the height.
    window->setSize (320, window->getContentHeight());
    window->setColour (CustomSettingsWindow::textColour, getColour (ColourHolder::textColour));
    window->setColour (CustomSettingsWindow::backgroundColour, getColour (ColourHolder::bgColour));
    window->setFont (getFont());

    // A value that is no array, or an array without a usable zoom, leaves the present menu
    // unchanged.
    if (const auto list = getPropertyFromObject (object, (int) numPropertyIds + CustomSettingsWindow::numRows); list.isArray())
        window->setScaleFactorList (*list.getArray());

    resized();
}

void CustomSettingsWindowPanel::paint (juce::Graphics& g)
{
    g.fillAll (getColour (ColourHolder::bgColour));
}

void CustomSettingsWindowPanel::resized()
{
    // Sized first, because the new bounds decide whether the scroll bar shows and so how wide the
    // window becomes. A tile 400 wide without a scroll bar gives 395; a folded or missing tile
    // gives 0.
    viewport->setBounds (getLocalBounds().reduced (5));

    auto* tile = getParentShell();
    const auto tileWidth = tile != nullptr && ! tile->getLayoutData().isFolded() ? tile->getWidth() : 0;
    const auto scrollBar = viewport->isVerticalScrollBarShown() ? viewport->getScrollBarThickness() : 0;
    window->setSize (juce::jmax (0, tileWidth - scrollBar - 5), window->getHeight());
}

//==============================================================================
MidiListPanelLayout MidiListPanelLayout::compute (const FloatingTileContent& panel, const juce::Viewport& viewport)
{
    MidiListPanelLayout layout;
    const auto* tile = panel.getParentShell();

    if (tile == nullptr || tile->getLayoutData().isFolded())
        return layout;

    const auto titleOffset = tile->isTitleBarDisplayed() ? FloatingTile::titleBarHeight : 0;
    const auto width = tile->getWidth();
    const auto height = juce::jmax (0, tile->getHeight() - titleOffset);

    layout.viewportBounds = { 5, 5 + titleOffset, juce::jmax (0, width - 10), juce::jmax (0, height - 10) };

    const auto scrollBar = viewport.isVerticalScrollBarShown() ? viewport.getScrollBarThickness() : 0;
    layout.listWidth = juce::jmax (0, width - scrollBar - 5);
    return layout;
}

MidiListPanel::MidiListPanel (FloatingTile* parent, const juce::StringArray& names)
    : FloatingTileContent (parent)
{
    setDefaultPanelColour (ColourHolder::bgColour, juce::Colours::black);
    setDefaultPanelColour (ColourHolder::textColour, juce::Colours::white);

    viewport = createVerticalViewport();
    list = std::make_unique<ToggleButtonList> (names, this);
    addAndMakeVisible (*viewport);
    viewport->setViewedComponent (list.get(), false);

    scriptLookAndFeel = createScriptLookAndFeel (getMainController());

    if (scriptLookAndFeel != nullptr)
        viewport->setLookAndFeel (scriptLookAndFeel.get());
}

MidiListPanel::~MidiListPanel()
{
    viewport->setViewedComponent (nullptr, false);
    list = nullptr;
    viewport->setLookAndFeel (nullptr);
    viewport = nullptr;
    scriptLookAndFeel = nullptr;
}

void MidiListPanel::paint (juce::Graphics& g)
{
    g.fillAll (getColour (ColourHolder::bgColour));
}

void MidiListPanel::resized()
{
    const auto layout = MidiListPanelLayout::compute (*this, *viewport);
    viewport->setBounds (layout.viewportBounds);
    // Only the width is imposed; the list keeps its height. Colour and font are passed on here
    // too, so a change of either reaches the list with the next resize.
    list->setSize (layout.listWidth, list->getHeight());
    list->setColourAndFont (getColour (ColourHolder::textColour).getARGB(), getFont());
}

//==============================================================================
MidiChannelPanel::MidiChannelPanel (FloatingTile* parent)
    : MidiListPanel (parent, getChannelNames())
{
    readChannelToggles (getMainController(), getList());
}

juce::Identifier MidiChannelPanel::getPanelId()
{
    static const juce::Identifier id ("MidiChannelList");
    return id;
}

// "All Channels" comes first so that entry n is channel n, an order both channel toggle helpers
// rely on.
juce::StringArray MidiChannelPanel::getChannelNames()
{
    juce::StringArray names { "All Channels" };

    for (int i = 1; i <= MidiChannelFilterData::numChannels; ++i)
        names.add ("Channel " + juce::String (i));

    return names;
}

void MidiChannelPanel::toggleButtonWasClicked (ToggleButtonList*, int index, bool value)
{
    writeChannelToggle (getMainController(), index, value);
}

//==============================================================================
MidiSourcePanel::MidiSourcePanel (FloatingTile* parent)
    : MidiListPanel (parent, {})
{
    getList().startTimer (checkIntervalMs);
}

MidiSourcePanel::~MidiSourcePanel()
{
    // Stopped here, before the base destructor deletes the list.
    getList().stopTimer();
}

juce::Identifier MidiSourcePanel::getPanelId()
{
    static const juce::Identifier id ("MidiSources");
    return id;
}

void MidiSourcePanel::toggleButtonWasClicked (ToggleButtonList*, int, bool)
{
    // The plug-in opens no MIDI input of its own.
}

// The count from the previous rebuild decides whether the next one runs: while it is 0 the devices
// are not queried.
void MidiSourcePanel::periodicCheckCallback (ToggleButtonList* l)
{
    if (numShownEntries == 0 || l == nullptr)
        return;

    const auto devices = getDeviceList();
    l->rebuildList (devices);
    numShownEntries = devices.size();
}

//==============================================================================
CombinedSettingsWindow::CombinedSettingsWindow (MainController* mc)
    : mainController (mc)
{
    setLookAndFeel (&lookAndFeel);

    settings = std::make_unique<CustomSettingsWindow> (mc, true);
    viewport = createVerticalViewport();
    channels = std::make_unique<ToggleButtonList> (MidiChannelPanel::getChannelNames(), this);

    addAndMakeVisible (*viewport);
    addAndMakeVisible (*channels);
    viewport->setViewedComponent (settings.get(), false);
    shownComponent = settings.get();

    readChannelToggles (mc, *channels);
    setSize (600, 500);
}

CombinedSettingsWindow::~CombinedSettingsWindow()
{
    // Both children go before the look and feel is reset, and the viewport drops its pointer to
    // the settings before they are deleted.
    channels = nullptr;
    viewport->setViewedComponent (nullptr, false);
    settings = nullptr;
    shownComponent = nullptr;
    viewport = nullptr;
    setLookAndFeel (nullptr);
}

void CombinedSettingsWindow::toggleButtonWasClicked (ToggleButtonList*, int index, bool value)
{
    writeChannelToggle (mainController, index, value);
}

void CombinedSettingsWindow::resized()
{
    auto area = getLocalBounds();
    // The channel list takes 250 pixels but at most half the width: 600 leaves 350 for the
    // settings, 400 is split evenly.
    channels->setBounds (area.removeFromRight (juce::jmin (250, area.getWidth() / 2)).withHeight (channels->getHeight()));
    viewport->setBounds (area);

    // The scroll bar's thickness is taken off whether or not it shows, so its appearance does not
    // change the width.
    if (shownComponent != nullptr)
        shownComponent->setSize (juce::jmax (0, area.getWidth() - viewport->getScrollBarThickness()), shownComponent->getHeight());
}

} // namespace vantor
