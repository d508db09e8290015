#include "dialogs/multipage/Dialog.h"

#include "dialogs/multipage/PageBase.h"
#include "dialogs/multipage/State.h"

namespace vantor::multipage
{

Dialog::Dialog (State& s) : state (&s)
{
    // Its listeners are elements: one may refresh itself (and so subscribe
    // again) or delete elements of its page while the broadcast runs.
    refreshBroadcaster.setCopyBeforeSending (true);
    s.addDialog (this);
}

Dialog::~Dialog()
{
    if (auto* s = state.get())
        s->removeDialog (this);

    masterReference.clear();
}

void Dialog::showErrorOnPage (const juce::var& elementInfo)
{
    errorElementInfo = elementInfo;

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
    return dynamic_cast<PageBase*> (currentErrorElement.getComponent());
}

void Dialog::callFinishCallback()
{
    auto f = std::move (finishCallback);
    finishCallback = nullptr;

    if (f)
        f();
}

} // namespace vantor::multipage
