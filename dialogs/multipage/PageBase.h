#pragma once

// The elements of a dialog page.
//
// - Dialog::PageInfo: one element description as program code holds it: the
//   description object (shared with the tree it came from, never copied),
//   the function that creates the element, child infos that program code
//   attaches to a container, a check function and the state object the
//   element stores its value in.
// - Dialog::PageBase: the base of every element component. It binds the
//   element to the value under its "ID" in its state object (the state's
//   global values unless a container or page info gives another object),
//   writes the preset "Value" once at the first refresh after each
//   creation, applies "Class" and "Style" (again only when they changed),
//   answers its "Visibility" record, carries the help button of a "Help"
//   text and the help popup, checks itself (its check function first, then
//   checkAndStore) and runs its "Code" on each value change: script code in
//   the state's engine with "this" the element, or, for "{BIND::name}", the
//   host's callback of that name with (ID, value).
// - splitCommaList: a text's parts between commas, trimmed.
//
// Value writes go through the dialog's undo manager while the state's lock
// is held (the job thread reads the stores under it); a write on the
// state's global values logs "state.ID = value" (type 1) first.
//
// Threads: message thread only (the elements are components). A write
// from another thread logs asynchronously, as the event log does.

#include "dialogs/css/components/FlexboxComponent.h"
#include "dialogs/multipage/Dialog.h"
#include "dialogs/multipage/PropertyIds.h"
#include "docs/display/SimpleMarkdownDisplay.h"
#include "ui/lookandfeel/VantorShapeButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vantor::multipage
{

class State;

//==============================================================================
class Dialog::PageInfo : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PageInfo>;
    using PageCreator = std::function<PageBase* (Dialog&, int, const juce::var&)>;
    using CustomCheck = std::function<juce::Result (PageBase*, juce::var)>;

    PageInfo() = default;
    explicit PageInfo (const juce::var& description) : data (description) {}

    // A new info whose description holds only "Type" = T's type id and
    // whose creator makes a T.
    template <typename T>
    static Ptr createInfo()
    {
        Ptr p = new PageInfo();
        auto* o = new juce::DynamicObject();
        o->setProperty (mpid::Type, T::getStaticId().toString());
        p->data = juce::var (o);
        p->pageCreator = [] (Dialog& d, int width, const juce::var& description) -> PageBase*
        {
            return new T (d, width, description);
        };
        return p;
    }

    // Appends a new info for T to the child items, sets the pairs on its
    // description in order and returns it.
    template <typename T>
    PageInfo& addChild (std::vector<std::pair<juce::Identifier, juce::var>> properties = {})
    {
        auto child = createInfo<T>();
        childItems.add (child);

        for (auto& p : properties)
            (*child)[p.first] = p.second;

        return *child;
    }

    // The property of the description (created void when missing); a
    // shared dummy when the description holds no object.
    juce::var& operator[] (const juce::Identifier& id);

    // "Type" as text (empty when missing).
    juce::var getType() const;

    // The element (owned by the caller), or null without a creator; see
    // PageBase.cpp for what it takes from this info.
    PageBase* createComponent (Dialog& dialog, int width);

    bool useGlobalStateObject = false;
    juce::var stateObject;
    juce::var data;
    PageCreator pageCreator;
    juce::ReferenceCountedArray<PageInfo> childItems;
    CustomCheck customCheck;

    JUCE_DECLARE_NON_COPYABLE (PageInfo)
};

//==============================================================================
class Dialog::PageBase : public simple_css::FlexboxComponent
{
public:
    using CustomCheck = PageInfo::CustomCheck;
    using DefaultProperties = std::vector<std::pair<juce::Identifier, juce::var>>;

    // The three flags of "Visibility" (see getVisibility).
    struct Visibility
    {
        bool forceVisible = true;
        bool hidden = false;
        bool placeholder = false;

        // The flex layout's record for it.
        simple_css::FlexboxComponent::ChildVisibility toChildVisibility() const noexcept
        {
            return { forceVisible, hidden, placeholder };
        }
    };

    // The icon button of a "Help" text (the dialog's "help" icon); a click
    // toggles the help popup of the element it sits in.
    class HelpButton : public VantorShapeButton
    {
    public:
        HelpButton (const juce::String& helpText, const PathFactory& factory);

        const juce::String& getHelpText() const noexcept { return helpText; }

    private:
        juce::String helpText;
    };

    // The panel that shows a help text or an error below its element, in
    // the element's top-level component: the markdown text (".help-text",
    // as tall as it renders) and a close button (".help-close"), styled by
    // the element's root; at least 400 pixels and the element's width + 20
    // wide.
    class ModalHelp : public simple_css::FlexboxComponent
    {
    public:
        ModalHelp (const juce::String& text, PageBase& element);
        ~ModalHelp() override;

        const juce::String& getText() const noexcept { return text; }
        VantorShapeButton& getCloseButton() const noexcept { return *closeButton; }
        SimpleMarkdownDisplay& getDisplay() const noexcept { return *display; }

    private:
        juce::String text;
        juce::Component::SafePointer<PageBase> element;
        std::unique_ptr<SimpleMarkdownDisplay> display;
        std::unique_ptr<VantorShapeButton> closeButton;
    };

    PageBase (Dialog& dialog, int width, const juce::var& description);
    ~PageBase() override;

    //==========================================================================
    // Once the element sits in its shown page, and whenever it is rebuilt
    // from its description.
    virtual void refreshFromState() {}

