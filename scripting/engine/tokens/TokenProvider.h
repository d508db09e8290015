#pragma once

// Code completion from the interpreter: the tokens a script offers to the
// code editor's token collection (editor/mcl/tokens/TokenCollection.h) and
// VantorJavascriptEngine::TokenProvider, the provider that gathers them for
// one script processor.
//
// Token classes (texts are Markdown; "the dot rule" below):
//   IncludeFileToken        include("lib/Tools.js"); for a file below the
//                           Scripts folder (priority 100, 0xFFFF00FF)
//   TokenWithDot            a token that belongs to an object or class
//                           (classId); the base of all the others here
//   TemplateToken           the call template of an API method for a
//                           variable prefix (100 for "g", else 110)
//   ObjectConstantToken     "obj.NAME" of an API object's constant (99)
//   LookAndFeelToken        obj.registerFunction("drawX", function(g, obj)
//                           ...); of a script look-and-feel object (0)
//   TokenProvider::ObjectMethodToken  the call template of a method of an
//                           object the script holds (100)
//   TokenProvider::ApiToken "Class.method(args)" of a documented API class
//   TokenProvider::DebugInformationToken  one debug-information entry (110,
//                           60 below "Colours")
//   TokenProvider::KeywordToken  one of the 31 keywords (50), offered only
//                           where no object precedes
//
// Dot rule. Matching: with a class id, the previous token followed by the
// input is matched against the text; without one, the token matches only
// after an empty previous token. Insertion: once the input holds a dot, only
// the part of the text after its last dot is inserted (the user typed the
// object and the dot).
//
// The provider. collectTokens, on the collection's rebuild thread, adds in
// this order: the include files of the Scripts folder (listed before the
// script lock is taken; hidden files, files the processor includes and
// files below folders named "ScriptProcessors" or "ConnectedScripts"
// skipped), then under the main controller's script lock (tried again
// every few milliseconds while it is busy, so that a stop request reaches a
// run that waits for it) the templates of
// the processor's template objects and of "g" (Graphics), the methods of the
// API class "Content", one token per debug-information entry of the engine
// with its members and children, and the 31 keywords; last it drops the
// tokens it added whose text holds "[" or "%PARENT%" or ends in ".args" or
// ".locals". The API documentation tree is the processor's
// (getApiDocumentationTree, empty for this system's processors).
//
// Stopping: before every listed file, template, API method and debug entry
// (and every child entry) the run asks shouldAbortRebuild: the thread was asked to
// exit, the processor is gone, or its stop-rebuild flag is raised (a
// compilation, or the module's release, waits for the script lock). A run
// that stopped adds no keywords, and answers shouldAbortRebuild true until
// the next run begins, so that the collection's sort stops and publishes
// nothing of it. An engine replaced or deleted during the walk of its
// entries takes back every token of the run. The walk below an entry is
// bounded: maxChildDepth levels (counting the walks that an object's
// constants start) and maxChildEntries entries per run (script values may
// hold themselves or share their members).
//
// Rebuilds: every compilation of the provider's own processor asks the
// collection for a rebuild (onScriptCompiled, through the collection's
// request, which posts off the message thread); others are ignored. The
// engine's token broadcaster reaches the provider through its weak
// reference: a message empties the collection on the message thread (the
// collection held weakly: nothing once it is gone).
//
// Threads: construction and destruction on the message thread (the
// collection owns the provider); collectTokens and shouldAbortRebuild on the
// rebuild thread (shouldAbortRebuild also on any other thread: it reads only
// shared flags); onScriptCompiled on the message thread. Never on an audio
// thread: the plug-in creates no code editor, so no provider exists there.
// Tokens are made on the rebuild thread and read on the message thread;
// they copy their texts and keep their debug entries alive.

#include "core/files/GlobalScriptCompileBroadcaster.h"
#include "docs/MarkdownLink.h"
#include "editor/debug/DebugInformation.h"
#include "editor/mcl/tokens/TokenCollection.h"
#include "scripting/engine/VantorJavascriptEngine.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>

namespace vantor
{

class JavascriptProcessor;
class MainController;

// The Markdown texts and templates the tokens share.
struct ScriptTokenTexts
{
    // Line break, "{", line break, tab, blank, line break, "}".
    static const juce::String& bodyTemplate();

    // The code completion inserts for an API method (a "method" node with
    // "name" and "arguments") called on the object: a method that takes a
    // callback gets its function parameters written out with a body and a
    // closing ";", any other its arguments, where "var callback" becomes an
    // empty function.
    static juce::String createCallTemplate (const juce::String& objectName, const juce::ValueTree& methodTree);

    // Whether the method of that name takes a callback.
    static bool takesCallback (const juce::String& methodName);

    // The documentation form of a name (MarkdownLink's sanitised name; a web
    // address unchanged).
    static juce::String linkForm (const juce::String& name);

    // The site's address and the link path, one slash between them.
    static juce::String documentationUrl (const juce::String& linkPath);

    // "  \n[Doc Reference](<site>/<linkPath>)".
    static juce::String docReferenceLine (const juce::String& linkPath);

    // The single range on the blank inside the first body of the text, or
    // none when the text has no body.
    static juce::Array<juce::Range<int>> caretInBody (const juce::String& code);

    // The global API objects offered with their methods, in their fixed order:
    // "Engine", "Console", "Content", "Colours", "Sampler", "Synth", "Math",
    // "Settings", "Server", "FileSystem", "Message", "Date".
    static juce::StringArray getGlobalApiNames();

