#pragma once

// The meter of a node editor that shows the node's modulation value: a
// linear bar (type 0; colours 0xff333333 outline, 0x45ffffff LED, 0xff808080
// background) that takes the value from a record the editor sets. On every
// pooled-updater tick a flagged record is cleared and its value shown; an
// unflagged record leaves the last value.
//
// Threads: the record is written by any thread (atomics); the meter lives
// and ticks on the message thread.

#include "ui/infrastructure/messaging/PooledUIUpdater.h"
#include "ui/views/displays/VuMeter.h"

#include <atomic>

namespace nodalis
{

struct ModValue
{
    // Any thread: stores the value and raises the flag.
    void setModValue (float v) noexcept
    {
        value.store (v, std::memory_order_relaxed);
        changed.store (1, std::memory_order_release);
    }

    std::atomic<int> changed { 0 };
    std::atomic<float> value { 0.0f };
};

class VuMeterWithModValue : public vantor::VuMeter,
                            public vantor::PooledUIUpdater::SimpleTimer
{
public:
    explicit VuMeterWithModValue (vantor::PooledUIUpdater* updater);
    ~VuMeterWithModValue() override;

    void timerCallback() override;

    // The record to show (owned by the editor, which outlives the meter).
    ModValue* modValue = nullptr;
};

} // namespace nodalis
