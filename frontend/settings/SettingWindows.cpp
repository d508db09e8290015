/*
 * Builds the settings window: tabs choose categories, every category becomes a panel section, and
 * its keys become rows that edit the shared settings tree in place. A row's edit goes through
 * writeValue, which changes the tree under its write lock; the window's own tree listener queues
 * the key, and once the lock is free checkEdit either applies the value or offers the default.
 * Changes from elsewhere join the same queue through a posted message. Nothing is written to disk
 * while the window is open: its destructor either saves the categories or undoes the window's
 * edits, depending on saveOnDestroy.
 */
#include "frontend/settings/SettingWindows.h"

#include "docs/display/MarkdownHelpButton.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/CheckedFileWrite.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/editors/FileNameValuePropertyComponent.h"
#include "ui/editors/ToggleButtonListPropertyComponent.h"

#include <cmath>

namespace vantor
{

namespace
{

const juce::Identifier valueId ("value");
const juce::Identifier descriptionId ("description");

// Indexed by the Tab values, as is tabShowingCategory below: the constructor reads both with one
// index, so a new tab needs an entry at the same place in the enum and in both arrays.
const char* const tabNames[] = { "Project", "Development", "Documentation", "Ostrin Workbench", "Audio & Midi", "All" };

// The category whose presence in the window's list shows a tab (none for
// "Audio & Midi", never shown, and "All", always shown).
const char* const tabShowingCategory[] = { "ProjectSettings", "OtherSettings", "DocSettings", "OstrinWorkbenchSettings",
                                           nullptr, nullptr };

constexpr juce::uint32 windowColour = 0xff444444;
constexpr juce::uint32 bandColour = 0xff333333;
constexpr juce::uint32 columnBottomColour = 0xff222222;
constexpr juce::uint32 borderColour = 0xff666666;
// Shared by paint and resized: paint draws a strip of this height at the bottom of the search
// band, and resized shortens the search bar by the same amount so that it does not cover the
// strip.
constexpr int shadowHeight = 4;

// A 4-pixel shadow falling from the top of the area.
void drawShadowBelow (juce::Graphics& g, juce::Rectangle<int> area)
{
    // The cast picks the 0 to 255 overload of withAlpha (0x33 is 51 of 255, a fifth); a plain int
    // would be ambiguous between that overload and the float one.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x33), 0.0f, (float) area.getY(),
                                             juce::Colours::transparentBlack, 0.0f, (float) area.getBottom(), false));
    g.fillRect (area);
}

// The header icon: a cog of eight teeth around a hole (our own drawing, in
// a 20 x 20 box).
juce::Path createSettingsIcon()
{
    juce::Path p;
    const juce::Point<float> c (10.0f, 10.0f);

    for (int i = 0; i < 8; ++i)
    {
        // The teeth stand 45 degrees apart. Each is made upright around the origin, reaching from
        // 6 to 10 units out, then turned and moved to the centre; moving it first would swing it
        // round the box's corner instead.
        const auto angle = juce::MathConstants<float>::twoPi * (float) i / 8.0f;
        juce::Path tooth;
        tooth.addRectangle (-1.6f, -10.0f, 3.2f, 4.0f);
        tooth.applyTransform (juce::AffineTransform::rotation (angle).translated (c));
        p.addPath (tooth);
    }

    p.addEllipse (c.x - 7.0f, c.y - 7.0f, 14.0f, 14.0f);
    p.addEllipse (c.x - 3.0f, c.y - 3.0f, 6.0f, 6.0f);
    // Even-odd filling turns the inner circle into a hole. Both ellipses wind the same way, so the
    // non-zero rule would fill the centre.
    p.setUsingNonZeroWinding (false);
    return p;
}

// The options alone decide whether a key is a flag. Row creation and saving both ask here, so a
// key edited as a switch is also the one stored as "Yes" or "No".
bool isYesNoKey (const juce::Identifier& key)
{
    const auto options = VantorSettings::getOptionsFor (key);
    return ! options.isEmpty() && options[0] == "Yes";
}

} // namespace

const juce::Identifier SettingWindows::helpTextProperty ("helpText");

