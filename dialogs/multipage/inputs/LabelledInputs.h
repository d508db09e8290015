#pragma once

// The input elements of a dialog page that ask with a label (namespace
// multipage::factory):
// - LabelledComponent: the base of every input. It owns one control and lays
//   it out in a flex row behind a text label ("label" element type), or, with
//   "NoLabel", lets the control fill the element (class ".no-label" on the
//   control, which takes over the element's id, class and style). It reads
//   "Text", "Tooltip", "Enabled" (written as true when missing), "Required",
//   "UseInitValue"/"InitValue" (applied only while nothing is stored) and
//   writes an empty "Code" when missing. An empty label is hidden from the
//   layout. The element itself ignores clicks and never takes the focus.
// - Button ("Button"): a toggle ("Toggle" or anything else), text ("Text")
//   or icon ("Icon") button. Buttons with one ID on a page are a radio group
//   that stores the position of the one that is on, counted over the live
//   group members in tree order; a click and the check search the tree again,
//   so a member deleted or added by a rebuild counts as on a fresh page.
//   A "Trigger" button stores true and runs the first action with its ID on
//   click, and stores nothing at the check. Required: a single button must
//   be ticked ("You need to tick this button"), a group must have one on
//   ("You need to select one option").
// - Choice ("Choice"): a drop-down list whose value is the item text
//   ("ValueMode" "Text", the default), the 0-based index ("Index") or the
//   item id from 1 ("ID"); any other mode stores nothing. Never fails.
//
// Threads: message thread only (the elements are components).

#include "dialogs/multipage/PageBase.h"
#include "ui/controls/SubmenuComboBox.h"

#include <memory>

namespace vantor::multipage::factory
{

class LabelledComponent : public Dialog::PageBase
{
public:
    // Takes ownership of the control.
    LabelledComponent (Dialog& dialog, int width, const juce::var& description, juce::Component* control);
    ~LabelledComponent() override;

    void resized() override;
    void refreshFromState() override;

    // Re-reads the label and tooltip (subclasses add their own properties).
    virtual juce::Result loadProperties (const juce::var& description);

    juce::Component& getControl() const noexcept { return *control; }
    template <typename T> T* getControlAs() const noexcept { return dynamic_cast<T*> (control.get()); }

    // The label's text element (null with "NoLabel").
    SimpleTextDisplay* getLabelDisplay() const;

    const juce::String& getLabel() const noexcept { return label; }
    bool isRequired() const noexcept { return required; }
    bool isInputEnabled() const noexcept { return enabled; }
    bool hasLabel() const noexcept { return showLabel; }

protected:
    // The help button's colours from the sheet (after the flex layout).
    void styleHelpButton();

    juce::String label;
    bool required = false;
    bool enabled = true;
    bool showLabel = true;
    std::unique_ptr<juce::Component> control;
};

//==============================================================================
class Button : public juce::Button::Listener,
               public LabelledComponent
{
public:
    // The icon of an "Icon" button: "Icon" as base-64 path data, or an
    // asset reference resolved through the dialog; a built-in icon when the
    // data is empty or no path.
    class IconFactory : public PathFactory
    {
    public:
        IconFactory (Dialog* dialog, const juce::var& description);
        juce::Path createPath (const juce::String& name) const override;

    private:
        juce::Component::SafePointer<Dialog> dialog;
        juce::var description;
    };

    Button (Dialog& dialog, int width, const juce::var& description);
    ~Button() override;

    static const juce::Identifier& getStaticId();

    // The control for "ButtonType" (exact names; a toggle button otherwise).
    static juce::Button* createButton (const juce::var& description);

    void buttonClicked (juce::Button* b) override;
    void refreshFromState() override;
    DefaultProperties getDefaultProperties() const override;
    juce::Result checkAndStore (juce::var stateObjectToUse) override;
    juce::Result loadProperties (const juce::var& description) override;

    juce::Button& getButton() const noexcept { return static_cast<juce::Button&> (getControl()); }
    bool isTrigger() const noexcept { return trigger; }

    // The live members of the group (empty when the button is alone).
    juce::Array<juce::Button*> getRadioButtons() const;

private:
    void updateIcon (juce::Button& b) const;
    // Collects the group's members from the tree (cleared when alone).
    void findGroup();
    void readFlags (const juce::var& description);

    bool trigger = false;
    juce::Array<juce::Component::SafePointer<juce::Button>> radioButtons;
    bool mustBeTicked = false;
};

//==============================================================================
class Choice : public LabelledComponent
{
public:
    Choice (Dialog& dialog, int width, const juce::var& description);

    static const juce::Identifier& getStaticId();
    static juce::StringArray getValueModeNames() { return { "Text", "Index", "ID" }; }

    void refreshFromState() override;
    DefaultProperties getDefaultProperties() const override;
    juce::Result checkAndStore (juce::var stateObjectToUse) override;
    juce::Result loadProperties (const juce::var& description) override;

    SubmenuComboBox& getComboBox() const noexcept { return static_cast<SubmenuComboBox&> (getControl()); }
    int getValueMode() const noexcept { return valueMode; }

private:
    void onSelectionChange();
    void storeSelection();

    int valueMode = 0;
    bool custom = false;
};

} // namespace vantor::multipage::factory
