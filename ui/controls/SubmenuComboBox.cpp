/*
 * Turns flat lists of marked-up texts into popup menus and reads a finished menu back into such a
 * list. A rebuild runs collectTexts over the root menu and hands the texts and tick indexes to
 * createPopupMenu, which calls buildPopupMenu and installs the result; then the former id is
 * selected again and the sub-menu ticks are refreshed. While the custom popup is on, the updater
 * listens to the box and repeats only the tick refresh when the selection changes.
 */
#include "ui/controls/SubmenuComboBox.h"

#include "ui/infrastructure/messaging/SafeAsyncCall.h"

#include <vector>

namespace vantor
{

namespace
{

// One entry of a menu (see the header's markers); the running id moves on
// for normal entries and "%SKIP%". Whether the entry was ticked.
bool addSubmenuEntry (juce::PopupMenu& menu, int& runningId, const juce::String& text, const juce::Array<int>& ticked)
{
    // The marker must be the whole entry text: "a", "%SKIP%", "b" gives a the id 1 and b the id 3.
    if (text == "%SKIP%")
    {
        ++runningId;
        return false;
    }

    if (text.contains ("**"))
    {
        menu.addSectionHeader (text.removeCharacters ("*"));
        return false;
    }

    if (text.contains ("___"))
    {
        menu.addSeparator();
        return false;
    }

    juce::PopupMenu::Item item (text.removeCharacters ("~|"));
    item.itemID = runningId;
    item.isEnabled = ! text.contains ("~~");
    item.isTicked = ticked.contains (runningId - 1);
    menu.addItem (item);

    if (text.endsWithChar ('|'))
        menu.addColumnBreak();

    ++runningId;
    return item.isTicked;
}

// Searches nested menus too, but passes over items that open a sub-menu. Separators and headers
// carry id 0, so callers must not ask for 0.
bool containsId (const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == id && it.getItem().subMenu == nullptr)
            return true;

    return false;
}

// Walks the menu depth first and writes the markers that addSubmenuEntry reads. The path holds the
// sub-menu prefix: a disabled entry b with a column break in A becomes "A::~~b|".
void collectTexts (const juce::PopupMenu& menu, const juce::String& path, int selectedId, juce::StringArray& texts,
                   juce::Array<int>& ticked)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSectionHeader)
        {
            texts.add (path + "**" + item.text + "**");
            continue;
        }

        if (item.subMenu != nullptr)
        {
            collectTexts (*item.subMenu, path + item.text + "::", selectedId, texts, ticked);
            continue;
        }

        if (item.isSeparator)
        {
            texts.add (path + "___");
            continue;
        }

        texts.add (path + (item.isEnabled ? "" : "~~") + item.text + (item.shouldBreakAfter ? "|" : ""));

        // The tick list holds indexes: the entry of id n is ticked by n - 1.
        if (item.itemID != 0 && item.itemID == selectedId)
            ticked.add (item.itemID - 1);
    }
}

} // namespace

SubmenuComboBox::SubmenuComboBox (const juce::String& name)
    : juce::ComboBox (name)
{
}

// The updater is a member and dies before the ComboBox base, so it must leave the listener list
// first.
SubmenuComboBox::~SubmenuComboBox()
{
    removeListener (&updater);
}

// The first pass groups the entries by sub-menu, the second adds everything in list order. "A::x",
// "b", "A::y" gives x id 1, y id 2 and b id 3.
juce::PopupMenu SubmenuComboBox::buildPopupMenu (const juce::StringArray& itemTexts, juce::Array<int>& ticked,
                                                 juce::LookAndFeel* laf)
{
    juce::PopupMenu menu;

    if (laf != nullptr)
        menu.setLookAndFeel (laf);

    // Sub-menu names in the order of their first text, with their entries.
    std::vector<std::pair<juce::String, juce::StringArray>> submenus;

    // The pointer leads into the vector and holds only until the next push_back; the second pass
    // adds no sub-menu, so it may use it freely.
    auto findSubmenu = [&submenus] (const juce::String& name) -> juce::StringArray*
    {
        for (auto& s : submenus)
            if (s.first == name)
                return &s.second;

        return nullptr;
    };

    for (const auto& text : itemTexts)
    {
        const auto split = text.indexOf ("::");

        if (split < 0)
            continue;

        const auto name = text.substring (0, split);
        const auto entry = text.substring (split + 2);

        if (name.isEmpty() || entry.isEmpty())
            continue;

        if (auto* entries = findSubmenu (name))
            entries->add (entry);
        else
            submenus.push_back ({ name, juce::StringArray (entry) });
    }

    int runningId = 1;

    for (const auto& text : itemTexts)
    {
        const auto split = text.indexOf ("::");

        if (split < 0)
        {
            addSubmenuEntry (menu, runningId, text, ticked);
            continue;
        }

        const auto name = text.substring (0, split);
        auto* entries = findSubmenu (name);

        // Null means the first pass dropped the text; an empty list means the sub-menu already
        // stands in the menu.
        if (entries == nullptr || entries->isEmpty())
            continue;

        juce::PopupMenu sub;

        if (laf != nullptr)
            sub.setLookAndFeel (laf);

        bool anyTicked = false;

        // The call stands left of the || so that every entry is added even after a ticked one.
        for (const auto& entry : *entries)
            anyTicked = addSubmenuEntry (sub, runningId, entry, ticked) || anyTicked;

        menu.addSubMenu (name, sub, true, nullptr, anyTicked);
        entries->clear();
    }

    ticked.clear();
    return menu;
}

void SubmenuComboBox::rebuildPopupMenu()
{
    if (! customPopup)
        return;

    juce::StringArray texts;
    juce::Array<int> ticked;
    // Read before the menu is replaced, since getSelectedId depends on the current items.
    const auto selected = getSelectedId();
    collectTexts (*getRootMenu(), {}, selected, texts, ticked);

    juce::PopupMenu menu;
    createPopupMenu (menu, texts, ticked);

    // The box shows the selected entry's new text (a selection counts only
    // while the shown text is its item's).
    setSelectedId (selected, juce::dontSendNotification);
    refreshTickState();
}

// An override must install its menu as the root menu itself: rebuildPopupMenu does not use the one
// it passed in.
void SubmenuComboBox::createPopupMenu (juce::PopupMenu& menu, const juce::StringArray& itemTexts,
                                       juce::Array<int>& ticked)
{
    menu = buildPopupMenu (itemTexts, ticked, &getLookAndFeel());
    *getRootMenu() = menu;
}

void SubmenuComboBox::setUseCustomPopup (bool shouldUseCustomPopup)
{
    if (customPopup == shouldUseCustomPopup)
        return;

    customPopup = shouldUseCustomPopup;

    if (customPopup)
        addListener (&updater);
    else
        removeListener (&updater);

    rebuildPopupMenu();
}

void SubmenuComboBox::refreshTickState()
{
    const auto selected = getSelectedId();

    for (juce::PopupMenu::MenuItemIterator it (*getRootMenu()); it.next();)
    {
        auto& item = it.getItem();

        // Without the test for 0, an empty selection would match a separator or header.
        if (item.subMenu != nullptr)
            item.isTicked = selected != 0 && containsId (*item.subMenu, selected);
    }
}

void SubmenuComboBox::Updater::comboBoxChanged (juce::ComboBox*)
{
    SafeAsyncCall::callAsyncIfNotOnMessageThread<Updater> (this, [] (Updater& u) { u.box.refreshTickState(); });
}

} // namespace vantor