//==============================================================================
// The value of one key as a row edits it: reads the key tree's "value",
// writes through the window (undo manager, tree lock, checks). A Yes/No
// key reads as a flag and writes "Yes" or "No".
class SettingWindows::SettingValue : public juce::Value::ValueSource,
                                     private juce::ValueTree::Listener
{
public:
    // A ValueTree is a handle to shared data, so this copy reads and changes the settings tree
    // itself. The listener is tied to this very handle, which is why the destructor removes it
    // from the same member.
    SettingValue (SettingWindows& w, juce::ValueTree key, bool flag) : window (&w), tree (std::move (key)), asFlag (flag)
    {
        tree.addListener (this);
    }

    ~SettingValue() override { tree.removeListener (this); }

    juce::var getValue() const override
    {
        const auto v = tree[valueId];

        if (asFlag)
            return VantorSettings::toFlag (v);

        // The rows show a value as text, and JUCE writes a NaN through an
        // int: it is shown as "nan".
        if (v.isDouble() && std::isnan ((double) v))
            return ValueTreeReader::toText (v);

        return v;
    }

    // For keys that are no flags the type counts too: the text "5" handed back for the number 5 is
    // an edit and is written, while the same text again is dropped before it can start an undo
    // step.
    void setValue (const juce::var& newValue) override
    {
        // The pointer turns null when the window is deleted, so a value source that outlives it
        // writes nothing.
        if (window == nullptr)
            return;

        // A row writes what it shows when it is built or refreshed: the
        // value it read is no edit (a switch would store "Yes" over "1").
        if (asFlag ? VantorSettings::toFlag (newValue) == VantorSettings::toFlag (tree[valueId])
                   : getValue().equalsWithSameType (newValue))
            return;

        const auto stored = asFlag ? juce::var (VantorSettings::toFlag (newValue) ? "Yes" : "No") : newValue;
        window->writeValue (tree, stored, true);
    }

private:
    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& property) override
    {
        // A tree listener also hears changes below its node, hence the comparison. The message is
        // posted, not dispatched at once, because this callback runs inside the lock of whoever
        // writes the tree.
        if (t == tree && property == valueId)
            sendChangeMessage (false);
    }

    juce::Component::SafePointer<SettingWindows> window;
    juce::ValueTree tree;
    const bool asFlag;
};

//==============================================================================
void SettingWindows::TabButtonLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b,
                                                             bool isMouseOverButton, bool isButtonDown)
{
    auto area = b.getLocalBounds();
    const auto shadowArea = area.removeFromBottom (3);

    // The selected tab is filled with the window's background colour, so it looks joined to the
    // page beside it; the others let the darker column show through.
    if (b.getToggleState())
    {
        g.setColour (juce::Colour (windowColour));
        g.fillRect (area);
        drawShadowBelow (g, shadowArea);
    }

    if (isButtonDown)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
        g.fillRect (area);
    }

    g.setColour (juce::Colours::white.withAlpha (isMouseOverButton ? (juce::uint8) 0xff : (juce::uint8) 0xcc));
    g.setFont (getLatoBold (14.0f));
    g.drawText (b.getButtonText(), area.reduced (5), juce::Justification::centredRight);

    // The separator sits at the button's position in its parent plus its
    // height less 3, in the button's own coordinates: only a tab at the
    // top of its parent shows it.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1a));
    g.drawHorizontalLine (b.getY() + b.getHeight() - 3, 0.0f, (float) b.getWidth());
}

//==============================================================================
SettingWindows::Content::Content()
{
    addAndMakeVisible (panel);
    panel.setLookAndFeel (&laf);
    panel.getViewport().setScrollBarThickness (13);
    laf.setFontForAll (getLatoRegular (14.0f));
    laf.labelWidth = 190;
}

SettingWindows::Content::~Content()
{
    // The rows are deleted while laf, which they draw with, still exists; then the panel lets go
    // of it, as no component may keep a look-and-feel that is being destroyed.
    panel.clear();
    panel.setLookAndFeel (nullptr);
}

void SettingWindows::Content::resized()
{
    panel.setBounds (getLocalBounds());
}

