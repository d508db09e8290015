#pragma once

// simple_css::Animator: the CSS transitions of a style-sheet root. When the
// state watcher sees a component's pseudo-class state change at a paint, it
// offers every property of the component's sheet; a property whose text
// differs between the two states and that has a transition with a duration
// or a delay starts an item (or restarts the running item of the same
// sheet, component, property and pseudo-element, which then continues from
// where it was interrupted). A 15 ms timer advances the items and repaints
// their components; it runs for the animator's whole life, with or without
// items, and an idle tick touches nothing and allocates nothing. The value
// getters of a sheet ask, through StyleSheet::getActiveTransition, for the
// item of the component being painted (the current target, which every
// renderer sets for its paint and restores afterwards).
//
// An item's progress runs from 0 to 1 by the elapsed time over its duration
// (a zero duration counts the elapsed seconds, so a transition with only a
// delay runs for one second); a delay, kept as a fraction of the duration,
// is used up first. An item ends when its progress leaves 0..1 or its
// component is deleted (at the next tick).
//
// TransitionCalculator turns a running transition's texts into a value: it
// reads the start text of an interrupted item ("<start>~<end>~<progress>",
// nested once per interruption not yet drawn) as the value between its
// parts, stores that value's text as the item's plain start text, and
// interpolates to the end text.
//
// Time comes from a clock that a test may replace (JUCE's high-resolution
// millisecond counter otherwise); the time of the last tick starts at the
// construction (or clock replacement), so an item started before the first
// tick does not jump.
//
// Threads: message thread only (timer, paints and state reports).

#include "dialogs/css/sheets/StyleSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

namespace vantor::simple_css
{

class Animator : private juce::Timer
{
public:
    using Clock = std::function<double()>;

    static constexpr int tickIntervalMs = 15;

    // The longest start text an interrupted item keeps: an item restarted
    // again and again without being drawn nests its texts, and past this
    // it starts from the value it was heading to.
    static constexpr int maxStartTextLength = 4096;

    Animator();
    ~Animator() override;

    // The component (and sub-index) whose values are being read.
    struct Target
    {
        juce::Component::SafePointer<juce::Component> component;
        int subIndex = -1;
    };

    struct Item
    {
        // Sets the remaining delay again from the transition (delay over
        // duration when neither is 0, else unchanged); answers the delay.
        double resetDelay();

        // The running value of the item (inactive when its start and end
        // texts are equal).
        TransitionValue getValue() const;

        juce::Component::SafePointer<juce::Component> component;
        int subIndex = -1;
        StyleSheet::Ptr sheet;
        TransitionData transition;
        PropertyKey from { {}, 0 }, to { {}, 0 };
        juce::String startValue;
        double progress = 0.0;
        double timeScale = 1.0;
        double rangeLow = 0.0, rangeHigh = 1.0;
        bool reverse = false;
        double delayRemaining = 0.0;
    };

    const Target& getCurrentTarget() const noexcept { return currentTarget; }
    void setCurrentTarget (juce::Component* c, int subIndex)
    {
        currentTarget.component = c;
        currentTarget.subIndex = subIndex;
    }
    void setCurrentTarget (const Target& t) { currentTarget = t; }

    // A property of the sheet of a component whose state went from the old
    // to the new word (the component is the one being painted): starts or
    // restarts its item when the property has a transition.
    virtual void offerTransition (juce::Component* c, int subIndex, const StyleSheet::Ptr& sheet,
                                  PseudoElementType element, const Property& property, int oldState, int newState);

    // Forgets the items of components that were deleted and a target that
    // was deleted.
    virtual void removeDeletedComponents();

    // The running item of the current target for the sheet, property name
    // and pseudo-element whose start and end texts differ; null when none.
    const Item* findActiveItem (const StyleSheet& sheet, const PropertyKey& key) const;

    // Replaces the start text of the current target's item for the sheet,
    // property name and pseudo-element.
    void setStartText (const StyleSheet& sheet, const PropertyKey& key, const juce::String& text);

    // One step of the timer (tests call it with their clock).
    void tick();

    // Replaces the clock (null restores the default); the last tick time
    // becomes the new clock's now.
    void setClock (Clock newClock);

    const std::vector<std::unique_ptr<Item>>& getItems() const noexcept { return items; }

private:
    void timerCallback() override { tick(); }
    double now() const { return clock != nullptr ? clock() : juce::Time::getMillisecondCounterHiRes(); }

    Item* findItem (const StyleSheet* sheet, juce::Component* c, int subIndex, const PropertyKey& key) const;
    void itemsChanged() noexcept { indexValid = false; }
    const std::vector<Item*>* itemsOf (juce::Component* c, int subIndex) const;

    Target currentTarget;
    Clock clock;
    double lastTick = 0.0;
    std::vector<std::unique_ptr<Item>> items;

    // The items of each (component, sub-index), rebuilt after items came or
    // went: a paint asks for its component's items many times.
    mutable std::map<std::pair<juce::Component*, int>, std::vector<Item*>> index;
    mutable bool indexValid = true;

    JUCE_DECLARE_NON_COPYABLE (Animator)
};

// The value of a running transition from its texts (see the header's note).
// ToValue: text -> T; Mix: (T, T, progress) -> T; ToText: T -> text (null
// leaves the item's start text as it is).
template <typename T, typename ToValue, typename Mix, typename ToText>
T calculateTransition (const StyleSheet& sheet, const PropertyKey& key, const TransitionValue& t, ToValue toValue,
                       Mix mix, ToText toText)
{
    auto start = [&]
    {
        if (! t.startValue.containsChar ('~'))
            return toValue (t.startValue);

        const auto parts = juce::StringArray::fromTokens (t.startValue, "~", "");

        // value (~ value ~ progress)+ : each pair continues from the value
        // before it.
        if (parts.size() < 3 || parts.size() % 2 == 0)
            return toValue (t.startValue);

        for (int i = 2; i < parts.size(); i += 2)
            if (! parts[i].trim().containsOnly ("0123456789.-") || parts[i].trim().isEmpty())
                return toValue (t.startValue);

        auto v = toValue (parts[0]);

        for (int i = 1; i + 1 < parts.size(); i += 2)
            v = mix (v, toValue (parts[i]), juce::jlimit (0.0, 1.0, parts[i + 1].trim().getDoubleValue()));

        if constexpr (! std::is_same_v<ToText, std::nullptr_t>)
            if (auto* animator = sheet.getAnimator())
                animator->setStartText (sheet, key, toText (v));

        return v;
    }();

    return mix (start, toValue (t.endValue), t.progress);
}

} // namespace vantor::simple_css
