/*
 * Runs a multi-page dialog: it turns a JSON-like description into page infos, shows one of them at
 * a time and reports the end through "onFinish" and the finish callback. The constructor reads
 * style, layout and page list and fills header and footer; showFirstPage then loads the sheets and
 * enters navigate, which checks the page, stores the new index in the shared state and lets
 * refreshCurrentPage build the element. Callbacks run inside these calls and may delete the dialog
 * or navigate again, so the code tests weak references and two counters after them before it
 * touches a member. Export copies the live objects without their "onValue" entries.
 */
#include "dialogs/multipage/Dialog.h"

#include "core/compression/ValueTreeReader.h"
#include "dialogs/css/drawing/Renderer.h"
#include "dialogs/multipage/Containers.h"
#include "dialogs/multipage/DialogPopups.h"
#include "dialogs/multipage/Factory.h"
#include "dialogs/multipage/PageBase.h"
#include "dialogs/multipage/State.h"
#include "dialogs/multipage/ValueStore.h"

#include <map>

namespace vantor::multipage
{

namespace
{

// False as well while no message manager exists; asking does not create one.
bool onMessageThread() noexcept
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

// Void and undefined are turned into an empty string here, so a missing key gives empty text and
// does not reach the reader.
juce::String textOf (const juce::var& v)
{
    return v.isVoid() || v.isUndefined() ? juce::String() : ValueTreeReader::toText (v);
}

// The returned var takes the new object over by reference count. Properties keep the order of the
// list, which fixes the key order of what toVar writes.
juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> pairs)
{
    auto* o = new juce::DynamicObject();

    for (auto& p : pairs)
        o->setProperty (p.first, p.second);

    return juce::var (o);
}

juce::var defaultProperties()
{
    return makeObject ({ { "Header", "Header" },
                         { "Subtitle", "Subtitle" },
                         { "Image", "" },
                         { "ProjectName", "MyProject" },
                         { "Company", "MyCompany" },
                         { "Version", "1.0.0" },
                         { "BinaryName", "My Binary" },
                         { "Icon", "" },
                         { "UseGlobalAppData", false } });
}

// Reads the key straight from the description because the base class needs the answer in its
// constructor, before the member layoutData exists. A missing "LayoutData" or key gives true, the
// same default as the field.
bool readUseViewport (const juce::var& description)
{
    const auto layout = description["LayoutData"];

    if (auto* o = layout.getDynamicObject(); o != nullptr && o->hasProperty ("UseViewport"))
        return (bool) o->getProperty ("UseViewport");

    return true;
}

// A copy of the tree without any "onValue", for an export: the dialog's own
// objects keep theirs (a script's value callbacks still run after a save).
// Each object and array is copied once (a shared one stays shared in the
// copy, one that holds itself holds its copy); past the depth bound the
// value is shared as it is.
juce::var copyWithoutOnValue (const juce::var& v, std::map<const void*, juce::var>& copies, int depth)
{
    if (depth > 256)
        return v;

    if (auto* o = v.getDynamicObject())
    {
        if (auto it = copies.find (o); it != copies.end())
            return it->second;

        // Writes still queued in a store are applied before its properties are read, so the copy
        // has the current values.
        if (auto* store = dynamic_cast<ValueStore*> (o))
            store->applyPendingWrites();

        auto* copy = new juce::DynamicObject();
        juce::var result (copy);
        // Entered in the map before the members are copied: an object that holds itself then finds
        // its own unfinished copy in the recursion and does not recurse again.
        copies[o] = result;

        for (auto& p : o->getProperties())
            if (p.name.toString() != "onValue")
                copy->setProperty (p.name, copyWithoutOnValue (p.value, copies, depth + 1));

        return result;
    }

    if (auto* a = v.getArray())
    {
        if (auto it = copies.find (a); it != copies.end())
            return it->second;

        juce::var result (juce::Array<juce::var> {});
        // The map entry and the result share one array, so elements added through the pointer
        // below show up in both. As with objects, the entry has to come before the recursion.
        copies[a] = result;
        auto* target = result.getArray();
        target->ensureStorageAllocated (a->size());

        for (auto& e : *a)
            target->add (copyWithoutOnValue (e, copies, depth + 1));

        return result;
    }

    return v;
}

// Tests a component before its children and the children in order, so the outermost match of a
// branch wins. Null when nothing matches.
template <typename F>
juce::Component* findDepthFirst (juce::Component& c, F&& predicate)
{
    if (predicate (c))
        return &c;

    for (auto* child : c.getChildren())
        if (auto* found = findDepthFirst (*child, predicate))
            return found;

    return nullptr;
}

} // namespace

