#pragma once

// TextInputData: the modal text input a script asks for with
// Content.showModalTextInput (properties, callback). The content keeps the
// newest request in its text-input broadcaster; each interface shows it once
// (ScriptContentComponent::textInputRequested) as a one-line editor over the
// component the properties name in "parentComponent" (or the whole
// interface). Return ends it confirmed, Escape and the loss of the keyboard
// focus abandon it; the first of them ends it: the editor is removed and
// deleted, and the script's callback is queued with (confirmed, text) on the
// script thread pool (not when its function or its module went).
//
// Properties (all optional; the request keeps a copy of these keys with
// plain values): "x", "y", "width", "height" (a "width" or
// "height" below 1 gives the parent's full width at a height of 20, at 0,
// 0), "bgColour" (0x88000000), "textColour" (0xAAFFFFFF; the highlight is it
// with alpha 0x80), read by ApiHelpers::getColourFromVar; "fontName" (an
// engine font of that name first, else the typeface with "fontStyle",
// "plain" by default) at "fontSize" (13); without "fontName" the default
// font at 14; "alignment" (ApiHelpers::getJustification; an unknown name
// centres); "text" (shown fully selected).
//
// An interface that receives a request shown already shows it again only
// while its editor lies in no component (the interface that showed it
// went, as when the editor is built anew).
//
// A request that goes while its editor still shows (a newer one replaced
// it) ends at once without a callback; its editor is deleted on the message
// thread: right there when it goes on that thread, else posted, so the
// thread that lets go of it never waits for the message thread.
//
// Threads: made on the thread that runs the script; show, the editor's
// events and finish on the message thread; the last reference may go on any
// thread. The editor reaches the request through a small shared link, which
// the destructor cuts under its lock (held while an editor's event ends the
// input, not while the callback is handed on to the script thread pool).

#include "frontend/controller/ControlledObject.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/objects/WeakCallbackHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{

class ProcessorWithScriptingContent;

class TextInputData : public ScriptingApi::Content::TextInputDataBase,
                      public ControlledObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TextInputData>;

    TextInputData (ProcessorWithScriptingContent* processor, const juce::var& properties, const juce::var& callback);
    ~TextInputData() override;

    // Ends the input (message thread): nothing once done or without an
    // editor; otherwise the editor goes and the callback is queued with (ok,
    // the editor's text).
    void finish (bool ok);

    // The editor while it shows (message thread).
    juce::TextEditor* getEditor() const noexcept;

    int getJustificationFlags() const noexcept { return justification; }

    // Whether the input still runs while its editor lies in no component:
    // the interface that showed it went (message thread).
    bool isOrphaned() const noexcept;

    // Shows the running input again on another interface's parent (message
    // thread; nothing once done).
    void showAgainOn (juce::Component& parent) { show (parent); }

protected:
    // Builds and shows the editor on the parent (message thread; nothing
    // once done).
    void show (juce::Component& parent) override;

private:
    struct Link;
    class Editor;

    juce::Font createFont() const;

    std::unique_ptr<Editor> editor;
    int justification = juce::Justification::centred;
    juce::Font font;
    juce::var properties;
    WeakCallbackHolder callback;
    std::shared_ptr<Link> link;

    JUCE_DECLARE_NON_COPYABLE (TextInputData)
};

} // namespace vantor
