/*
 * Draws and runs the preset browser's search field and tag bar, both of which reach the browser
 * through a shared weak reference. A click on a tag goes to its TagList, which either changes the
 * filter selection and tells its listeners or, in edit mode, writes the tag into the loaded preset
 * file and rebuilds the tag cache. A changed preset list makes new tag buttons, while a loaded
 * preset only re-marks the ones that exist. The layout depends on whether the edit button is
 * visible, so methods that change this do so before they call resized().
 */
#include "ui/presets/PresetBrowserChildComponents.h"

#include "scripting/presets/PresetFileUtils.h"
#include "scripting/presets/PresetTagCache.h"
#include "ui/presets/PresetBrowser.h"

namespace vantor
{

PresetBrowserChildComponentBase::PresetBrowserChildComponentBase (PresetBrowser* b) : browser (b) {}

PresetBrowserChildComponentBase::~PresetBrowserChildComponentBase() = default;

// The reference is held as a plain Component because the header only forward-declares
// PresetBrowser. The cast down is valid since the constructor accepts nothing but a PresetBrowser.
// A deleted browser reads as null, so callers have to check the result.
PresetBrowser* PresetBrowserChildComponentBase::getPresetBrowser() const noexcept
{
    return static_cast<PresetBrowser*> (browser.get());
}

PresetBrowserLookAndFeelMethods* PresetBrowserChildComponentBase::getPresetBrowserLookAndFeel() const
{
    if (auto* b = getPresetBrowser())
        return &b->getPresetBrowserLookAndFeel();

    return nullptr;
}

//==============================================================================
BetterLabel::BetterLabel (PresetBrowser* b) : PresetBrowserChildComponentBase (b) {}

void BetterLabel::update()
{
    // Without a browser the label keeps the font and colours it had. Alpha 0x1a is 26 of 255,
    // about a tenth opaque.
    if (auto* laf = getPresetBrowserLookAndFeel())
    {
        setColour (juce::Label::backgroundColourId, laf->highlightColour.withAlpha ((juce::uint8) 0x1a));
        setFont (laf->font);
    }
}

//==============================================================================
PresetBrowserSearchBar::PresetBrowserSearchBar (PresetBrowser* b)
    : PresetBrowserChildComponentBase (b),
      inputLabel (std::make_unique<BetterLabel> (b))
{
    addAndMakeVisible (*inputLabel);
    inputLabel->getProperties().set ("class", ".search");
    // Editing starts on a single or a double click; the last argument keeps the typed text when
    // the field loses focus instead of discarding it.
    inputLabel->setEditable (true, true, false);
    inputLabel->setWantsKeyboardFocus (true);
    inputLabel->setColour (juce::Label::textColourId, juce::Colours::white);
    inputLabel->setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);
    inputLabel->setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    inputLabel->setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    inputLabel->setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    inputLabel->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
}

PresetBrowserSearchBar::~PresetBrowserSearchBar()
{
    inputLabel = nullptr;
}

void PresetBrowserSearchBar::paint (juce::Graphics& g)
{
    if (auto* laf = getPresetBrowserLookAndFeel())
        laf->drawPresetBrowserSearchBar (g, *inputLabel, getLocalBounds());
}

void PresetBrowserSearchBar::resized()
{
    // A bar 200 pixels wide gives the label x 24 and width 176; one narrower than 24 gives it
    // width 0, not a negative one.
    inputLabel->setBounds (24, 0, juce::jmax (0, getWidth() - 24), getHeight());
}

//==============================================================================
TagList::Tag::Tag (TagList& p, const juce::String& n) : parent (p), name (n)
{
    getProperties().set ("class", ".tag-button");
    setRepaintsOnMouseActivity (true);
}

void TagList::Tag::paint (juce::Graphics& g)
{
    if (auto* laf = parent.getPresetBrowserLookAndFeel())
        laf->drawPresetBrowserTag (g, *this, isMouseOver(), parent.blinkState, active, selected, name, getLocalBounds());
}

void TagList::Tag::mouseDown (const juce::MouseEvent&)
{
    parent.toggleTag (this);
}

//==============================================================================
TagList::TagList (MainController* mc, PresetBrowser* b)
    : PresetBrowserChildComponentBase (b),
      ControlledObject (mc)
{
    addAndMakeVisible (editButton);
    editButton.addListener (this);
    // A click must not flip the button by itself: buttonClicked reads the old toggle state and
    // sets the opposite one.
    editButton.setClickingTogglesState (false);

    mc->getUserPresetHandler().addListener (this);
    // The buttons have to exist before presetLoaded can mark those whose tags the current preset
    // carries.
    rebuildTags();
    presetLoaded (mc->getUserPresetHandler().getCurrentlyLoadedFile());
}

TagList::~TagList()
{
    getMainController()->getUserPresetHandler().removeListener (this);
    editButton.removeListener (this);
    tags.clear();
    listeners.clear();
    stopTimer();
}

void TagList::update()
{
    for (auto* t : tags)
        t->repaint();

    resized();
}

TagList::Tag* TagList::getTag (const juce::String& name) const
{
    for (auto* t : tags)
        if (t->getTagName() == name)
            return t;

    return nullptr;
}

