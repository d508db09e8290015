/*
 * Connects one child control per page element, a button or a drop-down list, to the dialog's
 * stored state. The constructor hands a new control to LabelledComponent, which owns it;
 * refreshFromState then pulls the properties and the stored value into it. A user's change is
 * written to the state first and then announced through callOnValueChange, and checkAndStore
 * validates and writes once more. The base refresh calls the virtual loadProperties, so the
 * subclasses run the base refresh first and apply the stored value afterwards. Toggle states and
 * selections are set without notification, so that showing a value does not count as a user's
 * change.
 */
#include "dialogs/multipage/inputs/LabelledInputs.h"

#include "dialogs/multipage/State.h"
#include "dialogs/multipage/actions/Action.h"
#include "ui/interface/ComponentHelpers.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"
#include "ui/lookandfeel/VantorShapeButton.h"

#include <cmath>

namespace vantor::multipage::factory
{
namespace
{
    using simple_css::FlexboxComponent;
    using simple_css::Selector;

    // A stored false, 0 or empty string is a value and not missing, so it keeps an initial value
    // from being applied.
    bool isMissing (const juce::var& v) { return v.isVoid() || v.isUndefined(); }

    // A var holding a dynamic object refers to it rather than copying it, so the write is seen by
    // everyone who shares the description. A description that is no object is left as it is.
    void setDescriptionProperty (const juce::var& description, const juce::Identifier& id, const juce::var& value)
    {
        if (auto* o = description.getDynamicObject())
            o->setProperty (id, value);
    }

