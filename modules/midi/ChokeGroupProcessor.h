#pragma once

// ChokeGroupProcessor ("ChokeGroupProcessor"): a MIDI processor that keeps
// its sound generator to a key range and cuts the notes of the other members
// of its choke group (open and closed hi-hats).
//
// Parameters: 0 "ChokeGroup" (whole number, 0 ... 16; 0 is no group),
// 1 "LoKey" and 2 "HiKey" (the key range, both keys included; raising LoKey
// above HiKey raises HiKey with it, lowering HiKey below LoKey lowers LoKey),
// 3 "KillVoice" (on above 0.5). A new processor plays every key (0 ... 127)
// with KillVoice on; a stored state restores what it holds, a missing
// property counting as 0.
//
// Events (processEvent):
//   1. an all-notes-off forgets every remembered note and note-off;
//   2. controller 64 sets the sustain state (down above 64); lifting the
//      pedal forgets the remembered note-offs;
//   3. a note-on whose note plus transpose lies outside the key range is
//      ignored (the generator does not play it) and takes no part in choking;
//   4. with a group: a note-on it lets through is remembered; a note-off
//      forgets the note-on with its event id and is remembered itself;
//   5. with a group, a note-on it lets through chokes every other processor
//      of the same group (chokeMessageSent on each) but those waiting for
//      their deletion.
// A choke ends what the member remembers and then forgets it: with KillVoice
// on, every voice of its generator playing a remembered note number (on any
// MIDI channel) fades out with the kill fade; with it off, the generator
// gets a note-off for each remembered note and its remembered note-offs
// again. Each list remembers at most 255 events; a full list remembers
// nothing more.
//
// Threads: events and chokes on the audio thread while the tree renders
// (the lists take no lock, nothing allocates). Parameters from any thread
// (atomics). Construction registers with the controller's choke listeners
// and destruction leaves them, both under the audio lock.

#include "core/tree/midi/MidiProcessor.h"
#include "ui/infrastructure/audio/EventIdHandler.h"

#include <array>
#include <atomic>

namespace vantor
{

class ChokeGroupProcessor : public MidiProcessor,
                            public EventIdHandler::ChokeListener
{
public:
    enum Parameters
    {
        ChokeGroup = 0,
        LoKey,
        HiKey,
        KillVoice,
        numParameters
    };

    static constexpr int maxGroup = 16;
    static constexpr int maxRemembered = 255;

    ChokeGroupProcessor (MainController* mc, const juce::String& id);
    ~ChokeGroupProcessor() override;

    static juce::Identifier getClassType() { return juce::Identifier ("ChokeGroupProcessor"); }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getName() const override;
    juce::String getDescription() const override;

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setInternalAttribute (int index, float newValue) override;

    void processEvent (VantorEvent& e) override;
    void chokeMessageSent() override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;

    int getChokeGroup() const noexcept { return group.load (std::memory_order_relaxed); }
    bool isSustainDown() const noexcept { return sustainDown; }
    int getNumRememberedNotes() const noexcept { return notes.size; }
    int getNumRememberedNoteOffs() const noexcept { return noteOffs.size; }

private:
    // A fixed list of events (audio thread).
    struct EventList
    {
        std::array<VantorEvent, maxRemembered> events;
        int size = 0;

        void add (const VantorEvent& e) noexcept;
        void removeFirstWithId (std::uint16_t eventId) noexcept;
        void clear() noexcept { size = 0; }
    };

    // Ends the note of one remembered event in the owner.
    void endNote (const VantorEvent& e, bool killVoices);

    std::atomic<int> group { 0 };
    std::atomic<int> loKey { 0 };
    std::atomic<int> hiKey { 127 };
    std::atomic<bool> killVoice { true };

    bool sustainDown = false;
    EventList notes, noteOffs;
};

} // namespace vantor