//==============================================================================
SettingWindows::SettingWindows (VantorSettings::Data& s, const juce::Array<juce::Identifier>& categories)
    : settings (s),
      settingsTree (s.getValueTree()),
      alertLaf (createAlertLookAndFeel (s.getMainController())),
      allIds (categories.isEmpty() ? VantorSettings::Data::getAllIds() : categories),
      content (std::make_unique<Content>())
{
    for (int i = 0; i < numTabs; ++i)
    {
        tabs[i] = std::make_unique<juce::ToggleButton> (tabNames[i]);
        auto& tab = *tabs[i];
        // One radio group: switching a tab on switches the previous one off. That one reports a
        // click as well, which buttonClicked has to tell apart.
        tab.setRadioGroupId (1);
        tab.setClickingTogglesState (true);
        tab.setLookAndFeel (&tabLaf);
        tab.addListener (this);

        const auto* showing = tabShowingCategory[i];
        addChildComponent (tab);
        tab.setVisible (i == AllTab || (showing != nullptr && allIds.contains (juce::Identifier (showing))));
    }

    for (auto* b : { &saveButton, &cancelButton, &undoButton })
    {
        b->setLookAndFeel (alertLaf.get());
        b->addListener (this);
        addAndMakeVisible (*b);
    }

    saveButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    cancelButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    undoButton.addShortcut (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));

    addAndMakeVisible (*content);

    searchBar.setMultiLine (false);
    searchBar.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white.withAlpha (0.2f));
    searchBar.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff90ffb1));
    searchBar.setFont (getLatoRegular (13.0f));
    searchBar.addListener (this);
    addAndMakeVisible (searchBar);

    settingsTree.addListener (this);
    settings.addChangeListener (this);

    // Runs resized, which uses the tabs, the buttons and the content, so all of them must have
    // been made by now.
    setSize (defaultWidth, defaultHeight);
    // The synchronous click goes through buttonClicked to setContent and builds the first rows. It
    // comes last because it needs the tab listeners and the content.
    tabs[AllTab]->setToggleState (true, juce::sendNotificationSync);
}

SettingWindows::~SettingWindows()
{
    // Stop listening first: the values restored below are not applied again.
    settingsTree.removeListener (this);
    settings.removeChangeListener (this);

    if (saveOnDestroy)
    {
        // Goes through all categories the settings know, not just those this window shows.
        for (const auto& c : VantorSettings::Data::getAllIds())
            saveCategory (c);
    }
    else
    {
        // Takes back every undoable edit, newest first. Defaults loaded after a wrong input are
        // not in the history, but the edit before them is: 4 changed to -1 and then replaced by a
        // default of 0 still returns to 4. The break prevents an endless loop if an undo fails.
        const juce::ScopedWriteLock sl (settings.getTreeLock());

        while (undoManager.canUndo())
            if (! undoManager.undo())
                break;
    }

    // The rows go while the look-and-feels they use still exist.
    rows.clear();
    content = nullptr;

    // The tabs and buttons must not refer to tabLaf or alertLaf any more when those are destroyed.
    for (auto& tab : tabs)
        tab->setLookAndFeel (nullptr);

    for (auto* b : { &saveButton, &cancelButton, &undoButton })
        b->setLookAndFeel (nullptr);
}

//==============================================================================
juce::Array<juce::Identifier> SettingWindows::getCategoriesOf (Tab tab) const
{
    // The named tabs have fixed lists that do not depend on the window's own list; a category
    // without a tree in the settings simply adds no section. "All" falls through to the window's
    // list.
    switch (tab)
    {
        case ProjectTab:         return { "ProjectSettings", "UserSettings", "ExpansionSettings" };
        case DevelopmentTab:     return { "CompilerSettings", "ScriptingSettings", "OtherSettings" };
        case DocumentationTab:   return { "DocSettings" };
        case OstrinWorkbenchTab: return { "OstrinWorkbenchSettings" };
        case AudioMidiTab:       return { "AudioSettings", "MidiSettings" };
        case AllTab:
        case numTabs:            break;
    }

    return allIds;
}

void SettingWindows::setContent (juce::Array<juce::Identifier> list)
{
    // The panel owns the row components and deletes them in clear, so the references kept here go
    // first.
    rows.clear();
    content->getPanel().clear();
    // Remembered so that rebuildPanel can build the same page again after a search or a refresh.
    currentList = list;

    for (const auto& c : list)
        fillPropertyPanel (c, content->getPanel());

    resized();
}

