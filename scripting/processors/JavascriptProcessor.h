#pragma once

// JavascriptProcessor: the script side of every scripted module (the script
// MIDI processor, the scripted synth, modulators and effects). It sits beside
// Processor and ProcessorWithScriptingContent in a module class and holds
// the module's interpreter, which every compilation replaces, the callbacks'
// source as one document per callback, the connected script file and the
// script files the script included. The module type supplies its callbacks
// and API objects (registerApiObjects, getCallbackDocument,
// getNumCallbackDocuments).
//
// Source. A callback document (SnippetDocument) holds the text of one
// callback; a callback that holds only its template ("function onNoteOn()\n
// {\n\t\n}\n", with any change in blanks, tabs and line breaks, or blanks
// alone for onInit) is inactive and is not compiled. splitIntoCallbacks cuts
// a whole script at the last "function <callback>(" of every callback after
// the first; joinCallbacks merges them back. buildExpandedScript inlines
// include("a.js"); statements (each file once) between "//{BEGIN}a.js" and
// "//{END}a.js" lines.
//
// Compilation (compileScript): the thread guard runs it on the script
// thread once the voices are silent: queued there as a compilation task
// (with audio suspended from then until it ran; a failed compilation fails
// the task, so the pool's cycle treats it as failed), or at once when called on
// the script thread itself; before the engine runs (and while it restores
// the host's state or is shut down) it runs at once on the calling thread.
// runCompilation makes a new engine, registers new Engine, Console,
// Settings, FileSystem and Threads objects (see scripting/api/engine/
// ScriptingApiEngine.h and scripting/api) and the module's API objects,
// "Globals" and one callback per document (each with one audio block in
// milliseconds as its budget; the whole compilation under
// the controller's getCompileTimeout, the "CompileTimeout" setting but at
// least 2 seconds), then runs onInit and each active
// callback in document order. A failure in callback i returns {located
// error text, i}; success returns {ok, number of callbacks}. The interface
// values survive a recompilation: a module that compiled before takes them
// from its content first and puts them back afterwards; after a failed
// compilation (or a state restore during a preset load) the values held
// before are put back instead. (With a custom user-preset data model the
// front interface script re-sends its components' automation ids instead
// of restoring values.) On the message thread the post-compile step then
// writes a failed result to the console as an error line (the module id,
// then the located text), hands the included files' errors to their
// watched file objects, tells the controller's compile listeners and calls
// the completion callback.
//
// Saved state (writeScriptState, readScriptState): "Num" + "Tables",
// "SliderPacks", "AudioFiles", "Filters" or "DisplayBuffers" (only when at
// least 1), "UIData" and "Script": the merged text, or "{EXTERNAL_SCRIPT}"
// followed by the reference of a connected script file (looked up among the
// project's embedded script files; a reference ending in ".cjs" holds the
// script compressed: JUCE's Base64 form of a zlib stream). The node
// networks (the module is their DspNetwork::Holder) are restored from the
// "Networks" child before the script and saved before "Script". States are untrusted: the
// counts go through the checked conversions, a compressed script is decoded
// within fixed bounds, and includes resolve only inside the project's
// scripts folder (or the global script folder for "{GLOBAL_SCRIPT_FOLDER}"
// includes).
//
// Threads: compileScript from any thread but the audio thread;
// runCompilation on the thread the thread guard picks (see above) under the
// script lock. The post-compile step and the completion callback run on the
// message thread. getEngine from a thread that keeps itself apart from a
// compilation (the script lock, or the audio lock on the audio thread).
// Source and state calls on the thread that builds, restores or edits the
// module (message or loading thread); a document's setTextLater from any
// thread but the audio thread, while the script thread reads documents
// (getCurrentText) under their spin lock. A state restore may run while
// a compilation does (the two agree on the restored values under a lock).
// releaseEngine and the destructor on the thread that deletes the module
// (never the audio thread): they wait for a pool task of the module that
// runs.