//==============================================================================
void Dialog::LayoutData::fromVar (const juce::var& v)
{
    // A value that is no object changes nothing. A key that is present counts even when its value
    // is empty or false: an empty "StyleSheet" replaces "Dark", while a missing one keeps it.
    auto* o = v.getDynamicObject();

    if (o == nullptr)
        return;

    const auto has = [o] (const char* key) { return o->hasProperty (key); };
    const auto get = [o] (const char* key) { return o->getProperty (key); };

    if (has ("DialogWidth"))
        dialogWidth = ValueTreeReader::toInt (get ("DialogWidth"), 0, maxSize, dialogWidth);

    if (has ("DialogHeight"))
        dialogHeight = ValueTreeReader::toInt (get ("DialogHeight"), 0, maxSize, dialogHeight);

    if (has ("ConfirmClose"))
        confirmClose = (bool) get ("ConfirmClose");

    if (has ("StyleSheet"))
        styleSheet = textOf (get ("StyleSheet"));

    if (has ("Style"))
        style = textOf (get ("Style"));

    if (has ("CloseMessage"))
        closeMessage = textOf (get ("CloseMessage"));

    if (has ("UseViewport"))
        useViewport = (bool) get ("UseViewport");
}

juce::var Dialog::LayoutData::toVar() const
{
    return makeObject ({ { "StyleSheet", styleSheet },
                         { "Style", style },
                         { "UseViewport", useViewport },
                         { "ConfirmClose", confirmClose },
                         { "CloseMessage", closeMessage },
                         { "DialogWidth", dialogWidth },
                         { "DialogHeight", dialogHeight } });
}

//==============================================================================
juce::Font Dialog::DialogDataProvider::loadFont (const juce::String&, const juce::String& url)
{
    if (auto* s = dialog.getState())
        return s->loadFont (url);

    return juce::Font (13.0f);
}

juce::String Dialog::DialogDataProvider::importStyleSheet (const juce::String& url)
{
    if (auto* s = dialog.getState())
        return s->loadAssetText (url, true);

    return {};
}

juce::Image Dialog::DialogDataProvider::loadImage (const juce::String& url)
{
    if (auto* s = dialog.getState())
        return s->loadImage (url);

    return {};
}