void SettingWindows::fillPropertyPanel (const juce::Identifier& category, juce::PropertyPanel& panel)
{
    const auto tree = getCategoryTree (category);

    if (! tree.isValid())
        return;

    juce::Array<juce::PropertyComponent*> list;

    for (const auto& key : tree)
        if (matchesSearch (key))
            createPropertyComponent (key, list);

    // Without a matching key the category gets no section, so a search leaves no empty headings
    // behind.
    if (list.isEmpty())
        return;

    for (auto* pc : list)
    {
        // The display name without its blanks is the key again.
        const auto key = pc->getName().removeCharacters (" ");

        // An Identifier must not be made from an empty text.
        if (key.isEmpty())
            continue;

        if (const auto help = VantorSettings::getHelpText (juce::Identifier (key)); help.isNotEmpty())
            pc->getProperties().set (helpTextProperty, help);
    }

    rows.addArray (list);
    // From here on the panel owns the rows; the pointers in the list stay usable below because
    // addSection keeps the components alive.
    panel.addSection (VantorSettings::getPrettyName (category), list);

    // Each row with a help text shows a "?" inside its left edge, beside
    // its right-aligned name; the button goes with the row.
    for (auto* pc : list)
    {
        if (const auto help = pc->getProperties()[helpTextProperty].toString(); help.isNotEmpty())
        {
            auto* button = new MarkdownHelpButton();
            button->attachTo (pc, 1);
            button->setHelpText (help);
        }
    }
}

void SettingWindows::createPropertyComponent (const juce::ValueTree& keyTree, juce::Array<juce::PropertyComponent*>& list)
{
    const auto key = keyTree.getType();
    const auto name = VantorSettings::getPrettyName (key);
    const auto options = VantorSettings::getOptionsFor (key);
    const auto yesNo = isYesNoKey (key);
    // The Value holds a counted reference to its source, so the source lives as long as the row
    // that uses the Value.
    const juce::Value value (new SettingValue (*this, keyTree, yesNo));

    // The order of the cases matters. File and toggle-list keys are recognised by their key
    // whatever their options are, and a Yes/No key must be caught before the last case, since its
    // options are not empty and it would become a drop-down list.
    if (VantorSettings::isFileId (key))
    {
        const auto mode = VantorSettings::namesFile (key) ? FileNameValuePropertyComponent::file
                                                          : FileNameValuePropertyComponent::folder;
        list.add (new FileNameValuePropertyComponent (name, value, mode));
    }
    else if (VantorSettings::isToggleListEntry (key))
    {
        list.add (new ToggleButtonListPropertyComponent (name, value, options));
    }
    else if (options.isEmpty())
    {
        // At most 1024 characters; a display name containing "Extra" gets a multi-line editor.
        list.add (new juce::TextPropertyComponent (value, name, 1024, name.contains ("Extra")));
    }
    else if (yesNo)
    {
        auto* row = new juce::BooleanPropertyComponent (value, name, "Enabled");
        row->setColour (juce::BooleanPropertyComponent::backgroundColourId, juce::Colours::transparentBlack);
        row->setColour (juce::BooleanPropertyComponent::outlineColourId, juce::Colours::transparentBlack);

        // The property component keeps its toggle button private, so it is found among the
        // children.
        for (auto* child : row->getChildren())
            if (auto* toggle = dynamic_cast<juce::ToggleButton*> (child))
                toggle->setLookAndFeel (&blackTextLaf);

        list.add (row);
    }
    else
    {
        // The options double as the stored values: choosing an entry stores its text, not its
        // index, so reordering the options does not change what a stored setting means.
        juce::Array<juce::var> values;

        for (const auto& o : options)
            values.add (o);

        list.add (new juce::ChoicePropertyComponent (value, name, options, values));
    }
}

