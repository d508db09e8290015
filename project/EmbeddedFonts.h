#pragma once

// The fonts compiled into the engine: Lato Regular (from Debian's
// fonts-lato), the default typeface of every instance.
//
// Threads: any; the bytes are constant.

#include <cstddef>

namespace vantor::embedded_fonts
{

extern const unsigned char latoRegular[];
extern const std::size_t latoRegularSize;

} // namespace vantor::embedded_fonts
