#pragma once

// The fonts compiled into the engine, from Debian's fonts-lato: Lato Regular,
// the default typeface of every instance, and Lato Bold. The typefaces made
// from them are shared through vantor::EmbeddedTypefaces
// (ui/infrastructure/InterfaceFonts.h).
//
// Threads: any; the bytes are constant.

#include <cstddef>

namespace vantor::embedded_fonts
{

extern const unsigned char latoRegular[];
extern const std::size_t latoRegularSize;

extern const unsigned char latoBold[];
extern const std::size_t latoBoldSize;

} // namespace vantor::embedded_fonts
