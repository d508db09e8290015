#include "scripting/engine/CallDepth.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace vantor
{

namespace
{

// The deadline of the run on this thread in steady-clock nanoseconds; zero
// when none runs.
thread_local int64_t deadline __attribute__ ((tls_model ("initial-exec"))) = 0;

// The flag that stops every run on this thread once it is set; null when
// none is named.
thread_local const std::atomic<bool>* stopFlag __attribute__ ((tls_model ("initial-exec"))) = nullptr;

int64_t nowNanos() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The holder of ScriptSlices on this thread (null when none) and the end of
// its slice in steady-clock nanoseconds.
thread_local ScriptSlices::Holder* sliceHolder __attribute__ ((tls_model ("initial-exec"))) = nullptr;
thread_local int64_t sliceEnd __attribute__ ((tls_model ("initial-exec"))) = 0;

// The count of threads that wait for the holder's hand-over (null: none is
// named).
thread_local const std::atomic<int>* sliceAskers __attribute__ ((tls_model ("initial-exec"))) = nullptr;

// The innermost state registered to be put back after a hand-over.
thread_local ScriptSlices::Keep* innermostKept __attribute__ ((tls_model ("initial-exec"))) = nullptr;

// The frame of the caller (the real stack, also where a sanitizer keeps
// locals elsewhere).
inline const char* currentFrame() noexcept
{
    return static_cast<const char*> (__builtin_frame_address (0));
}

} // namespace

juce::String ScopedCallDepth::getErrorMessage() const
{
    return timedOut ? ScriptDeadline::getErrorMessage() : "Maximum call depth exceeded";
}

int ScopedCallDepth::getCurrentDepth() noexcept
{
    return callDepth;
}

size_t ScopedCallDepth::getStackLeft() noexcept
{
    const auto* frame = currentFrame();

    if (callDepth == 0 || outermostFrame == nullptr || outermostFrame <= frame)
        return maxStackBytes;

    const auto used = (size_t) (outermostFrame - frame);
    return used < maxStackBytes ? maxStackBytes - used : 0;
}

//==============================================================================
ScriptDeadline::Scope::Scope (double seconds) noexcept : previous (deadline)
{
    if (seconds <= 0.0 || ! std::isfinite (seconds))
        return;

    start (seconds, nowNanos());
}

ScriptDeadline::Scope::Scope (double seconds, std::chrono::steady_clock::time_point now) noexcept : previous (deadline)
{
    if (seconds <= 0.0 || ! std::isfinite (seconds))
        return;

    start (seconds, std::chrono::duration_cast<std::chrono::nanoseconds> (now.time_since_epoch()).count());
}

void ScriptDeadline::Scope::start (double seconds, int64_t now) noexcept
{
    const auto candidate = now + (int64_t) (juce::jmin (seconds, 1.0e6) * 1.0e9);

    if (deadline == 0 || candidate < deadline)
        deadline = candidate;
}

ScriptDeadline::Scope::~Scope()
{
    deadline = previous;
}

ScriptDeadline::StopScope::StopScope (const std::atomic<bool>& flag) noexcept : previous (stopFlag)
{
    stopFlag = &flag;
}

ScriptDeadline::StopScope::~StopScope()
{
    stopFlag = previous;
}

bool ScriptDeadline::passed() noexcept
{
    const auto stopped = stopFlag != nullptr && stopFlag->load (std::memory_order_relaxed);

    if (sliceHolder != nullptr)
    {
        const auto now = nowNanos();
        ScriptSlices::noteClock (now);
        return stopped || (deadline != 0 && now > deadline);
    }

    if (stopped)
        return true;

    return deadline != 0 && nowNanos() > deadline;
}

double ScriptDeadline::secondsLeft() noexcept
{
    if (deadline == 0)
        return std::numeric_limits<double>::infinity();

    return (double) (deadline - nowNanos()) * 1.0e-9;
}

void ScriptDeadline::throwTimedOut()
{
    throw juce::String (getErrorMessage());
}

void ScriptDeadline::extend (double seconds) noexcept
{
    if (deadline == 0 || ! (seconds > 0.0) || ! std::isfinite (seconds))
        return;

    // Saturates: a script asking for more time again and again never wraps
    // the deadline round into the past.
    const auto allowance = (int64_t) (juce::jmin (seconds, 1.0e6) * 1.0e9);
    deadline = deadline > std::numeric_limits<int64_t>::max() - allowance ? std::numeric_limits<int64_t>::max()
                                                                          : deadline + allowance;
}

//==============================================================================
ScriptSlices::Scope::Scope (Holder& h, const std::atomic<int>* askers) noexcept
    : previous (sliceHolder), previousAskers (sliceAskers)
{
    sliceHolder = &h;
    sliceAskers = askers;
    restart();
}

ScriptSlices::Scope::~Scope()
{
    sliceHolder = previous;
    sliceAskers = previousAskers;
    due = false;

    if (previous != nullptr)
        restart();
}

void ScriptSlices::restart() noexcept
{
    due = false;
    sliceEnd = nowNanos() + (int64_t) (sliceSeconds * 1.0e9);
}

bool ScriptSlices::isActive() noexcept
{
    return sliceHolder != nullptr;
}

void ScriptSlices::noteClock (int64_t now) noexcept
{
    if (now >= sliceEnd || (sliceAskers != nullptr && sliceAskers->load (std::memory_order_relaxed) > 0))
        due = true;

    // The next reading comes after sliceSteps steps instead of a whole
    // clock interval: a slice ends close to its length.
    auto& count = ScriptDeadline::workCount;
    count = (count & ~(ScriptDeadline::clockInterval - 1)) | (ScriptDeadline::clockInterval - sliceSteps);
}

void ScriptSlices::handOverNow()
{
    if (sliceHolder == nullptr || suspended > 0)
    {
        due = false;
        return;
    }

    due = false;
    sliceHolder->handOver();
    resumeKept();
    restart();
}

ScriptSlices::Keep::Keep (Resumable& r) noexcept : resumable (&r)
{
    if (sliceHolder == nullptr)
        return;

    outer = innermostKept;
    innermostKept = this;
    registered = true;
}

ScriptSlices::Keep::~Keep()
{
    if (registered)
        innermostKept = outer;
}

void ScriptSlices::resumeFrom (Keep* k) noexcept
{
    if (k == nullptr)
        return;

    resumeFrom (k->outer);
    k->resumable->resume();
}

void ScriptSlices::resumeKept() noexcept
{
    // Outermost first: an inner run of the same node comes last, and the
    // node ends with its state.
    resumeFrom (innermostKept);
}

} // namespace vantor
