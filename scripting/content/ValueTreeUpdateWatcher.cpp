#include "scripting/content/ValueTreeUpdateWatcher.h"

namespace vantor
{

ValueTreeUpdateWatcher::ValueTreeUpdateWatcher (const juce::ValueTree& t, Listener* l)
    : tree (t), listener (l)
{
    tree.addListener (this);
}

ValueTreeUpdateWatcher::~ValueTreeUpdateWatcher()
{
    tree.removeListener (this);
    masterReference.clear();
}

void ValueTreeUpdateWatcher::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id)
{
    static const juce::Identifier idId ("id"), parentComponentId ("parentComponent");

    if (! notifying && (id == idId || id == parentComponentId))
        valueTreeChanged();
}

void ValueTreeUpdateWatcher::valueTreeChanged()
{
    if (delayed)
    {
        pending = true;
        return;
    }

    if (notifying)
        return;

    notifying = true;

    if (auto* l = listener.get())
        l->valueTreeNeedsUpdate();

    notifying = false;
}

ValueTreeUpdateWatcher::ScopedDelayer::ScopedDelayer (ValueTreeUpdateWatcher* w) : watcher (w)
{
    if (w != nullptr)
        w->delayed = true;
}

ValueTreeUpdateWatcher::ScopedDelayer::~ScopedDelayer()
{
    if (auto* w = watcher.get())
    {
        w->delayed = false;

        // The held changes are told once; the mark goes with it.
        if (w->pending)
        {
            w->pending = false;
            w->valueTreeChanged();
        }
    }
}

} // namespace vantor