void SettingWindows::saveCategory (const juce::Identifier& category)
{
    // These files belong to the global settings and the device driver.
    for (const auto* owned : { "AudioSettings", "MidiSettings", "GeneralSettings" })
        if (category == juce::Identifier (owned))
            return;

    const auto file = VantorSettings::Data::getFileForSetting (category);
    auto tree = getCategoryTree (category);

    if (file == juce::File() || ! tree.isValid())
        return;

    std::unique_ptr<juce::XmlElement> xml;

    {
        // A write lock, because the loop below changes the tree. It covers the conversion to XML
        // too, so the text is one consistent state, and ends before the file is written so that
        // others do not wait for the disk.
        const juce::ScopedWriteLock sl (settings.getTreeLock());

        for (auto key : tree)
        {
            // Brings flags stored in another form, such as "1", to "Yes" or "No". No undo manager
            // is passed, as this is no user edit; when the destructor calls this, the window no
            // longer listens and no check is started.
            if (isYesNoKey (key.getType()))
                key.setProperty (valueId, VantorSettings::toFlag (key[valueId]) ? "Yes" : "No", nullptr);
        }

        xml = VantorSettings::createXmlFromSettings (tree);
    }

    // A failed write leaves the old file; the edits stay in the tree.
    if (xml != nullptr)
    {
        juce::XmlElement::TextFormat format;
        format.customEncoding = "UTF-8";
        CheckedFileWrite::replaceWithText (file, xml->toString (format));
    }
}

juce::ValueTree SettingWindows::getCategoryTree (const juce::Identifier& category) const
{
    return settingsTree.getChildWithName (category);
}

juce::String SettingWindows::getCategoryName (const juce::Identifier& category) const
{
    const auto tree = getCategoryTree (category);
    return tree.isValid() ? VantorSettings::getPrettyName (tree.getType()) : juce::String();
}

bool SettingWindows::isShownCategory (const juce::Identifier& category) const
{
    return allIds.contains (category);
}

void SettingWindows::triggerRefresh()
{
    // Sent through the settings' broadcaster, so its other listeners hear it too; this window gets
    // it back in changeListenerCallback and rebuilds there.
    settings.sendChangeMessage();
}

//==============================================================================
void SettingWindows::buttonClicked (juce::Button* b)
{
    for (int i = 0; i < numTabs; ++i)
    {
        if (b == tabs[i].get())
        {
            // The tab that the radio group has just switched off reports a click as well; without
            // this test it would put its own page back.
            if (b->getToggleState())
                setContent (getCategoriesOf ((Tab) i));

            return;
        }
    }

    if (b == &saveButton)
    {
        // Save and cancel differ only in this flag: the destructor reads it to choose between
        // writing the files and undoing the edits.
        saveOnDestroy = true;
        destroy();
    }
    else if (b == &cancelButton)
    {
        destroy();
    }
    else if (b == &undoButton)
    {
        undoLastEdit();
    }
}

void SettingWindows::textEditorTextChanged (juce::TextEditor&)
{
    rebuildPanel();
}

void SettingWindows::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // The window listens at the root and hears changes at every depth; just the value of a key is
    // checked, not its description or a property of a category.
    if (property != valueId || ! isKeyTree (tree))
        return;

    // Two changes of one key before its check leave one entry, and checkEdit reads the value when
    // it runs, so the latest one is checked.
    pendingChecks.addIfNotAlreadyThere (tree);

    // A change made elsewhere arrives inside its writer's lock: it is
    // checked (and its question asked) one message later, once that writer
    // is done. An edit of the window checks it itself once its lock is free.
    if (writeDepth == 0)
        juce::MessageManager::callAsync ([w = juce::Component::SafePointer<SettingWindows> (this)]
        {
            if (w != nullptr)
                w->checkOutsideChanges();
        });
}

void SettingWindows::checkOutsideChanges()
{
    // During an edit (its question's modal loop runs this) the edit's own
    // loop checks what is pending once its check is over.
    if (editDepth > 0)
        return;

    const EditScope edit (*this);
    runPendingChecks();
}

void SettingWindows::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    triggerRefresh();
}

void SettingWindows::changeListenerCallback (SafeChangeBroadcaster*)
{
    rebuildPanel();
}

void SettingWindows::rebuildPanel()
{
    // An edit runs inside a row's own callback, and its question may run a
    // modal loop that delivers this message: the rows stay until it ends.
    if (editDepth > 0)
        rebuildAfterEdit = true;
    else
        setContent (currentList);
}

