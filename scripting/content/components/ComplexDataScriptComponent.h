#pragma once

// ScriptingApi::Content::ComplexDataScriptComponent: the common base of the
// script components that show and edit one complex data object (a table, a
// slider pack, an audio file). The component keeps the data object it uses
// now (the current data object, weakly: its holder owns it) and tells its
// data source listeners (the interface widgets) whenever another object
// becomes current. Each kind names the property whose integer value chooses
// among a holder's objects of its type (dataIndexProperty); together with
// "processorId" it selects the object, so a widget connects again when one
// of the two changes.
//
// This first version holds the current object and its listeners; the kinds
// that build on it resolve their object and call setCurrentData.
//
// Threads: setCurrentData on the thread that changes the selection (the
// script thread or the message thread), the listeners are added and removed
// on the message thread; the listener list and the current object are kept
// under the component's data lock, and the listeners are told under it (a
// listener only posts its work to the message thread).

#include "scripting/content/ScriptComponent.h"
#include "ui/data/ComplexDataUIBase.h"

namespace vantor
{
namespace ScriptingApi
{

class Content::ComplexDataScriptComponent : public Content::ScriptComponent
{
public:
    using ScriptComponent::ScriptComponent;
    ~ComplexDataScriptComponent() override;

    // The object in use, or null (none selected, or it went).
    ComplexDataUIBase* getCurrentData() const;

    // The property index of the kind's data index ("tableIndex", ...).
    virtual int dataIndexProperty() const = 0;

    // The data source watcher: a listener hears (old, new) when the current
    // object changes. Added once.
    void addDataSourceListener (ComplexDataUIBase::SourceListener* l);
    void removeDataSourceListener (ComplexDataUIBase::SourceListener* l);

protected:
    // Makes the object current and tells the listeners when it differs.
    void setCurrentData (ComplexDataUIBase* newData);

private:
    mutable juce::CriticalSection dataLock;
    ComplexDataUIBase::SourceListenerSet sourceWatcher;

    JUCE_DECLARE_NON_COPYABLE (ComplexDataScriptComponent)
};

} // namespace ScriptingApi
} // namespace vantor
