#pragma once

// ApiHelpers: free conversions between script values and engine types that
// many script objects share. So far the notification argument of script
// methods: a script passes SyncNotification (911), AsyncNotification (912),
// AsyncHiPriorityNotification (913) or a plain truth value, and the method
// needs a dispatch type (dispatch::DispatchType); and the checked number
// conversions of script arguments (arguments come from scripts and are
// untrusted).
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

// A script argument as a whole number: a double is cut toward zero and
// clamped to the range of int (NaN gives 0), a 64-bit integer is clamped, any
// other value goes through the checked reader's integer conversion (0 when it
// reads as no number).
int toIntArgument (const juce::var& value) noexcept;

// A script argument as a finite double (NaN gives 0, the infinities the
// largest finite values); other values through the checked reader.
double toDoubleArgument (const juce::var& value) noexcept;

// A script argument as a truth value: a double is true when it is not 0 (NaN
// is 0), anything else through the variant's own conversion.
bool toBoolArgument (const juce::var& value) noexcept;

} // namespace vantor::ApiHelpers
