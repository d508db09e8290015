#pragma once

// The interface's pictures compiled into the engine (ui/CMakeLists.txt makes
// the arrays from the PNG files beside this header): the 18 x 18 tick-box
// pictures of the black text buttons, ticked and unticked, and the 48 x 48
// icons of the message windows (information, warning, question, error)
// and the 48 x 48 close button of popup panels (a white cross in a ring).
// Decode them through juce::ImageCache::getFromMemory, so every user shares
// one decoded image.
//
// Threads: any (constant data).

#include <cstddef>

namespace vantor::embedded_images
{

extern const unsigned char tick_on[];
extern const std::size_t tick_onSize;
extern const unsigned char tick_off[];
extern const std::size_t tick_offSize;

extern const unsigned char message_info[];
extern const std::size_t message_infoSize;
extern const unsigned char message_warning[];
extern const std::size_t message_warningSize;
extern const unsigned char message_question[];
extern const std::size_t message_questionSize;
extern const unsigned char message_error[];
extern const std::size_t message_errorSize;

extern const unsigned char close_button[];
extern const std::size_t close_buttonSize;

} // namespace vantor::embedded_images
