#pragma once

// ModulatorChain: the container of modulators that drives one modulated
// quantity of a module (the gain or pitch of a sound generator, the frequency
// of a filter, the pan of a stereo effect). It holds voice-start,
// time-variant and envelope modulators, keeps for each kind a list of the
// active (not bypassed) ones in chain order, and combines their voice-start
// values and envelope start values by the chain's mode. The chain is itself
// an envelope modulator (it starts and stops voices and says whether a voice
// still plays), so chains nest inside modulators that have internal chains.
//
// Modules do not render a chain directly: each modulated quantity is a
// ModulatorChain::BufferedChain (core/tree/modulation/BufferedChain.h), which owns the
// chain and its control-rate buffers.
//
// Active lists: at most 31 modulators of each kind and 95 in all are active;
// a modulator beyond that stays in the chain but is not rendered (the console
// says so). Inserting before a sibling puts a modulator at the sibling's
// place, and therefore before it in every active list.
//
// ModulatorChainHandler adds, removes and clears modulators and follows their
// bypass states. Adding and removing change the lists under the iterator and
// audio locks (each taken only while the chain is live) and always under the
// handler's list lock; adding also suspends the host's processing (when the
// controller is the plug-in's audio processor) and restores the suspension
// state it found. Removed and cleared modulators are handed to the
// controller, which deletes them on the message thread. Bypass changes move
// a modulator in or out of the active lists under the list lock only; the
// audio thread reads the active lists without any lock.
//
// The chain's value tree is the "Processor" tree with its modulators and
// "Intensity".
//
// Threads:
// - add, remove, clear, setMode, restore: the message thread or a loading
//   thread (clear also takes the locks while the chain is live).
// - bypassStateChanged: the thread that changed the bypass state (or the
//   message thread for asynchronous changes); not the audio thread (it takes
//   the list lock).
// - startVoice, stopVoice, allNotesOff, reset, isPlaying, handleVantorEvent,
//   getConstantVoiceValue, the activity queries: the audio thread; nothing
//   there allocates or locks.
// - handler listeners are told on the thread that made the change.

#include "core/tree/chains/Chain.h"
#include "core/tree/modulation/EnvelopeModulator.h"
#include "core/tree/modulation/TimeVariantModulator.h"
#include "core/tree/modulation/VoiceStartModulator.h"
#include "ui/infrastructure/dispatch/DispatchSourceOwner.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <functional>
#include <memory>
#include <vector>

