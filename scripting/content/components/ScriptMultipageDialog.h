#pragma once

// Content::ScriptMultipageDialog ("ScriptMultipageDialog",
// "Content.addMultipageDialog"): a multi-page dialog that a script
// describes (pages, modal pages and elements with JSON-like properties,
// its own functions bound into the dialog's script as "{BIND::name}") and
// shows over its interface on a darkened backdrop. The dialog framework
// (dialogs/multipage) runs the dialog; this component keeps its
// description, owns its State and carries show and close requests to the
// backdrops through a broadcaster that keeps the last message.
//
// Properties (indexes 27 to 34): "Font" ("Default"), "FontSize" (16),
// "EnableConsoleOutput" (false, kept only), "DialogWidth" (500),
// "DialogHeight" (400), "UseViewport" (true), "StyleSheet" ("Dark"; one of
// "None", "Property Editor", "RawHTML", "Dark", "Bright", "ModalPopup"),
// "ConfirmClose" (false: a click on the backdrop beside the dialog closes
// it). A new component is 600 x 500 (the backdrop's area), not saved in
// presets, "bgColour" 0x88111111, "itemColour" 0xFF90FFB1, "textColour"
// 0xFFFFFFFF, "visible"; after the base's "isPluginParameter" it
// deactivates "saveInPreset", "macroControl", "min", "max", "locked",
// "itemColour2", "defaultValue", "pluginParameterName", "tooltip",
// "useUndoManager", "processorId", "parameterId", "isMetaParameter",
// "linkedTo" and "automationID".
//
// Messages (Backdrop::MessageType: Close 0, Show 1, Refresh 2): a send
// stores the message and, with listeners, delivers the one stored at that
// moment on the message thread (two sends before a delivery give one
// delivery of the last). The component hears first: "visible" follows
// (message != Close; set as "set" sets it, not recorded as a script change)
// and, only when "visible" went from true to false by a Close, the State
// is finished (State::clear). Each backdrop then builds the dialog (Show),
// removes it (Close) or repaints and shows its current page again
// (Refresh). "visible" set true sends Show; while the last message is not
// Close, setting "text", "textColour", "itemColour", "bgColour", "Font",
// "FontSize", "DialogWidth", "DialogHeight", "UseViewport", "ConfirmClose"
// or "StyleSheet" sends Show (the shown dialog is built again with the
// value). "visible" set false hides the backdrop and finishes nothing.
// sendRepaintMessage sends Refresh while the last message is not Close;
// setValue stores nothing.
//
// Elements: pages and elements share one numbering, the index into the
// list of every page and element object in creation order. An element is
// a copy of the properties given to add (as the values of
// setElementProperty: one that holds itself, nests deeper than the checked
// reader's depth or copies to more than 65536 values is refused with a
// console error), "Type" set; a callable "Callback"
// becomes "Code" = "{BIND::<function name>}" (bound asynchronously). The
// value of an element lives in the State's global values under its "ID".
//
// The description (createDialogData): "StyleData" (the default markdown
// style with "textColour", "headlineColour" = "itemColour", "Font",
// "FontSize"), "Properties" ("Header" = "text", "Company", "ProjectName"
// and "Version" of the product (ProjectInfo), "UseGlobalAppData" false),
// "LayoutData" ("Style" when a style-sheet code is given or the local
// script look-and-feel holds one, "DialogWidth", "DialogHeight",
// "ConfirmClose", "UseViewport", "StyleSheet"), "Children" (the pages).
// Every bound callback is registered with the State as a named function
// (a later binding of an id wins).
//
// Script methods: resetDialog, addPage, addModalPage, add (parent, type,
// properties), bindCallback (id, function, notification: asynchronous for
// "AsyncNotification" and values that read as false, else synchronous),
// setOnFinishCallback and setOnPageLoadCallback (no effect),
// show (clearState), showModalPage (page, state, finish), navigate (page,
// submit), cancel, setElementProperty, setElementValue, getElementProperty
// (always undefined), getState, loadFromDataFile, exportAsMonolith; the
// constants "types" (the element types of the framework's factory) and
// "ids" (its property names). An unknown type ("Illegal type "), an
// unknown property ("unknown ID ") and a page that is no modal page
// (" is not a modal page") are written to the console as warnings; no
// script error is raised. Every job they post to the message thread holds
// a weak reference (to the component, the State, a dialog or an element)
// and does nothing once it is gone. A navigation with submit that the shown
// page's check refuses leaves the page index at the shown page.
//
// The dialog data file (dialogs/multipage/DataFile.h): loadFromDataFile
// keeps the path of a script file object (anything else changes nothing).
// A path that names an existing file gives the description the file holds,
// with the keys above written over its "Properties", "LayoutData" and
// "StyleData"; a missing file or a folder gives the component's own pages,
// and so does a file that does not read (the reader's text, or the missing
// object, goes to the console as an error, once for every build).
// exportAsMonolith writes the component's description (as a dialog would
// be built from it now, whether one is open or not) and the State's
// assets: to the script file given (answering "" or the writer's error
// text), else into memory (answering the Base64 text of the file's bytes,
// or the writer's error text). It never reads the open dialog, which lives
// on the message thread, so the script thread neither waits for that
// thread nor races it.
//
// Backdrop: the widget of the component (MultipageDialogWrapper). It fills
// itself with black at alpha 0xE6 and shows the dialog, "DialogWidth" by
// "DialogHeight", in its centre. It keeps the State alive for as long as it
// holds a dialog built on it, so a dialog whose component went (a
// recompilation) still works until the backdrop goes; such a backdrop
// ignores the dialog's end.
//
// Threads: the script methods and property writes on the thread that runs
// the script (holding the script lock). The lists of pages, elements and
// callbacks are kept under the component's lock; the message thread copies
// them under it when it builds a dialog (the element objects themselves
// are shared with the description, as the framework wants). The messages
// are delivered, the backdrops live and the dialogs are built, shown and
// deleted on the message thread; the component's own listener tries the
// script lock there to write "visible" and, while a script holds it, comes
// back to the message a few milliseconds later (it never waits for a
// script, which may be waiting for the message thread). The State's page index is an
// atomic; its values go through its value store. A bound callback comes
// on the thread the dialog calls it on (the message thread, or a job
// thread); the asynchronous ones are queued on the script thread pool.