void TagList::addTagListener (Listener* l)
{
    for (auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

void TagList::removeTagListener (Listener* l)
{
    // Entries whose listener has since been deleted are dropped in the same pass.
    listeners.removeIf ([l] (const juce::WeakReference<Listener>& r) { return r.get() == l || r.get() == nullptr; });
}

void TagList::setEditButtonAllowed (bool shouldBeAllowed)
{
    editButtonAllowed = shouldBeAllowed;
    updateEditButtonVisibility();
    resized();
}

void TagList::updateEditButtonVisibility()
{
    editButton.setVisible (editButtonAllowed && currentFile.existsAsFile());
}

void TagList::rebuildTags()
{
    // This deletes the old buttons, so a Tag pointer must not be kept across a rebuild. The marks
    // survive because they are restored from the two name lists, not from the buttons.
    tags.clear();

    for (const auto& name : getMainController()->getUserPresetHandler().getTagList())
    {
        auto* t = tags.add (new Tag (*this, name));
        t->active = currentPresetTags.contains (name);
        t->selected = selectedTags.contains (name);
        addAndMakeVisible (t);
    }

    resized();
}

void TagList::presetLoaded (const juce::File& newPreset)
{
    // The file is stored first, since the visibility check and the tag lookup both read it. A file
    // that does not exist leaves no tag active and hides the edit button.
    currentFile = newPreset;
    updateEditButtonVisibility();
    currentPresetTags = currentFile.existsAsFile() ? PresetFileUtils::getTags (currentFile) : juce::StringArray();

    for (auto* t : tags)
    {
        t->active = currentPresetTags.contains (t->getTagName());
        t->repaint();
    }

    resized();
}

void TagList::buttonClicked (juce::Button* b)
{
    if (b != &editButton)
        return;

    editMode = ! editButton.getToggleState();
    editButton.setToggleState (editMode, juce::dontSendNotification);

    if (editMode)
    {
        // The blink state flips every 500 ms, so one full on-and-off cycle takes a second.
        startTimer (500);
    }
    else
    {
        // Cleared along with the timer, or leaving edit mode during the "on" phase would leave the
        // tags drawn that way.
        blinkState = false;
        stopTimer();

        for (auto* t : tags)
            t->repaint();
    }
}

void TagList::timerCallback()
{
    blinkState = ! blinkState;

    for (auto* t : tags)
        t->repaint();
}

// Handles a click in one of two ways: as a filter change outside edit mode, or as a change to the
// preset file within it. The listeners are called last and the tag is not touched after them, so a
// listener may rebuild the buttons.
void TagList::toggleTag (Tag* t)
{
    if (t == nullptr)
        return;

    auto* browser = getPresetBrowser();
    auto& cache = browser != nullptr ? browser->getTagCache() : getMainController()->getUserPresetHandler().getTagCache();
    const auto name = t->getTagName();

    if (! editMode)
    {
        cache.buildIfNeeded (false);
        t->selected = ! t->selected;
        t->repaint();

        if (selectedTags.contains (name))
            selectedTags.removeString (name);
        else
            selectedTags.add (name);

        const auto selection = selectedTags;

        // The loop runs over a copy, so a listener may add or remove listeners while it is being
        // called; the weak references skip any deleted meanwhile.
        for (auto& l : juce::Array<juce::WeakReference<Listener>> (listeners))
            if (auto* listener = l.get())
                listener->tagSelectionChanged (selection);

        return;
    }

    if (currentFile == juce::File() || currentFile.isDirectory())
        return;

    if (currentPresetTags.contains (name))
    {
        currentPresetTags.removeString (name);
        t->active = false;
    }
    else
    {
        currentPresetTags.add (name);
        t->active = true;
    }

    t->repaint();
    // The file is written before the cache is rebuilt, so that the rebuild can find the new tags.
    PresetFileUtils::writeTags (currentFile, currentPresetTags);
    cache.rebuild();

    // The rebuilt entries start hidden: the filter of the selected tags
    // marks them again, or the filtered list would empty at its next
    // refresh.
    if (! selectedTags.isEmpty())
        cache.setShownTags (selectedTags);

    for (auto& l : juce::Array<juce::WeakReference<Listener>> (listeners))
        if (auto* listener = l.get())
            listener->presetTagsChanged();
}

void TagList::resized()
{
    auto w = getWidth();
    const auto h = getHeight();

    if (editButton.isVisible())
    {
        const auto m = juce::jmin (w, 80);
        w -= m;
        editButton.setBounds (w + 3, 3, juce::jmax (m - 6, 0), juce::jmax (h - 6, 0));
    }

    auto* laf = getPresetBrowserLookAndFeel();
    int x = 0;

    for (auto* t : tags)
    {
        const auto textWidth = laf != nullptr ? laf->getTagFont (*t).getStringWidthFloat (t->getTagName()) : 0.0f;
        // Each tag takes its text width plus 20 pixels until the space runs out. With 320 pixels
        // left, a 40-pixel text takes 60: the button sits at x 5 with width 50, and the next one
        // starts at 65. Tags that no longer fit get width 0.
        const auto c = juce::jmin (w, (int) (textWidth + 20.0f));
        t->setBounds (x + 5, 5, juce::jmax (c - 10, 0), juce::jmax (h - 10, 0));
        x += c;
        w -= c;
    }
}

} // namespace vantor
