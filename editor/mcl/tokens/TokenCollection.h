#pragma once

// The completion tokens of one code-editor language.
//
// TokenCollection: providers are registered with it; a background thread
// ("TokenRebuildThread") asks every provider for its tokens, sorts them
// (higher priority first, then by text ignoring case) and publishes the
// list; listeners hear when a rebuild starts and ends (on the rebuild
// thread) and when a new list is ready (on the message thread). The editor
// asks `hasMatches` without waiting whether a typed word has completions;
// the popup copies the list (`tryGetTokens`) and filters it.
//
// Token, Provider and Listener are the extension points that the other
// token sources derive from; their virtual operations keep this order.
//
// Rebuild rules:
// - A request sets `rebuildPending`; further requests are ignored until the
//   run it starts has begun (a burst of requests costs at most one extra
//   run). A request from another thread than the message thread is posted
//   to the message thread, holding the collection weakly there.
// - On the message thread a request asks a running rebuild to stop, waits
//   for the thread to end (without a time-out: the thread is never killed,
//   so it can never leave the lock taken) and starts it again. Providers
//   check `shouldAbortRebuild` between items so that this is short.
// - A run that was asked to stop (during collection or sorting) publishes
//   nothing; the restarted run publishes the sorted list. The sort is never
//   left by an exception: it is the sorter's own merge sort, which ends at
//   the first comparison that sees the abort.
// - The first provider is appended before the thread starts, so the first
//   published list holds its tokens.
//
// Threads: construction, `addProvider`, `addListener`, `removeListener`,
// `getTokens`, `hasMatches`, `clearTokens` and destruction on the message
// thread (the last reference must be released there); `requestRebuild` from
// any thread while the collection lives. The rebuild thread runs the
// providers' `collectTokens` and `shouldAbortRebuild` and the listeners'
// `rebuildStateChanged`. The listener array is guarded by a critical section
// that the rebuild thread holds while it calls listeners: a listener that is
// destroyed on the message thread must remove itself in its own destructor
// (it then waits for a call in flight and is never called afterwards). A
// listener may add or remove listeners, itself included, from its callback:
// a removed one is not called for the rest of that delivery, an added one
// from the next delivery on. `rebuildStateChanged` must not wait for the
// message thread (the editor repaints asynchronously). `addProvider`,
// `clearTokens` and `getTokens` wait while a rebuild holds the write lock;
// `hasMatches` and `tryGetTokens` (what the editor and its popup ask) never
// wait.

#include "docs/MarkdownLink.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>

namespace mcl
{

class TokenCollection : public juce::Thread,
                        public juce::AsyncUpdater,
                        public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TokenCollection>;

    // One completion candidate. Fields are public so that derived tokens and
    // providers set them after construction.
    class Token : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Token>;

        explicit Token (const juce::String& text);
        ~Token() override;

        // The text matches (matchesText) and the line lies in `lineRange`
        // (start inclusive, end exclusive), or the range is empty. The base
        // ignores previousToken.
        virtual bool isMatch (const juce::String& input, const juce::String& previousToken, int lineNumber) const;

        // Equal texts, compared case-sensitively.
        virtual bool isSameAs (const Token& other) const;

        // Parameter ranges (character positions) inside the text to insert.
        virtual juce::Array<juce::Range<int>> getParameterRanges (const juce::String& input) const;

        // No documentation: a default-constructed link.
        virtual vantor::MarkdownLink getDocumentationLink() const;

        virtual juce::String getTextToInsert (const juce::String& input) const;

        // Lower-cased: an input of up to two characters matches texts that
        // start with it (an empty input matches every text), a longer one
        // matches texts that contain it.
        static bool matchesText (const juce::String& input, const juce::String& text);

        // One walk: '(' and '<' start a range after them, ')' and '>' close
        // it, ',' closes it and starts the next one after the comma (after
        // one blank that follows it). Empty ranges are dropped; brackets are
        // not counted for nesting. "foo(a, b)" gives (4, 5), (7, 8).
        static juce::Array<juce::Range<int>> parseParameterRanges (const juce::String& code);

        juce::String description;
        juce::String text;
        juce::Colour colour { 0xFFFFFFFF };
        int priority = 0;
        juce::Range<int> lineRange;

