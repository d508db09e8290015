#pragma once

// SubmenuComboBox: a combo box whose flat item list may describe a popup
// menu with sub-menus, section headers, separators, disabled entries and
// column breaks, written as markers in the item texts:
//
//   "A::b"      (first "::") entry b in the sub-menu A; one level only, so
//               "A::B::C" is the entry "B::C" of A; a text that starts or
//               ends with "::" adds no entry
//   "**"        a section header (its text without the asterisks)
//   "___"       a separator
//   "~~"        a disabled entry (the tildes are not shown)
//   a last "|"  a column break after the entry
//   "%SKIP%"    no entry, but its id is used up
//
// A header wins over a separator, which wins over a disabled entry. Entry
// ids run from 1 in the order the entries are added to the menu: a sub-menu
// stands at the place of its first text and takes all its entries there.
//
// buildPopupMenu is shared by the engine's other menus built from marked-up
// lists. A box switched to its custom popup (setUseCustomPopup) rebuilds
// its menu with the structure (rebuildPopupMenu, after its items changed)
// and keeps the tick marks of its sub-menus on the selected entry; a
// selection changed on another thread refreshes them later on the message
// thread (skipped when the box is gone by then).
//
// Threads: the message thread, except that a selection may change anywhere.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class SubmenuComboBox : public juce::ComboBox
{
public:
    explicit SubmenuComboBox (const juce::String& name = {});
    ~SubmenuComboBox() override;

    // The menu of the texts; an entry is ticked when its id minus one is in
    // `ticked`, a sub-menu when one of its entries is. `ticked` is emptied.
    static juce::PopupMenu buildPopupMenu (const juce::StringArray& itemTexts, juce::Array<int>& ticked,
                                           juce::LookAndFeel* laf = nullptr);

    // With the custom popup: the texts of the current menu (sub-menu entries
    // as "A::b", headers as "**H**", separators as "___", disabled entries
    // with "~~", column breaks with a last "|"), so that a rebuild keeps the
    // menu as it was built, and the selected entry go through
    // createPopupMenu, then the sub-menu ticks are refreshed. Without it
    // nothing happens.
    void rebuildPopupMenu();

    // Nothing when unchanged; then rebuildPopupMenu. Switching it off
    // leaves the menu as it stands.
    void setUseCustomPopup (bool shouldUseCustomPopup);
    bool useCustomPopup() const noexcept { return customPopup; }

    // Ticks every sub-menu that holds the selected id, and only those.
    void refreshTickState();

protected:
    // Builds the menu (with the look-and-feel of the box and its parents)
    // and installs it as the box's menu.
    virtual void createPopupMenu (juce::PopupMenu& menu, const juce::StringArray& itemTexts, juce::Array<int>& ticked);

private:
    struct Updater : public juce::ComboBox::Listener
    {
        explicit Updater (SubmenuComboBox& b) : box (b) {}
        void comboBoxChanged (juce::ComboBox*) override;

        SubmenuComboBox& box;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Updater)
    };

    Updater updater { *this };
    bool customPopup = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SubmenuComboBox)
};

} // namespace vantor
