#include "ui/interface/ComponentHelpers.h"

#include "scripting/engine/debug/ApiProviderBase.h"

namespace vantor
{

namespace ComponentHelpers
{
    template <typename T>
    bool callRecursive (juce::Component* root, const std::function<bool (T*)>& predicate)
    {
        if (root == nullptr || ! predicate)
            return false;

        if (auto* typed = dynamic_cast<T*> (root))
            if (predicate (typed))
                return true;

        // Children may be added or removed by the predicate: the count is
        // read again on every step.
        for (int i = 0; i < root->getNumChildComponents(); ++i)
            if (callRecursive<T> (root->getChildComponent (i), predicate))
                return true;

        return false;
    }

    template bool callRecursive<juce::Component> (juce::Component*, const std::function<bool (juce::Component*)>&);
    template bool callRecursive<juce::ResizableEdgeComponent> (
        juce::Component*, const std::function<bool (juce::ResizableEdgeComponent*)>&);
}

namespace
{
    // Entries are made on demand from the objects behind them, so a tree may
    // be endless: an object that holds itself gives an entry below its own.
    // The walk descends into no object already on its path (its children are
    // being searched above) and no deeper than this.
    constexpr int maxSearchDepth = 128;

    DebugInformationBase::Ptr searchEntry (const DebugInformationBase::Ptr& entry, const DebugableObjectBase* object,
                                           juce::Array<const DebugableObjectBase*>& path)
    {
        if (entry == nullptr)
            return nullptr;

        const auto* entryObject = entry->getObject();

        if (entryObject == object)
            return entry;

        if (path.size() >= maxSearchDepth || (entryObject != nullptr && path.contains (entryObject)))
            return nullptr;

        path.add (entryObject);

        for (int i = 0; i < entry->getNumChildren(); ++i)
        {
            if (auto found = searchEntry (entry->getChild (i), object, path))
            {
                path.removeLast();
                return found;
            }
        }

        path.removeLast();
        return nullptr;
    }
}

DebugInformationBase::Ptr findDebugInformation (ApiProviderBase* provider, const DebugableObjectBase* object)
{
    if (provider == nullptr || object == nullptr)
        return nullptr;

    for (int i = 0; i < provider->getNumDebugObjects(); ++i)
        if (auto found = findDebugInformation (provider->getDebugInformation (i), object))
            return found;

    return nullptr;
}

DebugInformationBase::Ptr findDebugInformation (DebugInformationBase::Ptr entry, const DebugableObjectBase* object)
{
    if (object == nullptr)
        return nullptr;

    juce::Array<const DebugableObjectBase*> path;
    return searchEntry (entry, object, path);
}

} // namespace vantor
