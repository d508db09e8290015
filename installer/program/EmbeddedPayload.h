#pragma once

// The payload archive compiled into the installer program: its bytes lie in
// the program's read-only data and are read in place (the build packs
// installerContent/payload.zip and assembles it in).
//
// Threads: any.

#include <cstddef>

namespace vantor::installer
{

struct EmbeddedBytes
{
    const void* data = nullptr;
    size_t size = 0;
};

EmbeddedBytes getEmbeddedPayload() noexcept;

} // namespace vantor::installer
