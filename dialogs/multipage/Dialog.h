#pragma once

// Dialog: the component that shows a multi-page dialog. It is built from a
// description ("LayoutData", "Properties", "StyleData", "Children", as
// exportAsJSON writes it) and a dialog state (State.h) that several dialogs
// may share, and it is the style-sheet root of its tree: a header with the
// title ("#title"), the subtitle ("#subtitle") and the progress bar
// ("#total-progress", "Step i / n"), the content area with the element tree
// of the current page (scrolling unless "UseViewport" is false), and a
// footer with "Cancel" ("#cancel"), a spacer, "Previous" ("#prev") and
// "Next" ("#next"), each button also of the class ".nav-button".
//
// Construction shows no page: the owner sets finishCallback and calls
// showFirstPage (or loadStyleFromLayoutData and refreshCurrentPage, which
// shows the state's current page without a check).
//
// Navigation (navigate): moving forward checks the page first (a failure
// marks the element ".error" and shows the text in its help popup; the page
// stays), waits for the page's submit jobs (both buttons disabled; the state
// moves every dialog on when the pass succeeded), and past the last page
// calls the state's "onFinish" (true, values) and, 600 ms later, the finish
// callback; the last page stays on display. Moving back never checks.
// Every page shown logs "Goto page n" (type 2) and calls "onPageLoad"
// (index, values). Cancel calls "onFinish" (false, values) and posts the
// finish callback, after a confirmation popup when "ConfirmClose" is set.
// The delayed and posted finish calls hold the dialog weakly: once the
// dialog is deleted they do nothing.
//
// Keys: F5 checks the page (marks only), Escape dismisses an open modal
// popup, Return clicks the popup's "OK" when one is open and "Next"
// otherwise. Tab walks the focusable, enabled components depth first
// (TabTraverser).
//
// Paint: the "body" rule's background over the whole dialog, or opaque red
// when the sheets have no "body" rule (an unknown "StyleSheet" name gives
// none).
//
// The dialog also holds what the page elements (PageBase.h) share: the undo
// manager their value writes go through, the refresh broadcaster they
// listen to, the current error element, the state-change callback and the
// flag that keeps elements from re-applying the sheets while a container
// rebuilds. PageInfo and PageBase are declared in PageBase.h, ModalPopup and
// TabTraverser in DialogPopups.h.
//
// Names that other descriptions of this class use: currentPageBroadcaster
// is pageChangeBroadcaster, pages is pageInfos, navigationForward is
// navigatingForward, currentModalPopup is modalPopup, progress is
// progressValue, cancel is cancelDialog, rebuildPagesFromJSON is
// createPageInfos, findPageBaseForInfoObject is findPageBaseForInfo.
//
// Threads: message thread only (the state posts its calls there); made and
// deleted there.

