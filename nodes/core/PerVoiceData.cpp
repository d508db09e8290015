#include "nodes/core/PerVoiceData.h"

namespace nodalis
{

namespace
{
// In the static TLS block, so that a plug-in library loaded at run time
// reaches it without an allocation (also on the audio thread).
thread_local int allVoicesDepth __attribute__ ((tls_model ("initial-exec"))) = 0;
} // namespace

VoiceHandler::ScopedAllVoices::ScopedAllVoices() noexcept
{
    ++allVoicesDepth;
}

VoiceHandler::ScopedAllVoices::~ScopedAllVoices()
{
    --allVoicesDepth;
}

int VoiceHandler::getAllVoicesDepth() noexcept
{
    return allVoicesDepth;
}

} // namespace nodalis