namespace vantor
{

class ModulatorChain : public Chain,
                       public EnvelopeModulator
{
public:
    using EventCallback = std::function<void (Modulator*, const VantorEvent&)>;
    using TableValueConverter = std::function<juce::String (float)>;

    // The most voices a chain keeps values for.
    static constexpr int maxVoices = 256;

    //==========================================================================
    // A fixed list of active modulators. At most NumSlots - 1 are counted; a
    // further add writes the uncounted last slot. Removing moves the last
    // counted entry into the freed place (sortBy restores the order). Every
    // slot and the count are single atomic words: the audio thread reads the
    // list while bypass changes update it.
    template <class T, int NumSlots>
    class ActiveList
    {
    public:
        ActiveList() noexcept { clear(); }

        static constexpr int getCapacity() noexcept { return NumSlots - 1; }

        // False when m was not counted (the list was full) or was there.
        bool add (T* m) noexcept
        {
            if (m == nullptr || contains (m))
                return false;

            const auto n = size();
            items[(size_t) n].store (m, std::memory_order_release);

            if (n >= NumSlots - 1)
                return false;

            count.store (n + 1, std::memory_order_release);
            return true;
        }

        void remove (const T* m) noexcept
        {
            const auto n = size();

            for (int i = 0; i < n; ++i)
            {
                if (get (i) == m)
                {
                    items[(size_t) i].store (get (n - 1), std::memory_order_release);
                    count.store (n - 1, std::memory_order_release);
                    return;
                }
            }
        }

        bool contains (const T* m) const noexcept
        {
            const auto n = size();

            for (int i = 0; i < n; ++i)
                if (get (i) == m)
                    return true;

            return false;
        }

        int size() const noexcept { return count.load (std::memory_order_acquire); }
        bool isEmpty() const noexcept { return size() == 0; }

        T* get (int index) const noexcept { return items[(size_t) index].load (std::memory_order_acquire); }
        T* operator[] (int index) const noexcept { return get (index); }

        // Orders the counted entries by their place in `order`.
        template <class Order>
        void sortBy (const Order& order) noexcept
        {
            std::array<T*, NumSlots> local {};
            const auto n = size();

            for (int i = 0; i < n; ++i)
                local[(size_t) i] = get (i);

            std::sort (local.begin(), local.begin() + n, [&order] (T* a, T* b)
                       { return order.indexOf (a) < order.indexOf (b); });

            for (int i = 0; i < n; ++i)
                items[(size_t) i].store (local[(size_t) i], std::memory_order_release);
        }

        void clear() noexcept
        {
            count.store (0, std::memory_order_release);

            for (auto& i : items)
                i.store (nullptr, std::memory_order_relaxed);
        }

    private:
        std::array<std::atomic<T*>, NumSlots> items;
        std::atomic<int> count { 0 };
    };

    //==========================================================================
    class ModulatorChainHandler : public Chain::Handler,
                                  public dispatch::ListenerOwner
    {
    public:
        explicit ModulatorChainHandler (ModulatorChain& chain);
        ~ModulatorChainHandler() override;

        // Adds a modulator (the chain takes ownership) before the sibling, or
        // at the end. A module that is not a voice-start, time-variant or
        // envelope modulator is refused: the console says so and it goes to
        // the controller for deletion.
        void add (Processor* newModulator, Processor* siblingToInsertBefore) override;

        // Takes the modulator out of the chain; with deleteModulator the
        // controller deletes it afterwards, otherwise the caller owns it.
        void remove (Processor* modulator, bool deleteModulator = true) override;

        // The modulator at that place of the chain order, or null.
        Processor* getProcessor (int index) override;
        const Processor* getProcessor (int index) const override;
        int getNumProcessors() const override;

        // Removes every modulator and hands them to the controller for
        // deletion. Must not run while the chain renders.
        void clear() override;

        // Moves the modulator in or out of the active lists.
        void bypassStateChanged (Processor* modulator, bool bypassed);

        // Puts a modulator of this chain in the active lists its bypass and
        // monophonic flags call for, quietly (no notes-off, no listeners):
        // a restored modulator's flags, set without notification.
        void updateActiveState (Modulator* modulator);

        //======================================================================
        const ActiveList<VoiceStartModulator, 32>& getActiveVoiceStartModulators() const noexcept { return activeVoiceStart; }
        const ActiveList<TimeVariantModulator, 32>& getActiveTimeVariantModulators() const noexcept { return activeTimeVariant; }
        const ActiveList<EnvelopeModulator, 32>& getActivePolyEnvelopes() const noexcept { return activePolyEnvelopes; }
        const ActiveList<Modulator, 96>& getActiveModulators() const noexcept { return activeAll; }
        const ActiveList<EnvelopeModulator, 32>& getActiveMonophonicEnvelopes() const noexcept { return activeMonoEnvelopes; }

        bool hasActiveVoiceStartMods() const noexcept { return hasVoiceStart.load (std::memory_order_acquire); }
        bool hasActivePolyEnvelopes() const noexcept { return hasPolyEnvelopes.load (std::memory_order_acquire); }
        bool hasActiveTimeVariantMods() const noexcept { return hasTimeVariant.load (std::memory_order_acquire); }
        bool hasActiveMonoEnvelopes() const noexcept { return hasMonoEnvelopes.load (std::memory_order_acquire); }
        bool hasActiveMods() const noexcept { return hasAny.load (std::memory_order_acquire); }

        TableValueConverter tableValueConverter;

    private:
        friend class ModulatorChain;
        class BypassConnection;

        // Sets the activity flags from the lists and sorts the lists (except
        // the monophonic envelopes) by chain order. The caller holds the list
        // lock.
        void checkActiveState();

        void addToActiveLists (Modulator* m);
        void removeFromActiveLists (Modulator* m);
        void disconnect (Processor* m);
        void reportFullList (Modulator* m, const char* what);

        // Asks the engine for an all-notes-off at the next block.
        void requestAllNotesOff();

        ModulatorChain& chain;

        // Held while the chain's lists change or are sorted; never on the
        // audio thread.
        juce::CriticalSection listLock;

        ActiveList<VoiceStartModulator, 32> activeVoiceStart;
        ActiveList<TimeVariantModulator, 32> activeTimeVariant;
        ActiveList<EnvelopeModulator, 32> activePolyEnvelopes;
        ActiveList<Modulator, 96> activeAll;
        ActiveList<EnvelopeModulator, 32> activeMonoEnvelopes;

        std::atomic<bool> hasVoiceStart { false }, hasPolyEnvelopes { false }, hasTimeVariant { false },
            hasMonoEnvelopes { false }, hasAny { false };

        std::vector<std::unique_ptr<BypassConnection>> bypassConnections;

        JUCE_DECLARE_NON_COPYABLE (ModulatorChainHandler)
    };

    class BufferedChain;
    class Collection;

    //==========================================================================
    ModulatorChain (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m, Processor* parent);
    ~ModulatorChain() override;

    //==========================================================================
    // Chain
    Processor* getParentProcessor() override { return parent.get(); }
    const Processor* getParentProcessor() const override { return parent.get(); }
    using Processor::getParentProcessor;

    ModulatorChainHandler* getHandler() override { return &handler; }
    const ModulatorChainHandler* getHandler() const override { return &handler; }

    //==========================================================================
    // Module
    juce::Component* createEditor() override { return nullptr; }
    juce::Identifier getType() const override { return getClassType(); }
    static juce::Identifier getClassType() { return juce::Identifier ("ModulatorChain"); }
    juce::String getDescription() const override { return "A container of modulators."; }

    // No parameters: -1 for every index; setting does nothing.
    float getAttribute (int) const override { return -1.0f; }
    void setInternalAttribute (int, float) override {}

    Processor* getChildProcessor (int index) override { return handler.getProcessor (index); }
    const Processor* getChildProcessor (int index) const override { return handler.getProcessor (index); }
    int getNumChildProcessors() const override { return handler.getNumProcessors(); }

    // The stored colour, or the mode's colour while none is set.
    juce::Colour getColour() const override;

    // Prepares the chain, every envelope and every time-variant modulator.
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    // Passed to the active envelopes while the chain has any.
    void resetVoiceModulation (bool skip, int voiceIndex) override;

    //==========================================================================
    // Installs a new factory for the mode and, when the mode changes, passes
    // it to every modulator of the chain (nested chains pass it on).
    void setMode (Modulation::Mode newMode, juce::NotificationType n = juce::dontSendNotification) override;

    //==========================================================================
    // Voices (audio thread).
    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;
    void allNotesOff() override;

    // At most maxVoices voices.
    bool prepareVoiceStates (int numVoices) override;
    void reset (int voiceIndex) override;
    bool isPlaying (int voiceIndex) const override;
    void handleVantorEvent (const VantorEvent& e) override;

    // The combined value of the active voice-start modulators for the voice
    // (neutral when bypassed or without any).
    float getConstantVoiceValue (int voiceIndex) const;

    // The value computed for the voice at its start.
    float getStoredConstantVoiceValue (int voiceIndex) const noexcept;

    // The start value of the monophonic envelopes, rebuilt at every voice
    // start.
    float getMonophonicEnvelopeStartValue() const noexcept { return monophonicEnvelopeStartValue; }

    ModulatorState* createSubclassedState (int) const override { return nullptr; }
    void calculateBlock (int, int) override {}

    //==========================================================================
    // Activity queries (each false while the chain is bypassed).
    bool hasActiveVoiceStartMods() const noexcept;
    bool hasActivePolyEnvelopes() const noexcept;
    bool hasActivePolyMods() const noexcept;
    bool hasActiveEnvelopes() const noexcept;
    bool hasVoiceModulators() const noexcept;
    bool hasMonophonicTimeModulation() const noexcept;
    bool hasActiveTimeVariantMods() const noexcept;
    bool hasActiveMonoEnvelopes() const noexcept;
    bool hasAnyActiveModulator() const noexcept;

    //==========================================================================
    TableValueConverter getTableValueConverter() const { return handler.tableValueConverter; }
    void setTableValueConverter (const TableValueConverter& f) { handler.tableValueConverter = f; }

    // Called after each active modulator has seen an event (message thread,
    // while the chain does not render).
    void setEventCallback (const EventCallback& f) { eventCallback = f; }

    bool isVoiceStartOnly() const noexcept { return voiceStartOnly; }
    void setVoiceStartOnly (bool shouldBeVoiceStartOnly);

    int getBlockSize() const noexcept { return blockSize; }

    const juce::OwnedArray<VoiceStartModulator>& getVoiceStartModulators() const noexcept { return voiceStartModulators; }
    const juce::OwnedArray<TimeVariantModulator>& getTimeVariantModulators() const noexcept { return timeVariantModulators; }
    const juce::OwnedArray<EnvelopeModulator>& getEnvelopeModulators() const noexcept { return envelopeModulators; }
    const juce::Array<Modulator*>& getAllModulators() const noexcept { return allModulators; }

private:
    friend class ModulatorChainHandler;

    bool isValidVoice (int voiceIndex) const noexcept;
    void installFactoryType (Modulation::Mode m);

    EventCallback eventCallback;
    // Every voice a chain can have, so that neither voice starts nor a grown
    // voice count allocate.
    std::bitset<maxVoices> activeVoices;
    ModulatorChainHandler handler;
    juce::OwnedArray<VoiceStartModulator> voiceStartModulators;
    juce::OwnedArray<EnvelopeModulator> envelopeModulators;
    juce::OwnedArray<TimeVariantModulator> timeVariantModulators;
    juce::WeakReference<Processor> parent;
    juce::Array<Modulator*> allModulators;
    int blockSize = 0;
    float constantVoiceValues[maxVoices];
    float monophonicEnvelopeStartValue = 1.0f;
    bool voiceStartOnly = false;

    JUCE_DECLARE_NON_COPYABLE (ModulatorChain)
};

} // namespace vantor
