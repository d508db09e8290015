#include "scripting/engine/CallDepth.h"

namespace vantor
{

namespace
{

thread_local int callDepth __attribute__ ((tls_model ("initial-exec"))) = 0;

} // namespace

ScopedCallDepth::ScopedCallDepth() noexcept : depth (++callDepth)
{
}

ScopedCallDepth::~ScopedCallDepth()
{
    --callDepth;
}

juce::String ScopedCallDepth::getErrorMessage()
{
    return "Too many nested function calls (at most " + juce::String (maxDepth) + ")";
}

int ScopedCallDepth::getCurrentDepth() noexcept
{
    return callDepth;
}

} // namespace vantor
