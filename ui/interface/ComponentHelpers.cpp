#include "ui/interface/ComponentHelpers.h"

#include "dialogs/css/drawing/CSSRootComponent.h"
#include "scripting/engine/debug/ApiProviderBase.h"

namespace vantor
{

namespace ComponentHelpers
{
    void setCustomTypeProperty (juce::Component& c, const simple_css::Selector& type)
    {
        c.getProperties().set ("custom-type", type.toString());

        if (auto* root = simple_css::CSSRootComponent::findRoot (&c))
            root->getCollection().clearCache (&c);
    }

    template <typename T>
    bool callRecursive (juce::Component* root, const std::function<bool (T*)>& predicate)
    {
        if (root == nullptr || ! predicate)
            return false;

        // The predicate may add or remove children anywhere, or delete the
        // component it is handed (a popup that closes itself).
        juce::Component::SafePointer<juce::Component> alive (root);

        if (auto* typed = dynamic_cast<T*> (root))
            if (predicate (typed))
                return true;

        for (int i = 0; alive != nullptr && i < root->getNumChildComponents();)
        {
            juce::Component::SafePointer<juce::Component> child (root->getChildComponent (i));

            if (callRecursive<T> (child.getComponent(), predicate))
                return true;

            if (alive == nullptr)
                break;

            // A child that is gone leaves its next sibling at its index.
            const auto index = child != nullptr ? root->getIndexOfChildComponent (child.getComponent()) : -1;
            i = index >= 0 ? index + 1 : i;
        }

        return false;
    }

    template bool callRecursive<juce::Component> (juce::Component*, const std::function<bool (juce::Component*)>&);
    template bool callRecursive<juce::ResizableEdgeComponent> (
        juce::Component*, const std::function<bool (juce::ResizableEdgeComponent*)>&);
}

namespace
{
    // Entries are made on demand from the objects behind them, so a tree may
    // be endless (an object that holds itself gives an entry below its own)
    // and objects that hold each other give a tree with a branch for every
    // order of them. An object's children are searched once: an entry for an
    // object already searched (above it or elsewhere) is checked but not
    // descended into, and the walk goes no deeper than this.
    constexpr int maxSearchDepth = 128;

    DebugInformationBase::Ptr searchEntry (const DebugInformationBase::Ptr& entry, const DebugableObjectBase* object,
                                           int depth, juce::SortedSet<const DebugableObjectBase*>& searched)
    {
        if (entry == nullptr)
            return nullptr;

        const auto* entryObject = entry->getObject();

        if (entryObject == object)
            return entry;

        if (depth >= maxSearchDepth || (entryObject != nullptr && searched.contains (entryObject)))
            return nullptr;

        if (entryObject != nullptr)
            searched.add (entryObject);

        for (int i = 0; i < entry->getNumChildren(); ++i)
            if (auto found = searchEntry (entry->getChild (i), object, depth + 1, searched))
                return found;

        return nullptr;
    }

    DebugInformationBase::Ptr searchEntries (ApiProviderBase* provider, DebugInformationBase::Ptr entry,
                                             const DebugableObjectBase* object)
    {
        if (object == nullptr)
            return nullptr;

        juce::SortedSet<const DebugableObjectBase*> searched;

        if (provider == nullptr)
            return searchEntry (entry, object, 0, searched);

        for (int i = 0; i < provider->getNumDebugObjects(); ++i)
            if (auto found = searchEntry (provider->getDebugInformation (i), object, 0, searched))
                return found;

        return nullptr;
    }
}

DebugInformationBase::Ptr findDebugInformation (ApiProviderBase* provider, const DebugableObjectBase* object)
{
    if (provider == nullptr)
        return nullptr;

    return searchEntries (provider, nullptr, object);
}

DebugInformationBase::Ptr findDebugInformation (DebugInformationBase::Ptr entry, const DebugableObjectBase* object)
{
    return searchEntries (nullptr, entry, object);
}

} // namespace vantor
