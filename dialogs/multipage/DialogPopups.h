#pragma once

// The dialog's overlays and its keyboard order.
//
// - Dialog::ModalPopup: a page info shown over the dialog, inside its body,
//   on a dimmed background (".modal-bg") with a panel (".modal-popup") that
//   holds the scrolling content (".modal-content") and a row (".modal-bottom")
//   with "OK" ("#modal-ok") and "Cancel" ("#modal-cancel"), both of the class
//   ".modal-button". "OK" checks the content against the page info's state
//   object (the dialog state's values when it holds no object) and closes
//   the popup only when the check passed (a failure leaves the ".error"
//   mark); "Cancel", Escape, and a click on the background or directly on
//   the panel close it without a check; Return clicks "OK". Closing fades
//   it out over 100 ms; it stays owned by the dialog until the next page,
//   the next popup or the dialog's end.
// - Dialog::TabTraverser: the keyboard order, every component of the
//   dialog's tree, depth first from the dialog, that wants keyboard focus
//   and is enabled, leaving out hidden components and all below them (they
//   cannot take the focus, so JUCE would stop the walk at one); it names no
//   default and no previous component (JUCE then falls back to the list).
//
// Threads: message thread only.

#include "dialogs/multipage/PageBase.h"

namespace vantor::multipage
{

class Dialog::ModalPopup : public simple_css::FlexboxComponent
{
public:
    ModalPopup (Dialog& dialog, PageInfo::Ptr info);
    ~ModalPopup() override;

    // Builds the content from the page info (the previous one is deleted)
    // and lets it read its values.
    void showContent();

    // Checks the content; closes the popup when it passed.
    void onOk();

    // Clears the dialog's error mark and fades the popup out.
    void dismiss();

    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;

    PageBase* getContent() const noexcept { return content.get(); }
    PageInfo* getInfo() const noexcept { return info.get(); }
    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    simple_css::FlexboxComponent& getPanel() noexcept { return panel; }

private:
    Dialog& dialog;
    PageInfo::Ptr info;
    juce::TextButton okButton { "OK" }, cancelButton { "Cancel" };
    simple_css::FlexboxComponent panel { simple_css::Selector (".modal-popup") };
    simple_css::FlexboxComponent bottom { simple_css::Selector (".modal-bottom") };
    simple_css::FlexboxViewport contentArea { simple_css::Selector (".modal-content") };

    // Deleted before the area that holds it.
    std::unique_ptr<PageBase> content;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModalPopup)
    JUCE_DECLARE_NON_COPYABLE (ModalPopup)
};

class Dialog::TabTraverser : public juce::ComponentTraverser
{
public:
    explicit TabTraverser (Dialog& d) : dialog (d) {}

    juce::Component* getDefaultComponent (juce::Component*) override { return nullptr; }
    juce::Component* getNextComponent (juce::Component* current) override;
    juce::Component* getPreviousComponent (juce::Component*) override { return nullptr; }
    std::vector<juce::Component*> getAllComponents (juce::Component* parent) override;

private:
    Dialog& dialog;
};

} // namespace vantor::multipage
