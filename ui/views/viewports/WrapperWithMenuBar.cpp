/*
 * Runs a tool bar above a zoomable canvas and keeps a bookmark selector in step with a value tree.
 * When the canvas replaces its content, contentChanged empties the bar, the subclass fills it
 * again through the add methods, and resized places the items. The items vector owns the bar's
 * components while bookmarkBox is a bare pointer to one of them, so both are cleared together. A
 * timer polls the buttons for changed states.
 */
#include "ui/views/viewports/WrapperWithMenuBar.h"

namespace vantor
{

// The bar starts empty: rebuildAfterContentChange is pure virtual and cannot be called before the
// subclass is constructed.
WrapperWithMenuBarBase::WrapperWithMenuBarBase (std::unique_ptr<juce::Component> contentComponent)
    : canvas (std::make_unique<ZoomableViewport> (std::move (contentComponent)))
{
    addAndMakeVisible (*canvas);
    canvas->addZoomListener (this);
    canvas->setMaxZoomFactor (maximumZoom);

    juce::Component::SafePointer<WrapperWithMenuBarBase> self (this);
    canvas->contentFunction = [self] (juce::Component*)
    {
        if (self != nullptr)
            self->contentChanged();
    };

    startTimer (pollIntervalMs);
}

WrapperWithMenuBarBase::~WrapperWithMenuBarBase()
{
    stopTimer();
    bookmarkListener.setCallback ({}, valuetree::NotificationMode::Unregistered, {});

    // laf is declared after items and so would be destroyed before them; the box has to drop it
    // while both exist.
    if (bookmarkBox != nullptr)
    {
        bookmarkBox->removeListener (this);
        bookmarkBox->setLookAndFeel (nullptr);
    }

    bookmarkBox = nullptr;
    items.clear();

    canvas->removeZoomListener (this);
    canvas->contentFunction = nullptr;
    canvas.reset();
}

juce::Component* WrapperWithMenuBarBase::getItem (int index) const
{
    return juce::isPositiveAndBelow (index, getNumItems()) ? items[(size_t) index].get() : nullptr;
}

void WrapperWithMenuBarBase::addItem (std::unique_ptr<juce::Component> item)
{
    if (item == nullptr)
        return;

    addAndMakeVisible (*item);
    items.push_back (std::move (item));
}

void WrapperWithMenuBarBase::addSpacer()
{
    addItem (std::make_unique<Spacer>());
}

void WrapperWithMenuBarBase::addBookmarkComboBox()
{
    auto box = std::make_unique<juce::ComboBox>();
    box->setLookAndFeel (&laf);
    GlobalVantorLookAndFeel::setDefaultColours (*box);
    box->addListener (this);
    // Set before updateBookmarks, which returns at once on a null box. The pointer stays valid
    // when the box moves into items, since just its ownership changes.
    bookmarkBox = box.get();

    juce::Component::SafePointer<WrapperWithMenuBarBase> self (this);
    bookmarkListener.setCallback (getBookmarkValueTree(), valuetree::NotificationMode::Asynchronous,
                                  [self] (juce::ValueTree, bool)
                                  {
                                      if (self != nullptr)
                                          self->updateBookmarks();
                                  });

    updateBookmarks();
    box->setSize (100, barHeight);
    addItem (std::move (box));
}

void WrapperWithMenuBarBase::updateBookmarks()
{
    if (bookmarkBox == nullptr)
        return;

    juce::StringArray names;

    for (const auto& child : getBookmarkValueTree())
        names.add (child.getProperty ("ID").toString());

    names.add (addBookmarkText);

    // Clearing drops the selection, so its id is kept and set again. Neither step notifies, or a
    // refresh would act like a choice by the user. With nothing selected the id is 0 and stays so.
    const auto selected = bookmarkBox->getSelectedId();
    bookmarkBox->clear (juce::dontSendNotification);
    bookmarkBox->addItemList (names, 1);
    bookmarkBox->setSelectedId (selected, juce::dontSendNotification);
}

void WrapperWithMenuBarBase::comboBoxChanged (juce::ComboBox* box)
{
    if (box != bookmarkBox || box == nullptr)
        return;

    // With two bookmarks the box has three items, and index 2 is the entry that adds one. That
    // entry is always there, so index -1 for no selection cannot match.
    if (box->getSelectedItemIndex() == box->getNumItems() - 1)
    {
        // The answer may come from a modal prompt, during which the wrapper
        // can be deleted (the editor closed) or rebuild its bar.
        juce::Component::SafePointer<WrapperWithMenuBarBase> self (this);
        const auto index = bookmarkAdded();

        // Uses the member and not box, which no longer exists if the bar was rebuilt meanwhile. An
        // index of -1 leaves nothing selected.
        if (self != nullptr && bookmarkBox != nullptr)
            bookmarkBox->setSelectedItemIndex (index, juce::dontSendNotification);

        return;
    }

    const auto name = box->getText();
    // The lookup goes by name, so among bookmarks of the same name the first child is used. A
    // Value of a;b reaches the subclass as two strings.
    const auto bookmark = getBookmarkValueTree().getChildWithProperty ("ID", name);

    if (bookmark.isValid())
        bookmarkUpdated (juce::StringArray::fromTokens (bookmark.getProperty ("Value").toString(), ";", ""));
}

void WrapperWithMenuBarBase::contentChanged()
{
    if (bookmarkBox != nullptr)
    {
        // Done while items still owns the box; after the clear below the pointer would dangle.
        bookmarkBox->removeListener (this);
        bookmarkBox->setLookAndFeel (nullptr);
    }

    bookmarkListener.setCallback ({}, valuetree::NotificationMode::Unregistered, {});
    bookmarkBox = nullptr;
    items.clear();

    rebuildAfterContentChange();
    // The wrapper's own size has not changed, so JUCE would not lay out the new items by itself.
    resized();
}

void WrapperWithMenuBarBase::paint (juce::Graphics& g)
{
    const juce::Rectangle<int> bar (0, 0, getWidth(), juce::jmin (getHeight(), barHeight));
    g.setColour (juce::Colour (0xff333333));
    g.fillRect (bar);
    PopupLookAndFeel::drawHeaderStrip (g, bar);
}

void WrapperWithMenuBarBase::resized()
{
    auto x = 0;
    auto widthLeft = getWidth();

    for (auto& item : items)
    {
        item->setTopLeftPosition (x, 0);
        // Items 24, 10 and 100 wide start at x 0, 27 and 40. Once the width is used up the step is
        // 0, and further items start at the right edge, out of view.
        const auto step = juce::jmin (item->getWidth() + itemGap, widthLeft);
        x += step;
        widthLeft -= step;
    }

    const auto top = juce::jmin (getHeight(), barHeight);
    canvas->setBounds (0, top, getWidth(), getHeight() - top);

    if (contentFunction)
        contentFunction (canvas->getContent());
}

void WrapperWithMenuBarBase::timerCallback()
{
    for (auto& item : items)
    {
        if (! hasContent())
            return;

        // hasChanged also records the state it reports, so a result that is not acted on here
        // would be lost. Spacers and the bookmark box fail the cast and are skipped.
        if (auto* b = dynamic_cast<ButtonWithStateFunction*> (item.get()); b != nullptr && b->hasChanged())
            item->repaint();
    }
}

} // namespace vantor
