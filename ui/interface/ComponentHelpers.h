#pragma once

// ComponentHelpers::setCustomTypeProperty (component, selector): the
// component's "custom-type" property (its element type for style sheets)
// becomes the selector's text, and the style-sheet root above it (if any)
// forgets the component's combined sheet, so that the next lookup sees the
// new type. Message thread.
//
// Two small recursive searches shared by the scripted interface, its
// wrappers and dialogs, and the debugging of script broadcasters.
//
// ComponentHelpers::callRecursive<T> (root, predicate): a depth-first walk
// of a component tree, children in child order (index 0 first). Every
// component of class T (for juce::Component: every component) is handed to
// the predicate; the first true ends the walk with true. A component whose
// predicate answers false still has its children searched. A null root
// answers false. The predicate may add or remove components, and delete the
// one it is handed: the walk goes on with that one's next sibling. Instances
// exist for juce::Component and juce::ResizableEdgeComponent.
//
// findDebugInformation (provider, object): the first debug information entry
// in depth-first order (the provider's entries in index order, each entry
// before its children) whose getObject is the object; null when none is, the
// provider has no entries, or provider or object is null. Entries are made
// on demand from their objects, so a tree can be endless (an object that
// holds itself) or grow with every order of objects that hold each other:
// the search descends into each object once (an entry for an object already
// searched, above it or elsewhere, is checked but not descended into) and at
// most 128 levels deep.
//
// Threads: callRecursive on the message thread (it walks a live component
// tree). findDebugInformation walks the provider's entries: call it with the
// read side of the provider holder's lock held (ApiProviderBase.h), or on the
// thread that rebuilds them.

#include "dialogs/css/parser/Selector.h"
#include "editor/debug/DebugInformation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantor
{

class ApiProviderBase;

namespace ComponentHelpers
{
    template <typename T>
    bool callRecursive (juce::Component* root, const std::function<bool (T*)>& predicate);

    void setCustomTypeProperty (juce::Component& c, const simple_css::Selector& type);

    extern template bool callRecursive<juce::Component> (juce::Component*, const std::function<bool (juce::Component*)>&);
    extern template bool callRecursive<juce::ResizableEdgeComponent> (
        juce::Component*, const std::function<bool (juce::ResizableEdgeComponent*)>&);
}

DebugInformationBase::Ptr findDebugInformation (ApiProviderBase* provider, const DebugableObjectBase* object);

// The entry search: the entry itself or, depth first, one of its children.
DebugInformationBase::Ptr findDebugInformation (DebugInformationBase::Ptr entry, const DebugableObjectBase* object);

} // namespace vantor