SettingWindows::EditScope::EditScope (SettingWindows& w) : window (w)
{
    // Scopes nest: loading a default inside checkEdit calls writeValue again, which takes the
    // depth from 1 to 2 and back.
    ++window.editDepth;
}

SettingWindows::EditScope::~EditScope()
{
    // Refreshes that arrived during the edit become a single one, sent when the outermost scope
    // ends. The depth is 0 by then, so rebuildPanel does not put it off again.
    if (--window.editDepth == 0 && window.rebuildAfterEdit)
    {
        window.rebuildAfterEdit = false;
        window.triggerRefresh();
    }
}

//==============================================================================
void SettingWindows::writeValue (juce::ValueTree keyTree, const juce::var& value, bool undoable)
{
    const EditScope edit (*this);

    {
        // While this is above 0, valueTreePropertyChanged queues the key without posting a
        // message, as this method runs the check itself.
        const juce::ScopedValueSetter<int> depth (writeDepth, writeDepth + 1);
        const juce::ScopedWriteLock sl (settings.getTreeLock());

        // Without a new transaction per edit, one undo would take back several edits together.
        if (undoable)
            undoManager.beginNewTransaction();

        keyTree.setProperty (valueId, value, undoable ? &undoManager : nullptr);
    }

    // Runs after the block, with the tree lock released and writeDepth restored: a check may open
    // a question with a modal loop, and other threads must not wait for the tree that long.
    runPendingChecks();
}

void SettingWindows::undoLastEdit()
{
    const EditScope edit (*this);

    {
        const juce::ScopedValueSetter<int> depth (writeDepth, writeDepth + 1);
        const juce::ScopedWriteLock sl (settings.getTreeLock());
        // The change this makes is queued by the listener like any edit, so the restored value is
        // checked and applied again. With an empty history nothing changes.
        undoManager.undo();
    }

    runPendingChecks();
}

void SettingWindows::runPendingChecks()
{
    if (writeDepth > 0)
        return;

    // The entry is taken out before its check because the check can add to the queue. A rejected
    // value whose default is accepted goes checkEdit, writeValue, queue, nested runPendingChecks,
    // checkEdit with the default; the outer loop then goes on with what is left.
    while (! pendingChecks.isEmpty())
        checkEdit (pendingChecks.removeAndReturn (0));
}

void SettingWindows::checkEdit (juce::ValueTree keyTree)
{
    const auto key = keyTree.getType();
    const auto value = keyTree[valueId];
    const auto result = settings.checkInput (key, value);

    if (result.failed())
    {
        // The default is written without an undo step, so the next undo goes back to the value
        // before the wrong one. If the question is declined, the value stays in the tree but is
        // not passed to settingWasChanged.
        if (showYesNoWindow (settings.getMainController(), "Wrong input", result.getErrorMessage() + "\nPress OK to load the default value."))
            writeValue (keyTree, settings.getDefaultSetting (key), false);

        return;
    }

    settings.settingWasChanged (key, value);
}

bool SettingWindows::isKeyTree (const juce::ValueTree& tree) const
{
    // Keys sit exactly two levels below the root: settings, category, key. The category itself and
    // anything deeper fail this test.
    const auto category = tree.getParent();
    return category.isValid() && category.getParent() == settingsTree;
}

bool SettingWindows::matchesSearch (const juce::ValueTree& keyTree) const
{
    const auto search = searchBar.getText().toLowerCase();

    if (search.isEmpty())
        return true;

    // The description and the raw key are searched, not the spaced display name: for a key named
    // ScaleFactor, "scalefactor" matches, but "scale factor" does so only if the description
    // contains it.
    const auto searchable = (keyTree[descriptionId].toString() + " " + keyTree.getType().toString()).toLowerCase();
    return searchable.contains (search);
}

