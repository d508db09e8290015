#pragma once

// ProcessWide<T>: one object of T for the whole process (for the plug-in: the
// life of its loaded module), made at its first use. Hosts make and delete
// instances one after the other (a scan, a project load, undo of a track),
// and JUCE shuts down whenever the last instance goes (every VST3 instance
// holds JUCE's initialiser), so what instances share this way is kept past
// JUCE's shutdown (no DeletedAtShutdown) and made only once.
//
// keepUntilExit() is called by the object once it holds something: from then
// on the object is deleted when the process ends (or the module is
// unloaded), before the static counters of what it holds (JUCE's leak
// detectors, made while the first of those objects was made) go.
//
// Threads: get() from any thread (its first call makes the object once); T
// guards its own state.

namespace vantor
{

template <typename T>
class ProcessWide
{
public:
    static T& get()
    {
        static T* const instance = new T();
        return *instance;
    }

    static void keepUntilExit()
    {
        static const Reaper reaper;
    }

private:
    struct Reaper
    {
        ~Reaper() { delete &get(); }
    };
};

} // namespace vantor