#include "core/tree/ProcessorWithExternalData.h"
#include "core/files/ExternalScriptFile.h"
#include "nodes/network/DspNetwork.h"
#include "scripting/engine/debug/ApiProviderBase.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "scripting/objects/WeakCallbackHolder.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vantor
{

class MainController;
class Processor;
class ProcessorWithScriptingContent;

class JavascriptProcessor : public VantorJavascriptEngine::Breakpoint::Listener,
                            public ProcessorWithDynamicExternalData,
                            public ApiProviderBase::Holder,
                            public WeakCallbackHolder::CallableObjectManager,
                            public nodalis::DspNetwork::Holder
{
public:
    //==========================================================================
    // The outcome of a compilation: on failure the index of the callback
    // that failed, on success the number of callbacks.
    struct SnippetResult
    {
        SnippetResult (juce::Result result, int index) : r (std::move (result)), c (index) {}

        juce::Result r;
        int c;
    };

    class SnippetDocument;

    using CompileCallback = std::function<void (const SnippetResult&)>;

    // Runs on every callback's code before it is compiled or merged and may
    // change it in place.
    using Preprocessor = std::function<void (const juce::Identifier& callbackId, juce::String& code)>;

    // Shows a message window (title, text, icon type); must not block.
    using MessageWindow = std::function<void (const juce::String& title, const juce::String& text, int iconType)>;

    explicit JavascriptProcessor (MainController* mc);
    ~JavascriptProcessor() override;

    //==========================================================================
    // A watched script file changed: compiles again.
    virtual void onWatchedFileChanged();

    // Registers the module type's API objects with the new engine.
    virtual void registerApiObjects() = 0;

    // The document of callback index (onInit is 0).
    virtual const SnippetDocument* getCallbackDocument (int index) const = 0;
    virtual SnippetDocument* getCallbackDocument (int index) = 0;
    virtual int getNumCallbackDocuments() const = 0;

    // The end of every successful compilation (nothing here).
    virtual void afterCompilation() {}

    // Only the module types that render through networks build them for
    // their scripts (they answer true).
    bool canHoldScriptNetworks() const override { return false; }

    // The compilation itself, on the calling thread.
    virtual SnippetResult runCompilation();

    //==========================================================================
    // Starts a compilation (see the header comment; where the thread guard
    // runs it at once it has run when this returns). The callback (may be
    // empty) follows on the message thread. Where the script lock is refused
    // by the lock order, the result is a failure and nothing is compiled.
    void compileScript (const CompileCallback& callback = {});

    // The current engine; null before the first compilation and after
    // releaseEngine.
    VantorJavascriptEngine* getEngine() const noexcept { return scriptEngine.get(); }

    // The error of the last compilation (empty when it compiled).
    juce::String getLastError() const;

    bool wasLastCompileOK() const noexcept { return compiledOK.load(); }

    // The outcome of the last function of an undoable script action
    // (ScriptUndoableAction) that ended with an error: the script's located
    // text. An error that comes while no Engine call drives the undo manager
    // (an undo that C++ code runs, on the sample-loading thread for one)
    // reaches no script: it is found here and on the console. Any thread but
    // the audio thread.
    void setLastUndoActionResult (const juce::Result& result);
    juce::Result getLastUndoActionResult() const;

    // Ends the module's script life; the module class calls it first in its
    // destructor, before its own members go. Under the script lock (so it
    // waits for a pool task of the module that runs): pool tasks and
    // callback holders find the module gone from then on, the callable
    // objects are emptied, the engine is deleted and the content lets go of
    // the old script's objects. (The destructor here does the first part
    // again for a module class that does not call it.)
    void releaseEngine();

    // Shared with the pool's tasks: true until the script life ended. Read
    // without a lock.
    std::shared_ptr<const std::atomic<bool>> getLifeFlag() const noexcept { return lifeFlag; }

    // Preprocessors run in the order they were added. Added by the module's
    // builder before it compiles (the compiling thread walks the list).
    void addPreprocessor (const Preprocessor& p) { preprocessors.push_back (p); }
    int getNumPreprocessors() const noexcept { return (int) preprocessors.size(); }

    // Whether engines made from now on keep a call stack for their error
    // texts (the controller's isCallStackEnabled when the module is made).
    void setCallStackEnabled (bool shouldBeEnabled) noexcept { callStackTracking.store (shouldBeEnabled); }
    bool isCallStackEnabled() const noexcept { return callStackTracking.load(); }

    // The flag for engines made from now on and for the current one (its
    // next error text). Under the ScriptLock, which compilations replace the
    // engine under.
    void applyCallStackFlag (bool shouldBeEnabled);

    // The script files the last compilation included, as the post-compile
    // step registered them (a copy; any thread).
    juce::ReferenceCountedArray<ExternalScriptFile> getWatchedFiles() const;

    // Set by a state restore while a preset loads: the next compilation puts
    // back the restored values instead of the content's current ones.
    bool isRestoredValuesPending() const noexcept { return restoredValuesPending.load(); }

    //==========================================================================
    // Source.

    // Cuts the whole script into the callback documents (see the header
    // comment; each document takes its part through setText, so off the
    // message thread the documents hold it later while readers see it at
    // once). With a callback head missing: on the message thread the
    // "Invalid script" window is shown; false, and the documents of the later
    // callbacks keep what this call gave them.
    bool splitIntoCallbacks (const juce::String& text);

    // Appends every callback's text (after the preprocessors) and then the
    // separator.
    void joinCallbacks (juce::String& output, const juce::String& separator) const;

    // The merged text (separator "\n") with every include inlined.
    juce::String buildExpandedScript() const;

    // Inlines every include("name"); statement of the text (and of the files
    // it includes) that names a readable file inside the scripts folder (or
    // the global script folder after "{GLOBAL_SCRIPT_FOLDER}"); a file in
    // includedFiles already becomes empty text. An include of a file outside
    // those folders stays as it is.
    juce::String resolveIncludes (const juce::String& text, juce::StringArray& includedFiles) const;

    // Connects the module to the project's script file (see the header
    // comment): its text fills the documents; with compileAfterLoad a
    // compilation follows. Nothing for an empty reference.
    void connectScriptFile (const juce::String& reference, bool compileAfterLoad);

    // Connects the stored reference again and compiles (nothing without one).
    void reloadConnectedScriptFile();

    const juce::String& getConnectedFileReference() const noexcept { return scriptFileReference; }

    // The text of a ".cjs" file: Base64 of a zlib stream of UTF-8 text (up
    // to its first zero byte). Empty when the text does not decode (no
    // Base64, no zlib stream, no UTF-8), or holds more than
    // maxCompressedScriptBytes compressed or maxScriptBytes inflated.
    static juce::String decodeCompressedScript (const juce::String& text);
    static constexpr int maxCompressedScriptBytes = 16 * 1024 * 1024;
    static constexpr int maxScriptBytes = 64 * 1024 * 1024;

    // Installs the window that splitIntoCallbacks uses (empty: the message
    // goes to the console as an error). Message thread.
    static void setMessageWindow (MessageWindow window);

    //==========================================================================
    // Saved state.
    void writeScriptState (juce::ValueTree& v) const;
    void readScriptState (const juce::ValueTree& v);

    // The "UIData" tree: one "ContentProperties" child per device type.
    const juce::ValueTree& getUIData() const noexcept { return uiData; }

    // The "ContentProperties" child of that device (0 to 4), else the
    // "Desktop" one.
    juce::ValueTree findDeviceProperties (int deviceIndex) const;

    // Gives the content the properties of that device (else the first
    // child).
    void selectDevice (int deviceIndex);

    // Gives the tree to the content, which makes its components from it,
    // and sizes the module's attribute slots to the number of "Component"
    // nodes in it.
    void applyDeviceProperties (const juce::ValueTree& properties);

    //==========================================================================
    // Breakpoints: a hit goes to every listener added here (the engine's
    // breakpoint listener interface calls onBreakpointHit).
    void onBreakpointHit (int breakpointIndex);
    void breakpointWasHit (int breakpointIndex) override { onBreakpointHit (breakpointIndex); }
    void addBreakpointListener (VantorJavascriptEngine::Breakpoint::Listener* l);
    void removeBreakpointListener (VantorJavascriptEngine::Breakpoint::Listener* l);

    // ApiProviderBase::Holder: the provider is the current engine; the code
    // font size is the controller's (MainController::getCodeFontSize), at
    // least 14.
    ApiProviderBase* getProviderBase() override { return scriptEngine.get(); }
    int getCodeFontSize() const override;

    MainController* getScriptMainController() const noexcept { return mainController; }

    //==========================================================================
    // Code completion (the code editor's token provider, TokenProvider.h).

    // The objects the module declares for completion templates: a variable
    // prefix and the API class whose methods it offers (none here).
    struct TemplateObject
    {
        juce::String prefix;
        juce::Identifier className;
    };

    virtual std::vector<TemplateObject> getTemplateObjects() const { return {}; }

    // The stop-rebuild flag: raised while a compilation, releaseEngine or the
    // destructor waits for the script lock, so that a token rebuild holding
    // it stops after at most one more entry. A count, so that two waiters
    // keep it raised until both have the lock. Shared, like the life flag,
    // so that a rebuild may read it after the module went. Any thread; read
    // without a lock.
    bool shouldStopTokenRebuild() const noexcept { return tokenRebuildStops->load() > 0; }
    std::shared_ptr<const std::atomic<int>> getTokenRebuildStopFlag() const noexcept { return tokenRebuildStops; }

    class ScopedTokenRebuildStop
    {
    public:
        explicit ScopedTokenRebuildStop (JavascriptProcessor& p) noexcept : flag (*p.tokenRebuildStops) { flag.fetch_add (1); }
        ~ScopedTokenRebuildStop() { flag.fetch_sub (1); }

    private:
        std::atomic<int>& flag;

        JUCE_DECLARE_NON_COPYABLE (ScopedTokenRebuildStop)
    };

    // The block budget of a callback in milliseconds (0 when the module is
    // not prepared), of this module and of any.
    double getCallbackBudget() const;
    static double getCallbackBudgetOf (const Processor* p) noexcept;

protected:
    // The module's Processor and ProcessorWithScriptingContent (null while
    // the module class is still being built).
    Processor* getProcessor() const;
    ProcessorWithScriptingContent* getContentOwner() const;

    // The document of a callback index in a list kept in callback order
    // (null outside it).
    static SnippetDocument* getDocumentAt (const juce::OwnedArray<SnippetDocument>& documents, int index) noexcept;

    // The end of a compilation of a module that renders through its
    // networks: its prepareToPlay again at the stored rate and block size
    // (when it has them), so that a network the script built is prepared at
    // once.
    void prepareAgainAtStoredRate();

    std::unique_ptr<VantorJavascriptEngine> scriptEngine;

    // The Engine object of the current compilation (registered with the
    // engine before the module type's own API objects).
    ApiClass::Ptr engineObject;

private:
    // The engine for a compilation (steps 5a to 5f of runCompilation).
    void setupApi();

    // Runs on the message thread after every compilation.
    void postCompile (const SnippetResult& result);

    // Copies the new engine's included-file records for the post-compile
    // step (the compiling thread): the engine may be replaced before that
    // step runs.
    void collectIncludedFiles();

    struct IncludedFileRecord
    {
        juce::String name, file, errorMessage;
    };

    juce::File getScriptsFolder() const;

    // Under the script lock: the life flag goes false and the weak
    // references read null.
    void endScriptLife();

    MainController* const mainController;

    const std::shared_ptr<std::atomic<bool>> lifeFlag { std::make_shared<std::atomic<bool>> (true) };

    std::atomic<bool> compiledOK { false };

    // A state restore and a compilation that run at once on two threads
    // decide under this lock which values the compilation keeps: values a
    // restore stored (it counts them) are never replaced by the content's,
    // nor their pending flag cleared, by a compilation that began before.
    juce::CriticalSection restoredValuesLock;
    juce::uint32 numRestoredValues = 0;
    std::atomic<bool> restoredValuesPending { false };
    std::atomic<bool> callStackTracking { false };
    const std::shared_ptr<std::atomic<int>> tokenRebuildStops { std::make_shared<std::atomic<int>> (0) };

    mutable juce::CriticalSection errorLock;
    juce::String lastCompileError;
    juce::Result lastUndoActionResult { juce::Result::ok() };

    std::vector<Preprocessor> preprocessors;

    juce::String scriptFileReference;
    juce::ValueTree uiData { "UIData" };
    mutable juce::CriticalSection watchedFilesLock;
    juce::ReferenceCountedArray<ExternalScriptFile> watchedFiles;
    std::vector<IncludedFileRecord> lastIncludedFiles;

    juce::CriticalSection breakpointListenerLock;
    juce::Array<juce::WeakReference<VantorJavascriptEngine::Breakpoint::Listener>> breakpointListeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (JavascriptProcessor)
    JUCE_DECLARE_NON_COPYABLE (JavascriptProcessor)
};

//==============================================================================
// The source of one callback. A new document holds its template text and is
// inactive. The document itself changes on the message thread (the
// notifier that setTextLater triggers) or on the caller of setTextNow. A
// text set is staged under the document's spin lock until the document
// holds it, and getCurrentText and updateActiveState read the staged text
// under that lock while there is one: the compiling thread can read a
// document while another thread sets text for later or the document is
// being replaced. (Edits made to the document directly, as an editor
// makes them, are the message thread's alone: no other thread reads the
// document while it has no staged text and the message thread edits it.)
class JavascriptProcessor::SnippetDocument : public juce::CodeDocument
{
public:
    // parameterNames: the callback's parameters separated by blanks.
    SnippetDocument (const juce::Identifier& callbackId, const juce::String& parameterNames = {});
    ~SnippetDocument();

    const juce::Identifier& getCallbackId() const noexcept { return callbackId; }
    const juce::StringArray& getParameterNames() const noexcept { return parameters; }
    int getNumParameters() const noexcept { return parameters.size(); }

    // A single blank for onInit; else "function <name>(<a, b>)\n{\n\t\n}\n"
    // and one blank.
    const juce::String& getTemplateText() const noexcept { return templateText; }

    // The text to compile: an active document's pending text when there is
    // one, else its whole text; an inactive document's template.
    juce::String getCurrentText() const;

    // The activity test: inactive when the text is empty or blanks and
    // control characters alone, or equals the template once blanks, tabs and
    // line breaks are removed from both.
    void updateActiveState();
    bool isActive() const noexcept { return active.load(); }

    // Replaces the whole document at once (the calling thread must own the
    // document: the message thread, or the builder of the module).
    void setTextNow (const juce::String& text);

    // Keeps the text (readers take it at once) and moves it into the
    // document on the message thread.
    void setTextLater (const juce::String& text);

    // setTextNow on the message thread (or where there is none yet), else
    // setTextLater: a CodeDocument and its listeners belong to the message
    // thread.
    void setText (const juce::String& text);

    // The pending text's lock: one attempt, then up to 20 busy attempts,
    // then attempts that yield the processor between them.
    class PendingLock
    {
    public:
        void enter() const noexcept;
        void exit() const noexcept { flag.store (false, std::memory_order_release); }

        using ScopedLockType = juce::GenericScopedLock<PendingLock>;

    private:
        mutable std::atomic<bool> flag { false };
    };

private:
    class Notifier : public juce::AsyncUpdater
    {
    public:
        explicit Notifier (SnippetDocument& d) : doc (d) {}
        void handleAsyncUpdate() override;

    private:
        SnippetDocument& doc;
    };

    const juce::Identifier callbackId;
    juce::StringArray parameters;
    juce::String templateText;
    std::atomic<bool> active { false };

    // Makes the text the pending one (readers on other threads read it from
    // then on); returns its generation.
    juce::uint32 stageText (const juce::String& text);

    // Replaces the whole document with the staged text of that generation,
    // then drops the staged text unless a newer one was set meanwhile. The
    // thread that owns the document.
    void replaceDocument (const juce::String& text, juce::uint32 generation);

    // Guarded by pendingLock: a text set for later (or being moved into the
    // document), whether there is one (it may be empty) and a count of the
    // texts set, which tells whether one came in meanwhile.
    PendingLock pendingLock;
    juce::String pendingText;
    bool hasPendingText = false;
    juce::uint32 pendingGeneration = 0;
    Notifier notifier { *this };

    JUCE_DECLARE_NON_COPYABLE (SnippetDocument)
};

} // namespace vantor
