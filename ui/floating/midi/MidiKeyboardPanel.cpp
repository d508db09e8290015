/*
 * Turns a layout's property object into a live keyboard and back. fromDynamicObject keeps the
 * object and passes it to applyProperties, which picks the keyboard class, configures it and
 * colours it; toDynamicObject reads most values back from the keyboard itself. The kept object is
 * applied again by the async updater when the MPE switch changes, so a swap follows the same path
 * as a load. A panel without a main controller has no keyboard, which loading, storing and layout
 * check first.
 */
#include "ui/floating/midi/MidiKeyboardPanel.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/keyboard/CustomKeyboard.h"
#include "ui/keyboard/MPEKeyboard.h"

namespace vantor
{

namespace
{
    // In the order of SpecialPanelIds, as the entry is found by index minus numPropertyIds: with
    // seven base properties LowKey is 9 and takes entry 2.
    const char* const keyboardIds[] = {
        "CustomGraphics", "KeyWidth", "LowKey", "HiKey", "BlackKeyRatio", "DefaultAppearance", "DisplayOctaveNumber",
        "ToggleMode", "MidiChannel", "MPEKeyboard", "MPEStartChannel", "MPEEndChannel", "UseVectorGraphics", "UseFlatStyle"
    };

    // Checks the number of names only. Two names in the wrong order would still compile and store
    // values under each other's name.
    static_assert (std::size (keyboardIds) == (size_t) (MidiKeyboardPanel::numSpecialPanelIds - FloatingTileContent::numPropertyIds));

    using ColourIds = FloatingTileContent::ColourHolder::ColourId;

