#include "scripting/engine/CallDepth.h"

namespace vantor
{

namespace
{

thread_local int callDepth __attribute__ ((tls_model ("initial-exec"))) = 0;

// The stack position of the thread's outermost call.
thread_local const char* outermostFrame __attribute__ ((tls_model ("initial-exec"))) = nullptr;

// The frame of the caller (the real stack, also where a sanitizer keeps
// locals elsewhere).
inline const char* currentFrame() noexcept
{
    return static_cast<const char*> (__builtin_frame_address (0));
}

} // namespace

ScopedCallDepth::ScopedCallDepth() noexcept : depth (++callDepth)
{
    const auto* frame = currentFrame();

    if (depth == 1)
    {
        outermostFrame = frame;
        return;
    }

    // Stacks grow downwards on every platform we build for.
    tooMuchStack = outermostFrame != nullptr && outermostFrame > frame && (size_t) (outermostFrame - frame) > maxStackBytes;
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