//==============================================================================
Dialog::Dialog (const juce::var& description, State& s)
    : HeaderContentFooter (readUseViewport (description)),
      state (&s)
{
    // Made before anything posts for this dialog.
    juce::WeakReference<Dialog> first (this);
    juce::ignoreUnused (first);

    // Its listeners are elements: one may refresh itself (and so subscribe
    // again) or delete elements of its page while the broadcast runs.
    refreshBroadcaster.setCopyBeforeSending (true);
    // Registered before the description is read. The destructor undoes it if the state still
    // exists.
    s.addDialog (this);

    readStyleData (description["StyleData"]);

    // The sheets draw the bar over what lies behind it (a transparent
    // background in "#total-progress"): JUCE's look-and-feel calls a bar
    // opaque when this colour is.
    progressBar.setColour (juce::ProgressBar::backgroundColourId, juce::Colours::transparentBlack);

    // Without "LayoutData" the field defaults stand: 800 by 600, "Dark", with a confirmation on
    // closing.
    layoutData.fromVar (description["LayoutData"]);

    // The defaults stand in for the whole object and are not merged into it. With { "Header":
    // "Setup" } the title is "Setup" and the subtitle is empty, not "Subtitle".
    properties = description["Properties"].isObject() ? description["Properties"] : defaultProperties();

    // A description without a "Children" array gets one empty list as its page, so there is
    // something to show.
    if (description["Children"].isArray())
        pageListData = description["Children"];
    else
        pageListData = juce::Array<juce::var> { makeObject ({ { "Type", "List" } }) };

    // Needs both the state and pageListData, so it comes after they are set. It makes the infos;
    // no page element is created yet.
    rebuildPagesFromJSON();

    title = getHeader().addTextElement ({ "#title" }, textOf (properties["Header"]));
    subtitle = getHeader().addTextElement ({ "#subtitle" }, textOf (properties["Subtitle"]));
    getHeader().addFlexItem (progressBar);
    simple_css::FlexboxComponent::setCSSClass (progressBar, { "#total-progress" });

    auto& footer = getFooter();
    footer.addFlexItem (cancelButton);
    footer.addSpacer();
    footer.addFlexItem (prevButton);
    footer.addFlexItem (nextButton);

    simple_css::FlexboxComponent::setCSSClass (cancelButton, { "#cancel", ".nav-button" });
    simple_css::FlexboxComponent::setCSSClass (nextButton, { "#next", ".nav-button" });
    simple_css::FlexboxComponent::setCSSClass (prevButton, { "#prev", ".nav-button" });

    // A scrolled page repaints the dialog (the content's bar fades by
    // itself).
    if (auto* viewport = dynamic_cast<simple_css::FlexboxViewport*> (&getContentComponent()))
        viewport->getViewport().getVerticalScrollBar().addListener (this);

    setWantsKeyboardFocus (true);
    setSize (layoutData.dialogWidth, layoutData.dialogHeight);

    nextButton.onClick = [this] { navigate (true); };
    prevButton.onClick = [this] { navigate (false); };
    cancelButton.onClick = [this] { cancel(); };
}

Dialog::~Dialog()
{
    // Cleared first, so that code reached during the teardown already sees null through its weak
    // references to this dialog.
    masterReference.clear();

    if (auto* viewport = dynamic_cast<simple_css::FlexboxViewport*> (&getContentComponent()))
        viewport->getViewport().getVerticalScrollBar().removeListener (this);

    if (auto* s = state.get())
        s->removeDialog (this);

    // The popup goes before the page, and both go while the members they use still exist.
    currentModalPopup.reset();
    currentPage.reset();
}

void Dialog::readStyleData (const juce::var& data)
{
    if (data.isObject())
    {
        // The font loader holds the state weakly and falls back to a default font when the state
        // is gone.
        juce::WeakReference<State> s (state);
        styleData.fromDynamicObject (data, [s] (const juce::String& name)
        {
            if (auto* st = s.get())
                return st->loadFont (name);

            return juce::Font (13.0f);
        });
    }
    else
    {
        styleData = MarkdownStyleData();
        styleData.bgColour = juce::Colour (0xFF333333);
    }

    applyStyleVariables();
}

void Dialog::applyStyleVariables()
{
    // Each style-data key as a variable in the form the sheets read: a
    // colour as "#aarrggbb", the size in pixels, the fonts by name.
    auto object = styleData.toDynamicObject();
    juce::DynamicObject::Ptr variables (new juce::DynamicObject());

    for (auto& p : object.getDynamicObject()->getProperties())
    {
        const auto name = p.name.toString();

        // Colours may arrive as a negative 32-bit integer or as a larger 64-bit one; the two casts
        // bring both to the same bits. For example -13421773 and 4281545523 both become 0xFF333333
        // and give "#ff333333".
        if (name.contains ("Colour"))
            variables->setProperty (p.name, "#" + juce::Colour ((juce::uint32) (juce::int64) p.value).toString());
        else if (name == "FontSize")
            variables->setProperty (p.name, juce::String (styleData.fontSize) + "px");
        else
            variables->setProperty (p.name, p.value);
    }

    setPropertyVariables (variables);
}

void Dialog::setStyleData (const MarkdownStyleData& d)
{
    styleData = d;
    applyStyleVariables();
    repaint();
}

juce::String Dialog::getTitleText() const { return title != nullptr ? title->getText() : juce::String(); }
juce::String Dialog::getSubtitleText() const { return subtitle != nullptr ? subtitle->getText() : juce::String(); }

