#pragma once

// Per-voice state of polyphonic node objects and the records of the network
// that it reads.
//
// VoiceHandler: one per network (nested networks use the one of their
// outermost network). voiceIndex is the voice being rendered (-1: none),
// written by the network around the rendering of each voice; threadId is the
// thread that the handler's owner lets apply changes to every voice (0:
// none); enabled is 1 in a polyphonic network that renders voices
// separately, 0 otherwise (a plain field: it is set while the network is
// built or prepared, never while it processes). A thread inside a
// ScopedAllVoices (a parameter value set from outside the voice rendering,
// on any thread) counts as an all-voices thread as well: the scope raises a
// depth counter of the calling thread and leaves the handler untouched, so
// two threads setting values at once never hand each other's id back.
//
// PrepareSpecs: what a network hands to every node's prepare.
//
// PerVoiceData<T, NumVoices>: NumVoices elements of T, stored inline, and
// the rule which of them an access touches. range() is that range, read
// once from the handler (iterating the container walks one such range):
//   - no voice handler (not prepared in a network): all elements;
//   - on the thread recorded in threadId: all elements when enabled, else
//     the first one;
//   - on any other thread: the element of voiceIndex when enabled (all
//     elements while no voice is rendered, voiceIndex -1), else the first
//     one.
// A parameter setter writes its value into every element of the range; the
// audio callback uses the first element of the range (get()) as the state of
// the voice it renders. The container keeps no index of the last access. A
// container for 1 voice has one element and every access touches it.
//
// Threads: the container takes no lock. The audio thread touches the
// rendered voice's element; the thread the network records in threadId
// touches all of them; range, iteration and get may run on both at once
// (threadId and voiceIndex are atomics and enabled is set before the
// network runs; each access works out its own range from one reading of
// them). bind (and prepare) run while the node is prepared, not while it
// processes.

#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <array>
#include <atomic>
#include <cstdint>

#include <juce_core/juce_core.h>

namespace ostrin::Types
{

class DllBoundaryTempoSyncer;

// What a network tells of the voices it ends: the modules that run a
// polyphonic network implement it so that its nodes can end and count the
// module's voices (handleVoiceReset: one voice by index, or all voices with
// -1 as the index); getStateFlag is a yes/no query of the module (the voice
// killer answers yes, the polyphonic effects their network's tail flag).
// Held weakly by the voice handler of the networks it serves: destroying it
// makes those references read null.
struct VoiceResetter
{
    virtual ~VoiceResetter()
    {
        if (! referencesCleared)
            masterReference.clear();
    }

    virtual void handleVoiceReset (bool allVoices, int voiceIndex) = 0;
    virtual int countActiveVoices() const = 0;
    virtual bool getStateFlag() const = 0;

    // The voice being started (-1: none): set while a voice start resets
    // the module's network, so that a reset request for that voice during
    // its own reset does nothing.
    int startingVoiceIndex = -1;

protected:
    // Makes the networks' references read null now. A module whose networks
    // an audio thread runs under a lock calls it under that lock's write
    // side, from its own destructor: the base destructor then leaves the
    // references alone, so no write to them happens outside the lock.
    void clearResetterReferences() noexcept
    {
        masterReference.clear();
        referencesCleared = true;
    }

private:
    // Declared by hand rather than with JUCE's macro, whose master clears the
    // references once more when it is destroyed: that late write would come
    // after the lock-guarded clearing and outside the lock.
    friend class juce::WeakReference<VoiceResetter>;
    juce::WeakReference<VoiceResetter>::Master masterReference;
    bool referencesCleared = false;
};

} // namespace ostrin::Types

namespace nodalis
{

struct VoiceHandler
{
    VoiceHandler() noexcept = default;
    explicit VoiceHandler (bool isPolyphonic) noexcept : enabled (isPolyphonic ? 1 : 0) {}

    // The id the handler records for the calling thread (never 0).
    static std::intptr_t getCurrentThreadId() noexcept
    {
        return (std::intptr_t) vantor::SpinReadWriteLock::getCurrentThreadId();
    }

    // True on the thread that applies a change to every voice: the thread
    // recorded in threadId, or any thread inside a ScopedAllVoices.
    bool isAllVoicesThread() const noexcept
    {
        if (getAllVoicesDepth() > 0)
            return true;

        const auto t = threadId.load();
        return t != 0 && t == getCurrentThreadId();
    }

    // Marks the calling thread as an all-voices thread of every handler for
    // its lifetime (nested scopes count up). Allocation- and lock-free.
    struct ScopedAllVoices
    {
        ScopedAllVoices() noexcept;
        ~ScopedAllVoices();

        JUCE_DECLARE_NON_COPYABLE (ScopedAllVoices)
    };

    // The number of ScopedAllVoices open on the calling thread.
    static int getAllVoicesDepth() noexcept;

    // The voice a node on the calling thread acts on: on an all-voices
    // thread -1 in a polyphonic network (every voice) and 0 otherwise; on
    // any other thread the rendered voice (-1: none) in a polyphonic
    // network, 0 in a monophonic one.
    int getVoiceIndex() const noexcept
    {
        if (isAllVoicesThread())
            return -enabled;

        return voiceIndex.load() * enabled;
    }

    // Asks the resetter to end the voice of getVoiceIndex (all voices
    // false). Nothing without a resetter (or once it is gone), for no voice
    // (-1), and for the voice the resetter is starting right now. Runs on the
    // calling thread (the audio thread inside voice rendering); no
    // allocation, no lock.
    void sendVoiceResetMessage() const
    {
        auto* resetter = voiceResetter.get();

        if (resetter == nullptr)
            return;

        const auto v = getVoiceIndex();

        if (v != -1 && v != resetter->startingVoiceIndex)
            resetter->handleVoiceReset (false, v);
    }