#include "dialogs/css/components/HeaderContentFooter.h"
#include "docs/parser/MarkdownStyleData.h"
#include "ui/infrastructure/messaging/LambdaBroadcaster.h"
#include "ui/lookandfeel/PathFactory.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vantor::multipage
{

class State;
class PlaceholderContentBase;

class Dialog : public simple_css::HeaderContentFooter,
               public PathFactory,
               public juce::ScrollBar::Listener
{
public:
    class PageInfo;
    class PageBase;
    class ModalPopup;
    class TabTraverser;

    // The description's "LayoutData". fromVar replaces only the fields whose
    // key is present (read through the checked reader); toVar writes the
    // keys in the order StyleSheet, Style, UseViewport, ConfirmClose,
    // CloseMessage, DialogWidth, DialogHeight.
    struct LayoutData
    {
        static constexpr int maxSize = 16384;

        int dialogWidth = 800;
        int dialogHeight = 600;
        bool confirmClose = true;
        juce::String styleSheet { "Dark" };
        juce::String style;
        juce::String closeMessage { "Do you want to close this popup?" };
        bool useViewport = true;

        void fromVar (const juce::var& v);
        juce::var toVar() const;
    };

    // The loaders a style sheet's at-rules use: fonts, imported texts and
    // images through the dialog's state.
    class DialogDataProvider : public simple_css::StyleSheet::Collection::DataProvider
    {
    public:
        explicit DialogDataProvider (Dialog& d) : dialog (d) {}

        juce::Font loadFont (const juce::String& fontName, const juce::String& url) override;
        juce::String importStyleSheet (const juce::String& url) override;
        juce::Image loadImage (const juce::String& url) override;

    private:
        Dialog& dialog;
    };

    using PlaceholderCreator = std::function<PlaceholderContentBase* (Dialog&, const juce::var&)>;

    Dialog (const juce::var& description, State& state);
    ~Dialog() override;

    //==========================================================================
    // Pages and navigation.

    // Loads the style, deletes the page element, sets the state's page
    // index to -1 and navigates forward.
    void showFirstPage();

    // True when the page changed or the dialog finished; false when the
    // page stays (failed check, running submit jobs) or no element could be
    // made. Virtual for the tests of what the state asks.
    virtual bool navigate (bool forward);

    // Builds and shows the page at the state's index (clamped); false when
    // no element could be made.
    bool refreshCurrentPage();

    // The "Cancel" button.
    void cancel();

    // One page info per entry of "Children" (descriptions without "Type"
    // give none), each storing into the state's global values.
    void rebuildPagesFromJSON();

    juce::ReferenceCountedArray<PageInfo>& getPageInfos() noexcept { return pages; }
    int getNumPages() const noexcept { return pages.size(); }

    PageBase* getCurrentPage() const noexcept { return currentPage.get(); }

    // The direction of the navigation in progress (true outside one).
    bool isNavigatingForward() const noexcept { return navigationForward; }

    // Receives the index of each page shown.
    LambdaBroadcaster<int> currentPageBroadcaster;

    // When set, moving past the last page calls no finish callback.
    bool noFinishCallbackOnLastPage = false;

    //==========================================================================
    // Style.

    // The state's collection for "StyleSheet" with "Style" appended.
    void loadStyleFromLayoutData();

    const LayoutData& getLayoutData() const noexcept { return layoutData; }
    void setLayoutData (const LayoutData& d) { layoutData = d; }

    const MarkdownStyleData& getStyleData() const noexcept { return styleData; }
    void setStyleData (const MarkdownStyleData& d);

    const juce::var& getProperties() const noexcept { return properties; }
    const juce::var& getPageListData() const noexcept { return pageListData; }

    //==========================================================================
    // Popups.

    // Shows the page info over the dialog with "OK" and "Cancel" (the open
    // popup is replaced).
    void showModalPopup (juce::ReferenceCountedObjectPtr<PageInfo> info);
    ModalPopup* getModalPopup() const noexcept { return currentModalPopup.get(); }

    // Whether a modal popup is open (made and visible).
    bool isModalPopupOpen() const;

    //==========================================================================
    // Look-ups.

    // The first element, depth first from the dialog, whose description is
    // that very object (identity, not equal contents).
    PageBase* findPageBaseForInfoObject (const juce::var& description) const;
    PageBase* findPageBaseForID (const juce::String& id) const;

    // The style data's font at its size and its text colour for a component
    // inside a dialog; the default font and white outside one.
    static std::pair<juce::Font, juce::Colour> getDefaultFont (const juce::Component& c);

    // The state's global value under id (the whole object for a null id)
    // for a component inside a dialog; the default outside one.
    static juce::var getGlobalState (const juce::Component& c, const juce::Identifier& id, const juce::var& defaultValue);

    // A placeholder content from the first creator of its "ContentType".
    PlaceholderContentBase* createPlaceholderContent (const juce::var& description);
    juce::Array<std::pair<juce::Identifier, PlaceholderCreator>> placeholderContentCreators;

    //==========================================================================
    // Export and the properties editor.

    // "StyleData" (a font of a font asset written as its "${id}"),
    // "Properties", "LayoutData", "GlobalState", "Children", "Assets", in
    // that order, without any "onValue" in the whole tree: a copy, the
    // dialog's own objects and the state's values keep theirs.
    juce::var& exportAsJSON (juce::var& target) const;

    // Appends three foldable lists to the page info that edit the
    // dialog's properties, layout and style data; its check applies them.
    void createProjectPropertiesEditor (PageInfo& info);

    // The check of that editor: stores the children's values in the
    // edited object and applies its "Properties", "StyleData" and
    // "LayoutData".
    juce::Result applyProjectProperties (PageBase* editedPage, juce::var edited);

    //==========================================================================
    // What the state asks (message thread).

    // Null once the state is gone (a dialog holds its state weakly).
    State* getState() const noexcept { return state.get(); }

    // The element whose error the page shows, by its description (void: no
    // error shown, and the current error element loses its mark).
    virtual void showErrorOnPage (const juce::var& elementInfo);
    const juce::var& getErrorElementInfo() const noexcept { return errorElementInfo; }

    // Makes the element the current error element (null: none): the
    // previous one loses the class ".error", the new one gets it, and its
    // description becomes the error shown. Nothing happens for the current
    // element or an invisible wrapper.
    void showErrorOnPage (PageBase* element);
    PageBase* getCurrentErrorElement() const noexcept;

    virtual void setNavigationButtonsEnabled (bool next, bool previous);
    bool isNextEnabled() const noexcept { return nextButton.isEnabled(); }
    bool isPreviousEnabled() const noexcept { return prevButton.isEnabled(); }

    virtual void repaintDialog() { repaint(); }

    // Taken out and called once (nothing when it is empty); from another
    // thread posted with the dialog's weak reference.
    void callFinishCallback();

    std::function<void()> finishCallback;

    //==========================================================================
    // What the page elements share (message thread).

    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

    // Elements outside modal popups listen to it (PageBase::onRefreshBroadcast).
    // Delivered from a copy of the list: a listener may subscribe again or
    // delete elements (itself included) while it runs.
    LambdaBroadcaster<bool> refreshBroadcaster;

    // When set, every value change checks its element at once and then calls it.
    std::function<void()> stateChangeCallback;

    // While set, elements whose class or style changed do not ask for the
    // style sheets to be applied again (containers set it while they rebuild).
    bool suppressStyleRefresh = false;

    // Applies the dialog's style sheets to its tree again. Counted for the
    // tests of the elements that ask for it.
    virtual void applyStyleSheetsAgain();
    int getNumStyleSheetApplications() const noexcept { return styleSheetApplications; }

    // The page elements that exist for this dialog (containers build no
    // more children past a bound of them).
    int getNumElements() const noexcept { return numElements; }

    //==========================================================================
    // Parts (for owners and tests).
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }
    juce::TextButton& getPrevButton() noexcept { return prevButton; }
    juce::ProgressBar& getProgressBar() noexcept { return progressBar; }
    double getProgress() const noexcept { return progress; }
    const juce::String& getProgressText() const noexcept { return progressText; }
    juce::String getTitleText() const;
    juce::String getSubtitleText() const;

    //==========================================================================
    juce::Path createPath (const juce::String& name) const override;
    simple_css::StyleSheet::Collection::DataProvider* createDataProvider() override { return new DialogDataProvider (*this); }
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void scrollBarMoved (juce::ScrollBar*, double) override { repaint(); }

private:
    friend class PageBase;
    friend class ModalPopup;

    void runFinishCallbackLater (int delayMs);
    void readStyleData (const juce::var& data);
    void applyStyleVariables();

    LayoutData layoutData;
    juce::UndoManager undoManager;
    juce::var pageListData;
    bool navigationForward = true;
    juce::var properties;
    MarkdownStyleData styleData;
    juce::ReferenceCountedArray<PageInfo> pages;
    juce::TextButton cancelButton { "Cancel" }, nextButton { "Next" }, prevButton { "Previous" };
    juce::WeakReference<State> state;
    juce::var errorElementInfo;
    juce::Component::SafePointer<juce::Component> currentErrorElement;
    double progress = 0.0;
    juce::String progressText;
    juce::ProgressBar progressBar { progress };
    simple_css::FlexboxComponent::SimpleTextDisplay* title = nullptr;
    simple_css::FlexboxComponent::SimpleTextDisplay* subtitle = nullptr;
    int styleSheetApplications = 0;
    int numElements = 0;
    juce::uint32 pageRefreshes = 0, navigations = 0;

    // Deleted before the members above that they use.
    std::unique_ptr<PageBase> currentPage;
    std::unique_ptr<ModalPopup> currentModalPopup;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Dialog)
    JUCE_DECLARE_NON_COPYABLE (Dialog)
};

} // namespace vantor::multipage