//==============================================================================
void Dialog::rebuildPagesFromJSON()
{
    // Drops the infos but leaves the element on display alone; a refresh is needed to show the new
    // list.
    pages.clear();
    Factory factory;

    if (auto* list = pageListData.getArray())
    {
        for (const auto& entry : *list)
        {
            // An entry that gives no info is left out and the later ones move up: of three entries
            // whose second has no "Type", the third becomes page index 1. Page indices therefore
            // count infos, not entries of "Children".
            if (auto info = factory.createPageInfo (entry))
            {
                if (auto* s = state.get())
                    info->stateObject = s->getGlobalState();

                info->useGlobalStateObject = true;
                pages.add (info);
            }
        }
    }
}

void Dialog::loadStyleFromLayoutData()
{
    if (auto* s = state.get())
        applyCollection (s->getStyleSheet (layoutData.styleSheet, layoutData.style));
}

// Applies the collection the dialog already holds; unlike loadStyleFromLayoutData it does not ask
// the state for a new one.
void Dialog::applyStyleSheetsAgain()
{
    ++styleSheetApplications;
    applyCollection (getCollection());
}

void Dialog::showFirstPage()
{
    // The sheets must be loaded before a page is built and styled. Deleting the page makes
    // navigate skip its check, and the index -1 makes its forward step land on page 0.
    loadStyleFromLayoutData();
    currentPage.reset();

    if (auto* s = state.get())
        s->currentPageIndex.store (-1);

    navigate (true);
}

bool Dialog::navigate (bool forward)
{
    // The direction holds for this call and is restored on every return,
    // unless a callback deleted the dialog meanwhile.
    struct DirectionGuard
    {
        juce::WeakReference<Dialog> dialog;
        bool previous;

        ~DirectionGuard()
        {
            if (auto* d = dialog.get())
                d->navigationForward = previous;
        }
    };

    // Built before the new direction is stored, so it keeps the old one. A navigate call nested in
    // a callback thus hands the outer direction back when it returns.
    const DirectionGuard direction { this, navigationForward };
    navigationForward = forward;
    ++navigations;
    auto* s = state.get();

    if (s == nullptr)
        return false;

    // The cast picks the element overload, since a bare nullptr could also be meant for the var
    // one. It clears the mark of an earlier failed check before this one runs.
    showErrorOnPage (static_cast<PageBase*> (nullptr));
    repaint();

    const int n = pages.size();
    const int current = s->currentPageIndex.load();
    // With three pages, forward from index 1 gives 2, forward from 2 gives 3, which equals n and
    // means finish, and back from 0 stays at 0.
    const int newIndex = juce::jlimit (0, n, forward ? current + 1 : current - 1);

    // "Next" may still be disabled from a wait for jobs; going back makes it usable again.
    if (! forward)
        nextButton.setEnabled (true);

    prevButton.setEnabled (newIndex != 0);

    if (forward && currentPage != nullptr)
    {
        // The check can run callbacks that delete the dialog or replace the page, so both are
        // watched through weak references.
        juce::WeakReference<Dialog> self (this);
        juce::WeakReference<PageBase> page (currentPage.get());
        const auto navigationsBefore = navigations;
        const auto result = currentPage->check (s->getGlobalState());

        // Has to come first: the counter compared below is a member and is gone with the dialog.
        if (self == nullptr)
            return false;

        // The check moved the dialog itself (a script navigating from a
        // value callback): that move stands, this one is over.
        if (navigations != navigationsBefore)
            return currentPage != nullptr;

        if (result.failed())
        {
            // The check may fail without having marked an element; then the page stays and no help
            // popup opens.
            if (auto* e = getCurrentErrorElement())
                e->showHelp (result.getErrorMessage());

            return false;
        }

        // Skipped when a callback replaced the checked page without navigating.
        if (page != nullptr)
        {
            // Searches the page element itself and everything below it; a single waiting element
            // is enough to hold the page.
            const bool mustWait = findDepthFirst (*currentPage, [] (juce::Component& c)
            {
                auto* p = dynamic_cast<PageBase*> (&c);
                return p != nullptr && p->mustWaitForJob();
            }) != nullptr;

            if (mustWait)
            {
                // The index is not changed yet. The flag records that a move is due, and the
                // disabled buttons keep the user from starting another one meanwhile.
                s->navigateWhenJobsDone.store (true);
                nextButton.setEnabled (false);
                prevButton.setEnabled (false);
                return false;
            }
        }
    }

    // The index n is not stored, so the state still points at the last page and "Previous" leads
    // to the one before it.
    if (newIndex == n)
    {
        juce::WeakReference<Dialog> self (this);
        juce::var args[2] = { true, s->getGlobalState() };
        s->callCustomCallback ("onFinish", juce::var::NativeFunctionArgs ({}, args, 2));

        // The callback may have closed (deleted) the dialog.
        if (self == nullptr)
            return true;

        if (! noFinishCallbackOnLastPage && finishCallback)
            runFinishCallbackLater (600);

        return true;
    }

    // Stored first, because refreshCurrentPage takes its page from the state and not from an
    // argument.
    s->currentPageIndex.store (newIndex);
    return refreshCurrentPage();
}

