/*
 * Keeps a sorted list of completion tokens that a background thread rebuilds while readers copy or
 * search it under a read-write lock. A request restarts the thread from the message thread; the
 * run lets the providers fill a fresh list, sorts it and swaps it in whole, so readers never see a
 * partial one. A run that is told to stop leaves the previous list in place. Listeners hear of a
 * new list on the message thread, but of the start and end of a run directly on the rebuild
 * thread.
 */
#include "editor/mcl/tokens/TokenCollection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

namespace mcl
{

// ---- Token ----

TokenCollection::Token::Token (const juce::String& t) : text (t) {}

TokenCollection::Token::~Token() = default;

bool TokenCollection::Token::isMatch (const juce::String& input, const juce::String&, int lineNumber) const
{
    // An empty line range means that the token is offered on every line.
    return matchesText (input, text) && (lineRange.isEmpty() || lineRange.contains (lineNumber));
}

bool TokenCollection::Token::isSameAs (const Token& other) const
{
    return text == other.text;
}

juce::Array<juce::Range<int>> TokenCollection::Token::getParameterRanges (const juce::String& input) const
{
    return parseParameterRanges (getTextToInsert (input));
}

vantor::MarkdownLink TokenCollection::Token::getDocumentationLink() const
{
    return {};
}

juce::String TokenCollection::Token::getTextToInsert (const juce::String&) const
{
    return text;
}

bool TokenCollection::Token::matchesText (const juce::String& input, const juce::String& text)
{
    const auto lowerInput = input.toLowerCase();
    const auto lowerText = text.toLowerCase();

    // Up to two characters must begin the text, longer input may lie anywhere in it: "in" does not
    // find "gain", but "ain" does. Empty input matches every text.
    if (lowerInput.length() <= 2)
        return lowerText.startsWith (lowerInput);

    return lowerText.contains (lowerInput);
}

juce::Array<juce::Range<int>> TokenCollection::Token::parseParameterRanges (const juce::String& code)
{
    // For "f(a, bc)" the bracket sets start to 2, the comma at 3 closes [2, 3) and moves start to
    // 5, and the bracket at 7 closes [5, 7). Empty arguments, as in "f()", give no range.
    juce::Array<juce::Range<int>> ranges;
    int start = 0;
    int i = 0;

    const auto closeRange = [&]
    {
        const juce::Range<int> r (start, juce::jmax (start, i));

        if (! r.isEmpty())
            ranges.add (r);
    };

    // One walk by character pointer (indexing a juce::String walks from its
    // start each time).
    for (auto p = code.getCharPointer(); ! p.isEmpty(); ++i)
    {
        const auto c = p.getAndAdvance();

        if (c == '(' || c == '<')
        {
            start = i + 1;
        }
        else if (c == ')' || c == '>')
        {
            closeRange();
        }
        else if (c == ',')
        {
            closeRange();
            // The pointer is already past the comma, so it shows the next character; one space
            // after the comma is left out of the range.
            start = (*p == ' ') ? i + 2 : i + 1;
        }
    }

    return ranges;
}

// ---- Provider and Listener ----

TokenCollection::Provider::~Provider() = default;

bool TokenCollection::Provider::shouldAbortRebuild (juce::Thread* thread) const
{
    // Without a thread there is nobody to ask for a stop, so the work goes on.
    return thread != nullptr && thread->threadShouldExit();
}

void TokenCollection::Provider::requestRebuild()
{
    // The reference is weak: a provider that was never added, or whose collection has ended, does
    // nothing here.
    if (auto* c = collection.get())
        c->requestRebuild();
}

void TokenCollection::Provider::clearTokens()
{
    if (auto* c = collection.get())
        c->clearTokens();
}

TokenCollection::Listener::~Listener()
{
    masterReference.clear();
}

void TokenCollection::Listener::rebuildStateChanged (bool) {}

// ---- Sorter ----

TokenCollection::Sorter::Sorter (TokenCollection& c) : collection (c) {}

int TokenCollection::Sorter::compareElements (Token::Ptr first, Token::Ptr second)
{
    return compare (*first, *second);
}

int TokenCollection::Sorter::compare (const Token& first, const Token& second)
{
    if (aborted)
        return 0;

    // Asked at every comparison, so that a long sort gives way soon after a stop request. The
    // rebuild sorts with the write lock held, which keeps addProvider from changing the providers
    // meanwhile.
    for (auto* p : collection.providers)
    {
        if (p->shouldAbortRebuild (&collection))
        {
            aborted = true;
            return 0;
        }
    }

    // Higher priorities come first; equal ones are ordered by text without regard to case.
    if (first.priority != second.priority)
        return first.priority > second.priority ? -1 : 1;

    return first.text.compareIgnoreCase (second.text);
}

bool TokenCollection::Sorter::sort (List& list)
{
    // False means aborted, with the list still in its old order.
    if (aborted)
        return false;

    const auto n = (size_t) list.size();

    if (n < 2)
        return true;

    // The pointers are moved between two buffers and written back only when
    // the sort has run out (no reference count changes on the way).
    auto* data = list.begin();
    std::vector<Token*> from (data, data + n), to (n);

    // Runs of runLength by insertion, then merges of doubling width. A
    // token goes before an earlier one only when it compares strictly less.
    constexpr size_t runLength = 16;

    for (size_t lo = 0; lo < n; lo += runLength)
    {
        const auto hi = std::min (n, lo + runLength);

        for (auto i = lo + 1; i < hi; ++i)
        {
            auto* item = from[i];
            auto j = i;

            for (; j > lo; --j)
            {
                const auto order = compare (*item, *from[j - 1]);

                if (aborted)
                    return false;

                if (order >= 0)
                    break;

                from[j] = from[j - 1];
            }

            from[j] = item;
        }
    }

    // With 40 tokens the runs are 16, 16 and 8 long; width 16 merges them to 32 and 8, width 32 to
    // 40. A run without a partner is copied across, so the target buffer is complete before the
    // swap.
    for (auto width = runLength; width < n; width *= 2)
    {
        for (size_t lo = 0; lo < n; lo += 2 * width)
        {
            const auto mid = std::min (n, lo + width);
            const auto hi = std::min (n, lo + 2 * width);
            auto left = lo, right = mid, out = lo;

            while (left < mid && right < hi)
            {
                const auto order = compare (*from[right], *from[left]);

                if (aborted)
                    return false;

                to[out++] = order < 0 ? from[right++] : from[left++];
            }

            // One side is used up here; what remains of the other is already in order, and one of
            // the two copies moves nothing.
            out = std::copy (from.begin() + (std::ptrdiff_t) left, from.begin() + (std::ptrdiff_t) mid, to.begin() + (std::ptrdiff_t) out) - to.begin();
            std::copy (from.begin() + (std::ptrdiff_t) right, from.begin() + (std::ptrdiff_t) hi, to.begin() + (std::ptrdiff_t) out);
        }

        std::swap (from, to);
    }

    std::copy (from.begin(), from.end(), data);
    return true;
}

// ---- TokenCollection ----

TokenCollection::TokenCollection (const juce::Identifier& id)
    : juce::Thread ("TokenRebuildThread"), languageId (id)
{
    // Made once here, so that requestRebuild, which may run on any thread, only has to copy it.
    self = this;
}

TokenCollection::~TokenCollection()
{
    // The thread is asked to stop and waited for, never killed: a provider
    // that ignores the request only delays this.
    signalThreadShouldExit();
    waitForThreadToExit (-1);

    // The thread could trigger an update until it ended, so the cancelling has to come after the
    // wait.
    cancelPendingUpdate();
    masterReference.clear();

    {
        const vantor::SpinReadWriteLock::ScopedWrite sl (lock);
        tokens.clear();
    }

    {
        const juce::ScopedLock sl (listenerLock);
        listeners.clear();
    }

    providers.clear();
}

void TokenCollection::addProvider (Provider* newProvider)
{
    if (newProvider == nullptr)
        return;

    bool isFirst = false;

    {
        const vantor::SpinReadWriteLock::ScopedWrite sl (lock);
        isFirst = providers.isEmpty();
        providers.add (newProvider);
        newProvider->collection = this;
    }

    // Must stay outside the lock: on the message thread the request waits for a running rebuild,
    // and that rebuild may itself be waiting for the lock. Only the first provider starts a run;
    // the tokens of later ones come with the next run that collects them.
    if (isFirst)
        requestRebuild();
}

void TokenCollection::requestRebuild()
{
    // One request at a time: the run it starts clears the flag when it
    // begins, so later requests still see every change.
    if (rebuildPending.exchange (true))
        return;

    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::MessageManager::getInstanceWithoutCreating()->isThisTheMessageThread())
    {
        restartThread();
        return;
    }

