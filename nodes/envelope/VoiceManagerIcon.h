#pragma once

// The icon of the voice manager node's editor: a stack of three voice bars
// beside a gate outline, in a 0..100 square (scale it into place).
//
// Threads: any (builds a new path, allocates).

#include <juce_graphics/juce_graphics.h>

namespace nodalis
{
namespace envelope
{

juce::Path createVoiceManagerIcon();

} // namespace envelope
} // namespace nodalis
