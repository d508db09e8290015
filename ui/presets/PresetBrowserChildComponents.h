#pragma once

// The smaller parts of the preset browser (PresetBrowser.h):
//
// - PresetBrowserChildComponentBase: a weak reference to the browser and
//   update(), which re-applies colours, fonts and row heights after the
//   options or the look-and-feel changed. getPresetBrowserLookAndFeel is the
//   browser's lookup (null once the browser is gone).
// - BetterLabel: the browser's editable labels (search field, note line):
//   a NiceLabel whose update() takes the look-and-feel's font and its
//   highlight colour at alpha 0x1A as background.
// - PresetBrowserSearchBar: the search field; its label fills the bar but a
//   24-pixel strip at the left, where the look-and-feel draws the icon.
// - TagList: the tag bar, one TagList::Tag per name of the user-preset
//   service's tag list. A click selects or deselects a tag as a filter (the
//   listeners hear the selection); in edit mode ("Edit Tags", shown only
//   while a preset file is loaded) a click adds the tag to or removes it
//   from the loaded preset file's "Tags" and rebuilds the tag cache (the
//   browser's, rooted at its root), whose entries the selected tags then
//   mark shown again. Rebuilt tag buttons show as selected the names the
//   filter still holds.
//
// Threads: the message thread.

#include "frontend/controller/ControlledObject.h"
#include "frontend/controller/MainController.h"
#include "frontend/presets/UserPresetHandler.h"
#include "ui/controls/NiceLabel.h"
#include "ui/lookandfeel/PresetBrowserLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{

class PresetBrowser;

class PresetBrowserChildComponentBase
{
public:
    explicit PresetBrowserChildComponentBase (PresetBrowser* browser);
    virtual ~PresetBrowserChildComponentBase();

    virtual void update() = 0;

    PresetBrowser* getPresetBrowser() const noexcept;

    // The browser's preset-browser look-and-feel; null without a browser.
    PresetBrowserLookAndFeelMethods* getPresetBrowserLookAndFeel() const;

private:
    juce::WeakReference<juce::Component> browser;
};

//==============================================================================
class BetterLabel : public NiceLabel,
                    public PresetBrowserChildComponentBase
{
public:
    explicit BetterLabel (PresetBrowser* browser);

    void update() override;
};

//==============================================================================
class PresetBrowserSearchBar : public juce::Component,
                               public PresetBrowserChildComponentBase
{
public:
    explicit PresetBrowserSearchBar (PresetBrowser* browser);
    ~PresetBrowserSearchBar() override;

    void update() override {}
    void paint (juce::Graphics& g) override;
    void resized() override;

    BetterLabel& getInputLabel() noexcept { return *inputLabel; }

private:
    std::unique_ptr<BetterLabel> inputLabel;

    JUCE_DECLARE_NON_COPYABLE (PresetBrowserSearchBar)
};

//==============================================================================
class TagList : public juce::Component,
                public PresetBrowserChildComponentBase,
                public ControlledObject,
                public MainController::UserPresetHandler::Listener,
                public juce::Button::Listener,
                public juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void tagSelectionChanged (const juce::StringArray& newSelection) = 0;
        virtual void presetTagsChanged() {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    class Tag : public juce::Component
    {
    public:
        Tag (TagList& parent, const juce::String& name);

        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseEnter (const juce::MouseEvent&) override { repaint(); }
        void mouseExit (const juce::MouseEvent&) override { repaint(); }

        const juce::String& getTagName() const noexcept { return name; }

        bool active = false;
        bool selected = false;

    private:
        TagList& parent;
        const juce::String name;
    };

    TagList (MainController* mc, PresetBrowser* browser);
    ~TagList() override;

    void update() override;

    void rebuildTags();
    void toggleTag (Tag* tag);

    // A listener present already is not added twice; removal takes every
    // entry of it.
    void addTagListener (Listener* l);
    void removeTagListener (Listener* l);
    int getNumTagListeners() const noexcept { return listeners.size(); }

    int getNumTags() const noexcept { return tags.size(); }
    Tag* getTag (int index) const noexcept { return tags[index]; }
    Tag* getTag (const juce::String& name) const;

    juce::TextButton& getEditButton() noexcept { return editButton; }

    // Whether "Edit Tags" may show at all (the browser's edit-button option).
    void setEditButtonAllowed (bool shouldBeAllowed);
    bool isInEditMode() const noexcept { return editMode; }
    bool isBlinking() const noexcept { return blinkState; }
    const juce::StringArray& getSelectedTags() const noexcept { return selectedTags; }
    const juce::StringArray& getCurrentPresetTags() const noexcept { return currentPresetTags; }

    void presetLoaded (const juce::File& newPreset) override;
    void presetListChanged() override { rebuildTags(); }

    void buttonClicked (juce::Button* b) override;
    void timerCallback() override;
    void resized() override;

private:
    // "Edit Tags" also hides while the options hide edit buttons.
    void updateEditButtonVisibility();

    juce::File currentFile;
    juce::StringArray currentPresetTags;
    juce::StringArray selectedTags;
    bool editMode = false;
    bool blinkState = false;
    bool editButtonAllowed = true;
    juce::TextButton editButton { "Edit Tags" };
    juce::OwnedArray<Tag> tags;
    juce::Array<juce::WeakReference<Listener>> listeners;

    JUCE_DECLARE_NON_COPYABLE (TagList)
};

} // namespace vantor