bool Dialog::refreshCurrentPage()
{
    auto* s = state.get();

    if (s == nullptr)
        return false;

    // A callback below may show a page itself (navigate from "onPageLoad",
    // a value that rebuilds the page): that later refresh decides what is
    // shown, and this one stops where it sees it.
    const auto refresh = ++pageRefreshes;
    // Reads a member through this, so after each callback the weak reference must be tested before
    // it is called.
    const auto superseded = [this, refresh] { return pageRefreshes != refresh; };

    const int n = pages.size();
    getFooter().getChildVisibility (&prevButton) = { false, n < 2, false };

    // An open popup belongs to the page that is going away and is closed before the new one is
    // built.
    currentModalPopup.reset();

    // Clamped for this call without writing it back: with three pages 7 gives 2, and -1 gives 0.
    // With no pages it is 0, the lookup below finds no info, and the function returns false.
    const int index = juce::jmax (0, juce::jmin (s->currentPageIndex.load(), n - 1));
    prevButton.setEnabled (index != 0);

    progressText = "Step " + juce::String (index + 1) + " / " + juce::String (n);
    progressBar.setTextToDisplay (progressText);

    // Runs from 0 on the first page to 1 on the last: index 2 of 5 pages gives 2 / 4 = 0.5. A
    // single page would divide by zero, so the bar keeps its value.
    if (n > 1)
        progress = (double) index / (double) (n - 1);

    clearPerComponentStates();
    getCollection().clearCache();

    // The log counts pages from 1, while "onPageLoad" and the broadcaster below get the index from
    // 0.
    s->logMessage (MessageType::PageNavigation, "Goto page " + juce::String (index + 1));

    {
        juce::WeakReference<Dialog> self (this);
        juce::var args[2] = { index, s->getGlobalState() };
        s->callCustomCallback ("onPageLoad", juce::var::NativeFunctionArgs ({}, args, 2));

        if (self == nullptr)
            return false;

        if (superseded())
            return currentPage != nullptr;
    }

    const auto contentWidth = getContentComponent().getWidth();
    PageBase* created = nullptr;

    if (auto* info = pages[index].get())
        created = info->createComponent (*this, contentWidth);

    // Takes ownership of the new element and deletes the old one, so both exist for a moment while
    // the new one is being created.
    currentPage.reset (created);

    if (currentPage == nullptr)
    {
        getContent().rebuildLayout();
        return false;
    }

    getContent().addFlexItem (*currentPage);

    // Filling the elements with their values may run callbacks too, so the dialog, the page and
    // the refresh counter are tested again before going on.
    juce::WeakReference<Dialog> self (this);
    currentPage->refreshFromState();

    if (self == nullptr || currentPage == nullptr)
        return false;

    // Another refresh has already shown its page; carrying on would announce this older index
    // after it.
    if (superseded())
        return true;

    // "Finish" on the last page: with three pages and the state's index at 2, n equals 2 + 1.
    nextButton.setButtonText (n == s->currentPageIndex.load() + 1 ? "Finish" : "Next");
    // Listeners run at once, before the sheets are applied and the layouts rebuilt, so changes
    // they make to the page are still covered by those steps.
    currentPageBroadcaster.sendMessage (juce::sendNotificationSync, index);
    applyCollection (getCollection());
    getFooter().rebuildLayout();
    getContent().rebuildLayout();
    return true;
}