#include "dialogs/multipage/State.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/components/MultipageDialogCallbacks.h"
#include "ui/infrastructure/messaging/LambdaBroadcaster.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace vantor
{
namespace ScriptingApi
{

class Content::ScriptMultipageDialog : public Content::ScriptComponent
{
public:
    using State = multipage::State;

    //==========================================================================
    class Backdrop : public juce::Component
    {
    public:
        enum class MessageType : int
        {
            Close = 0,
            Show = 1,
            Refresh = 2
        };

        // Listens to the component's messages and builds the dialog at once
        // when the last one is not Close.
        explicit Backdrop (ScriptMultipageDialog& owner);
        ~Backdrop() override;

        // Builds the dialog anew from the component's description and State
        // (nothing once the component went).
        void showDialog();

        // Deletes the dialog (and lets go of its State).
        void removeDialog();

        // The dialog's finish: Close to the component while it exists and
        // has not been reset since the dialog was built (a reset finishes
        // the State, which ends its dialogs: that end closes nothing, so a
        // dialog the new script shows stays).
        void dialogFinished (int generation);

        multipage::Dialog* getDialog() const noexcept { return dialog.get(); }
        State* getHeldState() const noexcept { return heldState.get(); }
        bool closesOnClick() const noexcept { return closeOnClick; }

        void paint (juce::Graphics& g) override;
        void resized() override;
        void mouseDown (const juce::MouseEvent& e) override;

    private:
        void handleMessage (MessageType m);

        bool closeOnClick = false;
        juce::WeakReference<ScriptMultipageDialog> component;

        // Released after the dialog that uses it.
        State::Ptr heldState;
        std::unique_ptr<multipage::Dialog> dialog;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Backdrop)
        JUCE_DECLARE_NON_COPYABLE (Backdrop)
    };

    using MessageType = Backdrop::MessageType;

    ScriptMultipageDialog (ProcessorWithScriptingContent* owner, Content* content, const juce::Identifier& name, int x, int y);
    ~ScriptMultipageDialog() override;

    // The names "StyleSheet" offers, in order.
    static juce::StringArray getStyleSheetNames();

    juce::StringArray getPropertyOptions (const juce::Identifier& id) const override;
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptContentComponent* contentComponent, int index) override;
    void prepareForRecompile() override;
    void setComponentProperty (const juce::Identifier& id, const juce::var& value, bool notify) override;
    void hideDefaultProperties() override;
    void setValue (const juce::var& newValue) override;
    void sendRepaintMessage() override;

    // The State, made on first use (empty description, no root folder).
    State::Ptr getDialogState();

    // The description a dialog is built from (see the header comment).
    // The message thread (it reads the data file there).
    juce::var createDialogData (const juce::String& styleSheetCode);

    // Stores the message and delivers it asynchronously to the listeners.
    void sendBackdropMessage (MessageType m);
    MessageType getLastBackdropMessage() const;
    LambdaBroadcaster<MessageType>& getBackdropBroadcaster() noexcept { return backdropBroadcaster; }

    //==========================================================================
    // Script methods (the thread that runs the script).
    void resetDialog();
    int addPage();
    int addModalPage();
    int add (int parentIndex, const juce::String& type, const juce::var& properties);
    juce::String bindCallback (const juce::String& id, const juce::var& callback, const juce::var& notificationType);
    void show (bool clearState);
    void showModalPage (int pageIndex, const juce::var& modalState, const juce::var& finishCallback);
    bool navigate (int pageIndex, bool submitCurrentPage);
    void cancel();
    void setElementProperty (int elementId, const juce::String& propertyId, const juce::var& newValue);
    void setElementValue (int elementId, const juce::var& value);
    juce::var getState();
    void loadFromDataFile (const juce::var& fileObject);
    juce::String exportAsMonolith (const juce::var& optionalFile);

    // navigate keeps its page index within plus or minus this.
    static constexpr int maxPageIndex = 1 << 20;

    // Counts the resets (a dialog's end after one closes nothing).
    int getResetGeneration() const noexcept { return resetGeneration.load(); }

    // Inspection (any thread but the audio thread).
    int getNumElements() const;
    juce::String getDataFile() const;

private:
    friend class Backdrop;

    // The component's own listener (message thread).
    // The component's own listener; it never waits for a script.
    void handleMessage (MessageType m);
    static constexpr int retryDelayMs = 5;

    // The element at the index, void when the index is not valid.
    juce::var getElement (int index) const;

    void writeWarning (const juce::String& text) const;
    void writeError (const juce::String& text) const;

    // createDialogData without registering the bound callbacks: any thread
    // but the audio thread (a data file is read here, and its assets
    // replace the State's: State::replaceAssets).
    juce::var buildDescription (const juce::String& styleSheetCode);

    // Lists, callbacks and the data file's path.
    mutable juce::CriticalSection dialogLock;
    juce::String dataFile;
    MultipageDialogCallbacks callbacks;
    juce::Array<juce::var> modalPages, pages, elements;

    LambdaBroadcaster<MessageType> backdropBroadcaster;
    std::atomic<int> resetGeneration { 0 };

    // Under the lock.
    State::Ptr dialogState;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptMultipageDialog)
    JUCE_DECLARE_NON_COPYABLE (ScriptMultipageDialog)
};

} // namespace ScriptingApi
} // namespace vantor