    // The 31 keywords, in the order the provider adds them.
    static const juce::StringArray& getKeywords();
};

class IncludeFileToken : public mcl::TokenCollection::Token
{
public:
    IncludeFileToken (const juce::File& scriptsFolder, const juce::File& file);
};

class TokenWithDot : public mcl::TokenCollection::Token
{
public:
    TokenWithDot (const juce::String& text, const juce::String& classId);

    bool isMatch (const juce::String& input, const juce::String& previousToken, int lineNumber) const override;
    juce::String getTextToInsert (const juce::String& input) const override;

    // The object or class the token belongs to; empty: it stands alone.
    juce::String classId;
};

class TemplateToken : public TokenWithDot
{
public:
    TemplateToken (const juce::ValueTree& methodTree, const juce::String& objectName);
};

class ObjectConstantToken : public TokenWithDot
{
public:
    ObjectConstantToken (const DebugInformationBase& objectEntry, const juce::String& constantName, const juce::var& value);
};

class LookAndFeelToken : public TokenWithDot
{
public:
    LookAndFeelToken (const juce::String& objectName, const juce::String& functionName);

    juce::Array<juce::Range<int>> getParameterRanges (const juce::String& input) const override;
    MarkdownLink getDocumentationLink() const override { return link; }

private:
    MarkdownLink link;
};

//==============================================================================
class VantorJavascriptEngine::TokenProvider : public mcl::TokenCollection::Provider,
                                              public GlobalScriptCompileListener
{
public:
    class ObjectMethodToken;
    class ApiToken;
    class DebugInformationToken;
    class KeywordToken;

    // Registers with the processor's main controller as a compile listener.
    explicit TokenProvider (JavascriptProcessor* processor);
    ~TokenProvider() override;

    void collectTokens (mcl::TokenCollection::List& tokens) override;
    bool shouldAbortRebuild (juce::Thread* thread) const override;

    // A compilation of this provider's processor asks for a rebuild.
    void onScriptCompiled (JavascriptProcessor* compiledProcessor) override;

    // The engine's token broadcaster: empties the collection on the message
    // thread (posted; nothing when the collection is gone by then).
    void clearCollection();

    // The walkers over the debug-information tree. addObjectTokens adds the
    // look-and-feel templates of a script look-and-feel object, the methods
    // of the entry's class in the API tree (the "String" class only with
    // includeStringMethods) and its API object's constants, and answers
    // whether the entry's members were handled. addChildTokens adds one
    // token per child of an entry that offers completion, descending into
    // children without members. The rebuild thread, under the script lock.
    bool addObjectTokens (mcl::TokenCollection::List& tokens, DebugInformationBase::Ptr entry,
                          const juce::ValueTree& apiTree, bool includeStringMethods);
    void addChildTokens (mcl::TokenCollection::List& tokens, DebugInformationBase::Ptr entry, juce::Colour colour,
                         const juce::ValueTree& apiTree, bool includeStringMethods);

    // The script lock is tried, and tried again after this pause while it
    // is busy and the run need not stop.
    static constexpr int lockRetryMilliseconds = 2;

    static constexpr int maxChildDepth = 10;
    static constexpr int maxChildEntries = 100000;

private:
    // The stop check of the walkers, for the calling thread.
    bool shouldStop() const;

    void addIncludeFiles (mcl::TokenCollection::List& tokens, const juce::Array<juce::File>& files, const juce::File& scriptsFolder,
                          JavascriptProcessor& p);

    juce::WeakReference<JavascriptProcessor> processor;
    MainController* const mainController;

    // Copied from the processor at construction: read without touching it.
    std::shared_ptr<const std::atomic<bool>> lifeFlag;
    std::shared_ptr<const std::atomic<int>> stopFlag;

    // Set when a run stops early, cleared when the next one begins.
    mutable std::atomic<bool> runStopped { false };

    // The rebuild thread's budget of child entries in the current run.
    int childEntriesLeft = maxChildEntries;
    // The nesting of the child walks running on the rebuild thread.
    int childDepth = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TokenProvider)
    JUCE_DECLARE_NON_COPYABLE (TokenProvider)
};

class VantorJavascriptEngine::TokenProvider::ObjectMethodToken : public TokenWithDot
{
public:
    ObjectMethodToken (const juce::ValueTree& methodTree, DebugInformationBase::Ptr objectEntry);

    juce::Array<juce::Range<int>> getParameterRanges (const juce::String& input) const override;
    MarkdownLink getDocumentationLink() const override { return link; }

    const juce::ValueTree methodTree;
    const DebugInformationBase::Ptr entry;

private:
    MarkdownLink link;
};

class VantorJavascriptEngine::TokenProvider::ApiToken : public TokenWithDot
{
public:
    ApiToken (const juce::String& className, const juce::ValueTree& methodTree);

    MarkdownLink getDocumentationLink() const override { return link; }

private:
    MarkdownLink link;
};

class VantorJavascriptEngine::TokenProvider::DebugInformationToken : public TokenWithDot
{
public:
    DebugInformationToken (DebugInformationBase::Ptr entry, const juce::ValueTree& apiTree, juce::Colour colour,
                           const DebugInformationBase* parent = nullptr);

    MarkdownLink getDocumentationLink() const override { return link; }

    const DebugInformationBase::Ptr entry;
    const juce::ValueTree apiTree;

    // Whether the entry's class is one of the global API objects.
    const bool isGlobalApiObject;

private:
    MarkdownLink link;
};

class VantorJavascriptEngine::TokenProvider::KeywordToken : public mcl::TokenCollection::Token
{
public:
    explicit KeywordToken (const juce::String& keyword);

    bool isMatch (const juce::String& input, const juce::String& previousToken, int lineNumber) const override;
};

} // namespace vantor
