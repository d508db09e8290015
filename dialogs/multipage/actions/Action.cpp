#include "dialogs/multipage/actions/Action.h"

#include "dialogs/multipage/State.h"

namespace vantor::multipage::factory
{

namespace
{
void logAction (Dialog::PageBase& element, const juce::String& text)
{
    if (auto* s = element.getState())
        s->logMessage (MessageType::ActionLog, text);
}
} // namespace

//==============================================================================
Action::Action (Dialog& dialog, int width, const juce::var& description)
    : PageBase (dialog, width, description)
{
    if (auto* o = description.getDynamicObject(); o != nullptr && ! o->hasProperty (mpid::EventTrigger))
        o->setProperty (mpid::EventTrigger, getTriggerTypeNames()[0]);
}

Action::~Action()
{
    masterReference.clear();
}

void Action::updateTriggerType()
{
    static const juce::Identifier callOnNext ("CallOnNext"), manualAction ("ManualAction");
    auto* o = infoObject.getDynamicObject();

    if (o == nullptr)
    {
        triggerType = TriggerType::OnPageLoad;
        return;
    }

    if (o->hasProperty (callOnNext))
    {
        if ((bool) o->getProperty (manualAction))
            triggerType = TriggerType::OnCall;
        else if ((bool) o->getProperty (callOnNext))
            triggerType = TriggerType::OnSubmit;
        else
            triggerType = TriggerType::OnPageLoad;

        o->removeProperty (callOnNext);
        o->removeProperty (manualAction);
        o->setProperty (mpid::EventTrigger, getTriggerTypeNames()[(int) triggerType]);
        return;
    }

    const auto v = o->getProperty (mpid::EventTrigger);
    const auto index = v.isString() ? getTriggerTypeNames().indexOf (v.toString(), false) : -1;
    triggerType = index < 0 ? TriggerType::OnPageLoad : (TriggerType) index;
}

void Action::refreshFromState()
{
    updateTriggerType();

    juce::WeakReference<Action> self (this);
    refreshCommon();

    if (self == nullptr)
        return;

    if (triggerType == TriggerType::OnPageLoad)
    {
        perform();
    }
    else if (triggerType == TriggerType::OnPageLoadAsync)
    {
        juce::MessageManager::callAsync ([self]
        {
            if (auto* a = self.get())
                a->perform();
        });
    }
}

juce::Result Action::checkAndStore (juce::var)
{
    if (triggerType == TriggerType::OnSubmit)
        perform();

    return lastResult;
}

void Action::perform()
{
    bool active = true;

    if (triggerType != TriggerType::OnCall && usesValueCondition())
    {
        active = stateObject.getDynamicObject() != nullptr ? (bool) getStoredValue (true) : true;

        if ((bool) infoObject[mpid::SkipIfTrue])
            active = ! active;
    }

    // The callback may end the page (a script, a navigation): nothing of
    // this element is touched after it, except its result while it lives.
    juce::WeakReference<Action> self (this);
    setActive (active);

    if (self == nullptr)
        return;

    if (! active)
    {
        logAction (*this, "Skip deactivated action: " + getDescription());
        return;
    }

    juce::var valueStore;

    if (auto* s = getState())
        valueStore = s->getGlobalState();

    logAction (*this, "Perform " + getDescription());

    if (actionCallback)
    {
        auto f = actionCallback;
        auto r = f (this, valueStore);

        if (self != nullptr)
            lastResult = r;
    }
}

juce::String Action::getPaintedText() const
{
    juce::String text ("Action: ");

    if (id.isValid())
        text << "if (" << id.toString() << ") { " << getDescription() << "; }";
    else
        text << getDescription();

    return text;
}

void Action::paintBox (juce::Graphics& g) const
{
    const auto area = getLocalBounds().toFloat();
    const juce::Rectangle<float> box (area.getX() + 3.0f, area.getY() + 3.0f,
                                      juce::jmax (0.0f, area.getWidth() - 6.0f), juce::jmax (0.0f, area.getHeight() - 6.0f));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
    g.fillRoundedRectangle (box, 5.0f);
}

void Action::paint (juce::Graphics& g)
{
    paintBox (g);
    g.setColour (Dialog::getDefaultFont (*this).second.withAlpha ((juce::uint8) 0x80));
    g.setFont (juce::Font ("Consolas", 14.0f, juce::Font::plain));
    g.drawText (getPaintedText(), getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
ImmediateAction::ImmediateAction (Dialog& dialog, int width, const juce::var& description)
    : Action (dialog, width, description)
{
    actionCallback = [this] (Dialog::PageBase* element, juce::var valueStore)
    {
        return checkAndRun (element, valueStore);
    };

    setInlineStyle (*this, "display:none;");
}

juce::Result ImmediateAction::checkAndRun (Dialog::PageBase*, juce::var valueStore)
{
    if (triggerType != TriggerType::OnCall && id.isValid() && usesValueCondition())
    {
        bool value = (bool) valueStore[id];

        if ((bool) infoObject[mpid::SkipIfTrue])
            value = ! value;

        if (! value)
        {
            logAction (*this, "Skip because value is false");
            return juce::Result::ok();
        }
    }

    return onAction();
}

} // namespace vantor::multipage::factory
