#pragma once

// The layout containers every dialog page is made of (namespace
// multipage::factory):
// - Container: builds one child element per description of its "Children"
//   through its own registry (Factory.h), owns them, lays them out as a
//   flex box, hands its state object down (with "UseChildState" and an ID
//   S, the object under S of the state object it was given, created empty
//   when missing or when what is stored there holds no object; looked up
//   again at every refresh) and checks the
//   children in order, answering the first failure. A child whose ID
//   already has a value keeps that value (its "Value" is not written).
//   Descriptions that make no element are skipped.
// - Column: children side by side; List: stacked, optionally foldable
//   under a title button (".fold-bar"); Branch: keeps only the child
//   chosen by the integer stored under its ID (0 when nothing is stored),
//   none, failing "No branch selected", for anything else.
//
// Descriptions come from dialog files: nesting is bounded (maxDepth
// containers inside each other), and so are the children of one container
// (maxChildren) and the elements of one dialog (maxElements); what lies
// beyond is not built, and the event log says so once per container.
//
// Threads: message thread only.

#include "dialogs/multipage/Factory.h"
#include "dialogs/multipage/PageBase.h"

namespace vantor::multipage::factory
{

class Container : public Dialog::PageBase
{
public:
    static constexpr int maxDepth = 32;
    static constexpr int maxChildren = 1024;
    static constexpr int maxElements = 16384;

    Container (Dialog& dialog, int width, const juce::var& description);
    ~Container() override;

    // Builds the children from "Children" (and the static ones), gives
    // them the state object, refreshes them and lays them out.
    void refreshFromState() override;
    void clearValue() override;
    juce::Result checkAndStore (juce::var stateObjectToUse) override;

    // The object given from outside; with "UseChildState" every refresh
    // looks up the child state in it again.
    void setStateObject (const juce::var& newStateObject) override;

    virtual juce::Identifier getContainerTypeId() const = 0;

    // The children again from "Children" (a missing or non-array value
    // becomes an empty array; the children then stay).
    void rebuildChildren();

    // One child for a description of "Children", at its index there (at
    // the end when it is not found), styled from the root and refreshed;
    // with relayout this container and every flex container above it lay
    // themselves out again.
    void addChildFromDescription (const juce::var& description, bool relayout);

    // Every child again, one by one, without style refreshes in between;
    // then the dialog applies its style sheets once.
    void rebuildAllChildren();

    // The children's "Visibility" into the flex records, then a layout pass.
    void updateChildVisibility();

    // Built after the described children (page infos that program code
    // attached).
    void addStaticChild (Dialog::PageInfo::Ptr info) { staticChildren.add (info); }

    const juce::OwnedArray<Dialog::PageBase>& getChildItems() const noexcept { return childItems; }

protected:
    // Builds and appends the child of a page info, within the bounds; null
    // when none results.
    Dialog::PageBase* buildChild (Dialog::PageInfo& info, int index = -1);
    void buildStaticChildren();

    // This container and every flex container above it lay themselves out.
    void relayoutUpwards();

    juce::OwnedArray<Dialog::PageBase> childItems;
    juce::ReferenceCountedArray<Dialog::PageInfo> staticChildren;
    Factory factory;
    bool usesChildState = false;
    juce::var outerStateObject;

private:
    bool mayBuildChild();
    int getNestingDepth() const;
    // At or beyond maxDepth: logs the bound (once until the next rebuild).
    bool isBeyondNestingBound();
    bool boundReported = false;
};

class Column : public Container
{
public:
    Column (Dialog& dialog, int width, const juce::var& description);

    static const juce::Identifier& getStaticId();
    juce::Identifier getContainerTypeId() const override { return getStaticId(); }
    DefaultProperties getDefaultProperties() const override;
};

class List : public Container
{
public:
    List (Dialog& dialog, int width, const juce::var& description);
    ~List() override;

    static const juce::Identifier& getStaticId();
    juce::Identifier getContainerTypeId() const override { return getStaticId(); }
    DefaultProperties getDefaultProperties() const override;

    void refreshFromState() override;

    // Shows or hides the children by the fold button, then the list takes
    // its automatic height and every flex container above lays out again.
    void refreshFold();

    juce::TextButton* getFoldButton() const noexcept { return foldButton.get(); }

private:
    bool foldable = false;
    bool folded = false;
    juce::String title;
    std::unique_ptr<juce::TextButton> foldButton;
};

class Branch : public Container
{
public:
    Branch (Dialog& dialog, int width, const juce::var& description);

    static const juce::Identifier& getStaticId();
    juce::Identifier getContainerTypeId() const override { return getStaticId(); }
    DefaultProperties getDefaultProperties() const override;

    void refreshFromState() override;
    juce::Result checkAndStore (juce::var stateObjectToUse) override;

    int getSelectedIndex() const noexcept { return selectedIndex; }

private:
    int selectedIndex = 0;
};

} // namespace vantor::multipage::factory