void Dialog::cancel()
{
    auto* s = state.get();

    if (s == nullptr)
        return;

    if (layoutData.confirmClose)
    {
        Factory factory;
        auto description = makeObject ({ { "Type", "List" },
                                         { "Children", juce::Array<juce::var> { makeObject ({ { "Type", "MarkdownText" },
                                                                                              { "Text", layoutData.closeMessage } }) } } });
        auto info = factory.createPageInfo (description);

        juce::WeakReference<Dialog> self (this);
        // Runs as the check of the popup's page and reports success whether or not the dialog
        // survived "onFinish". The info can outlive the dialog, hence the weak capture.
        info->customCheck = [self] (PageBase*, juce::var) -> juce::Result
        {
            if (auto* d = self.get())
            {
                if (auto* st = d->getState())
                {
                    juce::var args[2] = { false, st->getGlobalState() };
                    st->callCustomCallback ("onFinish", juce::var::NativeFunctionArgs ({}, args, 2));
                }

                // Tested again because "onFinish" has just run. Delay 0 posts the call, so a host
                // that deletes the dialog does so after the popup's own code has returned.
                if (self != nullptr)
                    self->runFinishCallbackLater (0);
            }

            return juce::Result::ok();
        };

        showModalPopup (info);
        return;
    }

    juce::WeakReference<Dialog> self (this);
    juce::var args[2] = { false, s->getGlobalState() };
    s->callCustomCallback ("onFinish", juce::var::NativeFunctionArgs ({}, args, 2));

    if (self != nullptr)
        runFinishCallbackLater (0);
}

// Even a delay of 0 goes through the message queue and does not call back from inside this
// function. The member stays set, unlike in callFinishCallback, so a later cancel can post it
// again.
void Dialog::runFinishCallbackLater (int delayMs)
{
    if (! finishCallback)
        return;

    // A copy, run only while the dialog lives: the host may delete it
    // before the call comes.
    auto call = [self = juce::WeakReference<Dialog> (this), f = finishCallback]
    {
        if (self != nullptr && f)
            f();
    };

    if (delayMs > 0)
        juce::Timer::callAfterDelay (delayMs, call);
    else
        juce::MessageManager::callAsync (call);
}

void Dialog::callFinishCallback()
{
    if (! onMessageThread())
    {
        juce::MessageManager::callAsync ([self = juce::WeakReference<Dialog> (this)]
        {
            if (auto* d = self.get())
                d->callFinishCallback();
        });
        return;
    }

    // Moved to a local and cleared before the call: a nested call finds it empty, and a callback
    // that deletes the dialog does not destroy the function it is running in.
    auto f = std::move (finishCallback);
    finishCallback = nullptr;

    if (f)
        f();
}

//==============================================================================
void Dialog::setNavigationButtonsEnabled (bool next, bool previous)
{
    // The first page never enables "Previous" (the state enables both
    // after a pass of jobs).
    auto* s = state.get();
    // An index of -1 counts as the first page too. Without a page or a state the caller's wish is
    // taken as it is.
    const bool onFirstPage = s != nullptr && currentPage != nullptr && s->currentPageIndex.load() <= 0;

    nextButton.setEnabled (next);
    prevButton.setEnabled (previous && ! onFirstPage);
}

void Dialog::showErrorOnPage (const juce::var& elementInfo)
{
    errorElementInfo = elementInfo;

    // A description that is not void is just recorded here; the ".error" class is given by the
    // element overload.
    if (elementInfo.isVoid())
    {
        if (auto* old = currentErrorElement.getComponent())
            simple_css::FlexboxComponent::changeClass (*old, simple_css::Selector (".error"), false);

        currentErrorElement = nullptr;
    }
}

