#pragma once

// The native objects the dialog script reaches its dialog through (the
// state's engine registers "Console" and "document"; element objects come
// from "document" and are "this" of an element's own code):
//
// - ApiObject: the base, a dynamic object on a dialog state with one help
//   text per native method (setMethodWithHelp). forEachComponent finds the
//   page elements built from a description (the very object) or carrying an
//   ID, in every dialog of the state: at once on the message thread, posted
//   there from any other thread (the call holds the state; a state whose
//   dialogs went finds nothing).
// - LogFunction ("Console"): print (one value to the event log, type 32)
//   and setError (ID, message): the element's help popup opens with the
//   message (an open one is replaced, never closed) and the element becomes
//   its dialog's error element.
// - Dom ("document"): element look-ups (getElementById caches what it
//   found for the state's life), the dialogs' markdown style data, the
//   clipboard (through the platform dialog seam), files (absolute paths
//   only, written whole or not at all, read up to maxReadBytes), navigation (posted; a checked move
//   that is refused restores the shown page's index), new elements from
//   HTML tag names, manual actions (callAction: one argument; elements that
//   are no actions are skipped; an action with another trigger than
//   "OnCall" throws), bound callbacks and the state's global listeners.
// - Element: one element description; attributes by their HTML names,
//   "innerText", "id", "value" and "innerHTML" written through, children
//   appended or replaced, listeners on its components, "style" as a
//   StyleObject whose changes are written back when it is released. A
//   changed element refreshes its components when it is released or on
//   updateElement. Written as JSON it writes its description.
//
// A method that rejects its arguments throws a juce::String, which the
// engine turns into the failed result of the script run ("Argument amount
// mismatch: Expected " + count, ...). Descriptions come from dialog files
// and scripts: walks over them are bounded (maxDescriptionDepth levels,
// maxDescriptionVisits visits), and an element is never appended into its
// own subtree nor so that the dialog's description grows deeper than
// maxDescriptionDepth levels.
//
// Threads: the thread that runs the dialog script (the message thread, or
// a job thread holding the message-manager lock); everything that touches
// components goes through forEachComponent; navigate always posts.

#include "dialogs/multipage/PageBase.h"
#include "dialogs/multipage/State.h"

#include <functional>
#include <map>

namespace vantor::multipage
{

class ApiObject : public juce::DynamicObject
{
public:
    static constexpr int maxDescriptionDepth = 64;
    static constexpr int maxDescriptionVisits = 1 << 16;

    using ComponentFunction = std::function<void (juce::Component*)>;

    explicit ApiObject (State& s);
    ~ApiObject() override;

    void setMethodWithHelp (const juce::Identifier& name, juce::var::NativeFunction f, const juce::String& help);

    const std::map<juce::Identifier, juce::String>& getHelpTexts() const noexcept { return helpTexts; }

    // The page elements whose description is this object, or (with a
    // non-empty ID) whose ID equals it, depth first, dialog after dialog.
    // The function gets each element that still exists when its turn comes.
    void forEachComponent (const juce::var& description, const juce::String& id, ComponentFunction f);

    // The same walk on the message thread for a state (used by posted calls).
    static void forEachComponentNow (State& s, const juce::var& description, const juce::String& id, const ComponentFunction& f);

    // Throws "Argument amount mismatch: Expected " + n for another count.
    static void expectArguments (const juce::var::NativeFunctionArgs& args, int n);

    State& state;

protected:
    // Null once the state is being destroyed.
    State* getLiveState() const noexcept { return liveState.get(); }

private:
    juce::WeakReference<State> liveState;
    std::map<juce::Identifier, juce::String> helpTexts;
};

//==============================================================================
class LogFunction : public ApiObject
{
public:
    explicit LogFunction (State& s);
};

//==============================================================================
class Dom : public ApiObject
{
public:
    // The longest file readFile reads (a longer one gives the empty text).
    static constexpr size_t maxReadBytes = (size_t) 64 << 20;

    explicit Dom (State& s);
    ~Dom() override;

    // The descriptions of the current page, depth first; true from the
    // visitor stops.
    void forEachDescription (const std::function<bool (const juce::var&)>& visitor);

    int getNumCachedElements() const noexcept { return elementCache.size(); }

private:
    juce::var getElementById (const juce::var::NativeFunctionArgs& args);
    juce::var navigate (const juce::var::NativeFunctionArgs& args);
    juce::var callAction (const juce::var::NativeFunctionArgs& args);
    juce::var bindCallback (const juce::var::NativeFunctionArgs& args);

    juce::Array<juce::var> elementCache;
};

//==============================================================================
class Element : public ApiObject
{
public:
    class StyleObject : public ApiObject
    {
    public:
        StyleObject (State& s, Element& e);
        ~StyleObject() override;

        void setProperty (const juce::Identifier& name, const juce::var& newValue) override;

        // The declarations of a "Style" text (";" inside double quotes does
        // not split; pieces with an empty name or value are dropped).
        static std::vector<std::pair<juce::String, juce::String>> parseStyle (const juce::String& style);

        bool dirty = false;
        juce::WeakReference<Element> element;
    };

    Element (State& s, const juce::var& description);
    ~Element() override;

    void setProperty (const juce::Identifier& name, const juce::var& newValue) override;
    void writeAsJSON (juce::OutputStream&, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces) override;

    const juce::var& getInfo() const noexcept { return info; }
    bool isDirty() const noexcept { return dirty; }

    // Refreshes the components and has their dialogs lay out their bodies
    // again and send the page index.
    void updateElement();

    bool dirty = false;
    juce::var info;

private:
    void rebuildContainers();
    juce::Identifier translateAttribute (const juce::var& name) const;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Element)
};

} // namespace vantor::multipage