//==============================================================================
void SettingWindows::paint (juce::Graphics& g)
{
    // The layout here repeats the one in resized and must change with it: a 1-pixel border, then
    // bands of 50, 32 and 80 pixels and a column of 120. The jmin calls let the bands shrink to
    // nothing in a small window.
    const auto w = juce::jmax (0, getWidth() - 2);
    const auto h = juce::jmax (0, getHeight() - 2);

    g.fillAll (juce::Colour (windowColour));

    auto area = juce::Rectangle<int> (1, 1, w, h);
    const auto header = area.removeFromTop (juce::jmin (area.getHeight(), 50));
    auto search = area.removeFromTop (juce::jmin (area.getHeight(), 32));

    g.setColour (juce::Colour (bandColour));
    g.fillRect (header);
    g.fillRect (search);
    // removeFromBottom cuts the strip off the rectangle, so the band has to be filled before this.
    drawShadowBelow (g, search.removeFromBottom (juce::jmin (search.getHeight(), shadowHeight)));

    g.setColour (juce::Colours::white);
    g.setFont (getLatoBold (18.0f));
    g.drawText ("Settings", header, juce::Justification::centred);

    auto bottom = area.removeFromBottom (juce::jmin (area.getHeight(), 80));
    g.setColour (juce::Colour (bandColour));
    g.fillRect (bottom);
    drawShadowBelow (g, bottom.removeFromTop (juce::jmin (bottom.getHeight(), shadowHeight)));

    const auto column = area.removeFromLeft (juce::jmin (area.getWidth(), 120));
    g.setGradientFill (juce::ColourGradient (juce::Colour (bandColour), 0.0f, (float) column.getY(),
                                             juce::Colour (columnBottomColour), 0.0f, (float) column.getBottom(), false));
    g.fillRect (column);

    auto icon = createSettingsIcon();
    icon.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi, 10.0f, 10.0f));
    // Fits the icon into a 20 x 20 box at (5, 55), inside the search band and left of the search
    // bar, which resized starts at x = 33.
    icon.applyTransform (icon.getTransformToScaleToFit (juce::Rectangle<float> (5.0f, (float) header.getHeight() + 5.0f, 20.0f, 20.0f), true));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    g.fillPath (icon);

    g.setColour (juce::Colour (borderColour));
    // Drawn last, on the outermost pixels that the bands leave free.
    g.drawRect (getLocalBounds(), 1);
}

void SettingWindows::resized()
{
    const auto w = juce::jmax (0, getWidth() - 2);
    const auto h = juce::jmax (0, getHeight() - 2);

    const auto h1 = juce::jmin (h, 50);
    const auto h2 = juce::jmin (h - h1, 32);
    const auto searchIndent = juce::jmin (w, 32);
    searchBar.setBounds (searchIndent + 1, h1 + 1, w - searchIndent, h2 - juce::jmin (h2, shadowHeight));

    auto rest = h - h1 - h2;
    const auto h3 = juce::jmin (rest, 80);
    rest -= h3;
    // Top of the button band. In a window 602 high, h is 600 and rest is 600 - 50 - 32 - 80 = 438,
    // so the band starts at 1 + 50 + 32 + 438 = 521, where paint fills it.
    const auto bandTop = 1 + h1 + h2 + rest;
    auto i = 0;

    // Three slots of 80 pixels, centred as a group. For a w of 800 the buttons start at x = 286,
    // 366 and 446, each 70 wide with a gap of 10.
    for (auto* b : { &saveButton, &cancelButton, &undoButton })
        b->setBounds ((w - 240) / 2 + 6 + 80 * i++, bandTop + (h3 - 30) / 2, 70, 30);

    const auto columnWidth = juce::jmin (w, 120);
    auto column = juce::Rectangle<int> (1, 1 + h1 + h2, columnWidth, rest);

    // "All" comes last in the enum but stands at the top of the column. The other tabs follow in
    // enum order, and hidden ones take no space.
    tabs[AllTab]->setBounds (column.removeFromTop (juce::jmin (column.getHeight(), 40)));

    for (int t = 0; t < AllTab; ++t)
        if (tabs[t]->isVisible())
            tabs[t]->setBounds (column.removeFromTop (juce::jmin (column.getHeight(), 40)));

    // Leaves a margin of about 10 pixels inside the page. With a w of 800 the content runs from x
    // = 131 to 791; the jmax calls keep the size from going negative in a small window.
    content->setBounds (columnWidth + 11, h1 + h2 + 11, juce::jmax (0, w - columnWidth - 20), juce::jmax (0, rest - 20));
}

} // namespace vantor