    auto weak = self;

    const bool posted = juce::MessageManager::callAsync ([weak]
    {
        if (auto* c = weak.get())
            c->restartThread();
    });

    // No run will come to clear the flag, and left set it would turn away every later request.
    if (! posted)
        rebuildPending = false;
}

void TokenCollection::restartThread()
{
    // This blocks the message thread until the old run has returned. A provider or a
    // rebuildStateChanged callback that waited for the message thread would therefore never
    // finish.
    signalThreadShouldExit();
    waitForThreadToExit (-1);

    if (! startThread())
        rebuildPending = false;
}

void TokenCollection::addListener (Listener* l)
{
    if (l == nullptr)
        return;

    const juce::ScopedLock sl (listenerLock);

    // Entries of listeners that went without removing themselves are
    // dropped here.
    listeners.removeIf ([] (const juce::WeakReference<Listener>& existing) { return existing.get() == nullptr; });

    for (const auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

void TokenCollection::removeListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeIf ([l] (const juce::WeakReference<Listener>& existing) { return existing.get() == l; });
}

TokenCollection::List TokenCollection::getTokens() const
{
    // A rebuild holds the write lock from the first provider until the new list is published, so
    // this can wait that long; tryGetTokens gives up at once instead.
    const vantor::SpinReadWriteLock::ScopedRead sl (lock);
    return tokens;
}

bool TokenCollection::tryGetTokens (List& result) const
{
    const vantor::SpinReadWriteLock::ScopedTryRead sl (lock);

    // The second test admits a thread that holds the write lock itself, such as a provider that
    // asks from within collectTokens. On false the result is left untouched.
    if (! sl.holdsLock() && ! lock.isWriteLockedByCurrentThread())
        return false;

    result = tokens;
    return true;
}

bool TokenCollection::hasMatches (const juce::String& input, const juce::String& previousToken, int lineNumber) const
{
    // Nothing is offered after a number such as "1.". An empty previous token gives a zero
    // character here and passes.
    if (juce::CharacterFunctions::isDigit (previousToken[0]))
        return false;

    const vantor::SpinReadWriteLock::ScopedTryRead sl (lock);

    if (! sl.holdsLock() && ! lock.isWriteLockedByCurrentThread())
        return false;

    for (const auto* t : tokens)
    {
        // Asked for each token, because a starting run waits for this read lock. False can thus
        // also mean that a rebuild is under way.
        if (dirty.load() || isThreadRunning())
            return false;

        if (t->isMatch (input, previousToken, lineNumber))
            return true;
    }

    return false;
}

void TokenCollection::clearTokens()
{
    {
        const vantor::SpinReadWriteLock::ScopedWrite sl (lock);
        // A run that has not yet reached its test of this flag then ends without collecting. The
        // pending update is cancelled because the listeners are told below.
        dirty = false;
        tokens.clear();
        cancelPendingUpdate();
    }

    // The write lock is released by now, so a listener can read the tokens from its callback.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm != nullptr && mm->isThisTheMessageThread())
        callTokensRebuilt();
    else
        triggerAsyncUpdate();
}

void TokenCollection::run()
{
    rebuildPending = false;
    // From here on hasMatches answers false, even before the rebuild has the lock.
    dirty = true;

    notifyRebuildState (true);
    rebuild();
    // Also reached after an aborted run, so the report of a start is followed by one of an end.
    notifyRebuildState (false);
}

void TokenCollection::rebuild()
{
    if (! dirty.load())
        return;

    List oldTokens;

    {
        const vantor::SpinReadWriteLock::ScopedWrite sl (lock);

        List newTokens;
        bool aborted = false;

        for (auto* p : providers)
        {
            if (threadShouldExit())
            {
                aborted = true;
                break;
            }

            p->collectTokens (newTokens);
        }

        // A provider that returned early because of the request left a
        // partial list.
        aborted = aborted || threadShouldExit();

        if (! aborted)
        {
            Sorter sorter (*this);
            aborted = ! sorter.sort (newTokens);
        }

        if (! aborted)
        {
            // After both swaps the new list is published, oldTokens holds the previous one and
            // newTokens is empty.
            tokens.swapWith (newTokens);
            oldTokens.swapWith (newTokens);
            numPublished.fetch_add (1);
            triggerAsyncUpdate();
        }

        // Cleared after an abort too: the previous list is still valid and can be searched again
        // until the next run sets the flag.
        dirty = false;
        oldTokens.clear();
    }
}

juce::Array<juce::WeakReference<TokenCollection::Listener>> TokenCollection::listenersToCall()
{
    const juce::ScopedLock sl (listenerLock);
    return listeners;
}

bool TokenCollection::isListenerRegistered (const juce::WeakReference<Listener>& l) const
{
    // Called with listenerLock held.
    for (const auto& existing : listeners)
        if (existing == l)
            return true;

    return false;
}

void TokenCollection::notifyRebuildState (bool isRunning)
{
    // Held for the whole delivery: a listener that removes itself in its
    // destructor on the message thread waits here until its call returned.
    const juce::ScopedLock sl (listenerLock);
    // The lock can be taken again by the same thread, so a callback may add or remove listeners;
    // walking a copy keeps the loop valid, and the check skips those removed meanwhile.
    const auto snapshot = listeners;

    for (const auto& l : snapshot)
        if (isListenerRegistered (l))
            if (auto* listener = l.get())
                listener->rebuildStateChanged (isRunning);
}

void TokenCollection::callTokensRebuilt()
{
    // A listener may release the last reference to this collection from its
    // callback: it stays alive until the delivery ends (a collection that
    // nobody holds by reference is left as it is).
    Ptr keepAlive;

    if (getReferenceCount() > 0)
        keepAlive = this;

    // The callbacks run without the lock, on a copy of the list. Each listener is looked up again
    // just before its call, since an earlier callback may have removed it.
    for (const auto& l : listenersToCall())
    {
        bool stillThere = false;

        {
            const juce::ScopedLock sl (listenerLock);
            stillThere = isListenerRegistered (l);
        }

        if (stillThere)
            if (auto* listener = l.get())
                listener->tokensRebuilt();
    }
}

void TokenCollection::handleAsyncUpdate()
{
    callTokensRebuilt();
}

} // namespace mcl
