/*
 * Remembers the last state of each component and sub-index pair, and acts when a paint reports a
 * different one. checkChanges is the entry point: it sweeps out deleted components, records the
 * new state, runs a registered component's setup and offers transitions to the animator. The entry
 * it creates also holds the shadow painters, so it has to run before the shadow methods can draw
 * for that component. Deletion is only flagged by the listener callback; the erasing happens at
 * the next sweep.
 */
#include "dialogs/css/drawing/StateWatcher.h"

#include "dialogs/css/drawing/CSSRootComponent.h"

namespace vantor::simple_css
{

StateWatcher::Entry::Entry (juce::Component* c, int sub, int stateWord)
    : component (c),
      subIndex (sub),
      state (stateWord)
{
    painters.reserve ((size_t) (numElements * numPainters));

    // The painters lie element by element, which is the layout getPainter's index arithmetic
    // relies on. The argument is true for the two inset kinds.
    for (int e = 0; e < numElements; ++e)
        for (int i = 0; i < numPainters; ++i)
            painters.emplace_back (i == insetBoxShadow || i == insetTextShadow);
}

platform::blur::ShadowPainter& StateWatcher::Entry::getPainter (PseudoElementType element, PainterIndex index)
{
    // An element outside the range is clamped to the nearest valid one, so the index stays inside
    // the vector.
    const auto e = juce::jlimit (0, numElements - 1, (int) element);
    return painters[(size_t) (e * numPainters + (int) index)];
}

StateWatcher::StateWatcher (CSSRootComponent* owner, Animator* animatorToUse)
    : root (owner), animator (animatorToUse)
{
}

StateWatcher::~StateWatcher()
{
    // Components can outlive the watcher, and would then call a dead listener. Those already
    // deleted read as null and are skipped.
    for (auto& [key, e] : entries)
        if (auto* c = e->component.getComponent())
            c->removeComponentListener (this);

    for (auto& [key, r] : registrations)
        if (auto* c = r.component.getComponent())
            c->removeComponentListener (this);
}

void StateWatcher::listenTo (juce::Component* c)
{
    // The listener list ignores a second add.
    c->addComponentListener (this);
}

void StateWatcher::componentBeingDeleted (juce::Component&)
{
    // The component is still being destroyed at this point, so its entries are left for the next
    // sweep.
    hasDeletedComponents = true;
}

void StateWatcher::registerComponent (juce::Component* c, int subIndex)
{
    if (c == nullptr)
        return;

    // The key holds a bare address, which a new component can be given after the old one is
    // deleted. The SafePointer stored with the value tells the two apart.
    const Key key { c, subIndex };
    auto it = registrations.find (key);

    // A registration left by a deleted component at the same address is
    // replaced.
    if (it != registrations.end() && it->second.component == nullptr)
        registrations.erase (it);
    else if (it != registrations.end())
        return;

    registrations.emplace (key, Registration { c, subIndex, false });
    listenTo (c);
}

// Returns whether the state differs and, if so, the old one. States 0, 8, 8 in turn give {false,
// 0}, {true, 0}, {false, 8}: the first sight of a component is no change, so nothing animates from
// an imagined earlier state.
std::pair<bool, int> StateWatcher::changed (juce::Component* c, int subIndex, int newState)
{
    const Key key { c, subIndex };
    auto it = entries.find (key);

    if (it != entries.end() && it->second->component == nullptr)
    {
        // The counts of painters about to be destroyed are kept, so the total from
        // getNumShadowRenders does not fall.
        for (auto& p : it->second->painters)
            droppedRenders += p.getNumRenders();

        entries.erase (it);
        it = entries.end();
    }

    if (it == entries.end())
    {
        entries.emplace (key, std::make_unique<Entry> (c, subIndex, newState));

        if (c != nullptr)
            listenTo (c);

        return { false, newState };
    }

    auto& e = *it->second;

    if (e.state == newState)
        return { false, newState };

    const auto old = e.state;
    e.state = newState;
    return { true, old };
}

void StateWatcher::checkChanges (juce::Component* c, int subIndex, const StyleSheet::Ptr& sheet, int state)
{
    if (hasDeletedComponents)
        removeDeletedComponents();

    if (c == nullptr)
        return;

    // Runs even when the sheet is null, so the state is recorded and that change is not reported
    // again later.
    const auto [hasChanged, oldState] = changed (c, subIndex, state);

    if (auto it = registrations.find ({ c, subIndex }); it != registrations.end() && it->second.component != nullptr)
    {
        auto& r = it->second;

        // Setup runs once with the first sheet available, then again at each change of state.
        // Without a sheet, applied stays false and the first setup waits for a later call.
        if ((! r.applied || hasChanged) && sheet != nullptr)
        {
            r.applied = true;
            sheet->setupComponentSpecific (root != nullptr ? &root->getCollection() : nullptr, c, state);
        }
    }

    if (hasChanged && sheet != nullptr && animator != nullptr)
    {
        // A copy of the pointer: the animator may drop the caller's sheet.
        const auto keep = sheet;
        const auto previous = oldState; // (C++17 lambdas may not capture a structured binding)
        juce::Component::SafePointer<juce::Component> safe (c);

        keep->forEachProperty ([&] (PseudoElementType e, const Property& p)
        {
            // Checked before every offer, so the raw pointer c is not handed on once the component
            // is gone.
            if (safe == nullptr)
                return true;

            animator->offerTransition (c, subIndex, keep, e, p, previous, state);
            return false;
        });
    }
}

void StateWatcher::removeDeletedComponents()
{
    hasDeletedComponents = false;

    for (auto it = entries.begin(); it != entries.end();)
    {
        if (it->second->component == nullptr)
        {
            for (auto& p : it->second->painters)
                droppedRenders += p.getNumRenders();

            // erase invalidates the iterator but returns the next one, so only the other branch
            // advances it.
            it = entries.erase (it);
        }
        else
        {
            ++it;
        }
    }

    for (auto it = registrations.begin(); it != registrations.end();)
        it = it->second.component == nullptr ? registrations.erase (it) : std::next (it);
}

// Parts without a component share the spare entry. A component that has no live entry yet gives
// null, and its shadows are then not drawn.
StateWatcher::Entry* StateWatcher::getEntry (juce::Component* c, int subIndex)
{
    if (c == nullptr)
        return &spareEntry;

    auto it = entries.find ({ c, subIndex });
    return it != entries.end() && it->second->component != nullptr ? it->second.get() : nullptr;
}

void StateWatcher::renderShadow (juce::Graphics& g, const juce::Path& path, juce::Component* c, int subIndex,
                                 const std::vector<platform::blur::ShadowParameters>& shadows, bool inset,
                                 PseudoElementType element)
{
    if (shadows.empty())
        return;

    if (auto* e = getEntry (c, subIndex))
        e->getPainter (element, inset ? insetBoxShadow : outerBoxShadow).draw (g, path, shadows);
}

void StateWatcher::renderTextShadow (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                                     juce::Rectangle<float> area, juce::Justification justification,
                                     juce::Component* c, int subIndex,
                                     const std::vector<platform::blur::ShadowParameters>& shadows, bool inset,
                                     PseudoElementType element)
{
    if (shadows.empty())
        return;

    if (auto* e = getEntry (c, subIndex))
        e->getPainter (element, inset ? insetTextShadow : outerTextShadow).drawForText (g, text, font, area, justification, shadows);
}

int StateWatcher::getNumShadowRenders() const
{
    // Starts from the renders of dropped entries, then adds the live ones and the spare entry,
    // which is not in the map.
    auto n = droppedRenders;

    auto add = [&n] (const Entry& e)
    {
        for (auto& p : e.painters)
            n += p.getNumRenders();
    };

    for (auto& [key, e] : entries)
        add (*e);

    add (spareEntry);
    return n;
}

} // namespace vantor::simple_css
