#pragma once

// ApiHelpers: free conversions between script values and engine types that
// many script objects share. So far the notification argument of script
// methods: a script passes SyncNotification (911), AsyncNotification (912),
// AsyncHiPriorityNotification (913) or a plain truth value, and the method
// needs a dispatch type (dispatch::DispatchType).
//
// Threads: no state; any thread (nothing allocates).

#include "ui/infrastructure/DispatchIds.h"

#include <juce_core/juce_core.h>

namespace vantor::ApiHelpers
{

// In this order: 911 gives sendNotificationSync, 912 sendNotificationAsync,
// 913 sendNotificationAsyncHiPriority; a value that reads as false (false,
// 0, an empty text, undefined, void) gives dontSendNotification when
// allowNoNotification is set, else sendNotificationAsync; anything else
// (true, other numbers, texts, objects) gives sendNotificationSync.
dispatch::DispatchType getDispatchType (const juce::var& value, bool allowNoNotification) noexcept;

// Whether getDispatchType without the no-notification result is the
// synchronous type.
bool isSyncNotification (const juce::var& value) noexcept;

} // namespace vantor::ApiHelpers