void Dialog::showErrorOnPage (PageBase* element)
{
    if (element == nullptr)
    {
        showErrorOnPage (juce::var());
        repaintDialog();
        return;
    }

    // An invisible wrapper takes no mark and leaves the previous error element as it is.
    if (element == getCurrentErrorElement() || element->isInvisibleWrapper())
        return;

    if (auto* old = currentErrorElement.getComponent())
        simple_css::FlexboxComponent::changeClass (*old, simple_css::Selector (".error"), false);

    currentErrorElement = element;
    errorElementInfo = element->getInfoObject();
    simple_css::FlexboxComponent::changeClass (*element, simple_css::Selector (".error"), true);
    repaintDialog();
}

Dialog::PageBase* Dialog::getCurrentErrorElement() const noexcept
{
    // The stored pointer turns null by itself when the element is deleted, for example with its
    // page, and then this returns null.
    return dynamic_cast<PageBase*> (currentErrorElement.getComponent());
}

//==============================================================================
void Dialog::showModalPopup (juce::ReferenceCountedObjectPtr<PageInfo> info)
{
    // The old popup is deleted before the new one is made; assigning alone would let both exist
    // for a moment.
    currentModalPopup.reset();
    currentModalPopup = std::make_unique<ModalPopup> (*this, info);
    currentModalPopup->setVisible (true);
    // Added to the body before its content is shown; the sheets come last so that they reach the
    // new elements as well.
    getBody().addFlexItem (*currentModalPopup);
    currentModalPopup->showContent();
    getBody().setCSS (getCollection());
    // JUCE expects a component to be on screen when it takes the focus, which does not hold for a
    // dialog without a window.
    if (currentModalPopup->isShowing())
        currentModalPopup->grabKeyboardFocus();
}

bool Dialog::isModalPopupOpen() const
{
    return currentModalPopup != nullptr && currentModalPopup->isVisible();
}

//==============================================================================
Dialog::PageBase* Dialog::findPageBaseForInfoObject (const juce::var& description) const
{
    auto* target = description.getDynamicObject();

    // Without this test a null target would match the first element whose own description is no
    // object.
    if (target == nullptr)
        return nullptr;

    auto* found = findDepthFirst (*const_cast<Dialog*> (this), [target] (juce::Component& c)
    {
        auto* p = dynamic_cast<PageBase*> (&c);
        return p != nullptr && p->getInfoObject().getDynamicObject() == target;
    });

    return dynamic_cast<PageBase*> (found);
}

Dialog::PageBase* Dialog::findPageBaseForID (const juce::String& id) const
{
    // An element without an ID has an empty one, so an empty search text would match it.
    if (id.isEmpty())
        return nullptr;

    auto* found = findDepthFirst (*const_cast<Dialog*> (this), [&id] (juce::Component& c)
    {
        auto* p = dynamic_cast<PageBase*> (&c);
        return p != nullptr && p->getId().toString() == id;
    });

    return dynamic_cast<PageBase*> (found);
}

namespace
{
Dialog* findDialog (const juce::Component& c)
{
    // The component may be the dialog itself, which the search through its parents would miss.
    if (auto* d = dynamic_cast<Dialog*> (const_cast<juce::Component*> (&c)))
        return d;

    return c.findParentComponentOfClass<Dialog>();
}
} // namespace

std::pair<juce::Font, juce::Colour> Dialog::getDefaultFont (const juce::Component& c)
{
    if (auto* d = findDialog (c))
        return { d->styleData.font.withHeight (d->styleData.fontSize), d->styleData.textColour };

    return { juce::Font(), juce::Colours::white };
}

juce::var Dialog::getGlobalState (const juce::Component& c, const juce::Identifier& id, const juce::var& defaultValue)
{
    auto* d = findDialog (c);

    if (d == nullptr || d->getState() == nullptr)
        return defaultValue;

    if (id.isNull())
        return d->getState()->getGlobalState();

    auto* store = d->getState()->getValueStore().get();

    // The default applies to a missing key; a value that is stored but void is returned as it is.
    if (store == nullptr || ! store->hasProperty (id))
        return defaultValue;

    return store->getValue (id);
}