    // A small circle with a dot: the icon of an "Icon" button without data.
    juce::Path createDefaultIcon()
    {
        juce::Path p;
        p.addEllipse (0.0f, 0.0f, 24.0f, 24.0f);
        p.addEllipse (8.0f, 8.0f, 8.0f, 8.0f);
        // Even-odd filling turns the inner ellipse (8 to 16) into a hole in the outer one (0 to
        // 24); with non-zero winding the two would merge into one solid disc.
        p.setUsingNonZeroWinding (false);
        return p;
    }
}

//==============================================================================
LabelledComponent::LabelledComponent (Dialog& dialog, int width, const juce::var& description, juce::Component* c)
    : PageBase (dialog, width, description), control (c)
{
    jassert (control != nullptr);

    // Decided once here: the flex items are built for one of the two layouts, and a later refresh
    // does not switch between them.
    showLabel = ! (bool) description[mpid::NoLabel];

    if (! showLabel)
    {
        addFlexItem (*control);
        makeInvisibleWrapper();
        updateStyleSheetInfo (true);
        setInlineStyle (*control, "flex-grow: 1; height: 32px;width: 100%;");
        changeClass (*control, Selector (".no-label"), true);
    }
    else
    {
        setInlineStyle (*this, "display: flex; flex-direction: row; width: 100%; height: auto; gap: 10px;");
        setTextElementType ((int) simple_css::ElementType::Label);
        label = description[mpid::Text].toString();
        addTextElement ({}, label);
        addFlexItem (*control);
        setInlineStyle (*control, "flex-grow: 1; height: 32px;");
    }

    if (! description.hasProperty (mpid::Enabled))
        setDescriptionProperty (description, mpid::Enabled, true);

    // Read at construction; neither loadProperties nor refreshFromState in this class reads it
    // again.
    required = (bool) description[mpid::Required];

    setInterceptsMouseClicks (false, true);
    setWantsKeyboardFocus (false);
}

LabelledComponent::~LabelledComponent()
{
    // Weak references to this element become null first, so nothing reaches it through them while
    // it is being taken apart.
    masterReference.clear();
    // The control goes before the flex bookkeeping of the base that refers to it.
    if (control != nullptr)
        removeChildComponent (control.get());
}

FlexboxComponent::SimpleTextDisplay* LabelledComponent::getLabelDisplay() const
{
    // Without a label there is nothing to search for; otherwise the first direct child that is a
    // text display is taken as the label.
    if (! showLabel)
        return nullptr;

    for (auto* c : getChildren())
        if (auto* t = dynamic_cast<SimpleTextDisplay*> (c))
            return t;

    return nullptr;
}

void LabelledComponent::styleHelpButton()
{
    if (helpButton != nullptr)
        applyChildBackgroundColours (*helpButton, *helpButton);
}

void LabelledComponent::resized()
{
    PageBase::resized();
    styleHelpButton();
}

// Virtual and called on every refresh, so an override runs again each time and must cope with
// repeated calls.
juce::Result LabelledComponent::loadProperties (const juce::var& description)
{
    label = description[mpid::Text].toString();

    if (auto* t = dynamic_cast<juce::SettableTooltipClient*> (control.get()))
        t->setTooltip (description[mpid::Tooltip].toString());

    if (auto* display = getLabelDisplay())
    {
        display->setText (label);
        auto& v = getChildVisibility (display);
        // The reset drops flags left from an earlier text, so exactly one of the two is set: an
        // empty label is forced hidden, any other forced visible.
        v = {};
        v.forceHidden = label.isEmpty();
        v.forceVisible = ! label.isEmpty();
    }

    return juce::Result::ok();
}

void LabelledComponent::refreshFromState()
{
    // Without the property the previous value stays, which is true at first.
    if (infoObject.hasProperty (mpid::Enabled))
        enabled = (bool) infoObject[mpid::Enabled];

    loadProperties (infoObject);

    // An initial value is taken over once: when initValue already holds something, a later refresh
    // does not replace it, even if the description has changed.
    if (isMissing (initValue) && (bool) infoObject[mpid::UseInitValue]
        && isMissing (getStoredValue()))
        initValue = infoObject[mpid::InitValue];

    if (! infoObject.hasProperty (mpid::Code))
        setDescriptionProperty (infoObject, mpid::Code, juce::String());

    refreshCommon();

    control->setEnabled (enabled);
    repaint();
}

//==============================================================================
Button::IconFactory::IconFactory (Dialog* d, const juce::var& descriptionToUse)
    : dialog (d), description (descriptionToUse)
{
}

// The name is ignored. The "Icon" text is resolved through the dialog's state, decoded from
// base-64 and read as path data; an empty result at the end gives the built-in icon. With a null
// or deleted dialog the text is decoded as it stands.
juce::Path Button::IconFactory::createPath (const juce::String&) const
{
    auto text = description[mpid::Icon].toString();

    if (dialog != nullptr)
        if (auto* state = dialog->getState())
            text = state->loadAssetText (text, false);

    juce::MemoryBlock data;

    if (text.isNotEmpty())
        data.fromBase64Encoding (text);

    juce::Path p;

    if (data.getSize() > 0)
        p.loadPathFromData (data.getData(), data.getSize());

    if (p.isEmpty())
        return createDefaultIcon();

    return p;
}

//==============================================================================
const juce::Identifier& Button::getStaticId()
{
    static const juce::Identifier typeId ("Button");
    return typeId;
}

// Static because it runs in the constructor's initialiser list, before the element exists; the
// caller takes ownership of the result. The comparison is case-sensitive, so "text" gives a toggle
// button.
juce::Button* Button::createButton (const juce::var& description)
{
    const auto type = description[mpid::ButtonType].toString();

    if (type == "Text")
        return new juce::TextButton (description[mpid::Text].toString());

    if (type == "Icon")
    {
        // No dialog is passed here, so an asset reference cannot be resolved yet; refreshFromState
        // builds the shapes again with the dialog.
        const IconFactory f (nullptr, description);
        return new VantorShapeButton ("icon", nullptr, f);
    }

    return new juce::ToggleButton();
}

Button::Button (Dialog& dialog, int width, const juce::var& description)
    : LabelledComponent (dialog, width, description, createButton (description))
{
    getButton().setWantsKeyboardFocus (false);
    getButton().addListener (this);

    writeClassSelectors (getButton(),
                         { Selector (description[mpid::ButtonType].toString() == "Text" ? ".text-button" : ".toggle-button") },
                         true);

    LabelledComponent::loadProperties (description);
    readFlags (description);
}

Button::~Button()
{
    masterReference.clear();
    // The base owns the control and deletes it later, so the button still exists here and must
    // stop calling this listener.
    getButton().removeListener (this);
}

void Button::readFlags (const juce::var& description)
{
    trigger = (bool) description[mpid::Trigger];
    // An ordinary button flips its state before buttonClicked runs, which therefore reads the new
    // state; a trigger does not flip.
    getButton().setClickingTogglesState (! trigger);

    // The presence of the property counts, not its value. The flag matters in checkAndStore, and
    // there only when required is true.
    if (description.hasProperty (mpid::Required))
        mustBeTicked = true;
}

juce::Result Button::loadProperties (const juce::var& description)
{
    auto r = LabelledComponent::loadProperties (description);
    readFlags (description);
    return r;
}

// Deleted members drop out and the rest close up: if the second of three is gone, the third has
// position 1.
juce::Array<juce::Button*> Button::getRadioButtons() const
{
    juce::Array<juce::Button*> live;

    for (auto& b : radioButtons)
        if (b != nullptr)
            live.add (b.getComponent());

    return live;
}

void Button::updateIcon (juce::Button& b) const
{
    if (auto* s = dynamic_cast<VantorShapeButton*> (&b))
        s->setToggleStateAndUpdateIcon (s->getToggleState(), true);
}

void Button::refreshFromState()
{
    LabelledComponent::refreshFromState();

    auto& button = getButton();

    if (auto* s = dynamic_cast<VantorShapeButton*> (&button))
    {
        const IconFactory f (&rootDialog, infoObject);
        const auto path = f.createPath ({});
        s->setShapes (path, path);
        s->onColour = rootDialog.getStyleData().headlineColour;
        s->offColour = rootDialog.getStyleData().textColour;
        s->setToggleModeWithColourChange();
        s->setToggleStateAndUpdateIcon (s->getToggleState(), true);
    }

    button.setButtonText (infoObject[mpid::Text].toString());

    findGroup();

    // findGroup leaves either no entries or at least two. A button on its own stores a bool, a
    // group member a position.
    if (radioButtons.size() < 2)
    {
        radioButtons.clear();
        button.setToggleState ((bool) getStoredValue (false), juce::dontSendNotification);
    }
    else
    {
        // With nothing stored, or with a string, the position is -1 and no member is on. In a
        // group of three, 1 turns on the second button, and 7 matches none. The limits are applied
        // before the cast because converting an out-of-range double to int is undefined.
        const auto stored = getStoredValue (-1);
        const auto d = (stored.isInt() || stored.isInt64() || stored.isBool() || stored.isDouble())
                           ? (double) stored
                           : -1.0;
        // A damaged state may hold NaN or an infinity: no position then.
        const int v = std::isfinite (d) ? (int) juce::jlimit (-1.0, 1.0e6, d) : -1;
        const auto live = getRadioButtons();

        for (int i = 0; i < live.size(); ++i)
        {
            live[i]->setToggleState (v == i, juce::dontSendNotification);
            updateIcon (*live[i]);
        }
    }

    // Removing before adding leaves a single registration, however often the page is refreshed.
    button.removeListener (this);
    button.addListener (this);
    button.setColour (juce::ToggleButton::tickColourId, Dialog::getDefaultFont (*this).second);
}

void Button::findGroup()
{
    // The group: every Button with this ID under the nearest ancestor that
    // is no page element (the topmost element when there is none).
    juce::Component* root = this;

    while (root->getParentComponent() != nullptr)
    {
        root = root->getParentComponent();

        if (dynamic_cast<PageBase*> (root) == nullptr)
            break;
    }

    radioButtons.clear();

    // Buttons without a valid ID are not grouped, or all unnamed buttons would exclude one
    // another.
    if (id.isValid())
    {
        vantor::ComponentHelpers::callRecursive<juce::Component> (root, [this] (juce::Component* c)
        {
            if (auto* other = dynamic_cast<Button*> (c))
                if (other->getId() == id)
                    radioButtons.add (&other->getButton());

            return false;
        });
    }

    // A single match is this button itself. The emptied list is what the callers test to choose
    // between storing a bool and a position.
    if (radioButtons.size() < 2)
        radioButtons.clear();
}

void Button::buttonClicked (juce::Button* clicked)
{
    if (trigger)
    {
        // Stored before the action runs, so an action that reads the state finds the value already
        // there.
        writeState (true);

        auto runFirstAction = [this] (juce::Component* root)
        {
            return vantor::ComponentHelpers::callRecursive<juce::Component> (root, [this] (juce::Component* c)
            {
                if (auto* a = dynamic_cast<Action*> (c))
                {
                    if (a->getId() == id)
                    {
                        a->perform();
                        return true;
                    }
                }

                return false;
            });
        };

        // The dialog is searched first; the whole window is searched only if no action there
        // matched and the window is a different component.
        if (! runFirstAction (&rootDialog) && getTopLevelComponent() != &rootDialog)
            runFirstAction (getTopLevelComponent());
    }
    else
    {
        // A rebuild since the refresh may have deleted or added members:
        // the group is searched again, so positions are those a freshly
        // shown page counts.
        findGroup();
        const auto live = getRadioButtons();

        if (! live.isEmpty())
            writeState (live.indexOf (clicked));
        else
            writeState (clicked->getToggleState());

        // A click on the member that was already on has just toggled it off; this loop turns it on
        // again, so a click cannot leave the group with none on.
        for (auto* b : live)
        {
            b->setToggleState (b == clicked, juce::dontSendNotification);
            updateIcon (*b);
        }
    }

    callOnValueChange ("click");
}

juce::Result Button::checkAndStore (juce::var)
{
    if (trigger)
        return juce::Result::ok();

    findGroup();
    const auto live = getRadioButtons();
    auto& button = getButton();

    // A failure returns before anything is written, so the stored value stays as it was.
    if (required)
    {
        if (! live.isEmpty())
        {
            bool anyOn = false;

            for (auto* b : live)
                anyOn = anyOn || b->getToggleState();

            if (! anyOn)
                return juce::Result::fail ("You need to select one option");
        }
        else if (button.getToggleState() != mustBeTicked)
        {
            return juce::Result::fail ("You need to tick this button");
        }
    }

    // The check runs per element, so a group member that is off writes nothing and cannot
    // overwrite the position from the one that is on. With the third of three on, that one stores
    // 2. If none is on and none is required, the old value stays.
    if (live.isEmpty())
        writeState (button.getToggleState());
    else if (button.getToggleState())
        writeState (live.indexOf (&button));

    return juce::Result::ok();
}

Dialog::PageBase::DefaultProperties Button::getDefaultProperties() const
{
    return { { mpid::Text, "Label" }, { mpid::ID, "tickId" }, { mpid::Help, "" }, { mpid::Required, false } };
}

//==============================================================================
const juce::Identifier& Choice::getStaticId()
{
    static const juce::Identifier typeId ("Choice");
    return typeId;
}

Choice::Choice (Dialog& dialog, int width, const juce::var& description)
    : LabelledComponent (dialog, width, description, new SubmenuComboBox (juce::String()))
{
    // An unknown name gives -1, which matches no case in refreshFromState or storeSelection, so
    // nothing is selected or stored.
    if (description.hasProperty (mpid::ValueMode))
        valueMode = getValueModeNames().indexOf (description[mpid::ValueMode].toString());

    loadProperties (description);

    custom = (bool) description[mpid::Custom];
    getComboBox().setUseCustomPopup (custom);
    GlobalVantorLookAndFeel::setDefaultColours (getComboBox());
    styleHelpButton();
}

juce::Result Choice::loadProperties (const juce::var& description)
{
    auto r = LabelledComponent::loadProperties (description);

    auto& box = getComboBox();
    // Clearing also drops the selection, which is why refreshFromState applies the stored value
    // after this has run. Item ids start at 1, since the combo box reserves 0 for "nothing
    // selected".
    box.clear (juce::dontSendNotification);

    const auto items = getItemsAsStringArray();
    box.addItemList (items, 1);

    if (custom)
        box.rebuildPopupMenu();

    return r;
}

void Choice::refreshFromState()
{
    LabelledComponent::refreshFromState();

    const auto v = getStoredValue();
    auto& box = getComboBox();

    box.setTextWhenNothingSelected (infoObject[mpid::EmptyText].toString());
    // Set on refresh and not in the constructor, so a selection is not stored before the element
    // has been shown with its state.
    box.onChange = [this] { onSelectionChange(); };

    // Gives -1 for anything that is no finite number: 2.7 becomes 2, while the string "2" becomes
    // -1.
    auto asIndex = [] (const juce::var& x)
    {
        if (! (x.isInt() || x.isInt64() || x.isDouble() || x.isBool()))
            return -1;

        const auto d = (double) x;
        return std::isfinite (d) ? (int) juce::jlimit (-1.0, 1.0e7, d) : -1;
    };

    switch (valueMode)
    {
        case 0:
        {
            const auto text = v.toString();
            int found = -1;

            // The search does not stop at a match, so among items with equal text the last is
            // selected. A text that is not in the list is still displayed, and storeSelection then
            // writes it back unchanged.
            for (int i = 0; i < box.getNumItems(); ++i)
                if (box.getItemText (i) == text)
                    found = i;

            if (found >= 0)
                box.setSelectedItemIndex (found, juce::dontSendNotification);
            else
                box.setText (text, juce::dontSendNotification);
            break;
        }
        case 1:
        {
            const auto i = asIndex (v);

            // An index outside the list, for instance after items were removed, shows no
            // selection; storing that gives -1, which reads back as no selection too.
            if (i >= 0 && i < box.getNumItems())
                box.setSelectedItemIndex (i, juce::dontSendNotification);
            else
                box.setSelectedId (0, juce::dontSendNotification);
            break;
        }
        case 2:
            // Ids count from 1, so 2 selects the second item; -1 for an unusable value is raised
            // to 0, which selects nothing.
            box.setSelectedId (juce::jmax (0, asIndex (v)), juce::dontSendNotification);
            break;
        default:
            break;
    }

    box.refreshTickState();
}

void Choice::storeSelection()
{
    auto& box = getComboBox();

    switch (valueMode)
    {
        case 0: writeState (box.getText()); break;
        case 1: writeState (box.getSelectedItemIndex()); break;
        case 2: writeState (box.getSelectedId()); break;
        default: break;
    }
}

void Choice::onSelectionChange()
{
    // The state must hold the new value before the change callback runs.
    storeSelection();
    callOnValueChange ("change");
}

juce::Result Choice::checkAndStore (juce::var)
{
    // Writes even when the user touched nothing, so an empty choice stores an empty text, -1 or 0,
    // depending on the mode.
    storeSelection();
    return juce::Result::ok();
}

Dialog::PageBase::DefaultProperties Choice::getDefaultProperties() const
{
    juce::Array<juce::var> items { juce::var ("Option 1"), juce::var ("Option 2") };
    return { { mpid::Text, "Label" }, { mpid::ID, "choiceId" }, { mpid::Help, "" }, { mpid::Items, juce::var (items) } };
}

} // namespace vantor::multipage::factory