    private:
        JUCE_DECLARE_NON_COPYABLE (Token)
    };

    using List = juce::ReferenceCountedArray<Token>;

    // A source of tokens, owned by the collection it is added to.
    class Provider
    {
    public:
        virtual ~Provider();

        // Appends this provider's tokens (rebuild thread, with the
        // collection's write lock held). A long collection checks
        // shouldAbortRebuild between items and returns early when it is
        // true (the run then publishes nothing). It must not wait for the
        // message thread: a request or the collection's destructor there
        // waits for the run to end.
        virtual void collectTokens (List& tokens) = 0;

        // True when a thread is given and it has been asked to exit.
        virtual bool shouldAbortRebuild (juce::Thread* thread) const;

        // The collection's requestRebuild and clearTokens; nothing when the
        // provider belongs to no collection.
        void requestRebuild();
        void clearTokens();

        // Set by addProvider.
        juce::WeakReference<TokenCollection> collection;
    };

    class Listener
    {
    public:
        virtual ~Listener();

        // Message thread: a new list was published or the list was cleared.
        virtual void tokensRebuilt() = 0;

        // Rebuild thread: true before and false after each rebuild.
        virtual void rebuildStateChanged (bool isRunning);

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    // The order of a freshly collected list: higher priority first, then by
    // text ignoring case. Before every comparison the providers are asked
    // whether the rebuild should stop; once one says so the sorter records
    // the abort and answers 0 for every later comparison.
    //
    // A comparator whose answers change half-way is no ordering, and handing
    // one to std::sort (which juce::ReferenceCountedArray::sort calls) is
    // undefined behaviour. sort() is therefore a merge sort of its own that
    // stops at the first comparison that sees the abort: no answer given
    // after the abort is ever used.
    class Sorter
    {
    public:
        explicit Sorter (TokenCollection& collection);

        int compareElements (Token::Ptr first, Token::Ptr second);

        // Sorts the list (tokens that compare equal keep their order) and
        // returns true; returns false, with the list as it was, as soon as a
        // comparison sees the abort.
        bool sort (List& list);

        bool wasAborted() const noexcept { return aborted; }

    private:
        int compare (const Token& first, const Token& second);

        TokenCollection& collection;
        bool aborted = false;
    };

    explicit TokenCollection (const juce::Identifier& languageId);
    ~TokenCollection() override;

    const juce::Identifier& getLanguageId() const noexcept { return languageId; }

    // Set by the first editor that fills the collection with its language's
    // providers (message thread), so that later editors do not add them
    // again.
    bool providersRegistered = false;

    // Takes ownership. The first provider is appended, then the thread is
    // started; a later provider's tokens appear with the next rebuild.
    void addProvider (Provider* newProvider);

    // See the rebuild rules above. Any thread.
    void requestRebuild();

    void addListener (Listener* l);
    void removeListener (Listener* l);

    // A copy of the published list (waits while a rebuild holds the lock).
    List getTokens() const;
    // A copy of the published list into result when no rebuild holds the
    // lock; else false, result unchanged. Never waits.
    bool tryGetTokens (List& result) const;

    // False when previousToken starts with a decimal digit, when the lock is
    // busy, while a rebuild runs, or when no token matches; never waits.
    bool hasMatches (const juce::String& input, const juce::String& previousToken, int lineNumber) const;

    // Empties the list and tells every listener (tokensRebuilt). Called on
    // another thread, the listeners are told on the message thread.
    void clearTokens();

    // True from a request until its run has begun.
    bool isRebuildPending() const noexcept { return rebuildPending.load(); }

    // The number of published lists so far (the rebuild thread counts them).
    int getNumPublishedLists() const noexcept { return numPublished.load(); }

    void run() override;
    void handleAsyncUpdate() override;

private:
    void rebuild();
    void restartThread();
    void notifyRebuildState (bool isRunning);
    void callTokensRebuilt();
    juce::Array<juce::WeakReference<Listener>> listenersToCall();
    bool isListenerRegistered (const juce::WeakReference<Listener>& l) const;

    juce::Identifier languageId;
    std::atomic<bool> rebuildPending { false };
    juce::OwnedArray<Provider> providers;
    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;
    List tokens;
    std::atomic<bool> dirty { false };
    std::atomic<int> numPublished { 0 };
    mutable vantor::SpinReadWriteLock lock;

    // Made in the constructor, so that other threads only copy it.
    juce::WeakReference<TokenCollection> self;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TokenCollection)
    JUCE_DECLARE_NON_COPYABLE (TokenCollection)
};

} // namespace mcl
