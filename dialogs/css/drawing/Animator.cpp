/*
 * Carries a property's value from one state's text to another's over time. offerTransition creates
 * or restarts an item, tick moves its progress and drops it once finished, and getValue eases that
 * progress when a value is read. The items vector owns the items, while a lazily built index holds
 * raw pointers to them, so code that removes items must call itemsChanged before the next lookup.
 * findActiveItem and setStartText work on the current target, which has to be set beforehand.
 */
#include "dialogs/css/drawing/Animator.h"

#include <algorithm>

namespace vantor::simple_css
{

namespace
{

bool startsSomething (const TransitionData& t)
{
    return t.active && (t.duration > 0.0 || t.delay > 0.0);
}

// The duration the progress and the delay are counted in: a sheet may give
// one far below a tick, over which the delay (a fraction of the duration) is
// no finite number; a microsecond is as instant on screen.
double countedDuration (const TransitionData& t)
{
    return t.duration > 0.0 ? std::max (t.duration, 1.0e-6) : t.duration;
}

double delayFraction (const TransitionData& t)
{
    return t.delay / countedDuration (t);
}

} // namespace

double Animator::Item::resetDelay()
{
    // A zero duration must not reach the division in delayFraction. With a delay of 0.1 and a
    // duration of 0.2 the remaining delay becomes 0.5.
    if (transition.delay != 0.0 && transition.duration != 0.0)
        delayRemaining = delayFraction (transition);

    return transition.delay;
}

TransitionValue Animator::Item::getValue() const
{
    TransitionValue v;

    if (sheet == nullptr)
        return v;

    v.startValue = startValue.isNotEmpty() ? startValue : sheet->getPropertyValueString (from);
    v.endValue = sheet->getPropertyValueString (to);

    if (v.startValue == v.endValue)
        return {};

    v.active = true;
    const auto& f = transition.f;
    const auto p = progress;

    if (! f)
    {
        // Without an easing function the progress is linear.
        v.progress = p;
    }
    else if (rangeHigh - rangeLow == 1.0 || rangeLow == rangeHigh)
    {
        // Reverse mirrors the curve: with f(x) = x * x and p = 0.25 the result is 1 - 0.5625 =
        // 0.4375. Equal range ends also come here, as they would divide by zero below.
        v.progress = reverse ? 1.0 - f (1.0 - p) : f (p);
    }
    else
    {
        // Easing acts inside the range only. For a range of 0.2 to 0.6 and p = 0.3, g is 0.25;
        // f(x) = x * x gives 0.0625, hence a progress of 0.225. Below the range g stays 0, above
        // it 1.
        const auto g = juce::jlimit (0.0, 1.0, (p - rangeLow) / (rangeHigh - rangeLow));
        const auto x = reverse ? 1.0 - g : g;
        auto eased = juce::jlimit (0.0, 1.0, f (x));

        if (reverse)
            eased = 1.0 - eased;

        v.progress = rangeLow + (rangeHigh - rangeLow) * eased;
    }

    return v;
}

//==============================================================================
Animator::Animator()
{
    lastTick = now();
    startTimer (tickIntervalMs);
}

Animator::~Animator()
{
    stopTimer();
}

void Animator::setClock (Clock newClock)
{
    clock = std::move (newClock);
    lastTick = now();
}

const std::vector<Animator::Item*>* Animator::itemsOf (juce::Component* c, int subIndex) const
{
    if (items.empty() || c == nullptr)
        return nullptr;

    if (! indexValid)
    {
        index.clear();

        for (auto& item : items)
            if (auto* component = item->component.getComponent())
                index[{ component, item->subIndex }].push_back (item.get());

        indexValid = true;
    }

    const auto it = index.find ({ c, subIndex });
    return it != index.end() ? &it->second : nullptr;
}

// The state flag is left out of the match, so an item heading to another state is still found and
// can be restarted. Comparing the safe pointer again matters because the index is keyed by raw
// address, which a new component may reuse after the old one was deleted.
Animator::Item* Animator::findItem (const StyleSheet* sheet, juce::Component* c, int subIndex,
                                    const PropertyKey& key) const
{
    if (auto* list = itemsOf (c, subIndex))
        for (auto* item : *list)
            if (item->component.getComponent() == c && item->sheet.get() == sheet && item->to.name == key.name
                && item->to.state.element == key.state.element)
                return item;

    return nullptr;
}

const Animator::Item* Animator::findActiveItem (const StyleSheet& sheet, const PropertyKey& key) const
{
    auto* c = currentTarget.component.getComponent();

    if (auto* list = itemsOf (c, currentTarget.subIndex))
        for (auto* item : *list)
            if (item->component.getComponent() == c && item->sheet.get() == &sheet && item->to.name == key.name
                && item->to.state.element == key.state.element && item->getValue().active)
                return item;

    return nullptr;
}

void Animator::setStartText (const StyleSheet& sheet, const PropertyKey& key, const juce::String& text)
{
    if (auto* item = findItem (&sheet, currentTarget.component.getComponent(), currentTarget.subIndex, key))
        item->startValue = text;
}

void Animator::offerTransition (juce::Component* c, int subIndex, const StyleSheet::Ptr& sheet,
                                PseudoElementType element, const Property& property, int oldState, int newState)
{
    if (c == nullptr || sheet == nullptr)
        return;

    const auto oldValue = property.getForState (oldState);
    const auto newValue = property.getForState (newState);

    // Equal texts also leave an item that is already running undisturbed.
    if (! (oldValue.isValid() || newValue.isValid()) || oldValue.valueAsString == newValue.valueAsString)
        return;

    const auto oldSide = sheet->getTransition (oldValue.transition, element);
    const auto newSide = sheet->getTransition (newValue.transition, element);

    // The new state's transition wins, then the old state's; the base state's is the last resort.
    auto chosen = property.getForState (0).transition;

    if (startsSomething (newSide))
        chosen = newSide;
    else if (startsSomething (oldSide))
        chosen = oldSide;

    if (! startsSomething (chosen))
        return;

    const PropertyKey toKey (property.name, PseudoState (newState, element));

    if (auto* item = findItem (sheet.get(), c, subIndex, toKey))
    {
        item->resetDelay();

        // Continue from where the interrupted item was.
        const auto running = item->getValue();
        // Built before the item's fields change, since it describes the interrupted run. Stopping
        // red to blue at 0.4 gives "red~blue~0.400"; stopping the next run to green at 0.5 gives
        // "red~blue~0.400~green~0.500". The 8 in the length check makes room for the separators
        // and the progress.
        juce::String start;

        if (! running.active)
            start = sheet->getPropertyValueString (item->to);
        else if (running.startValue.length() + running.endValue.length() + 8 > maxStartTextLength)
            start = running.endValue;
        else
            start << running.startValue << "~" << running.endValue << "~" << juce::String (running.progress, 3);

        item->startValue = start;
        item->progress = 0.0;
        item->reverse = false;
        item->to.state.stateFlag = newState;
        item->transition = chosen;
        return;
    }

    auto item = std::make_unique<Item>();
    item->component = c;
    item->subIndex = subIndex;
    item->sheet = sheet;
    item->transition = chosen;
    item->from = PropertyKey (property.name, PseudoState (oldState, element));
    item->to = toKey;

    if (chosen.delay != 0.0 && chosen.duration != 0.0)
        item->delayRemaining = delayFraction (chosen);

    // The index grows with the item (a state change of many components
    // appends many items; each would otherwise rebuild it).
    if (indexValid)
        index[{ c, subIndex }].push_back (item.get());

    // The index entry stays valid when this vector reallocates, because the item itself lives on
    // the heap.
    items.push_back (std::move (item));
}

void Animator::removeDeletedComponents()
{
    if (currentTarget.component == nullptr)
        currentTarget = {};

    const auto before = items.size();
    items.erase (std::remove_if (items.begin(), items.end(), [] (auto& i) { return i->component == nullptr; }), items.end());

    if (items.size() != before)
        itemsChanged();
}

void Animator::tick()
{
    const auto t = now();
    const auto elapsed = t - lastTick;
    // Updated even when there are no items, otherwise the first step after an idle spell would
    // span all of it.
    lastTick = t;

    if (items.empty())
        return;

    size_t kept = 0;

    for (size_t i = 0; i < items.size(); ++i)
    {
        auto& item = *items[i];
        auto* c = item.component.getComponent();
        bool keep = c != nullptr;

        if (keep)
        {
            auto step = elapsed / 1000.0;

            if (item.transition.duration > 0.0)
                step /= countedDuration (item.transition);

            // With a fraction of 0.5, a duration of 0.2 s and 15 ms ticks, each step is 0.075, so
            // the seventh tick uses up the delay. That same tick already advances the progress by
            // its whole step.
            if (item.delayRemaining > 0.0)
                item.delayRemaining -= step;

            if (item.delayRemaining <= 0.0)
            {
                // A timeScale of 2 halves the speed of the progress but does not stretch the
                // delay.
                const auto delta = step / item.timeScale;
                item.progress += item.reverse ? -delta : delta;

                if (item.progress < 0.0 || item.progress > 1.0)
                {
                    item.progress = item.progress > 1.0 ? 1.0 : 0.0;
                    keep = false;
                }

                // A finishing item needs this too: the paint that follows no longer finds it and
                // draws the plain end value.
                c->repaint();
            }
        }

        if (keep)
        {
            // Survivors slide down in order: if the second of three items ended, the third moves
            // to slot 1 and the resize below cuts the vector to two.
            if (kept != i)
                items[kept] = std::move (items[i]);

            ++kept;
        }
    }

    if (kept != items.size())
    {
        items.resize (kept);
        itemsChanged();
    }
}

} // namespace vantor::simple_css
