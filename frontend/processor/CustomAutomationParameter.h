#pragma once

// CustomAutomationParameter: one custom automation slot of the user-preset
// handler shown to the host as an automatable parameter (id and name the
// slot's id, no label, generic, the base's step count and texts: the
// normalised value with two decimals). The plug-in makes one for every slot
// that allows host automation, before the scripted controls; it holds its
// slot for as long as it lives (a later list leaves it on its slot).
//
// - Host to plug-in (setValue): the host's value (NaN counts as 0, limited to
//   0 ... 1) is mapped into the slot's range and set on the slot
//   synchronously, which limits and snaps it and drives every connection.
//   The change does not travel back to the host: host notification is
//   suppressed on the calling thread meanwhile.
// - Plug-in to host (the update operation, a synchronous listener of the
//   slot's value): the slot's value (0 unless finite) normalised through its
//   range (0 for a range without width) goes to the host as one gesture
//   (begin, value, end) on the thread that changed the slot, unless that
//   thread suppresses host notification (the host's own set, MIDI learn,
//   macros), the value is the one the host has already, or the thread is
//   this parameter's own report (the host wrapper hands the value straight
//   back to setValue, which ignores it). A slot change on an audio thread is
//   not sent there: the slot tells the parameter at once (its audio-thread
//   listener), the (slot index, value) pair is stored as one atomic word
//   that a later change replaces whole, and the plug-in's host notification
//   updater sends the gesture at its next tick with the slot's value then
//   (the latest one, a host value set since included). Neither
//   step allocates or locks. One thread reports at a time: a report made
//   while another thread's gesture runs goes the same way, through the
//   updater (nothing waits). A slot that changed while a report was on its
//   way (the host's own value set on its thread in between, which the
//   report would otherwise leave behind it) is sent again by the updater,
//   unless a host value came in after the report.
// - getValue: the slot's value normalised; getValueForText: the text's
//   number (0 when it starts with none) limited to 0 ... 1, the normalised
//   space of the texts; isMetaParameter: whether the slot has a meta
//   connection.
//
// Threads: construction and detach on the message thread; the rest as JUCE
// says for parameters. The plug-in detaches its parameters before the main
// controller goes (the parameters themselves go with the juce::AudioProcessor
// base, after it): a detached parameter holds no slot and does nothing.

#include "frontend/presets/CustomAutomationData.h"
#include "ui/infrastructure/dispatch/SingleValueSource.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace vantor
{

class CustomAutomationParameter : public dispatch::ListenerOwner,
                                  public juce::AudioProcessorParameterWithID,
                                  private MainController::UserPresetHandler::CustomAutomationData::AudioThreadListener,
                                  private PooledUIUpdater::Broadcaster,
                                  private PooledUIUpdater::Listener
{
public:
    using Slot = MainController::UserPresetHandler::CustomAutomationData;

    // The updater sends the reports made on audio threads (null: none are
    // sent).
    CustomAutomationParameter (Slot* slot, PooledUIUpdater* hostNotificationUpdater);
    ~CustomAutomationParameter() override;

    // Lets go of the slot and of its listener. Message thread.
    void detach();

    Slot* getSlot() const noexcept { return slot.get(); }

    // Whether a report made on an audio thread waits for the updater.
    bool hasPendingValue() const noexcept { return pending.load() != noPending; }

    //==========================================================================
    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override { return 0.0f; }
    juce::String getLabel() const override { return {}; }
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    bool isMetaParameter() const override { return isMeta; }

private:
    // The update operation: a slot change reported to the host.
    void update (int slotIndex, float newValue);

    void slotChangedOnAudioThread (int slotIndex, float newValue) noexcept override;
    void handlePooledMessage (PooledUIUpdater::Broadcaster*) override;

    // One gesture to the host with the normalised value of the slot value
    // (or, while another thread reports, a report left to the updater).
    void sendToHost (float slotValue);

    // Stores the value for the updater's next tick.
    void deferReport (float slotValue) noexcept;

    static constexpr std::uint64_t noPending = ~(std::uint64_t) 0;
    static std::uint64_t pack (int index, float value) noexcept;

    Slot::Ptr slot;
    const bool isMeta;
    std::unique_ptr<dispatch::SingleValueSource<float>::Listener> listener;

    // (slot index, value) of the last report made on an audio thread.
    std::atomic<std::uint64_t> pending { noPending };

    // The slot value the host was last told of or set (NaN before).
    std::atomic<float> valueKnownToHost;

    // Whether a thread is sending a gesture to the host.
    std::atomic<bool> reporting { false };

    JUCE_DECLARE_NON_COPYABLE (CustomAutomationParameter)
};

} // namespace vantor