    // What a new element of the type starts with (for editors).
    virtual DefaultProperties getDefaultProperties() const { return {}; }

    virtual void setStateObject (const juce::var& newStateObject) { stateObject = newStateObject; }

    // Forgets the preset value (containers: also their children's).
    virtual void clearValue() { initValue = juce::var(); }

    // Whether the navigation waits for a job of this element.
    virtual bool mustWaitForJob() const { return false; }

    // Checks the input and writes it into the state object.
    virtual juce::Result checkAndStore (juce::var stateObject) = 0;

    // From the dialog's refresh broadcaster: repaints.
    virtual void onRefreshBroadcast (bool) { repaint(); }

    //==========================================================================
    // The part of refreshFromState every element shares: the broadcaster
    // (outside modal popups), class and style, and the preset value written
    // once.
    void refreshCommon();

    // The check function first (its failure stops here), then checkAndStore;
    // a failure marks the element unless an element deeper in the tree
    // already carries the mark.
    juce::Result check (const juce::var& stateObjectToUse);

    // Stores the value under the ID in the state object (nothing without
    // either); an equal value changes nothing, void removes the property.
    void writeState (const juce::var& value);

    // The stored value under the ID, or the default when missing.
    juce::var getStoredValue (const juce::var& defaultValue = {}) const;

    // After each user change ("change", "click", "submit"): the live check
    // when the dialog has a state-change callback, then "Code" or the bound
    // callback, then the script listeners of that event type. A script
    // error marks the element and shows in its help popup.
    void callOnValueChange (const juce::String& eventType, juce::DynamicObject::Ptr eventObject = nullptr);

    // Applies "Class" and "Style" when they changed since the last time (or
    // always when forced).
    void updateStyleSheetInfo (bool force = false);

    // "Items" as trimmed, unquoted, non-empty lines (an array: its entries).
    juce::StringArray getItemsAsStringArray() const;

    // The property's text with its "$name" references expanded.
    juce::String getPropertyText (const juce::Identifier& id) const;

    // "Default": (false, false, false); "Hidden": (false, true, false);
    // "Placeholder": (false, true, true); missing or any other text:
    // (true, false, false).
    Visibility getVisibility() const;
    static juce::StringArray getVisibilityModes() { return { "Default", "Hidden", "Placeholder" }; }

    // "#" + ID, or "div" without an ID.
    static simple_css::Selector createSelector (const juce::var& description);

    // A non-empty inline style goes to each child instead.
    void moveInlineStyleToChildren();

    // Closes every help popup of the top-level component's tree (this
    // element's too) and opens this element's with the text (an empty text
    // only closes). Errors and the navigation show their text this way.
    void showHelp (const juce::String& text);

    // The help button: closes this element's open popup, or shows the text.
    void toggleHelp (const juce::String& text);

    // Brings the element up to date after one property of its description
    // changed (see getUpdateKind); always true.
    bool refreshForProperty (const juce::Identifier& propertyId);

    // Whether the element sits inside a modal popup.
    bool isInsideModalPopup() const;
    ModalHelp* getHelpPopup() const noexcept { return helpPopup.get(); }
    HelpButton* getHelpButton() const noexcept { return helpButton.get(); }

    void setCustomCheckFunction (CustomCheck f) { customCheckFunction = std::move (f); }
    bool hasCustomCheckFunction() const noexcept { return customCheckFunction != nullptr; }

    // Script listeners of the element's events (the script document adds them).
    void addEventListener (const juce::String& eventName, const juce::var& function) { eventListeners.add ({ eventName, function }); }

    // Removes every listener of the name whose function equals the given one.
    void removeEventListener (const juce::String& eventName, const juce::var& function)
    {
        eventListeners.removeIf ([&] (const auto& l) { return l.first == eventName && l.second == function; });
    }

    int getNumEventListeners() const noexcept { return eventListeners.size(); }

    const juce::Identifier& getId() const noexcept { return id; }
    const juce::var& getInfoObject() const noexcept { return infoObject; }
    const juce::var& getStateObject() const noexcept { return stateObject; }
    const juce::var& getInitValue() const noexcept { return initValue; }
    Dialog& getRootDialog() const noexcept { return rootDialog; }

    // The dialog's state (null once it is gone).
    State* getState() const noexcept { return rootDialog.getState(); }

protected:
    juce::Array<std::pair<juce::String, juce::var>> eventListeners;
    juce::Identifier id;
    Dialog& rootDialog;
    juce::var initValue;
    std::unique_ptr<HelpButton> helpButton;
    CustomCheck customCheckFunction;
    juce::var stateObject;
    juce::var infoObject;
    juce::JavascriptEngine* scriptEngine = nullptr;
    std::unique_ptr<ModalHelp> helpPopup;
    int styleHash = 0;
    int classHash = 0;

    // Weak references to the element end here (first thing in the
    // destructor of the element and of each class that adds members).
    JUCE_DECLARE_WEAK_REFERENCEABLE (PageBase)

private:
    void closeHelpPopups (juce::Component& top);
    void reevaluateStyles();

    JUCE_DECLARE_NON_COPYABLE (PageBase)
};

// What a change of the description property refreshes: 0 the element, 1
// its nearest enclosing element, 2 its enclosing container's child
// visibility, 3 its classes and inline style, 4 the whole page.
int getPropertyRefreshKind (const juce::Identifier& propertyId);

// The text's parts between commas, each trimmed, as an array.
juce::var splitCommaList (const juce::String& text);

} // namespace vantor::multipage
