#include "dialogs/multipage/DialogPopups.h"

#include "dialogs/multipage/State.h"

namespace vantor::multipage
{

namespace
{

bool isTabStop (juce::Component& c)
{
    return c.getWantsKeyboardFocus() && c.isEnabled();
}

// A hidden component (a dismissed popup, a footer that the sheet hides, an
// element whose "Visibility" is off) and all below it take no focus: JUCE
// leaves the focus where it is when the next stop cannot take it, so one
// of them in the order would end the walk there.
bool isHiddenBelow (const juce::Component& c, const juce::Component& root)
{
    return &c != &root && ! c.isVisible();
}

void collectTabStops (juce::Component& c, const juce::Component& root, std::vector<juce::Component*>& out)
{
    if (isHiddenBelow (c, root))
        return;

    if (isTabStop (c))
        out.push_back (&c);

    for (auto* child : c.getChildren())
        collectTabStops (*child, root, out);
}

} // namespace

//==============================================================================
Dialog::ModalPopup::ModalPopup (Dialog& d, PageInfo::Ptr i)
    : FlexboxComponent (simple_css::Selector (".modal-bg")), dialog (d), info (std::move (i))
{
    setDefaultStyleSheet ("position: absolute; background: rgba(128,128,128, 0.8);");
    FlexboxComponent::setDefaultStyleSheet (panel, "background: #161616;display:flex;width: 100%;flex-direction: column;margin: 120px 90px;padding: 20px;");
    contentArea.setDefaultStyleSheet ("display: flex;flex-direction: row;width: 100%;flex-grow: 1;");
    FlexboxComponent::setDefaultStyleSheet (bottom, "width: 100%;height: auto;");

    addFlexItem (panel);
    panel.addFlexItem (contentArea);
    panel.addFlexItem (bottom);
    bottom.addFlexItem (okButton);
    bottom.addSpacer();
    bottom.addFlexItem (cancelButton);

    setCSSClass (okButton, { ".modal-button", "#modal-ok" });
    setCSSClass (cancelButton, { ".modal-button", "#modal-cancel" });

    okButton.onClick = [this] { onOk(); };
    cancelButton.onClick = [this] { dismiss(); };

    panel.addMouseListener (this, false);
    setWantsKeyboardFocus (true);
}

Dialog::ModalPopup::~ModalPopup()
{
    masterReference.clear();
    panel.removeMouseListener (this);
    content.reset();
}

void Dialog::ModalPopup::showContent()
{
    if (info == nullptr)
        return;

    content.reset();
    content.reset (info->createComponent (dialog, dialog.getWidth()));

    if (content == nullptr)
        return;

    // The values the popup shows are those of its page info's object (none
    // when it holds none) unless the info stores into the global values.
    if (! info->useGlobalStateObject)
        content->setStateObject (info->stateObject);

    contentArea.addFlexItem (*content);

    juce::WeakReference<ModalPopup> self (this);
    content->refreshFromState();

    if (self != nullptr)
        rebuildLayout();
}

void Dialog::ModalPopup::onOk()
{
    if (content == nullptr)
    {
        dismiss();
        return;
    }

    auto target = info != nullptr ? info->stateObject : juce::var();

    if (! target.isObject())
        if (auto* s = dialog.getState())
            target = s->getGlobalState();

    // The mark goes to the element of this check.
    dialog.showErrorOnPage (static_cast<PageBase*> (nullptr));

    juce::WeakReference<ModalPopup> self (this);
    const auto result = content->check (target);

    if (self != nullptr && result.wasOk())
        dismiss();
}

void Dialog::ModalPopup::dismiss()
{
    dialog.showErrorOnPage (static_cast<PageBase*> (nullptr));

    if (isVisible())
    {
        // With a proxy: the popup is hidden at once and its image fades.
        juce::Desktop::getInstance().getAnimator().animateComponent (this, getBounds(), 0.0f, 100, true, 1.0, 1.0);
        setVisible (false);
    }
}

void Dialog::ModalPopup::mouseDown (const juce::MouseEvent& e)
{
    if (e.originalComponent == this || e.originalComponent == &panel)
        dismiss();
}

bool Dialog::ModalPopup::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
    {
        okButton.triggerClick();
        return true;
    }

    if (key == juce::KeyPress::escapeKey)
    {
        dismiss();
        return true;
    }

    return false;
}

//==============================================================================
juce::Component* Dialog::TabTraverser::getNextComponent (juce::Component* current)
{
    // The walk order of the whole tree: find where the current component
    // stands even when it is no tab stop itself.
    bool passed = false;
    juce::Component* answer = nullptr;

    std::function<bool (juce::Component&)> walk = [&] (juce::Component& c) -> bool
    {
        if (passed && isHiddenBelow (c, dialog))
            return false;

        if (passed && isTabStop (c))
        {
            answer = &c;
            return true;
        }

        if (&c == current)
            passed = true;

        for (auto* child : c.getChildren())
            if (walk (*child))
                return true;

        return false;
    };

    walk (dialog);
    return answer;
}

std::vector<juce::Component*> Dialog::TabTraverser::getAllComponents (juce::Component*)
{
    std::vector<juce::Component*> all;
    collectTabStops (dialog, dialog, all);
    return all;
}

} // namespace vantor::multipage
