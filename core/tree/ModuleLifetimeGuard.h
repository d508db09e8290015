#pragma once

// ModuleLifetimeGuard: the weak hold that a module's function objects keep on
// it. A module hands out small functions (the value texts of its chains and
// tables) that tables and editors copy and may keep after the module is
// gone, and that the message thread may call while another thread deletes
// the module. Such a function captures a Reference, never the module:
// Reference::call runs f (module) while the module lives and the fallback
// once it is gone.
//
// The module owns the guard as its last member and calls release() first in
// its destructor. release makes every later call take the fallback and waits
// until calls that already hold the module (on other threads) have ended, so
// no call reads a module that is being destroyed. A call takes no lock: it
// counts itself in and out with one atomic step each (a compare-and-swap
// that another call may make it repeat); only release waits, yielding, and
// only while a call that holds the module runs. A call therefore only reads
// (atomic parameter values) or makes a change that takes no blocking lock;
// it must neither delete its module nor wait for another thread.
//
// A host's parameter reaches its script module the same way (from the
// host's threads, the audio thread included: Reference::call neither
// allocates nor waits, and what that call does with the module does
// neither).
//
// Threads: calls from any thread (the value texts build texts: not those
// on the audio thread); release on the thread that deletes the module,
// never from inside a call.

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>

namespace vantor
{

template <class ModuleType>
class ModuleLifetimeGuard
{
    // One word holds the alive bit and the number of calls that hold the
    // module (in steps of oneCall), so that a call never counts itself in
    // once the bit is gone and release cannot be kept waiting by new calls.
    static constexpr unsigned aliveBit = 1, oneCall = 2;

    struct State
    {
        explicit State (ModuleType* m) noexcept : module (m) {}

        ModuleType* const module;
        std::atomic<unsigned> word { aliveBit };
    };

public:
    using ValueText = std::function<juce::String (float)>;

    // A weak reference to the guarded module; copied freely. A default one
    // refers to no module.
    class Reference
    {
    public:
        Reference() = default;

        // f (module) while the module lives, else whenGone().
        template <class F, class Fallback>
        std::invoke_result_t<F, ModuleType&> call (F&& f, Fallback&& whenGone) const
        {
            if (state == nullptr)
                return whenGone();

            // Counting in and clearing the alive bit change the same word:
            // either this call counts itself in while the module lives and
            // release waits for it, or it sees the module gone.
            auto w = state->word.load();

            do
            {
                if ((w & aliveBit) == 0)
                    return whenGone();
            } while (! state->word.compare_exchange_weak (w, w + oneCall));

            struct Leave
            {
                ~Leave() { s.word.fetch_sub (oneCall); }
                State& s;
            };

            const Leave leave { *state };
            return f (*state->module);
        }

    private:
        friend class ModuleLifetimeGuard;
        explicit Reference (std::shared_ptr<State> s) noexcept : state (std::move (s)) {}

        std::shared_ptr<State> state;
    };

    explicit ModuleLifetimeGuard (ModuleType& m) : state (std::make_shared<State> (&m)) {}
    ~ModuleLifetimeGuard() { release(); }

    Reference getReference() const { return Reference (state); }

    // A value text: text (module, v) while the module lives, whenGone (v)
    // after.
    template <class Text, class Gone>
    ValueText valueText (Text text, Gone whenGone) const
    {
        return [ref = getReference(), text = std::move (text), whenGone = std::move (whenGone)] (float v) -> juce::String
        {
            return ref.call ([&] (ModuleType& m) -> juce::String { return text (m, v); },
                             [&] () -> juce::String { return whenGone (v); });
        };
    }

    // Ends the module's life for every reference; returns once no call holds
    // the module any more. Calling it again does nothing more.
    void release() noexcept
    {
        state->word.fetch_and (~aliveBit);

        while (state->word.load() >= oneCall)
            std::this_thread::yield();
    }

private:
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (ModuleLifetimeGuard)
};

} // namespace vantor
