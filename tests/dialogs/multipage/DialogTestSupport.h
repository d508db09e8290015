#pragma once

// Fixtures of the dialog-component tests: a dialog built from a JSON
// description on its own state, recorder callbacks for "onPageLoad" and
// "onFinish", and test elements whose check passes, fails with a text, or
// starts a submit job that the test decides.

#include "dialogs/multipage/DialogPopups.h"
#include "tests/dialogs/multipage/ElementTestSupport.h"

namespace vantor::multipage::test
{

// An element whose check fails with its "Fail" text (passes when empty),
// stores its "Store" value under its ID, and with "Wait" set queues the
// fixture's submit job and waits for it.
struct CheckElement : public Dialog::PageBase
{
    CheckElement (Dialog& d, int width, const juce::var& description) : PageBase (d, width, description)
    {
        setSize (width, 40);
        setDefaultStyleSheet ("height: 40px; width: 100%;");
    }

    static const juce::Identifier& getStaticId()
    {
        static const juce::Identifier typeId ("CheckElement");
        return typeId;
    }

    void refreshFromState() override { refreshCommon(); }

    juce::Result checkAndStore (juce::var target) override
    {
        ++checks;

        if (auto f = onCheck)
        {
            // The callback may delete this element (a page change).
            juce::Component::SafePointer<CheckElement> self (this);
            f();

            if (self == nullptr)
                return juce::Result::ok();
        }

        const auto failure = infoObject["Fail"].toString();

        if (failure.isNotEmpty())
            return juce::Result::fail (failure);

        if (auto* o = target.getDynamicObject(); o != nullptr && id.isValid())
            o->setProperty (id, infoObject["Store"]);

        if ((bool) infoObject["Wait"] && submitJob != nullptr)
            if (auto* s = getState())
                s->addJob (submitJob);

        return juce::Result::ok();
    }

    bool mustWaitForJob() const override
    {
        auto* s = getState();
        return (bool) infoObject["Wait"] && submitJob != nullptr && s != nullptr && ! s->isFinished (submitJob.get());
    }

    int checks = 0;

    // Runs at the start of each check (a script's value callback).
    std::function<void()> onCheck;

    static inline juce::ReferenceCountedObjectPtr<Job> submitJob;
};

// A page of one "List" holding the check elements of the descriptions.
inline Dialog::PageInfo::Ptr checkPage (std::initializer_list<juce::var> elements)
{
    auto page = Factory().createPageInfo (json (R"({"Type": "List"})"));

    for (const auto& e : elements)
    {
        auto child = Dialog::PageInfo::createInfo<CheckElement>();

        if (auto* o = e.getDynamicObject())
            for (auto& p : o->getProperties())
                (*child)[p.name] = p.value;

        page->childItems.add (child);
    }

    return page;
}

struct DialogFixture
{
    explicit DialogFixture (const juce::String& descriptionJson = "{}")
        : description (json (descriptionJson)),
          state (makeState (description)),
          dialog (std::make_unique<Dialog> (description, *state))
    {
        state->setCustomCallback ("onPageLoad", [this] (const juce::var::NativeFunctionArgs& a)
        {
            pageLoads.add ((int) a.arguments[0]);
            return juce::var();
        });

        state->setCustomCallback ("onFinish", [this] (const juce::var::NativeFunctionArgs& a)
        {
            finishes.add ((bool) a.arguments[0]);
            finishStores.add (a.arguments[1]);
            return juce::var();
        });

        dialog->finishCallback = [this] { ++finishCallbacks; finishTime = juce::Time::getMillisecondCounterHiRes(); };
    }

    ~DialogFixture()
    {
        // The recorders go before the state, which calls "onFinish" as it ends.
        state->setCustomCallback ("onPageLoad", nullptr);
        state->setCustomCallback ("onFinish", nullptr);
        dialog.reset();
        CheckElement::submitJob = nullptr;
    }

    // Replaces the dialog's pages.
    void setPages (std::initializer_list<Dialog::PageInfo::Ptr> newPages)
    {
        auto& infos = dialog->getPageInfos();
        infos.clear();

        for (auto& p : newPages)
            infos.add (p);
    }

    int pageIndex() const { return state->currentPageIndex.load(); }

    CheckElement* element (int index) const
    {
        auto* list = dynamic_cast<factory::Container*> (dialog->getCurrentPage());
        return list != nullptr ? dynamic_cast<CheckElement*> (list->getChildItems()[index]) : nullptr;
    }

    juce::var description;
    State::Ptr state;
    std::unique_ptr<Dialog> dialog;
    juce::Array<int> pageLoads;
    juce::Array<bool> finishes;
    juce::Array<juce::var> finishStores;
    int finishCallbacks = 0;
    double finishTime = 0.0;
};

} // namespace vantor::multipage::test