PlaceholderContentBase* Dialog::createPlaceholderContent (const juce::var& description)
{
    const auto type = textOf (description["ContentType"]);

    // Returned early because a JUCE Identifier must not be made from an empty string.
    if (type.isEmpty())
        return nullptr;

    const juce::Identifier id (type);

    // A matching entry whose function is empty is passed over, so a later one with the same type
    // can still serve.
    for (auto& c : placeholderContentCreators)
        if (c.first == id && c.second)
            return c.second (*this, description);

    return nullptr;
}

//==============================================================================
juce::var& Dialog::exportAsJSON (juce::var& target) const
{
    auto styleObject = styleData.toDynamicObject();

    if (auto* s = state.get())
    {
        for (auto& a : s->getAssets())
        {
            if (a->type != Asset::Type::Font)
                continue;

            const auto name = a->toFont().getTypefaceName();

            // If a font asset "f1" has the typeface name "Foo" and the style's "Font" is "Foo",
            // "${f1}" is written. Both keys can refer to the same asset; an empty typeface name is
            // not compared, as it would match an empty entry.
            for (auto* key : { "Font", "BoldFont" })
                if (name.isNotEmpty() && styleObject[key].toString() == name)
                    styleObject.getDynamicObject()->setProperty (key, "${" + a->id + "}");
        }
    }

    // This object still shares the dialog's live values; the copy made below separates them before
    // "onValue" is left out.
    auto* o = new juce::DynamicObject();
    juce::var result (o);
    o->setProperty ("StyleData", styleObject);
    o->setProperty ("Properties", properties);
    o->setProperty ("LayoutData", layoutData.toVar());
    o->setProperty ("GlobalState", state != nullptr ? state->getGlobalState() : juce::var (new juce::DynamicObject()));
    o->setProperty ("Children", pageListData);
    o->setProperty ("Assets", state != nullptr ? state->getAssetsAsJSON() : juce::var (juce::Array<juce::var>()));

    // One map serves the whole export, so an object used under both "Children" and "GlobalState"
    // is one shared object in the copy as well.
    std::map<const void*, juce::var> copies;
    target = copyWithoutOnValue (result, copies, 0);
    return target;
}

//==============================================================================
void Dialog::paint (juce::Graphics& g)
{
    auto sheet = getCollection().getForComponent (this, simple_css::Selector (simple_css::ElementType::Body));

    if (sheet == nullptr)
    {
        g.fillAll (juce::Colour (0xFFFF0000));
        return;
    }

    simple_css::Renderer r (this, getStateWatcher());
    r.drawBackground (g, getLocalBounds().toFloat(), sheet);
}

void Dialog::resized()
{
    HeaderContentFooter::resized();

    // The base class has placed its parts by now; an open popup lies in the body, whose layout is
    // rebuilt to fit the new size.
    if (currentModalPopup != nullptr)
        getBody().rebuildLayout();
}

bool Dialog::keyPressed (const juce::KeyPress& key)
{
    // The result is dropped, so a failed check marks its element without opening help or moving
    // the page. The key counts as used even without a page.
    if (key == juce::KeyPress::F5Key)
    {
        if (currentPage != nullptr)
        {
            if (auto* s = state.get())
                currentPage->check (s->getGlobalState());
        }

        return true;
    }

    if (key == juce::KeyPress::escapeKey)
    {
        if (isModalPopupOpen())
        {
            currentModalPopup->dismiss();
            return true;
        }

        // Not used when no popup is open, so a parent component can react to Escape.
        return false;
    }

    if (key == juce::KeyPress::returnKey)
    {
        if (isModalPopupOpen())
            return currentModalPopup->keyPressed (key);

        if (nextButton.isEnabled() && nextButton.isVisible())
        {
            // JUCE delivers this click later through the message queue, so the navigation, which
            // may delete the dialog, starts after the key handling has finished. With "Next"
            // disabled or hidden the key is passed on.
            nextButton.triggerClick();
            return true;
        }
    }

    return false;
}

std::unique_ptr<juce::ComponentTraverser> Dialog::createKeyboardFocusTraverser()
{
    return std::make_unique<TabTraverser> (*this);
}

} // namespace vantor::multipage