    MidiControllerAutomationHandler::MPEData* mpeDataOf (MainController* mc)
    {
        return mc != nullptr ? &mc->getMidiControlAutomationHandler().getMPEData() : nullptr;
    }
}

MidiKeyboardPanel::MidiKeyboardPanel (FloatingTile* parent)
    : FloatingTileContent (parent)
{
    // The colours are set before the early return below, so a panel without a main controller has
    // them too.
    setDefaultPanelColour (ColourHolder::bgColour, juce::Colour (0xff646464));
    setDefaultPanelColour (ColourHolder::itemColour1, juce::Colour (0x1affffff));
    setDefaultPanelColour (ColourHolder::itemColour2, juce::Colours::white);
    setDefaultPanelColour (ColourHolder::itemColour3, juce::Colour (0xff90ffb1));

    // The panel itself lets clicks through; its child, the keyboard, still receives them.
    setInterceptsMouseClicks (false, true);

    auto* mc = getMainController();

    // A tile without an instance (a layout read for its structure alone)
    // has no keyboard state to play.
    if (mc == nullptr)
        return;

    // mpeEnabled starts false, so the plain keyboard is the right first choice; applyProperties
    // swaps it later if needed.
    setKeyboard (std::make_unique<CustomKeyboard> (mc));
    keyboard->setLowestKey (12);
    keyboard->setUseVectorGraphics (true, false);

    mpeDataOf (mc)->addListener (this);
}

MidiKeyboardPanel::~MidiKeyboardPanel()
{
    // Unregistering comes before the cancel below: a callback arriving between the two would
    // otherwise post a new update for a panel about to go.
    if (auto* data = mpeDataOf (getMainController()))
        data->removeListener (this);

    updater.cancelPendingUpdate();
    keyboard = nullptr;
}

// Indexes below numPropertyIds go to the base class; the rest are looked up in keyboardIds, so 13
// gives entry 6, "DisplayOctaveNumber". Index 21 and above give a null Identifier.
juce::Identifier MidiKeyboardPanel::getDefaultablePropertyId (int index) const
{
    if (index < (int) numPropertyIds)
        return FloatingTileContent::getDefaultablePropertyId (index);

    return juce::isPositiveAndBelow (index, (int) numSpecialPanelIds) ? juce::Identifier (keyboardIds[index - numPropertyIds])
                                                                      : juce::Identifier();
}

// These values work in both directions: toDynamicObject leaves out what equals them, and flag and
// number in applyProperties fall back on them. Changing one therefore changes how layouts that
// left the value out are loaded.
juce::var MidiKeyboardPanel::getDefaultProperty (int index) const
{
    if (index < (int) numPropertyIds)
        return FloatingTileContent::getDefaultProperty (index);

    switch (index)
    {
        case CustomGraphics:      return false;
        // This default, the black key ratio and the two MPE channels are written again as literals
        // in applyProperties; both places must agree.
        case KeyWidth:            return 14.0;
        case LowKey:              return 9;
        case HiKey:               return 127;
        case BlackKeyRatio:       return 0.7;
        case DefaultAppearance:   return true;
        case DisplayOctaveNumber: return false;
        case ToggleMode:          return false;
        case MidiChannel:         return 1;
        case MPEKeyboard:         return false;
        case MPEStartChannel:     return 2;
        case MPEEndChannel:       return 16;
        case UseVectorGraphics:   return true;
        case UseFlatStyle:        return false;
        default:                  return {};
    }
}

juce::var MidiKeyboardPanel::toDynamicObject() const
{
    auto object = FloatingTileContent::toDynamicObject();

    if (keyboard == nullptr)
        return object;

    const auto store = [&] (int index, const juce::var& value) { storePropertyInObject (object, index, value, getDefaultProperty (index)); };

    // 14 is exact in single precision, so an untouched width still equals the double default after
    // the cast.
    store (KeyWidth, (double) keyboard->getKeyWidth());
    store (DisplayOctaveNumber, keyboard->isShowingOctaveNumbers());
    store (LowKey, keyboard->getRangeStart());
    store (HiKey, keyboard->getRangeEnd());
    store (CustomGraphics, keyboard->isUsingCustomGraphics());
    store (DefaultAppearance, defaultAppearance);
    store (BlackKeyRatio, (double) keyboard->getBlackNoteLengthProportion());
    store (ToggleMode, keyboard->isToggleModeEnabled());
    store (MidiChannel, keyboard->getMidiChannel());
    store (UseVectorGraphics, keyboard->isUsingVectorGraphics());
    store (UseFlatStyle, keyboard->isUsingFlatStyle());
    // Stores the layout's request, not the kind of keyboard shown: with MPE switched off a plain
    // keyboard is on screen, and the request would be lost if it were read from there.
    store (MPEKeyboard, mpeRequested);
    store (MPEStartChannel, mpeStart);
    store (MPEEndChannel, mpeEnd);

    return object;
}

void MidiKeyboardPanel::fromDynamicObject (const juce::var& object)
{
    FloatingTileContent::fromDynamicObject (object);
    storedProperties = object;
    applyProperties (object);
}

// Runs on a load and again from the updater. It sets every keyboard property each time, because a
// keyboard swapped in here starts without any of the layout's settings.
void MidiKeyboardPanel::applyProperties (const juce::var& object)
{
    if (keyboard == nullptr)
        return;

    const auto get = [&] (int index) { return getPropertyFromObject (object, index); };
    const auto flag = [&] (int index) { return ValueTreeReader::toInt (get (index), (bool) getDefaultProperty (index) ? 1 : 0) != 0; };
    const auto number = [&] (int index) { return ValueTreeReader::toInt (get (index), (int) getDefaultProperty (index)); };

    mpeRequested = flag (MPEKeyboard);
    // The layout must ask for MPE and the switch must be on. The switch state is atomic since its
    // callback may write it on another thread.
    const bool wanted = mpeRequested && mpeEnabled.load();

    // Replaced only when the kind changes, so applying properties again keeps the existing
    // component.
    if (wanted != keyboard->isMPEKeyboard())
    {
        auto* mc = getMainController();

        // The namespace is spelled out because inside this class MPEKeyboard alone names the
        // enumerator.
        if (wanted)
            setKeyboard (std::make_unique<vantor::MPEKeyboard> (mc));
        else
            setKeyboard (std::make_unique<CustomKeyboard> (mc));
    }

    keyboard->setUseCustomGraphics (flag (CustomGraphics));
    keyboard->setRange (number (LowKey), number (HiKey));
    keyboard->setKeyWidth (ValueTreeReader::toFloat (get (KeyWidth), 1.0f, 1000.0f, 14.0f));
    defaultAppearance = flag (DefaultAppearance);
    keyboard->setShowOctaveNumber (flag (DisplayOctaveNumber));
    keyboard->setBlackNoteLengthProportion (ValueTreeReader::toFloat (get (BlackKeyRatio), 0.0f, 1.0f, 0.7f));
    keyboard->setEnableToggleMode (flag (ToggleMode));
    keyboard->setMidiChannel (number (MidiChannel));
    keyboard->setUseVectorGraphics (flag (UseVectorGraphics), flag (UseFlatStyle));

    mpeStart = ValueTreeReader::toInt (get (MPEStartChannel), 1, 16, 2);
    // The end is raised to the start, so the range never runs backwards: start 10 with end 4
    // becomes 10 to 10, and is stored that way.
    mpeEnd = juce::jmax (mpeStart, ValueTreeReader::toInt (get (MPEEndChannel), 1, 16, 16));

    auto* c = keyboard->asComponent();
    const auto bg = getColour (ColourHolder::bgColour);

    if (bg.getAlpha() == 0)
    {
        c->setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, bg);
        c->setColour (juce::MidiKeyboardComponent::shadowColourId, bg);
    }