    // Marks the voice as the one being rendered while it lives: on entry,
    // when the handler is enabled, the current voice index becomes the
    // voice; on exit, when it is enabled then, it becomes -1 (an enclosing
    // setter's voice is not put back). Audio thread; no lock, no allocation.
    struct ScopedVoiceSetter
    {
        ScopedVoiceSetter (VoiceHandler& h, int voice) noexcept : handler (h)
        {
            if (handler.enabled != 0)
                handler.voiceIndex.exchange (voice);
        }

        ~ScopedVoiceSetter()
        {
            if (handler.enabled != 0)
                handler.voiceIndex.exchange (-1);
        }

        VoiceHandler& handler;

        JUCE_DECLARE_NON_COPYABLE (ScopedVoiceSetter)
    };

    // Marks the voice as the one its resetter is starting while it lives:
    // the resetter's starting-voice index becomes the voice and, on exit,
    // what it was on entry (-1 when the handler had no resetter then);
    // nothing is written to a resetter that is gone at exit.
    struct ScopedStartingVoice
    {
        ScopedStartingVoice (VoiceHandler& h, int voice) noexcept : handler (h)
        {
            if (auto* r = handler.voiceResetter.get())
            {
                saved = r->startingVoiceIndex;
                r->startingVoiceIndex = voice;
            }
        }

        ~ScopedStartingVoice()
        {
            if (auto* r = handler.voiceResetter.get())
                r->startingVoiceIndex = saved;
        }

        VoiceHandler& handler;
        int saved = -1;

        JUCE_DECLARE_NON_COPYABLE (ScopedStartingVoice)
    };

    std::atomic<std::intptr_t> threadId { 0 };
    std::atomic<int> voiceIndex { -1 };
    int enabled = 0;

    // The resetter of a polyphonic network's owner (set where the network
    // is built).
    juce::WeakReference<ostrin::Types::VoiceResetter> voiceResetter;

    // The tempo syncer of a compiled network's host, which its tempo-synced
    // nodes register with (null elsewhere).
    ostrin::Types::DllBoundaryTempoSyncer* tempoSyncer = nullptr;
};

struct PrepareSpecs
{
    double sampleRate = 0.0;
    int blockSize = 0;
    int numChannels = 0;

    // Null when the network has none.
    VoiceHandler* voiceHandler = nullptr;

    // Channel count, sample rate and block size are all 0.
    bool isEmpty() const noexcept { return numChannels == 0 && sampleRate == 0.0 && blockSize == 0; }
};

template <typename T, int NumVoices>
struct PerVoiceData
{
    static_assert (NumVoices >= 1, "a container holds at least one voice");

    static constexpr int numVoices = NumVoices;

    PerVoiceData() = default;

    void bind (VoiceHandler* handler) noexcept { voiceHandler = handler; }
    void prepare (const PrepareSpecs& specs) noexcept { bind (specs.voiceHandler); }

    // The elements one access touches, worked out once from one reading of
    // the handler: a setter writes every element of it, the renderer uses
    // the first. Nothing is stored in the container, so accesses on two
    // threads at once each keep their own range.
    struct Range
    {
        T* begin() const noexcept { return first; }
        T* end() const noexcept { return last; }
        int size() const noexcept { return (int) (last - first); }

        T* first = nullptr;
        T* last = nullptr;
    };

    Range range() noexcept
    {
        const auto index = getVoiceIndexForData();
        auto* first = data.data() + juce::jmax (index, 0);
        return { first, index == -1 ? data.data() + NumVoices : first + 1 };
    }

    // Iterating the container itself (for (auto& v : data)) walks one range:
    // begin takes it, end is only a marker that the iterator compares with.
    struct EndOfRange {};

    struct Iterator
    {
        T& operator*() const noexcept { return *position; }
        T* operator->() const noexcept { return position; }
        Iterator& operator++() noexcept { ++position; return *this; }
        bool operator!= (EndOfRange) const noexcept { return position != last; }
        bool operator== (EndOfRange) const noexcept { return position == last; }

        T* position;
        T* last;
    };

    Iterator begin() noexcept
    {
        const auto r = range();
        return { r.first, r.last };
    }

    EndOfRange end() const noexcept { return {}; }

    // The element of the voice being rendered (the first of the range).
    T& get() noexcept { return *range().first; }

    // The index an access of the calling thread touches: -1 for all
    // elements, else the element (always 0 for one voice).
    int getVoiceIndexForData() const noexcept
    {
        if constexpr (NumVoices == 1)
        {
            return 0;
        }
        else
        {
            if (voiceHandler == nullptr)
                return -1;

            const auto enabled = voiceHandler->enabled != 0 ? 1 : 0;

            if (voiceHandler->isAllVoicesThread())
                return -enabled;

            // No voice being rendered (-1) touches every voice; an index
            // beyond the container is kept inside it.
            const auto v = voiceHandler->voiceIndex.load() * enabled;
            return v == -1 ? -1 : (juce::isPositiveAndBelow (v, NumVoices) ? v : 0);
        }
    }

    VoiceHandler* getVoiceHandler() const noexcept { return voiceHandler; }

    T& operator[] (int index) noexcept { return data[(size_t) index]; }
    const T& operator[] (int index) const noexcept { return data[(size_t) index]; }

private:
    VoiceHandler* voiceHandler = nullptr;
    std::array<T, (size_t) NumVoices> data {};
};

} // namespace nodalis