    if (auto* mpe = dynamic_cast<vantor::MPEKeyboard*> (keyboard.get()))
    {
        // Maps 0 to bgColour and 1, 2, 3 to itemColour1 plus 0, 1, 2, which relies on the three
        // item colours having consecutive ids.
        for (int i = 0; i < 4; ++i)
            mpe->setColour (i, getColour (i == 0 ? (int) ColourHolder::bgColour : (int) ColourHolder::itemColour1 + i - 1));

        mpe->setChannelRange (mpeStart, mpeEnd);
    }

    if (keyboard->isUsingFlatStyle())
    {
        // Any other look and feel lacks these colour fields and is left as it is.
        if (auto* laf = dynamic_cast<CustomKeyboardLookAndFeelBase*> (&c->getLookAndFeel()))
        {
            laf->flatWhiteKeyColour = bg;
            laf->overlayColour = getColour (ColourHolder::itemColour1);
            laf->flatBlackKeyColour = getColour (ColourHolder::itemColour2);
            laf->downColour = getColour (ColourHolder::itemColour3);
        }
    }

    // The colours written to the look and feel are plain fields, and assigning them triggers no
    // redraw.
    c->repaint();
}

// Deletes the old keyboard, which takes its component out of the panel, so pointers from
// getKeyboard are dead afterwards. The new component has empty bounds until resized runs.
void MidiKeyboardPanel::setKeyboard (std::unique_ptr<KeyboardBase> newKeyboard)
{
    keyboard = std::move (newKeyboard);
    addAndMakeVisible (keyboard->asComponent());
    resized();
}

juce::Component* MidiKeyboardPanel::keyboardComponent() const
{
    return keyboard != nullptr ? keyboard->asComponent() : nullptr;
}

void MidiKeyboardPanel::paint (juce::Graphics& g)
{
    g.fillAll (getColour (ColourHolder::bgColour));
}

void MidiKeyboardPanel::resized()
{
    if (keyboard == nullptr)
        return;

    auto* c = keyboard->asComponent();

    if (keyboard->isMPEKeyboard() || ! defaultAppearance)
    {
        c->setBounds (getLocalBounds());
        return;
    }

    // A panel 1000 wide gives w = 868 and x = 66; one 600 wide gives w = 600 and x = 0.
    const int w = juce::jmin (getWidth(), defaultWidth);
    c->setBounds ((getWidth() - w) / 2, 0, w, defaultHeight);
}

void MidiKeyboardPanel::enabledStateChanged (bool isEnabled)
{
    // Stored before the trigger, so the update sees the new state. Several changes before the
    // message thread gets there merge into one update with the last state.
    mpeEnabled.store (isEnabled);
    updater.triggerAsyncUpdate();
}

void MidiKeyboardPanel::Updater::handleAsyncUpdate()
{
    // Nothing has been loaded yet. The switch state stays in mpeEnabled, and the first
    // fromDynamicObject picks it up.
    if (! parent.storedProperties.isObject())
        return;

    parent.applyProperties (parent.storedProperties);
    parent.resized();
}

} // namespace vantor
